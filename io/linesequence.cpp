#include <calvaron/io/linesequence.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>

#include "streamio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace Calvaron::Framework::IO {

namespace {

[[noreturn]] void ThrowNoLine() {
  throw InvalidOperationException(u"The enumerator is not on a line.");
}

[[noreturn]] void ThrowNoReset() {
  throw NotSupportedException(u"A pass over lines cannot be restarted; start a new one.");
}

// ---------------------------------------------------------------------------------------
// Forward pass: lines of a text reader.

class ForwardLineEnumerator final : public ILineEnumerator {
 public:
  explicit ForwardLineEnumerator(LineSequence::ReaderFactory factory)
      : factory_(std::move(factory)) {}
  ~ForwardLineEnumerator() override { Dispose(); }

  bool MoveNext() override {
    if (done_) return false;
    try {
      if (reader_ == nullptr) {
        reader_ = factory_();
        if (reader_ == nullptr) throw InvalidOperationException(u"The reader factory gave none.");
      }
      line_ = reader_->ReadLine();
    } catch (...) {
      Dispose();
      throw;
    }
    if (!line_) Dispose();
    return line_.has_value();
  }

  const std::u16string& Current() const override {
    if (!line_) ThrowNoLine();
    return *line_;
  }

  void Reset() override { ThrowNoReset(); }

  void Dispose() override {
    done_ = true;
    if (reader_ == nullptr) return;
    std::unique_ptr<TextReader> reader = std::move(reader_);
    reader->Close();
  }

 private:
  LineSequence::ReaderFactory factory_;
  std::unique_ptr<TextReader> reader_;
  std::optional<std::u16string> line_;
  bool done_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// LineIterator

LineIterator::LineIterator(std::shared_ptr<ILineEnumerator> enumerator)
    : enumerator_(std::move(enumerator)) {
  if (enumerator_ != nullptr && !enumerator_->MoveNext()) enumerator_.reset();
}

LineIterator& LineIterator::operator++() {
  if (enumerator_ != nullptr && !enumerator_->MoveNext()) enumerator_.reset();
  return *this;
}

// ---------------------------------------------------------------------------------------
// LineSequence

namespace {

template <typename F>
F RequireFactory(F factory) {
  if (!factory) throw ArgumentNullException(u"factory");
  return factory;
}

std::shared_ptr<Stream> OpenShared(const std::u16string& path) {
  return std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::Read);
}

}  // namespace

LineSequence::LineSequence(StreamFactory factory) : LineSequence(std::move(factory), Encoding::Utf8()) {}

LineSequence::LineSequence(StreamFactory factory, const Encoding& encoding) {
  RequireFactory(factory);
  factory_ = [factory = std::move(factory), &encoding]() -> std::unique_ptr<TextReader> {
    std::shared_ptr<Stream> stream = factory();
    if (stream == nullptr) throw InvalidOperationException(u"The stream factory gave none.");
    return std::make_unique<StreamReader>(std::move(stream), encoding);
  };
}

LineSequence::LineSequence(std::u16string_view path) : LineSequence(path, Encoding::Utf8()) {}

LineSequence::LineSequence(std::u16string_view path, const Encoding& encoding)
    : LineSequence([path = std::u16string(path)] { return OpenShared(path); }, encoding) {}

LineSequence::LineSequence(ReaderFactory factory) : factory_(RequireFactory(std::move(factory))) {}

std::unique_ptr<ILineEnumerator> LineSequence::GetEnumerator() const {
  return std::make_unique<ForwardLineEnumerator>(factory_);
}

LineIterator LineSequence::begin() const { return LineIterator(GetEnumerator()); }

// ---------------------------------------------------------------------------------------
// Reverse pass

namespace {

constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';

enum class CharStart { SingleByte, Utf8, Utf16LE, Utf16BE };

// Reads blocks from the end and splits each at the first byte where the forward decoder
// would also start a character, so every block decodes on its own exactly as it does in
// the whole text. The bytes before that point belong to a character that begins in the
// earlier block and are carried over to it. Lines are found by scanning the decoded
// block backwards between calls, so a line costs one copy into the current line.
class ReverseLineEnumerator final : public ILineEnumerator {
 public:
  ReverseLineEnumerator(std::shared_ptr<Stream> stream, const Encoding& encoding, CharStart kind)
      : stream_(std::move(stream)), encoding_(&encoding), kind_(kind) {}
  ~ReverseLineEnumerator() override { Dispose(); }

  bool MoveNext() override {
    hasCurrent_ = false;
    if (stream_ == nullptr) return false;
    try {
      if (!started_) Start();
      for (;;) {
        if (FindLine()) break;
        if (position_ <= start_) {
          const bool last = Finish();
          Dispose();
          if (!last) return false;
          break;
        }
        ReadBlock();
      }
    } catch (...) {
      Dispose();
      throw;
    }
    hasCurrent_ = true;
    return true;
  }

