// The shortest use of the text subsystem: a text protected with a password.
#include <calvaron/text.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  using Calvaron::Text::StringProtector;
  const std::u16string sealed = StringProtector::Protect(u"launch code", u"my password");
  std::cout << ToUtf8(StringProtector::Unprotect(sealed, u"my password")) << '\n';
}
