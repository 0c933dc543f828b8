// Feeds arbitrary bytes to the compact (7-bit group) integer readers. Every value that
// reads back without error and is not negative must write back to the same bytes, up to
// the dropped high bits of a fifth byte.
#include <calvaron/io/endiandatareader.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Framework::IO;
  const auto& converter = Conversion::EndianConverter::Little();
  const std::span<const std::uint8_t> input(data, size);
  for (int order = 0; order < 2; ++order) {
    auto stream = std::make_shared<MemoryStream>(input);
    EndianDataReader reader(converter, stream);
    while (stream->Position() < stream->Length()) {
      const std::int64_t start = stream->Position();
      int value = 0;
      try {
        value = order == 0 ? reader.ReadCompactInt32() : reader.ReadCompactInt32BigEndian();
      } catch (const EndOfStreamException&) {
        break;
      } catch (const IOException&) {
        if (stream->Position() - start != 5) std::abort();
        continue;
      }
      const std::int64_t used = stream->Position() - start;
      if (used < 1 || used > 5) std::abort();
      if (order == 0 && value >= 0) {
        auto out = std::make_shared<MemoryStream>();
        EndianDataWriter writer(converter, out);
        writer.WriteCompactInt32(value);
        const auto bytes = out->ToArray();
        // The canonical form is never longer than what was read.
        if (static_cast<std::int64_t>(bytes.size()) > used) std::abort();
        auto again = std::make_shared<MemoryStream>(bytes);
        if (EndianDataReader(converter, again).ReadCompactInt32() != value) std::abort();
      }
    }
  }
  return 0;
}
