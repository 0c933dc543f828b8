// The shortest use of the object model: a domain item saved as XML and loaded back.
#include <calvaron/objectmodel.h>

#include <iostream>

namespace Example {
class Note : public Calvaron::ObjectModel::DomainItemBase {
 public:
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string value) { SetProperty(u"Text", text_, std::move(value)); }

 private:
  std::u16string text_;
};
CALVARON_TYPE(Note, u"Example.Note") {
  type.Base<Calvaron::ObjectModel::DomainItemBase>().Property(u"Text", &Note::Text, &Note::SetText);
}
}  // namespace Example

int main() {
  using namespace Calvaron::Framework;
  auto note = std::make_shared<Example::Note>();
  note->SetText(u"buy milk");
  XmlObjectFile<Example::Note>::Save(note, u"note.xml");
  auto back = XmlObjectFile<Example::Note>::LoadOrCreate(u"note.xml", true);
  std::cout << ToUtf8(back->Text()) << '\n';
}
