// A minimal client of the installed library: it includes the public umbrella headers,
// declares a type to the catalogue and uses an observable object through the shared
// object.
#include <calvaron/componentmodel.h>
#include <calvaron/platform.h>
#include <calvaron/version.h>

#include <cstdio>
#include <string>
#include <utility>

namespace Client {

class Note : public Calvaron::Framework::ComponentModel::ObservableObject {
 public:
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string value) { SetProperty(u"Text", text_, std::move(value)); }

 private:
  std::u16string text_;
};

CALVARON_TYPE(Note, u"Client.Note") {
  type.Base<Calvaron::Framework::ComponentModel::ObservableObject>().Property(
      u"Text", &Note::Text, &Note::SetText);
}

}  // namespace Client

int main() {
  using namespace Calvaron::Framework;
  try {
    throw ArgumentNullException(u"name");
  } catch (const ArgumentException& e) {
    if (e.ParamName() != u"name") return 1;
  }
  if (FromUtf8(ToUtf8(u"caf\u00e9")) != u"caf\u00e9") return 1;

  const Type* type = Type::Find(u"Client.Note");
  if (type == nullptr) return 1;
  auto note = type->CreateInstance().As<std::shared_ptr<Client::Note>>();
  int changes = 0;
  note->PropertyChanged += [&](Object*, ComponentModel::PropertyChangedEventArgs&) { ++changes; };
  TypeDescriptor::GetProperties(*note).Find(u"text", true).SetValue(*note, Value(u"hi"));
  if (note->Text() != u"hi" || changes != 1) return 1;

  // The installed header names the version the package was found with.
  if (std::string(CALVARON_VERSION) != CALVARON_EXPECTED_VERSION) return 1;

  std::puts("consumer: ok");
  return 0;
}
