#include <calvaron/foundation/errorreport.h>
#include <calvaron/io/endiandatareader.h>
#include <calvaron/platform/exceptions.h>

#include "streamio.h"

#include <algorithm>

namespace Calvaron::Framework::IO {

namespace {

// Argument checks shared by the two array reads.
void CheckBufferRange(std::size_t size, int index, int count) {
  if (index < 0) throw ArgumentOutOfRangeException(u"index", u"The index is negative.");
  if (count < 0) throw ArgumentOutOfRangeException(u"count", u"The count is negative.");
  // The first test guards the subtraction in the second: with index no larger than size, size -
  // index cannot wrap. An index equal to size passes when count is 0.
  if (static_cast<std::size_t>(index) > size ||
      static_cast<std::size_t>(count) > size - static_cast<std::size_t>(index))
    throw ArgumentException(u"The range runs past the end of the buffer.", u"count");
}

constexpr std::size_t LargeCharBufferSize = 4096;

}  // namespace

// An error from closing the stream is reported instead of thrown, since an exception leaving a
// destructor ends the program. Call Close directly to see the error.
EndianDataReader::~EndianDataReader() {
  try {
    Close();
  } catch (const std::exception& error) {
    ErrorReport::Report(error);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
  }
}

void EndianDataReader::ThrowEndOfStream(std::size_t missing) { Detail::ThrowEndOfStream(missing); }

// Completes a read that delivered only `got` bytes at first. For 8 bytes with 3 present, the
// remaining 5 are read behind them. A first read of 0 or less counts as the end of the stream,
// with the whole size missing.
void EndianDataReader::FillRest(std::span<std::uint8_t> bytes, int got) {
  if (got <= 0) Detail::ThrowEndOfStream(bytes.size());
  Detail::ReadExact(*stream_, bytes.subspan(static_cast<std::size_t>(got)));
}

Decimal EndianDataReader::ReadDecimal() { return converter_->ToDecimal(Fill<16>(), 0); }

// A character is at most 65535, so -1 cannot be mistaken for one.
int EndianDataReader::Read() {
  char16_t c = 0;
  return Read(std::span<char16_t>(&c, 1), 0, 1) == 0 ? -1 : static_cast<int>(c);
}

// Fills the range from pendingChars_ first, then decodes from the stream in rounds until it is
// full or the stream ends. The result falls below count only at the end of the stream, and is 0
// when nothing was left.
int EndianDataReader::Read(std::span<char16_t> buffer, int index, int count) {
  CheckBufferRange(buffer.size(), index, count);
  ThrowIfDisposed();
  const auto wanted = static_cast<std::size_t>(count);
  const std::span<char16_t> out = buffer.subspan(static_cast<std::size_t>(index), wanted);
  std::size_t written = std::min(pendingChars_.size(), wanted);
  std::copy_n(pendingChars_.begin(), written, out.begin());
  pendingChars_.erase(0, written);
  if (written == wanted) return static_cast<int>(written);

  const std::size_t perChar = static_cast<std::size_t>(minBytesPerChar_);
  std::span<std::uint8_t> bytes(scratch_);
  // Small requests use the reader's fixed scratch_. Larger ones go in portions of up to 4096 bytes
  // through charBytes_, which stays allocated for later calls.
  if ((wanted - written) * perChar > scratch_.size()) {
    charBytes_.resize(LargeCharBufferSize);
    bytes = charBytes_;
  }
  // The first request assumes the smallest characters; later ones ask for just enough
  // to complete one more character than is certain, so no byte beyond the last
  // character wanted is taken from the stream.
  bool first = true;
  while (written < wanted) {
    const std::size_t remaining = wanted - written;
    // With one-byte minimum and 3 characters wanted, the first request is 3 bytes. If they yield 1
    // character, 2 remain and the next request is (2 - 1) * 1 + 1 = 2 bytes, because the bytes
    // already taken may belong to a character not yet finished.
    const std::size_t request =
        std::min(bytes.size(), first ? remaining * perChar : (remaining - 1) * perChar + 1);
    first = false;
    const std::size_t got = Detail::ReadFully(*stream_, bytes.first(request));
    if (got == 0) break;
    const std::span<const std::uint8_t> input = bytes.first(got);
    // Counts before decoding, so that GetChars never gets less room than it needs. A request that
    // ends inside a character may produce 0, and the loop then asks for more.
    const auto produced = static_cast<std::size_t>(decoder_->GetCharCount(input, false));
    if (produced <= remaining) {
      decoder_->GetChars(input, out.subspan(written), false);
      written += produced;
    } else {
      // A surrogate pair or a replacement plus a character where one slot is left:
      // hand out what fits and keep the rest for the next read.
      std::u16string decoded(produced, u'\0');
      decoder_->GetChars(input, decoded, false);
      std::copy_n(decoded.begin(), remaining, out.begin() + static_cast<std::ptrdiff_t>(written));
      // Takes the tail of decoded from position remaining onwards. With one slot left and a
      // surrogate pair decoded, the first half is handed out and the second waits here.
      // pendingChars_ is already empty at this point, so nothing is overwritten.
      pendingChars_.assign(decoded, remaining);
      written = wanted;
    }
  }
  return static_cast<int>(written);
}

int EndianDataReader::Read(std::span<std::uint8_t> buffer, int index, int count) {
  CheckBufferRange(buffer.size(), index, count);
  ThrowIfDisposed();
  return static_cast<int>(Detail::ReadFully(
      *stream_, buffer.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(count))));
}

