// The shortest use of the INI documents: one value changed, the rest of the file kept.
#include <calvaron/config.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  IO::File::WriteAllText(u"example.ini", u"; settings\n[Window]\nWidth = 640\n");
  auto ini = IniDocument::Load(u"example.ini");
  (*ini)[u"Window"]->SetValue(u"Width", u"800");
  ini->Save(u"example.ini");
  std::cout << ToUtf8(IO::File::ReadAllText(u"example.ini"));
}
