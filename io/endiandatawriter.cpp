#include <calvaron/foundation/errorreport.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/platform/exceptions.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace Calvaron::Framework::IO {

namespace {

// Ceil(32 / 7) = 5 groups cover a 32-bit value, so EncodeCompact cannot run past its array.
constexpr std::size_t MaxCompactBytes = 5;
// Texts whose encoded form surely fits this many bytes are encoded on the stack.
constexpr std::size_t SmallTextBytes = 1024;

// The compact form of `value` into `bytes`: 7 bits a byte, least significant group
// first, the high bit set while more follow. Returns the count (1 to 5).
std::size_t EncodeCompact(std::uint32_t value, std::span<std::uint8_t, MaxCompactBytes> bytes) {
  std::size_t count = 0;
  // For 300 the loop runs once: 300 & 0x7F = 44, stored as 0xAC, and 300 >> 7 = 2 ends it, giving
  // AC 02. Zero skips the loop and still yields one byte, 00.
  while (value >= 0x80) {
    bytes[count++] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes[count++] = static_cast<std::uint8_t>(value);
  return count;
}

}  // namespace

// Close may throw when the final flush or the closing fails. Here the error can only be reported,
// so a caller who must know that the data arrived should call Close first.
EndianDataWriter::~EndianDataWriter() {
  try {
    Close();
  } catch (const std::exception& error) {
    ErrorReport::Report(error);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
  }
}

void EndianDataWriter::Write(const Decimal& value) {
  ThrowIfDisposed();
  const auto bytes = converter_->GetBytes(value);
  stream_->Write(std::span<const std::uint8_t>(bytes));
}

void EndianDataWriter::Write(char16_t value) { WriteChars(std::span<const char16_t>(&value, 1)); }

void EndianDataWriter::Write(std::span<const std::uint8_t> bytes) {
  ThrowIfDisposed();
  stream_->Write(bytes);
}

void EndianDataWriter::Write(std::span<const std::uint8_t> bytes, int index, int count) {
  ThrowIfDisposed();
  stream_->Write(bytes, index, count);
}

// Writes the encoded characters with no length in front, so a reader has to know by other means
// how many to expect.
void EndianDataWriter::WriteChars(std::span<const char16_t> chars) {
  WriteEncoded(std::u16string_view(chars.data(), chars.size()), false);
}

// Puts the number of encoded bytes in compact form before the text, which is the layout
// EndianDataReader::ReadString expects when it uses the same encoding. An empty text becomes the
// single byte 00.
void EndianDataWriter::Write(std::u16string_view text) { WriteEncoded(text, true); }

// Encodes the characters, then writes them alone or behind their compact length. The object stays
// open to further writes if the length is refused, as that check comes before any byte is written.
void EndianDataWriter::WriteEncoded(std::u16string_view chars, bool prefixed) {
  ThrowIfDisposed();
  // A short text is encoded on the stack behind room for its length, so it costs no
  // allocation and reaches the stream in one write; a long one goes through a vector.
  std::array<std::uint8_t, MaxCompactBytes + SmallTextBytes> small;
  // Declared outside the branch because encoded may point into it until the last write.
  std::vector<std::uint8_t> large;
  std::span<std::uint8_t> encoded;
  // The character count is tested first, so the cast to int cannot overflow. The worst-case byte
  // count decides, not the real one, so a text that would have fitted may still take the vector
  // path.
  const bool onStack =
      chars.size() <= SmallTextBytes &&
      static_cast<std::size_t>(encoding_->GetMaxByteCount(static_cast<int>(chars.size()))) <=
          SmallTextBytes;
  if (onStack) {
    // The text starts at byte 5, leaving room for the longest prefix, since the size of the prefix
    // is unknown until the text is encoded.
    const int count = encoding_->GetBytes(chars, std::span(small).subspan(MaxCompactBytes));
    encoded = std::span(small).subspan(MaxCompactBytes, static_cast<std::size_t>(count));
  } else {
    large = encoding_->GetBytes(chars);
    encoded = large;
  }
  if (!prefixed) {
    stream_->Write(encoded);
    return;
  }
  // The prefix is read back as an int, so a larger count would come out negative in ReadString.
  if (encoded.size() > static_cast<std::size_t>(INT_MAX))
    throw ArgumentOutOfRangeException(u"text", u"The encoded text is longer than INT_MAX bytes.");
  std::array<std::uint8_t, MaxCompactBytes> prefix;
  const std::size_t prefixSize = EncodeCompact(static_cast<std::uint32_t>(encoded.size()), prefix);
  if (!onStack) {
    stream_->Write(std::span<const std::uint8_t>(prefix).first(prefixSize));
    stream_->Write(encoded);
    return;
  }
  // The prefix is set flush against the text so that no gap is written. For 200 encoded bytes it
  // takes 2 bytes, C8 01, and goes to offset 3; the write then covers 202 bytes from there.
  std::uint8_t* const start = small.data() + (MaxCompactBytes - prefixSize);
  std::memcpy(start, prefix.data(), prefixSize);
  stream_->Write(std::span<const std::uint8_t>(start, prefixSize + encoded.size()));
}

// The text ends at the first zero character, so one with zeros inside must be passed as a view
// instead.
void EndianDataWriter::Write(const char16_t* text) {
  if (text == nullptr) throw ArgumentNullException(u"text");
  Write(std::u16string_view(text));
}

// Negative values are refused because, taken as unsigned, they would fill five bytes, and
// ReadString rejects such a length.
void EndianDataWriter::WriteCompactInt32(int value) {
  if (value < 0)
    throw ArgumentOutOfRangeException(u"value", u"A compact integer cannot be negative.");
  ThrowIfDisposed();
  std::array<std::uint8_t, MaxCompactBytes> bytes;
  const std::size_t count = EncodeCompact(static_cast<std::uint32_t>(value), bytes);
  stream_->Write(std::span<const std::uint8_t>(bytes).first(count));
}

void EndianDataWriter::Flush() {
  ThrowIfDisposed();
  stream_->Flush();
}

void EndianDataWriter::Close() {
  if (!MarkClosed()) return;
  // The stream is flushed and, when owned, closed even if the flush fails; the first
  // error then reaches the caller.
  std::exception_ptr error;
  try {
    if (stream_->CanWrite()) stream_->Flush();
  } catch (...) {
    error = std::current_exception();
  }
  if (Stream* owned = StreamToClose()) {
    try {
      owned->Close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

void EndianDataWriter::Dispose() { Close(); }

}  // namespace Calvaron::Framework::IO
