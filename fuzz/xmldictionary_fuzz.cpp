// Reads arbitrary bytes as the XML form of dictionaries. Any XmlException or argument
// error (a repeated key) is a correct answer; crashes, leaks and undefined behaviour are
// not.
#include <calvaron/xmlserialization.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::XmlSerialization;

template <class D>
void Read(std::span<const std::uint8_t> bytes) {
  auto map = std::make_shared<D>();
  try {
    auto reader = XmlReader::FromBytes(bytes);
    map->ReadXml(*reader);
  } catch (const XmlException&) {
  } catch (const ArgumentException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Read<SerializableDictionary<std::u16string, int>>(bytes);
  Read<SerializableDictionary<Guid, DateTime>>(bytes);
  Read<SerializableDictionary<std::int64_t, Value>>(bytes);
  return 0;
}
