/*
 * Turns bytes of a stream into numbers, text and bit fields, with a little-endian base reader and
 * two derived readers. The base reads a fixed-size value whole and assembles it independently of
 * the host's byte order; the big-endian reader swaps the base's result, and the bit reader takes
 * its fields from bytes fetched through the base. Character reads share a decoder and a queue of
 * decoded units, which carry partial and surplus characters from one call to the next. Bit reads
 * likewise keep the unused low bits of the last byte. After closing, reads raise the disposed
 * error.
 */
#include <calvaron/foundation/errorreport.h>
#include <calvaron/io/binarydatareader.h>
#include <calvaron/io/endianconverter.h>
#include <calvaron/platform/exceptions.h>

#include "streamio.h"

#include <algorithm>
#include <cstring>

namespace Calvaron::Framework::IO {

using Conversion::EndianConverter;
using Conversion::Detail::ByteSwap;

// --- BinaryDataReader -----------------------------------------------------------------

BinaryDataReader::BinaryDataReader(std::shared_ptr<Stream> stream, bool leaveOpen)
    : BinaryDataReader(stream, stream.get(), leaveOpen) {}

BinaryDataReader::BinaryDataReader(Stream& stream) : BinaryDataReader(nullptr, &stream, true) {}

// Both public constructors end here. A borrowed stream arrives with a null owner, so Close never
// closes it. When a check below throws, the destructor does not run, and the refused stream is not
// closed by this class.
BinaryDataReader::BinaryDataReader(std::shared_ptr<Stream> owned, Stream* stream, bool leaveOpen)
    : owned_(std::move(owned)), stream_(stream), leaveOpen_(leaveOpen) {
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
  if (!stream_->CanRead()) throw ArgumentException(u"The stream cannot be read.", u"stream");
  // One decoder serves the reader's whole life because a character's bytes may arrive in separate
  // calls.
  decoder_ = Encoding::Utf8().GetDecoder();
}

// Closing the stream may throw, and an exception leaving a destructor would end the program, so it
// is reported or dropped here.
BinaryDataReader::~BinaryDataReader() {
  try {
    Close();
  } catch (const std::exception& error) {
    ErrorReport::Report(error);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
  }
}

void BinaryDataReader::ThrowDisposed() {
  throw ObjectDisposedException(u"BinaryDataReader", u"The reader is closed.");
}

void BinaryDataReader::ReadExact(std::span<std::uint8_t> buffer) {
  ThrowIfDisposed();
  Detail::ReadExact(*stream_, buffer);
}

template <typename U>
U BinaryDataReader::ReadLittle() {
  ThrowIfDisposed();
  std::array<std::uint8_t, sizeof(U)> bytes;
  // One read of the stream in the usual case; the loop only when it hands out less.
  const int got = stream_->Read(bytes);
  if (got != static_cast<int>(sizeof(U))) [[unlikely]] {
    // No byte at all means the end of the stream; a shorter read, say 3 of 4 bytes, is completed
    // below from offset 3.
    if (got <= 0) Detail::ThrowEndOfStream(sizeof(U));
    Detail::ReadExact(*stream_, std::span(bytes).subspan(static_cast<std::size_t>(got)));
  }
  U value;
  std::memcpy(&value, bytes.data(), sizeof(U));
  if constexpr (std::endian::native != std::endian::little) value = ByteSwap(value);
  return value;
}

std::uint8_t BinaryDataReader::ReadByte() { return ReadLittle<std::uint8_t>(); }
std::int8_t BinaryDataReader::ReadSByte() { return static_cast<std::int8_t>(ReadLittle<std::uint8_t>()); }
bool BinaryDataReader::ReadBoolean() { return ReadLittle<std::uint8_t>() != 0; }
std::int16_t BinaryDataReader::ReadInt16() { return static_cast<std::int16_t>(ReadLittle<std::uint16_t>()); }
std::int32_t BinaryDataReader::ReadInt32() { return static_cast<std::int32_t>(ReadLittle<std::uint32_t>()); }
std::int64_t BinaryDataReader::ReadInt64() { return static_cast<std::int64_t>(ReadLittle<std::uint64_t>()); }
std::uint16_t BinaryDataReader::ReadUInt16() { return ReadLittle<std::uint16_t>(); }
std::uint32_t BinaryDataReader::ReadUInt32() { return ReadLittle<std::uint32_t>(); }
std::uint64_t BinaryDataReader::ReadUInt64() { return ReadLittle<std::uint64_t>(); }
// The bits are reinterpreted, not converted: the integer 0x3F800000 becomes 1.0f.
float BinaryDataReader::ReadSingle() { return std::bit_cast<float>(ReadLittle<std::uint32_t>()); }
double BinaryDataReader::ReadDouble() { return std::bit_cast<double>(ReadLittle<std::uint64_t>()); }

Decimal BinaryDataReader::ReadDecimal() {
  std::array<std::uint8_t, 16> bytes;
  ReadExact(bytes);
  return EndianConverter::Little().ToDecimal(bytes, 0);
}

// Reads a length stored in groups of seven bits, lowest group first, where a set high bit
// announces another byte. 0xAC 0x02 gives 0x2C + (2 << 7) = 300. The fifth byte is shifted by 28,
// so it can set the sign bit; ReadString therefore checks for a negative result.
int BinaryDataReader::ReadCompactLength() {
  ThrowIfDisposed();
  std::uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    const int b = stream_->ReadByte();
    if (b < 0) Detail::ThrowEndOfStream(1);
    result |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return static_cast<int>(result);
  }
  throw FormatException(u"A text length is longer than five bytes.");
}

