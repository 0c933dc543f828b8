// Section: a list of shapes of a base and a derived type written as XML and read back,
// then a dictionary.
#include <calvaron/platform/text.h>
#include <calvaron/xmlserialization.h>

#include <iostream>
#include <memory>
#include <string>

namespace CalvaronDemo {

/// XML serialisation: a list holding a base and a derived type written and read back
/// (with and without registering the derived type), and a dictionary.
void XmlSerialization();

namespace XmlDemo {

using namespace Calvaron::Framework;

class Shape : public Object {
 public:
  std::u16string Name;
  int Layer = 0;
};
CALVARON_TYPE(Shape, u"CalvaronDemo.Shape") {
  type.Property(u"Name", &Shape::Name).Property(u"Layer", &Shape::Layer);
}

class Circle : public Shape {
 public:
  double Radius = 0;
};
CALVARON_TYPE(Circle, u"CalvaronDemo.Circle") {
  type.Base<Shape>().Property(u"Radius", &Circle::Radius);
}

template <class T>
std::u16string ToXml(const T& serializable, std::u16string_view element) {
  XmlWriterSettings settings;
  settings.Indent = true;
  auto writer = XmlWriter::ToMemory(settings);
  writer->WriteStartElement(element);
  serializable.WriteXml(*writer);
  writer->WriteEndElement();
  writer->Close();
  return writer->ToText();
}

template <class T>
std::shared_ptr<T> FromXml(std::u16string_view text) {
  auto result = std::make_shared<T>();
  auto reader = XmlReader::FromText(text);
  result->ReadXml(*reader);
  return result;
}

}  // namespace XmlDemo

void XmlSerialization() {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Framework::XmlSerialization;
  using namespace XmlDemo;
  std::cout << "\n== XML serialisation ==\n";

  using Shapes = SerializableList<std::shared_ptr<Shape>>;
  Shapes shapes;
  auto square = std::make_shared<Shape>();
  square->Name = u"square";
  auto circle = std::make_shared<Circle>();
  circle->Name = u"circle";
  circle->Layer = 2;
  circle->Radius = 1.5;
  shapes.Add(square);
  shapes.Add(circle);

  // The circle is not exactly a Shape, so it travels in a wrapper naming its type.
  const std::u16string wrapped = ToXml(shapes, u"Shapes");
  std::cout << ToUtf8(wrapped) << '\n';
  auto back = FromXml<Shapes>(wrapped);
  for (const auto& shape : *back) {
    auto asCircle = std::dynamic_pointer_cast<Circle>(shape);
    std::cout << "read " << ToUtf8(shape->Name)
              << (asCircle ? " (a Circle of radius " + std::to_string(asCircle->Radius) + ")"
                           : std::string(" (a Shape)"))
              << '\n';
  }

  // Registered, the circle is written plainly and found by its element name.
  XmlTypeRegistry::Default()->Register(TypeOf<Circle>());
  std::cout << "registered Circle:\n" << ToUtf8(ToXml(shapes, u"Shapes")) << '\n';

  SerializableDictionary<std::u16string, int> ages;
  ages.Add(u"Ada", 36);
  const std::u16string map = ToXml(ages, u"Ages");
  std::cout << ToUtf8(map) << '\n';
  auto agesBack = FromXml<SerializableDictionary<std::u16string, int>>(map);
  std::cout << "Ada is " << (*agesBack)[u"Ada"] << '\n';
}

}  // namespace CalvaronDemo