  const std::u16string& Current() const override {
    if (!hasCurrent_) ThrowNoLine();
    return current_;
  }

  void Reset() override { ThrowNoReset(); }

  void Dispose() override {
    if (stream_ == nullptr) return;
    std::shared_ptr<Stream> stream = std::move(stream_);
    stream->Close();
  }

 private:
  void Start() {
    started_ = true;
    const std::int64_t length = stream_->Length();
    position_ = length;
    // A byte-order mark selects the encoding and is no part of the text, as for the
    // forward reader.
    std::array<std::uint8_t, 4> head{};
    const auto headLength = static_cast<std::size_t>(std::min<std::int64_t>(length, 4));
    if (headLength > 0) {
      stream_->Seek(0, SeekOrigin::Begin);
      Detail::ReadExact(*stream_, std::span(head).first(headLength));
    }
    int markLength = 0;
    if (const Encoding* marked = Encoding::DetectByteOrderMark(std::span(head).first(headLength),
                                                                markLength)) {
      if (const auto* utf16 = dynamic_cast<const Utf16Encoding*>(marked)) {
        kind_ = utf16->IsBigEndian() ? CharStart::Utf16BE : CharStart::Utf16LE;
      } else if (dynamic_cast<const Utf8Encoding*>(marked) != nullptr) {
        kind_ = CharStart::Utf8;
      } else {
        throw NotSupportedException(u"UTF-32 text cannot be read backwards.");
      }
      encoding_ = marked;
      start_ = markLength;
    }
    if ((kind_ == CharStart::Utf16LE || kind_ == CharStart::Utf16BE) &&
        (length - start_) % 2 != 0) {
      // A trailing odd byte decodes as U+FFFD, the last character of the last line.
      --position_;
      pending_.emplace_back(1, u'\uFFFD');
    }
    bytes_.resize(static_cast<std::size_t>(ReverseLineSequence::BlockSize) + 3);
  }

  // Where the first character of the block begins, given its effective bytes.
  std::size_t FindCharStart(std::span<const std::uint8_t> bytes) const {
    if (position_ == start_) return 0;  // nothing earlier to hand bytes to
    switch (kind_) {
      case CharStart::SingleByte:
        return 0;
      case CharStart::Utf8: {
        // A character has at most three continuation bytes, so one beyond the third is
        // malformed on its own and decodes here as U+FFFD.
        std::size_t at = 0;
        while (at < 3 && at < bytes.size() && (bytes[at] & 0xC0) == 0x80) ++at;
        return at;
      }
      case CharStart::Utf16LE:
      case CharStart::Utf16BE: {
        if (bytes.size() < 2) return 0;
        const unsigned high = kind_ == CharStart::Utf16LE ? bytes[1] : bytes[0];
        return (high & 0xFC) == 0xDC ? 2 : 0;  // a low surrogate belongs to the earlier unit
      }
    }
    return 0;
  }

  void ReadBlock() {
    const auto block = static_cast<std::size_t>(
        std::min<std::int64_t>(ReverseLineSequence::BlockSize, position_ - start_));
    position_ -= static_cast<std::int64_t>(block);
    std::copy(carry_.begin(), carry_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(block));
    stream_->Seek(position_, SeekOrigin::Begin);
    Detail::ReadExact(*stream_, std::span(bytes_).first(block));
    const auto bytes = std::span<const std::uint8_t>(bytes_).first(block + carry_.size());
    const std::size_t at = FindCharStart(bytes);
    carry_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // Whole-text decoding is a single pass, faster than a stateful decoder.
    text_ = encoding_->GetString(bytes.subspan(at));
    scan_ = end_ = text_.size();
    if (pendingCr_ && scan_ > 0) {
      pendingCr_ = false;
      if (text_[scan_ - 1] == Cr) end_ = --scan_;  // the CR of a CR LF pair split by the edge
    }
  }

  // Scans the decoded block backwards from the last place for the next line end; true
  // with `current_` set when a line is complete.
  bool FindLine() {
    const char16_t* text = text_.data();
    while (scan_ > 0) {
      // Skip four characters at a time while none of them is below U+000E (no CR, no LF).
      while (scan_ >= 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + scan_ - 4, sizeof word);
        constexpr std::uint64_t Ones = 0x0001000100010001u;
        constexpr std::uint64_t Highs = 0x8000800080008000u;
        if (((word - 0x0E * Ones) & ~word & Highs) != 0) break;
        scan_ -= 4;
      }
      if (scan_ == 0) break;
      const std::size_t i = --scan_;
      const char16_t c = text[i];
      if (c > Cr || (c != Lf && c != Cr)) continue;
      current_.assign(text + i + 1, end_ - i - 1);
      AppendPending(current_);
      end_ = i;
      if (c == Lf) {
        if (i == 0) pendingCr_ = true;  // a CR before it would be in the earlier block
        else if (text[i - 1] == Cr) end_ = --scan_;
      }
      const bool skip = firstLine_ && current_.empty();  // the text ends with a line end
      firstLine_ = false;
      if (!skip) return true;
    }
    // The text before the first line end continues a line of an earlier block. Pieces
    // are kept and joined once, so a long line costs linear time.
    if (end_ > 0) pending_.emplace_back(text, end_);
    end_ = 0;
    return false;
  }