// At the end of the stream the result is simply shorter, down to empty, whereas ReadBytesOrThrow
// raises an exception for the same shortage.
std::vector<std::uint8_t> EndianDataReader::ReadBytes(int count) {
  if (count < 0) throw ArgumentOutOfRangeException(u"count", u"The count is negative.");
  ThrowIfDisposed();
  return Detail::ReadGrowing(*stream_, static_cast<std::size_t>(count), false);
}

std::vector<std::uint8_t> EndianDataReader::ReadBytesOrThrow(int count) {
  if (count < 0) throw OverflowException(u"The byte count is negative.");
  ThrowIfDisposed();
  return Detail::ReadGrowing(*stream_, static_cast<std::size_t>(count), true);
}

// Seven bits a byte, least significant group first, the high bit set while more follow. AC 02
// gives 0x2C + (2 << 7) = 44 + 256 = 300. Five bytes are the limit; a fifth with its high bit
// still set throws.
int EndianDataReader::ReadCompactInt32() {
  ThrowIfDisposed();
  std::uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    const int b = stream_->ReadByte();
    if (b < 0) Detail::ThrowEndOfStream(1);
    // The fifth group keeps only the bits that fit 32.
    result |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return static_cast<int>(result);
  }
  throw IOException(u"A compact integer is longer than five bytes.");
}

int EndianDataReader::ReadCompactInt32BigEndian() {
  ThrowIfDisposed();
  std::uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    const int b = stream_->ReadByte();
    if (b < 0) Detail::ThrowEndOfStream(1);
    // The most significant group comes first, so earlier groups move up as each byte arrives: 82
    // 2C gives (2 << 7) | 44 = 300. With five bytes, the top three of the 35 bits are shifted out.
    result = (result << 7) | static_cast<std::uint32_t>(b & 0x7F);
    if ((b & 0x80) == 0) return static_cast<int>(result);
  }
  throw IOException(u"A compact integer is longer than five bytes.");
}

std::u16string EndianDataReader::ReadString() {
  const int length = ReadCompactInt32();
  // Bit 31 can be set by the fifth byte: 80 80 80 80 08 gives 8 << 28, which is negative as an
  // int. The check must come before the cast to size_t, which would make it a huge length.
  if (length < 0) throw OverflowException(u"The text length read from the stream is negative.");
  return Detail::ReadText(*stream_, static_cast<std::size_t>(length), *encoding_);
}

void EndianDataReader::Close() {
  if (!MarkClosed()) return;
  if (Stream* stream = StreamToClose()) stream->Close();
}

void EndianDataReader::Dispose() { Close(); }

}  // namespace Calvaron::Framework::IO
