// Section: plug-in types found through module attributes, created by identifier, stored
// as a type reference and read through data member accessors.
#include <calvaron/platform/text.h>
#include <calvaron/reflection.h>

#include <iostream>
#include <memory>
#include <string>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Reflection;

/// A brush a paint program could take from a plug-in.
class Brush : public Object {
 public:
  virtual std::u16string Stroke() const = 0;
  int Width = 1;
};
CALVARON_TYPE(Brush, u"CalvaronDemo.Brush") { type.Field(u"Width", &Brush::Width); }

class Pencil : public Brush {
 public:
  std::u16string Stroke() const override { return u"a thin grey line"; }
};
CALVARON_TYPE(Pencil, u"CalvaronDemo.Pencil") {
  type.Base<Brush>().Attributes(TypeIdAttribute(u"pencil"));
}

class Roller : public Brush {
 public:
  Roller() { Width = 40; }
  std::u16string Stroke() const override { return u"a broad band of paint"; }
};
CALVARON_TYPE(Roller, u"CalvaronDemo.Roller") { type.Base<Brush>(); }

}  // namespace CalvaronDemo

// The demo program is a module like any plug-in: it exports its brushes. A plug-in
// built with calvaron_add_plugin(... MODULE_NAME Brushes ...) declares itself the same
// way and is found by TypeLoader in the plug-in directories.
CALVARON_MODULE(u"CalvaronDemo", u"1.0.0.0") {
  using namespace Calvaron::Framework;
  using Calvaron::Framework::Reflection::ExportTypeAttribute;
  module.Attributes(ExportTypeAttribute(TypeOf<CalvaronDemo::Pencil>()).SetCategory(u"dry"),
                    ExportTypeAttribute(TypeOf<CalvaronDemo::Roller>(), u"roller")
                        .SetCategory(u"wet"));
}

namespace CalvaronDemo {

void PlugIns() {
  std::cout << "\n== Plug-ins ==\n";

  // Every exported type of every module loaded now or later.
  auto exports = std::make_shared<AssemblyAttributeProcessor<ExportTypeAttribute>>();
  exports->AttributeProcessed += [](Object*, ComponentModel::ItemEventArgs<const ExportTypeAttribute*>& e) {
    std::cout << "  exported: " << ToUtf8(e.Item()->TypeId()) << " -> "
              << ToUtf8(e.Item()->GlobalType()->FullName()) << " (" << ToUtf8(e.Item()->Category())
              << ")\n";
  };
  exports->Start();

  // Created by identifier and module name, without naming the class.
  const std::u16string module = Module::Program().FullName();
  auto brush = TypeLoader::CreateInstance<Brush>(u"roller", module);
  std::cout << "  roller paints " << ToUtf8(brush->Stroke()) << '\n';

  // A reference to store in the settings, and the object made again from it.
  const TypeReference saved = TypeReference::FromObject(brush);
  std::cout << "  stored reference: " << ToUtf8(saved.ToString()) << '\n';
  auto again = TypeLoader::CreateInstance<Brush>(saved);
  std::cout << "  made again: " << ToUtf8(again->GetType().FullName()) << '\n';

  // A name read from data is a name, never a path.
  try {
    TypeLoader::CreateInstance<Brush>(u"pencil", u"../../tmp/evil");
  } catch (const ArgumentException& e) {
    std::cout << "  refused: " << e.what() << '\n';
  }

  // A binding reads the member its name gives, whatever the item type.
  Data::DataMemberGetter width;
  width.DataMember = u"Width";
  width.Resolve(nullptr, &TypeOf<Brush>());
  auto pencil = TypeLoader::CreateInstance<Brush>(u"pencil", module);
  std::cout << "  widths: pencil " << width.GetData<int>(Value(pencil)) << ", roller "
            << width.GetData<int>(Value(brush)) << '\n';
}

}  // namespace CalvaronDemo