  void AppendPending(std::u16string& line) {
    for (auto piece = pending_.rbegin(); piece != pending_.rend(); ++piece) line += *piece;
    pending_.clear();
  }

  // The first line of the text, if there is one to give.
  bool Finish() {
    if (firstLine_ && pending_.empty()) return false;
    current_.clear();
    AppendPending(current_);
    firstLine_ = true;
    return true;
  }

  std::shared_ptr<Stream> stream_;
  const Encoding* encoding_;
  CharStart kind_;
  bool started_ = false;
  std::int64_t start_ = 0;     // where the text begins (after a byte-order mark)
  std::int64_t position_ = 0;  // the start of the block read last
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> carry_;
  std::u16string text_;         // the decoded block
  std::size_t scan_ = 0;        // where the backward scan of text_ goes on
  std::size_t end_ = 0;         // the end of the line being scanned in text_
  std::vector<std::u16string> pending_;  // pieces of the line being assembled, latest first
  bool firstLine_ = true;
  bool pendingCr_ = false;
  std::u16string current_;
  bool hasCurrent_ = false;
};

CharStart KindOf(const Encoding& encoding) {
  if (dynamic_cast<const Utf8Encoding*>(&encoding) != nullptr) return CharStart::Utf8;
  if (const auto* utf16 = dynamic_cast<const Utf16Encoding*>(&encoding))
    return utf16->IsBigEndian() ? CharStart::Utf16BE : CharStart::Utf16LE;
  if (encoding.IsSingleByte()) return CharStart::SingleByte;
  throw ArgumentException(u"Only single-byte encodings, UTF-8 and UTF-16 can be read backwards.",
                          u"encoding");
}

}  // namespace

ReverseLineSequence::ReverseLineSequence(StreamFactory factory)
    : ReverseLineSequence(std::move(factory), Encoding::Utf8()) {}

ReverseLineSequence::ReverseLineSequence(StreamFactory factory, const Encoding& encoding)
    : factory_(RequireFactory(std::move(factory))), encoding_(&encoding) {
  kind_ = static_cast<Kind>(KindOf(encoding));
}

ReverseLineSequence::ReverseLineSequence(std::u16string_view path)
    : ReverseLineSequence(path, Encoding::Utf8()) {}

ReverseLineSequence::ReverseLineSequence(std::u16string_view path, const Encoding& encoding)
    : ReverseLineSequence(
          [path = std::u16string(path)] {
            // Unbuffered: every block is read after a seek, so a buffer would only copy.
            return std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read,
                                                FileShare::Read, 0);
          },
          encoding) {}

std::unique_ptr<ILineEnumerator> ReverseLineSequence::GetEnumerator() const {
  std::shared_ptr<Stream> stream = factory_();
  if (stream == nullptr) throw InvalidOperationException(u"The stream factory gave none.");
  if (!stream->CanSeek()) {
    stream->Close();
    throw NotSupportedException(u"Reading lines backwards needs a stream that can seek.");
  }
  if (!stream->CanRead()) {
    stream->Close();
    throw NotSupportedException(u"Reading lines backwards needs a stream that can be read.");
  }
  return std::make_unique<ReverseLineEnumerator>(std::move(stream), *encoding_,
                                                 static_cast<CharStart>(kind_));
}

LineIterator ReverseLineSequence::begin() const { return LineIterator(GetEnumerator()); }

// ---------------------------------------------------------------------------------------
// EncodedStringWriter

EncodedStringWriter::EncodedStringWriter(const Encoding& encoding)
    : text_(&own_), encoding_(&encoding) {}
EncodedStringWriter::EncodedStringWriter(std::u16string& text, const Encoding& encoding)
    : text_(&text), encoding_(&encoding) {}
EncodedStringWriter::~EncodedStringWriter() { CloseFromDestructor(); }

void EncodedStringWriter::Write(char16_t value) {
  ThrowIfClosed();
  *text_ += value;
}

void EncodedStringWriter::Write(std::u16string_view text) {
  ThrowIfClosed();
  *text_ += text;
}

}  // namespace Calvaron::Framework::IO