// Reads straight from the stream, past the decoder and queue that ReadChar and ReadChars use;
// units waiting there stay queued.
std::u16string BinaryDataReader::ReadString() {
  const int length = ReadCompactLength();
  if (length < 0) throw IOException(u"The text length read from the stream is negative.");
  return Detail::ReadText(*stream_, static_cast<std::size_t>(length), Encoding::Utf8());
}

std::vector<std::uint8_t> BinaryDataReader::ReadBytes(int count) {
  if (count < 0) throw ArgumentOutOfRangeException(u"count", u"The count is negative.");
  ThrowIfDisposed();
  return Detail::ReadGrowing(*stream_, static_cast<std::size_t>(count), false);
}

// Feeds bytes to the decoder without flushing it and appends the finished units to the queue.
// Returns false when the bytes complete no character. Counting first gives the exact room the
// queue must grow by.
bool BinaryDataReader::DecodeMore(std::span<const std::uint8_t> bytes) {
  const auto produced = static_cast<std::size_t>(decoder_->GetCharCount(bytes, false));
  if (produced == 0) {
    decoder_->GetChars(bytes, {}, false);  // keeps the incomplete character's bytes
    return false;
  }
  const std::size_t at = pendingChars_.size();
  pendingChars_.resize(at + produced);
  decoder_->GetChars(bytes, std::span(pendingChars_).subspan(at), false);
  return true;
}

char16_t BinaryDataReader::ReadChar() {
  ThrowIfDisposed();
  while (pendingChars_.empty()) {
    const int b = stream_->ReadByte();
    if (b < 0) Detail::ThrowEndOfStream(1);
    const auto byte = static_cast<std::uint8_t>(b);
    DecodeMore(std::span<const std::uint8_t>(&byte, 1));
  }
  const char16_t c = pendingChars_.front();
  if (c >= 0xD800 && c <= 0xDBFF && pendingChars_.size() >= 2 && pendingChars_[1] >= 0xDC00 &&
      pendingChars_[1] <= 0xDFFF) {
    // Both units leave the queue before the throw, so the next read starts after this character
    // instead of at its second half.
    pendingChars_.erase(0, 2);
    throw ArgumentException(
        u"A character beyond U+FFFF takes two UTF-16 units and cannot be read as one char.");
  }
  pendingChars_.erase(0, 1);
  return c;
}

