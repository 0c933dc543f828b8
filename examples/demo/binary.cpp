// Section: binary records in big-endian order, protected texts and pooled work buffers.
#include <calvaron/io.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/text.h>

#include <iostream>
#include <memory>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using Conversion::EndianConverter;

void BinaryData() {
  std::cout << "\n== Binary data ==\n";

  // A record: an id, a price and a name, most significant byte first.
  auto memory = std::make_shared<MemoryStream>();
  {
    EndianDataWriter writer(EndianConverter::Big(), memory);
    writer.Write(std::int32_t{1042});
    writer.Write(Decimal::Parse(u"19.99"));
    writer.Write(u"Grüße");
  }  // closing the writer flushes and closes the stream; a MemoryStream keeps its bytes
  const std::vector<std::uint8_t> bytes = memory->ToArray();
  std::cout << "record bytes: " << ToUtf8(EndianConverter::ToHexString(bytes)) << '\n';

  EndianDataReader reader(EndianConverter::Big(), std::make_shared<MemoryStream>(bytes));
  const std::int32_t id = reader.ReadInt32();
  const Decimal price = reader.ReadDecimal();
  const std::u16string name = reader.ReadString();
  std::cout << "read back: id " << id << ", price " << ToUtf8(price.ToString()) << ", name "
            << ToUtf8(name) << '\n';

  // Protected texts: a fresh IV each time, so the two sealed forms differ.
  using Calvaron::Text::StringCipher;
  const std::u16string sealed = StringCipher::Encrypt(u"meet at noon", u"demo password");
  std::cout << "protected: " << ToUtf8(sealed) << '\n';
  std::cout << "restored:  " << ToUtf8(StringCipher::Decrypt(sealed, u"demo password")) << '\n';

  // Work buffers from a pool: a request gets the smallest band that fits (3000 bytes ->
  // 4096), and a buffer given back is zeroed and lent out again instead of a new array.
  auto pool = std::make_shared<CachingBufferManager>();
  const std::uint8_t* first = nullptr;
  {
    auto buffer = pool->GetBuffer(3000);
    first = buffer->Bytes().data();
    buffer->Bytes()[0] = 42;
    std::cout << "leased " << buffer->Bytes().size() << " bytes for a 3000-byte request\n";
    buffer->Dispose();  // back to the pool (dropping the last pointer does the same)
  }
  auto again = pool->GetBuffer(4000);
  std::cout << "next lease reuses it: " << (again->Bytes().data() == first ? "yes" : "no")
            << ", first byte cleared to " << int{again->Bytes()[0]} << '\n';
  auto second = pool->GetBuffer(4000);  // the first is still held: another array
  std::cout << "a second holder gets its own array: "
            << (second->Bytes().data() != first ? "yes" : "no") << '\n';
}

}  // namespace CalvaronDemo
