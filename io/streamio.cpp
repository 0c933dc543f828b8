/*
 * Turns stream reads that may deliver less than asked into reads with a firm outcome. ReadFully is
 * the base loop: ReadExact makes a shortage an exception, ReadGrowing adds a buffer that grows in
 * steps, and ReadText picks between them by length before decoding.
 */
#include "streamio.h"

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <array>

namespace Calvaron::Framework::IO::Detail {

void ThrowEndOfStream(std::size_t missing) {
  throw EndOfStreamException(u"The stream ended early: " +
                             ToText(static_cast<std::uint64_t>(missing)) +
                             u" more bytes were needed.");
}

std::size_t ReadFully(Stream& stream, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const int n = stream.Read(buffer.subspan(done));
    // A result of 0 or less is taken as the end of the stream, so a stream must not return 0
    // merely because data is late.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void ReadExact(Stream& stream, std::span<std::uint8_t> buffer) {
  const std::size_t done = ReadFully(stream, buffer);
  if (done < buffer.size()) ThrowEndOfStream(buffer.size() - done);
}

std::vector<std::uint8_t> ReadGrowing(Stream& stream, std::size_t count, bool exact) {
  constexpr std::size_t FirstChunk = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  std::size_t done = 0;
  while (done < count) {
    // Double the buffer only once the previous part is filled by real data.
    const std::size_t size = std::min(count, std::max(FirstChunk, bytes.size() * 2));
    bytes.resize(size);
    const std::size_t got = ReadFully(stream, std::span(bytes).subspan(done));
    done += got;
    if (done < size) {
      if (exact) ThrowEndOfStream(count - done);
      break;
    }
  }
  // Cuts off the zero bytes that the last resize added but the stream did not fill.
  bytes.resize(done);
  return bytes;
}

std::u16string ReadText(Stream& stream, std::size_t count, const Encoding& encoding) {
  if (count == 0) return {};
  if (count <= SmallTextBytes) {
    // Left uninitialised; ReadExact either fills the first count bytes or throws, so no unset byte
    // is decoded.
    std::array<std::uint8_t, SmallTextBytes> small;
    const std::span<std::uint8_t> bytes = std::span(small).first(count);
    ReadExact(stream, bytes);
    return encoding.GetString(bytes);
  }
  return encoding.GetString(ReadGrowing(stream, count, true));
}

}  // namespace Calvaron::Framework::IO::Detail
