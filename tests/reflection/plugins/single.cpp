// A plug-in with one exported shape, built twice: as TestTools (a ruler) and as
// TestExtras (a star, loaded only after an attribute processor has started). The build
// defines SHAPE_NAMESPACE, SHAPE_FULL_NAME, SHAPE_ID and MODULE_VERSION.
#include <calvaron/reflection/typeloader.h>

#include "shape.h"

namespace PlugInTests::SHAPE_NAMESPACE {
class Single : public Shape {
 public:
  std::u16string Describe() const override { return SHAPE_ID; }
};
CALVARON_TYPE(Single, SHAPE_FULL_NAME) { type.Base<Shape>(); }
}  // namespace PlugInTests::SHAPE_NAMESPACE

CALVARON_MODULE(CALVARON_MODULE_NAME, MODULE_VERSION) {
  using namespace Calvaron::Framework;
  module.Attributes(
      Reflection::ExportTypeAttribute(TypeOf<PlugInTests::SHAPE_NAMESPACE::Single>(), SHAPE_ID));
}
