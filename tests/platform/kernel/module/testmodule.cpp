// A plug-in module for the catalogue tests: it declares itself and one type, which the
// tests load with Module::Load and unload again.
#include <calvaron/platform/type.h>

namespace PlugIn {

struct BuildNoteAttribute : Calvaron::Framework::Attribute {
  explicit BuildNoteAttribute(std::u16string text) : Text(std::move(text)) {}
  std::u16string Text;
};

class Widget : public Calvaron::Framework::Object {
 public:
  int Size() const { return size_; }
  void SetSize(int value) { size_ = value; }

 private:
  int size_ = 1;
};

CALVARON_TYPE(Widget, u"PlugIn.Widget") { type.Property(u"Size", &Widget::Size, &Widget::SetSize); }

}  // namespace PlugIn

CALVARON_MODULE(CALVARON_MODULE_NAME, u"1.2.3.4") {
  module.Attributes(PlugIn::BuildNoteAttribute(u"built for the tests"));
}