std::u16string BinaryDataReader::ReadChars(int count) {
  if (count < 0) throw ArgumentOutOfRangeException(u"count", u"The count is negative.");
  ThrowIfDisposed();
  const auto wanted = static_cast<std::size_t>(count);
  std::array<std::uint8_t, 4096> bytes;
  // Each request asks for one byte per missing character, the fewest they can take,
  // so no byte beyond the last character wanted leaves the stream.
  while (pendingChars_.size() < wanted) {
    const std::size_t request = std::min(bytes.size(), wanted - pendingChars_.size());
    const std::size_t got = Detail::ReadFully(*stream_, std::span(bytes).first(request));
    // The end of the stream is no error here: the caller gets the characters decoded so far,
    // possibly none.
    if (got == 0) break;
    DecodeMore(std::span<const std::uint8_t>(bytes).first(got));
  }
  // One step can yield two units when only one was wanted. The surplus stays queued and is
  // returned first by the next character read.
  const std::size_t take = std::min(wanted, pendingChars_.size());
  std::u16string result = pendingChars_.substr(0, take);
  pendingChars_.erase(0, take);
  return result;
}

// Moves forward to the next multiple of n, or stays when already on one: at position 10 with n = 4
// the rest is 2, so the stream moves to 12.
void BinaryDataReader::Align(int n) {
  if (n == 0) throw DivideByZeroException(u"The alignment is zero.");
  if (n < 0) throw ArgumentOutOfRangeException(u"n", u"The alignment must be positive.");
  ThrowIfDisposed();
  const std::int64_t position = stream_->Position();
  const std::int64_t rest = position % n;
  if (rest > 0) stream_->SetPosition(position + (n - rest));
}

// Counts from the stream's own position, so bytes already decoded into queued characters are no
// longer included.
std::int64_t BinaryDataReader::Remaining() const {
  ThrowIfDisposed();
  return stream_->Length() - stream_->Position();
}

std::u16string BinaryDataReader::ReadPaddedString() {
  const std::uint8_t length = BinaryDataReader::ReadByte();
  std::u16string text;  // the library's default text is the empty text
  text.reserve(length);
  for (int i = 0; i < length; ++i) text += BinaryDataReader::ReadChar();
  // The length byte, the text and this filler add up to an even size for one-byte characters:
  // length 4 takes 1 + 4 + 1 = 6 bytes, length 3 takes 1 + 3 = 4.
  if (length % 2 == 0) BinaryDataReader::ReadByte();
  return text;
}

void BinaryDataReader::Close() {
  if (disposed_) return;
  // Set before the stream is closed, so if that throws, a later call or the destructor does not
  // try again.
  disposed_ = true;
  if (owned_ && !leaveOpen_) owned_->Close();
}

void BinaryDataReader::Dispose() { Close(); }

// --- BigEndianDataReader --------------------------------------------------------------

BigEndianDataReader::~BigEndianDataReader() = default;

// The base has put the first byte lowest, so one swap puts it highest: bytes 0x01 0x02 arrive as
// 0x0201 and become 0x0102. The swap works on unsigned values and the sign is restored by the
// cast.
std::int16_t BigEndianDataReader::ReadInt16() {
  return static_cast<std::int16_t>(ByteSwap(static_cast<std::uint16_t>(BinaryDataReader::ReadInt16())));
}
std::int32_t BigEndianDataReader::ReadInt32() {
  return static_cast<std::int32_t>(ByteSwap(static_cast<std::uint32_t>(BinaryDataReader::ReadInt32())));
}
std::int64_t BigEndianDataReader::ReadInt64() {
  return static_cast<std::int64_t>(ByteSwap(static_cast<std::uint64_t>(BinaryDataReader::ReadInt64())));
}
std::uint16_t BigEndianDataReader::ReadUInt16() { return ByteSwap(BinaryDataReader::ReadUInt16()); }
std::uint32_t BigEndianDataReader::ReadUInt32() { return ByteSwap(BinaryDataReader::ReadUInt32()); }
std::uint64_t BigEndianDataReader::ReadUInt64() { return ByteSwap(BinaryDataReader::ReadUInt64()); }

float BigEndianDataReader::ReadByteSum() {
  const int first = BinaryDataReader::ReadByte();
  const int second = BinaryDataReader::ReadByte();
  return static_cast<float>(first + second);
}

// --- BitReader ------------------------------------------------------------------------

BitReader::~BitReader() = default;

