/*
 * Delivers text from a stream or a string as single characters, blocks, lines or a whole. The base
 * class builds the larger reads from Peek and Read, and the stream and string readers replace most
 * of them with versions that work on whole buffers. In the stream reader, bytes go from the stream
 * into bytes_, through the decoder into chars_, and from there to the caller. FillBuffer does each
 * refill and settles the byte-order mark before the first decoding. It discards what lies between
 * charPosition_ and charLength_, so methods call it only when the two are equal.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/textreader.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

namespace Calvaron::Framework::IO {

namespace {

constexpr std::size_t ReadToEndBlock = 4096;

// -1 asks for the default size; 0 and the other negative numbers throw.
int CheckBufferSize(int bufferSize, int defaultSize) {
  if (bufferSize == -1) return defaultSize;
  if (bufferSize < 1)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size must be at least 1.");
  return bufferSize;
}

std::shared_ptr<Stream> OpenForReading(std::u16string_view path, int bufferSize) {
  // Checked before the file is opened, so a bad size throws without touching the file. The
  // constructor checks again for streams that are passed in.
  CheckBufferSize(bufferSize, StreamReader::DefaultBufferSize);
  // The reader buffers, so the file stream need not.
  return std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::Read, 0);
}

bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }

}  // namespace

// ----- TextReader ----------------------------------------------------------------------

TextReader::~TextReader() = default;

int TextReader::Read(std::span<char16_t> buffer) {
  if (buffer.size() > static_cast<std::size_t>(INT_MAX)) buffer = buffer.first(INT_MAX);
  std::size_t n = 0;
  while (n < buffer.size()) {
    const int c = Read();
    if (c < 0) break;
    buffer[n++] = static_cast<char16_t>(c);
  }
  return static_cast<int>(n);
}

// Read may return fewer characters than asked for although more follow, as StreamReader does, so
// it is repeated until the buffer is full or a read gives 0. A result short of the requested size,
// itself capped at INT_MAX, means the text has ended.
int TextReader::ReadBlock(std::span<char16_t> buffer) {
  if (buffer.size() > static_cast<std::size_t>(INT_MAX)) buffer = buffer.first(INT_MAX);
  std::size_t total = 0;
  while (total < buffer.size()) {
    const int n = Read(buffer.subspan(total));
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return static_cast<int>(total);
}

std::optional<std::u16string> TextReader::ReadLine() {
  std::u16string line;
  int c = Read();
  // Only a text with nothing left gives nullopt; an empty line gives an empty string. The text
  // "a\n\n" yields "a", then "", then nullopt.
  if (c < 0) return std::nullopt;
  for (; c >= 0; c = Read()) {
    if (c == u'\n') return line;
    if (c == u'\r') {
      // Peek leaves the character after a lone CR for the next line; only an LF is taken as part
      // of the same ending.
      if (Peek() == u'\n') Read();
      return line;
    }
    line.push_back(static_cast<char16_t>(c));
  }
  return line;
}

std::u16string TextReader::ReadToEnd() {
  std::u16string text;
  std::array<char16_t, ReadToEndBlock> block{};
  while (const int n = Read(block)) text.append(block.data(), static_cast<std::size_t>(n));
  return text;
}

void TextReader::Close() {
  if (closed_) return;
  closed_ = true;
  CloseCore();
}

void TextReader::Dispose() { Close(); }

void TextReader::CloseCore() {}

void TextReader::ThrowIfClosed() const {
  if (closed_) throw ObjectDisposedException(u"TextReader", u"The reader is closed.");
}

// Derived destructors call this themselves, as ~StreamReader does, because CloseCore no longer
// reaches their override once ~TextReader runs.
void TextReader::CloseFromDestructor() noexcept {
  try {
    Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): destructors do not throw; Close()
                   // reports the error to callers who ask.
  }
}

// ----- StreamReader --------------------------------------------------------------------

StreamReader::StreamReader(std::shared_ptr<Stream> stream)
    : StreamReader(std::move(stream), nullptr, Encoding::Default(), true, -1, false) {}

StreamReader::StreamReader(std::shared_ptr<Stream> stream, bool detectEncodingFromByteOrderMarks)
    : StreamReader(std::move(stream), nullptr, Encoding::Default(),
                   detectEncodingFromByteOrderMarks, -1, false) {}

StreamReader::StreamReader(std::shared_ptr<Stream> stream, const Encoding& encoding)
    : StreamReader(std::move(stream), nullptr, encoding, true, -1, false) {}

StreamReader::StreamReader(std::shared_ptr<Stream> stream, const Encoding& encoding,
                           bool detectEncodingFromByteOrderMarks, int bufferSize, bool leaveOpen)
    : StreamReader(std::move(stream), nullptr, encoding, detectEncodingFromByteOrderMarks,
                   bufferSize, leaveOpen) {}

// A stream passed by reference is not owned: it must outlive the reader's use of it and stays open
// when the reader closes.
StreamReader::StreamReader(Stream& stream)
    : StreamReader(nullptr, &stream, Encoding::Default(), true, -1, true) {}

StreamReader::StreamReader(Stream& stream, const Encoding& encoding,
                           bool detectEncodingFromByteOrderMarks, int bufferSize)
    : StreamReader(nullptr, &stream, encoding, detectEncodingFromByteOrderMarks, bufferSize, true) {
}

StreamReader::StreamReader(std::u16string_view path)
    : StreamReader(OpenForReading(path, -1), nullptr, Encoding::Default(), true, -1, false) {}

StreamReader::StreamReader(std::u16string_view path, const Encoding& encoding,
                           bool detectEncodingFromByteOrderMarks, int bufferSize)
    : StreamReader(OpenForReading(path, bufferSize), nullptr, encoding,
                   detectEncodingFromByteOrderMarks, bufferSize, false) {}

// The other constructors delegate to this one with either owned or stream given. stream_ is taken
// from owned_ because the parameter has been moved from by then, so owned_ must stay declared
// ahead of stream_ in the class. The encoding is kept by address and has to outlive the reader. If
// a check below throws, the destructor does not run, so a shared stream only loses this reference.
StreamReader::StreamReader(std::shared_ptr<Stream> owned, Stream* stream, const Encoding& encoding,
                           bool detect, int bufferSize, bool leaveOpen)
    : owned_(std::move(owned)),
      stream_(stream != nullptr ? stream : owned_.get()),
      encoding_(&encoding),
      leaveOpen_(leaveOpen),
      detectEncoding_(detect),
      checkPreamble_(detect || !encoding.GetPreamble().empty()) {
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
  const int size = CheckBufferSize(bufferSize, DefaultBufferSize);
  if (!stream_->CanRead()) throw ArgumentException(u"The stream cannot be read.", u"stream");
  // Room for the longest byte-order mark, whatever the buffer size.
  bytes_.resize(std::max<std::size_t>(static_cast<std::size_t>(size), 4));
  // This has to follow the sizing of bytes_, from which SetEncoding derives the size of chars_.
  SetEncoding(encoding);
}

StreamReader::~StreamReader() { CloseFromDestructor(); }

// Any state in the old decoder is lost, which is harmless in DecidePreamble because no byte has
// been decoded yet. chars_ is resized too, since the number of characters the same bytes can give
// depends on the encoding.
void StreamReader::SetEncoding(const Encoding& encoding) {
  encoding_ = &encoding;
  decoder_ = encoding.GetDecoder();
  chars_.resize(static_cast<std::size_t>(encoding.GetMaxCharCount(
      static_cast<int>(std::min<std::size_t>(bytes_.size(), INT_MAX / 4)))));
}

Stream& StreamReader::BaseStream() const {
  // After closing, stream_ may point to a destroyed stream, because CloseCore gives up the shared
  // reference.
  ThrowIfClosed();
  return *stream_;
}

// Reads until no longer mark is possible, then removes the best match and switches the encoding if
// needed. Suppose detection is on and FF FE arrives: UTF-16 matches, but UTF-32 could still
// follow, so it reads on. If 41 00 comes next, UTF-32 drops out, two bytes are skipped and 41 00
// stays in bytes_ for FillBuffer.
void StreamReader::DecidePreamble() {
  // Candidates in the order of preference: a longer mark wins over one it starts with
  // (FF FE 00 00 is UTF-32 rather than UTF-16 followed by U+0000).
  struct Candidate {
    std::span<const std::uint8_t> mark;
    const Encoding* encoding;
  };
  static constexpr std::uint8_t utf32le[] = {0xFF, 0xFE, 0x00, 0x00};
  static constexpr std::uint8_t utf32be[] = {0x00, 0x00, 0xFE, 0xFF};
  static constexpr std::uint8_t utf8[] = {0xEF, 0xBB, 0xBF};
  static constexpr std::uint8_t utf16le[] = {0xFF, 0xFE};
  static constexpr std::uint8_t utf16be[] = {0xFE, 0xFF};
  std::array<Candidate, 6> candidates{};
  std::size_t count = 0;
  const auto own = encoding_->GetPreamble();
  // The caller's encoding goes in first, and a later match must be strictly longer to replace it,
  // so it wins among marks of equal length.
  if (!own.empty()) candidates[count++] = {own, encoding_};
  if (detectEncoding_) {
    candidates[count++] = {utf32le, &Encoding::Utf32LE()};
    candidates[count++] = {utf32be, &Encoding::Utf32BE()};
    candidates[count++] = {utf8, &Encoding::Utf8WithBom()};
    candidates[count++] = {utf16le, &Encoding::Utf16LE()};
    candidates[count++] = {utf16be, &Encoding::Utf16BE()};
  }

  bool ended = false;
  for (;;) {
    const std::span<const std::uint8_t> have(bytes_.data(), static_cast<std::size_t>(byteLength_));
    const Candidate* match = nullptr;
    bool couldGrow = false;
    for (std::size_t i = 0; i < count; ++i) {
      const auto& c = candidates[i];
      // Only the part that both sides have is compared. With no bytes read yet, common is 0 and
      // every candidate could still grow, which forces the first read.
      const std::size_t common = std::min(c.mark.size(), have.size());
      if (!std::equal(c.mark.begin(), c.mark.begin() + static_cast<std::ptrdiff_t>(common),
                      have.begin()))
        continue;
      if (have.size() >= c.mark.size()) {
        if (match == nullptr || c.mark.size() > match->mark.size()) match = &c;
      } else {
        couldGrow = true;
      }
    }
    // A pipe may deliver the first bytes one by one: wait for more only while a mark
    // could still be completed.
    if (!couldGrow || ended) {
      if (match != nullptr) {
        const auto skip = static_cast<int>(match->mark.size());
        // The text behind the mark moves to the front because FillBuffer decodes from the start of
        // bytes_. The two ranges can overlap, hence memmove.
        std::memmove(bytes_.data(), bytes_.data() + skip,
                     static_cast<std::size_t>(byteLength_ - skip));
        byteLength_ -= skip;
        // The caller's encoding stays when its own preamble (or an equal one) is found.
        if (match->encoding != encoding_ && !match->encoding->Equals(*encoding_))
          SetEncoding(*match->encoding);
      }
      checkPreamble_ = false;
      return;
    }
    // A caller's preamble longer than the buffer is decided on what fits.
    const int n =
        static_cast<std::size_t>(byteLength_) == bytes_.size()
            ? 0
            : stream_->Read(std::span(bytes_).subspan(static_cast<std::size_t>(byteLength_)));
    // 0 stands for the end of the stream or a full buffer. Either way nothing can be added, and
    // the next pass settles for the best match or none.
    if (n == 0)
      ended = true;
    else
      byteLength_ += n;
  }
}

// Returns the number of new characters, and 0 only at the end of the stream. Callers rely on that,
// so input that gives no character yet, such as the first byte of a two-byte UTF-8 sequence, leads
// to another read. The end is not remembered: a later call asks the stream again.
int StreamReader::FillBuffer() {
  charPosition_ = charLength_ = 0;
  for (;;) {
    std::span<const std::uint8_t> input;
    if (checkPreamble_) {
      // If a read in there throws, checkPreamble_ and byteLength_ keep their values, so the next
      // call resumes with the bytes already gathered.
      DecidePreamble();
      input = std::span<const std::uint8_t>(bytes_.data(), static_cast<std::size_t>(byteLength_));
      // The bytes count as consumed from here, though input still refers to them until the
      // conversion below.
      byteLength_ = 0;
      // Only the mark was there so far (or nothing yet): read on.
      if (input.empty()) continue;
    } else {
      const int n = stream_->Read(bytes_);
      input = std::span<const std::uint8_t>(bytes_.data(), static_cast<std::size_t>(n));
    }
    // The empty read still goes to the decoder, with end set, so characters it gives out at that
    // point are returned before a later call reports 0.
    const bool end = input.empty();
    // The character buffer holds the most that a full byte buffer can decode to, so
    // one conversion takes all input.
    const ConvertResult result = decoder_->Convert(input, chars_, end);
    charLength_ = result.CharsUsed;
    if (charLength_ > 0 || end) return charLength_;
  }
}

// The position does not move, so the next Read returns the same character. U+0000 is an ordinary
// result; only -1 means the end.
int StreamReader::Peek() {
  ThrowIfClosed();
  if (charPosition_ == charLength_ && FillBuffer() == 0) return -1;
  return chars_[static_cast<std::size_t>(charPosition_)];
}

int StreamReader::Read() {
  ThrowIfClosed();
  if (charPosition_ == charLength_ && FillBuffer() == 0) return -1;
  return chars_[static_cast<std::size_t>(charPosition_++)];
}

// Makes at most one refill. With 3 characters buffered and room for 10 it returns 3 without
// touching the stream; ReadBlock serves callers who need all 10. An empty buffer gives 0 without a
// read.
int StreamReader::Read(std::span<char16_t> buffer) {
  ThrowIfClosed();
  if (buffer.size() > static_cast<std::size_t>(INT_MAX)) buffer = buffer.first(INT_MAX);
  std::size_t copied = 0;
  while (copied < buffer.size()) {
    if (charPosition_ == charLength_) {
      // Ask the stream again only when nothing was found yet: short reads are fine.
      if (copied > 0 || FillBuffer() == 0) break;
    }
    const std::size_t n =
        std::min(buffer.size() - copied, static_cast<std::size_t>(charLength_ - charPosition_));
    std::memcpy(buffer.data() + copied, chars_.data() + charPosition_, n * sizeof(char16_t));
    charPosition_ += static_cast<int>(n);
    copied += n;
  }
  return static_cast<int>(copied);
}

std::optional<std::u16string> StreamReader::ReadLine() {
  ThrowIfClosed();
  if (charPosition_ == charLength_ && FillBuffer() == 0) return std::nullopt;
  std::u16string line;
  for (;;) {
    const char16_t* begin = chars_.data() + charPosition_;
    const char16_t* end = chars_.data() + charLength_;
    const char16_t* found = std::find_if(begin, end, IsLineEnd);
    // This part is copied now because a refill overwrites chars_; a long line is put together over
    // several rounds.
    line.append(begin, found);
    if (found != end) {
      // The CR test must come before FillBuffer, which overwrites the character that found points
      // to. If the buffers hold "ab\r" and "\ncd", the refill sets the position to 0, the LF there
      // is skipped, and "cd" is left for the next line.
      charPosition_ = static_cast<int>(found - chars_.data()) + 1;
      // A CR LF may be split between two buffers.
      if (*found == u'\r' && (charPosition_ < charLength_ || FillBuffer() > 0) &&
          chars_[static_cast<std::size_t>(charPosition_)] == u'\n')
        ++charPosition_;
      return line;
    }
    charPosition_ = charLength_;
    // Text that stops without a line ending still comes back as a line, and the next call then
    // gives nullopt.
    if (FillBuffer() == 0) return line;
  }
}

std::u16string StreamReader::ReadToEnd() {
  ThrowIfClosed();
  std::u16string text;
  // The unread rest is appended before the first refill, which would discard it. At the end of the
  // stream the result is an empty string.
  do {
    text.append(chars_.data() + charPosition_, chars_.data() + charLength_);
    charPosition_ = charLength_;
  } while (FillBuffer() > 0);
  return text;
}

// Finding out may take a read from the stream; the characters it brings stay buffered for the next
// call.
bool StreamReader::EndOfStream() {
  ThrowIfClosed();
  return charPosition_ == charLength_ && FillBuffer() == 0;
}

// Once the base stream has been moved, the buffered characters and a half-decoded sequence belong
// to the old place, so both are dropped. The encoding in use stays.
void StreamReader::DiscardBufferedData() {
  ThrowIfClosed();
  byteLength_ = 0;
  charPosition_ = charLength_ = 0;
  decoder_->Reset();
}

void StreamReader::CloseCore() {
  Stream* stream = stream_;
  // Moving the reference into a local releases it on return, even if Close throws. With leaveOpen_
  // set, giving up the reference is all that happens.
  std::shared_ptr<Stream> owned = std::move(owned_);
  if (owned && !leaveOpen_) stream->Close();
}

// ----- StringReader --------------------------------------------------------------------

StringReader::StringReader(std::u16string text) : text_(std::move(text)) {}

StringReader::~StringReader() { CloseFromDestructor(); }

int StringReader::Peek() {
  ThrowIfClosed();
  return position_ < text_.size() ? text_[position_] : -1;
}

int StringReader::Read() {
  ThrowIfClosed();
  return position_ < text_.size() ? text_[position_++] : -1;
}

int StringReader::Read(std::span<char16_t> buffer) {
  ThrowIfClosed();
  // position_ never exceeds the text's size, which keeps the subtraction from wrapping. At the end
  // of the text n is 0.
  const std::size_t n =
      std::min({buffer.size(), text_.size() - position_, static_cast<std::size_t>(INT_MAX)});
  std::memcpy(buffer.data(), text_.data() + position_, n * sizeof(char16_t));
  position_ += n;
  return static_cast<int>(n);
}

std::optional<std::u16string> StringReader::ReadLine() {
  ThrowIfClosed();
  // A text that finishes with a line ending gives no extra empty line after it.
  if (position_ >= text_.size()) return std::nullopt;
  const std::size_t end = text_.find_first_of(u"\r\n", position_);
  if (end == std::u16string::npos) {
    std::u16string line = text_.substr(position_);
    position_ = text_.size();
    return line;
  }
  std::u16string line = text_.substr(position_, end - position_);
  // In "ab\r\ncd" read from the start, end is 2, so position_ becomes 3 and, past the LF, 4.
  position_ = end + 1;
  if (text_[end] == u'\r' && position_ < text_.size() && text_[position_] == u'\n') ++position_;
  return line;
}

std::u16string StringReader::ReadToEnd() {
  ThrowIfClosed();
  std::u16string rest = text_.substr(std::min(position_, text_.size()));
  position_ = text_.size();
  return rest;
}

void StringReader::CloseCore() {
  // clear alone may keep the memory; shrink_to_fit asks for its release. position_ returns to 0 to
  // stay within the emptied text.
  text_.clear();
  text_.shrink_to_fit();
  position_ = 0;
}

}  // namespace Calvaron::Framework::IO
