// Reads arbitrary bytes as the XML form of a list of objects of a base and a derived
// type, and of a list of numbers. Any XmlException or argument error is a correct
// answer; crashes, leaks and undefined behaviour are not. Whatever reads is written back
// and must read again.
#include <calvaron/xmlserialization.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace FuzzXml {

using namespace Calvaron::Framework;

class Shape : public Object {
 public:
  std::u16string Name;
  int Layer = 0;
  std::shared_ptr<Shape> Inner;
};
CALVARON_TYPE(Shape, u"FuzzXml.Shape") {
  type.Property(u"Name", &Shape::Name)
      .Property(u"Layer", &Shape::Layer)
      .Property(u"Inner", &Shape::Inner);
}

class Circle : public Shape {
 public:
  double Radius = 0;
  std::vector<std::uint8_t> Data;
};
CALVARON_TYPE(Circle, u"FuzzXml.Circle") {
  type.Base<Shape>().Property(u"Radius", &Circle::Radius).Property(u"Data", &Circle::Data);
}

}  // namespace FuzzXml

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::XmlSerialization;

template <class L>
void RoundTrip(std::span<const std::uint8_t> bytes) {
  auto list = std::make_shared<L>();
  try {
    auto reader = XmlReader::FromBytes(bytes);
    list->ReadXml(*reader);
  } catch (const XmlException&) {
    return;
  } catch (const ArgumentException&) {
    return;
  } catch (const NotSupportedException&) {
    return;
  }
  // What was read must write and read again.
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(u"List");
  list->WriteXml(*writer);
  writer->WriteEndElement();
  writer->Close();
  auto again = std::make_shared<L>();
  auto reader = XmlReader::FromText(writer->ToText());
  again->ReadXml(*reader);
  if (again->Count() != list->Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  RoundTrip<SerializableList<std::shared_ptr<FuzzXml::Shape>>>(bytes);
  RoundTrip<SerializableList<int>>(bytes);
  return 0;
}