// Drops the unread bits of the current byte without moving the stream. Needed after repositioning,
// or the next field would begin with bits from the old place.
void BitReader::ResetBits() noexcept {
  current_ = 0;
  bitsLeft_ = 0;
}

// Takes bits from the highest down, first those left over, then fresh bytes. With nothing left
// over, 12 bits of 0xAB 0xCD need two bytes: 0xAB, then the top 4 bits of 0xCD, giving 0xABC with
// 4 bits left. A following 4-bit read yields 0xD without touching the stream.
std::int64_t BitReader::ReadBits(int count, bool isSigned) {
  if (count < 0 || count > 32)
    throw ArgumentOutOfRangeException(u"count", u"A bit field has 0 to 32 bits.");
  ThrowIfDisposed();
  // The value is formed in 32 unsigned bits (well-defined wrap-around) and read as a
  // signed 32-bit number at the end.
  const int need = count - bitsLeft_;
  const int bytes = need <= 0 ? 0 : (need + 7) / 8;
  std::uint32_t value = 0;
  if (bitsLeft_ > 0) {
    value = current_ & ((1u << bitsLeft_) - 1u);
    // More bits were left than wanted, so the lower ones are shifted out and stay for the next
    // call.
    if (need < 0) value >>= -need;
  }
  for (int i = 0; i < bytes; ++i) {
    // The qualified call is essential: this class's own ReadByte calls ReadBits and would recurse.
    const std::uint8_t byte = BinaryDataReader::ReadByte();
    current_ = byte;
    if (i < bytes - 1) {
      value = (value << 8) + byte;
    } else {
      const int k = need - 8 * i;  // 1 to 8 bits taken from the last byte
      value = (value << k) + (static_cast<std::uint32_t>(byte) >> (8 - k));
    }
  }
  // Also holds for a negative need: 5 bits left and 2 taken give need = -3, and (8 + 3) % 8 = 3
  // remain.
  bitsLeft_ = (8 - (need % 8)) % 8;
  // Copies a set top bit into all higher bits: 4 bits 0xD become -3. Width 32 is excluded because
  // shifting by 32 is undefined, and the final cast already gives the sign.
  if (isSigned && count > 0 && count < 32 && (value & (1u << (count - 1))) != 0)
    value |= ~0u << count;
  return static_cast<std::int32_t>(value);
}

std::vector<std::int64_t> BitReader::ReadBitsArray(int n, int count, bool isSigned) {
  if (n < 0) throw ArgumentOutOfRangeException(u"n", u"The number of fields is negative.");
  // Checked here as well so that a bad width is refused even when n is 0 and ReadBits is never
  // called.
  if (count < 0 || count > 32)
    throw ArgumentOutOfRangeException(u"count", u"A bit field has 0 to 32 bits.");
  std::vector<std::int64_t> values;
  // Grows with the data, so a count read from damaged input cannot force a huge block.
  values.reserve(std::min<std::size_t>(static_cast<std::size_t>(n), 4096));
  for (int i = 0; i < n; ++i) values.push_back(ReadBits(count, isSigned));
  return values;
}

bool BitReader::ReadBoolean() { return ReadBits(1) == 1; }
std::uint8_t BitReader::ReadByte() { return static_cast<std::uint8_t>(ReadBits(8)); }
char16_t BitReader::ReadChar() {
  return static_cast<char16_t>(static_cast<std::uint16_t>(ReadBits(8, true)));
}
// The first byte read is the high one: 0x12 0x34 gives 0x1234.
std::int16_t BitReader::ReadInt16() { return static_cast<std::int16_t>(ReadBits(16, true)); }
std::int32_t BitReader::ReadInt32() { return static_cast<std::int32_t>(ReadBits(32, true)); }
// The swap makes the first byte the low one: 0x34 0x12 is gathered as 0x3412 and returned as
// 0x1234.
std::uint16_t BitReader::ReadUInt16() {
  return ByteSwap(static_cast<std::uint16_t>(ReadBits(16)));
}
std::uint32_t BitReader::ReadUInt32() {
  return ByteSwap(static_cast<std::uint32_t>(ReadBits(32)));
}

}  // namespace Calvaron::Framework::IO
