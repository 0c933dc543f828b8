// XmlInputGuard: watches the bytes of a document on their way to libxml2.
//
// libxml2 parses a start tag only once it holds the whole tag, and its cost for one tag
// grows with the square of the attributes; its fixed limits on text size and nesting
// come off only together with its protection against entity expansion. The guard
// therefore reads the markup itself, with a small lexer that knows no more of XML than
// where tags, comments, processing instructions, CDATA sections and the document type
// declaration begin and end. It bounds the document size, the attributes of a start tag
// and the nesting of elements before the parser sees the bytes, and it tells whether
// the prolog holds a document type declaration: only a document without one may be
// parsed with the parser's fixed limits lifted, as no entity can be declared in it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Calvaron::Framework::Detail {

class XmlInputGuard {
 public:
  /// A guard with the limits in force. `encodingForced`: the bytes are UTF-8 whatever
  /// the document declares.
  explicit XmlInputGuard(bool encodingForced);

  /// Examines the next bytes of the document, in order.
  /// @throws XmlException when they exceed a limit.
  void Feed(std::span<const std::uint8_t> bytes);
  /// Tells the guard that the document has ended.
  void Finish();

  /// Whether the prolog has been read far enough to choose how to parse: the document
  /// element has begun, or a document type declaration, or the guard cannot read the
  /// encoding.
  bool Decided() const noexcept { return blind_ || doctype_ || rootSeen_; }
  /// Whether the parser may run with its fixed limits lifted: no document type
  /// declaration, and the guard reads the markup (so it bounds nesting itself).
  bool MayLiftParserLimits() const noexcept { return !blind_ && !doctype_; }
  /// Whether the guard counts attributes and nesting (it does not for encodings it cannot
  /// read; the reader then counts attributes on the elements parsed).
  bool CountsMarkup() const noexcept { return !blind_; }

  int MaxAttributes() const noexcept { return maxAttributes_; }

 private:
  enum class State : std::uint8_t {
    Text,
    Lt,
    Bang,
    BangDash,
    Skip,
    EndTag,
    Tag,
    Doctype,
    Subset,
    SubsetLt,
    SubsetBang,
    SubsetBangDash,
    SubsetDecl,
    DoctypeEnd,
  };
  enum class Width : std::uint8_t { Unknown, One, TwoLE, TwoBE };

  void ChooseWidth();
  void Byte(std::uint8_t b);
  void Unit(char32_t c);
  void SkipUntil(std::u16string_view terminator, State after) noexcept;
  void StepSkip(char32_t c);
  void OpenElement();
  // Follows quoted literals inside markup: true when `c` opens, closes or lies in one.
  bool InQuotes(char32_t c) noexcept;
  void CheckDeclaration();
  bool InProlog() const noexcept { return !rootSeen_ && depth_ == 0; }
  [[noreturn]] void Refuse(std::u16string message) const;

  const bool encodingForced_;
  const std::int64_t maxSize_;
  const int maxAttributes_;
  const int maxDepth_;
  std::int64_t size_ = 0;
  Width width_ = Width::Unknown;
  std::uint8_t head_[4] = {};
  int headCount_ = 0;
  int bomLeft_ = 0;
  std::uint8_t half_ = 0;
  bool haveHalf_ = false;
  bool blind_ = false;
  bool doctype_ = false;
  bool rootSeen_ = false;
  bool atStart_ = true;  // no unit seen yet (but a byte-order mark)
  State state_ = State::Text;
  State afterSkip_ = State::Text;
  std::u16string_view terminator_;
  std::size_t matched_ = 0;
  char32_t quote_ = 0;
  bool slash_ = false;
  int attributes_ = 0;
  int depth_ = 0;
  int line_ = 1;
  int column_ = 0;
  bool ltAtStart_ = false;  // the last '<' began the document
  bool capturing_ = false;  // inside the XML declaration
  std::string declaration_;
};

}  // namespace Calvaron::Framework::Detail
