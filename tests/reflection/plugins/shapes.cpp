// A plug-in of shapes: exported types under identifiers and categories, a type found by
// its identifier attribute, one found by its short name, and one that is no shape.
#include <calvaron/reflection/typeloader.h>

#include "shape.h"

namespace PlugInTests::Shapes {

using namespace Calvaron::Framework;
using Reflection::TypeIdAttribute;

class Circle : public Shape {
 public:
  std::u16string Describe() const override { return u"circle"; }
};
CALVARON_TYPE(Circle, u"PlugInTests.Shapes.Circle") {
  type.Base<Shape>().Attributes(TypeIdAttribute(u"disc"));
}

class Ellipse : public Shape {
 public:
  std::u16string Describe() const override { return u"ellipse"; }
};
CALVARON_TYPE(Ellipse, u"PlugInTests.Shapes.Ellipse") { type.Base<Shape>(); }

class Square : public Shape {
 public:
  std::u16string Describe() const override { return u"square"; }
};
CALVARON_TYPE(Square, u"PlugInTests.Shapes.Square") { type.Base<Shape>(); }

class Polygon : public Shape {
 public:
  explicit Polygon(int corners) : corners_(corners) {}
  std::u16string Describe() const override { return corners_ == 4 ? u"quad" : u"polygon"; }

 private:
  int corners_;
};
CALVARON_TYPE(Polygon, u"PlugInTests.Shapes.Polygon") { type.Base<Shape>(); }

class Label : public Object {};
CALVARON_TYPE(Label, u"PlugInTests.Shapes.Label") {}

}  // namespace PlugInTests::Shapes

CALVARON_MODULE(CALVARON_MODULE_NAME, u"1.0.0.0") {
  using namespace Calvaron::Framework;
  using namespace PlugInTests::Shapes;
  using Reflection::ExportTypeAttribute;
  using Reflection::TypeCategoryAttribute;
  module
      .Attributes(ExportTypeAttribute(TypeOf<Circle>(), u"round").SetCategory(u"curved"),
                  ExportTypeAttribute(TypeOf<Ellipse>(), u"round").SetCategory(u"curved"),
                  ExportTypeAttribute(TypeOf<Square>()).SetCategory(u"angular"),
                  TypeCategoryAttribute(TypeOf<Square>(), u"angular"))
      .References(u"TestTools, Version=2.0.0.0");
}
