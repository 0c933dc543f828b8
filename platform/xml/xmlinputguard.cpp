// XmlInputGuard: see xmlinputguard.h.

#include "xml/xmlinputguard.h"

#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include <algorithm>
#include <array>

namespace Calvaron::Framework::Detail {

namespace {

// Splits a document's bytes into characters and follows the markup just far enough to bound size,
// nesting and attribute counts. Feed adds up the size, holds back the first bytes until
// ChooseWidth can tell the encoding, then passes bytes through Byte to Unit, a state machine over
// tags, quotes and declarations. Progress lives in members, so a chunk may end anywhere, even
// inside a character or a terminator. Once blind_ is set, lexing stops for good while the size is
// still counted. Finish has to follow the last chunk, because a document shorter than four bytes
// is lexed there.
bool IsSpace(char32_t c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::u16string Count(std::int64_t value) { return ToText(value); }

// Encodings in which every byte below 0x80 is the ASCII character, so the lexer reads
// their markup byte by byte.
bool IsAsciiBased(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" ||
      name == "latin1" || name == "latin-1") {
    return true;
  }
  // At least one digit must follow the prefix, and nothing but digits: "windows-1252" passes as
  // "windows-125" plus "2", while "windows-125" alone does not.
  auto numbered = [&name](std::string_view prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  return numbered("iso-8859-") || numbered("iso8859-") || numbered("windows-125") ||
         numbered("cp125");
}

}  // namespace

// The limits are copied here, so a later change through XmlLimits does not reach a guard already
// at work.
XmlInputGuard::XmlInputGuard(bool encodingForced)
    : encodingForced_(encodingForced),
      maxSize_(XmlLimits::MaxDocumentSize()),
      maxAttributes_(XmlLimits::MaxAttributesPerElement()),
      maxDepth_(XmlLimits::MaxDepth()) {}

void XmlInputGuard::Refuse(std::u16string message) const {
  throw XmlException(std::move(message), line_, column_);
}

void XmlInputGuard::Feed(std::span<const std::uint8_t> bytes) {
  // The whole chunk counts before any of it is lexed, also for a blind guard. A document of
  // exactly the limit passes.
  size_ += static_cast<std::int64_t>(bytes.size());
  if (size_ > maxSize_) {
    throw XmlException(u"The XML document is larger than the limit of " + Count(maxSize_) +
                       u" bytes.");
  }
  for (const std::uint8_t b : bytes) {
    if (blind_) return;
    if (width_ == Width::Unknown) {
      // The first bytes are held, not lexed. On the fourth, ChooseWidth replays all of them, this
      // one included, hence the continue.
      head_[headCount_++] = b;
      if (headCount_ == 4) ChooseWidth();
      continue;
    }
    Byte(b);
  }
}

void XmlInputGuard::Finish() {
  if (width_ == Width::Unknown && !blind_) ChooseWidth();
}

void XmlInputGuard::ChooseWidth() {
  const auto* h = head_;
  const int n = headCount_;
  auto starts = [&](std::initializer_list<int> pattern) {
    if (static_cast<int>(pattern.size()) > n) return false;
    int i = 0;
    for (const int p : pattern) {
      if (h[i++] != p) return false;
    }
    return true;
  };
  // The four-byte patterns must be tried before the two-byte ones: FF FE 00 00 also starts with FF
  // FE, and would otherwise pass for UTF-16 little-endian.
  if (encodingForced_) {
    width_ = Width::One;
  } else if (starts({0x00, 0x00}) || starts({0xFF, 0xFE, 0x00, 0x00}) ||
             starts({0x3C, 0x00, 0x00, 0x00}) || starts({0x4C, 0x6F, 0xA7, 0x94})) {
    blind_ = true;  // UCS-4 or EBCDIC
    return;
  } else if (starts({0xFE, 0xFF}) || starts({0x00, 0x3C})) {
    width_ = Width::TwoBE;
  } else if (starts({0xFF, 0xFE}) || starts({0x3C, 0x00})) {
    width_ = Width::TwoLE;
  } else {
    width_ = Width::One;
    if (starts({0xEF, 0xBB, 0xBF})) bomLeft_ = 3;
  }
  for (int i = 0; i < n && !blind_; ++i) Byte(h[i]);
}

void XmlInputGuard::Byte(std::uint8_t b) {
  if (width_ == Width::One) {
    if (bomLeft_ > 0) {
      --bomLeft_;
      return;
    }
    Unit(b);
    return;
  }
  // The first byte of a pair waits in half_, across calls of Feed if need be. For TwoLE, 3C then
  // 00 gives 0x003C, which is '<'.
  if (!haveHalf_) {
    half_ = b;
    haveHalf_ = true;
    return;
  }
  haveHalf_ = false;
  const char32_t unit = width_ == Width::TwoLE ? static_cast<char32_t>(half_ | (b << 8))
                                               : static_cast<char32_t>((half_ << 8) | b);
  // Returning before Unit keeps atStart_ true, so "<?xml" right after the mark still counts as the
  // start of the document.
  if (atStart_ && unit == 0xFEFF) return;
  Unit(unit);
}

void XmlInputGuard::SkipUntil(std::u16string_view terminator, State after) noexcept {
  state_ = State::Skip;
  // The view is kept, not the characters, so the terminator must outlive the skip; the callers
  // pass string literals.
  terminator_ = terminator;
  matched_ = 0;
  afterSkip_ = after;
}

void XmlInputGuard::StepSkip(char32_t c) {
  if (capturing_) {
    // The captured text matters for one-byte input whose encoding is not forced. In the other
    // cases characters that do not fit are dropped without blinding the guard.
    if (c < 0x80 && declaration_.size() < 512) {
      declaration_ += static_cast<char>(c);
    } else if (!encodingForced_ && width_ == Width::One) {
      blind_ = true;  // a declaration too long or too strange to check
      return;
    }
  }
  if (c == terminator_[matched_]) {
    if (++matched_ == terminator_.size()) {
      state_ = afterSkip_;
      if (capturing_) {
        capturing_ = false;
        CheckDeclaration();
      }
    }
    return;
  }
  // The longest end of what was matched, plus `c`, that begins the terminator (the
  // terminators are three characters at most).
  std::array<char32_t, 4> seen{};
  for (std::size_t i = 0; i < matched_; ++i) seen[i] = terminator_[i];
  seen[matched_] = c;
  const std::size_t length = matched_ + 1;
  matched_ = 0;
  // Falling back to zero would miss overlapping terminators. For "-->" and the input "--->", the
  // third '-' fails with two matched; the last two of the three seen are again "--", so matched_
  // stays 2 and '>' completes it.
  for (std::size_t keep = std::min(length - 1, terminator_.size() - 1); keep > 0; --keep) {
    bool fits = true;
    for (std::size_t i = 0; i < keep && fits; ++i) {
      fits = seen[length - keep + i] == terminator_[i];
    }
    if (fits) {
      matched_ = keep;
      break;
    }
  }
}

void XmlInputGuard::CheckDeclaration() {
  // Only the XML declaration itself ("<?xml " at the very start) names an encoding.
  if (encodingForced_ || width_ != Width::One) return;
  const std::string& d = declaration_;
  // Capturing starts after "<?", so the text begins with the target. The space test keeps out
  // longer targets such as "xml-stylesheet".
  if (d.size() < 4 || d.compare(0, 3, "xml") != 0 || !IsSpace(static_cast<unsigned char>(d[3]))) {
    return;
  }
  const std::size_t at = d.find("encoding");
  if (at == std::string::npos) return;
  std::size_t i = at + 8;
  while (i < d.size() && IsSpace(static_cast<unsigned char>(d[i]))) ++i;
  if (i >= d.size() || d[i] != '=') {
    blind_ = true;
    return;
  }
  ++i;
  while (i < d.size() && IsSpace(static_cast<unsigned char>(d[i]))) ++i;
  if (i >= d.size() || (d[i] != '"' && d[i] != '\'')) {
    blind_ = true;
    return;
  }
  const std::size_t end = d.find(d[i], i + 1);
  // A name outside the ASCII-based ones blinds the guard, since bytes below 0x80 could then mean
  // something other than markup.
  if (end == std::string::npos || !IsAsciiBased(d.substr(i + 1, end - i - 1))) blind_ = true;
}

bool XmlInputGuard::InQuotes(char32_t c) noexcept {
  if (quote_ != 0) {
    if (c == quote_) quote_ = 0;
    return true;
  }
  if (c == '"' || c == '\'') {
    quote_ = c;
    return true;
  }
  return false;
}

void XmlInputGuard::OpenElement() {
  // The count rises first, so an element at exactly the limit is accepted and the next level is
  // refused.
  if (++depth_ > maxDepth_) {
    Refuse(u"The XML document nests elements deeper than the limit of " + Count(maxDepth_) +
           u" levels.");
  }
  rootSeen_ = true;
  attributes_ = 0;
  quote_ = 0;
  slash_ = false;
  state_ = State::Tag;
}

void XmlInputGuard::Unit(char32_t c) {
  // The position moves before the state machine runs, so Refuse reports the unit that broke the
  // limit. Columns count units: a two-byte UTF-8 character adds two.
  if (c == '\n') {
    ++line_;
    column_ = 0;
  } else {
    ++column_;
  }
  const bool start = atStart_;
  atStart_ = false;
  switch (state_) {
    case State::Text:
      if (c == '<') {
        state_ = State::Lt;
        ltAtStart_ = start;
      } else if (InProlog() && !IsSpace(c)) {
        blind_ = true;  // not a document the lexer understands; the parser will say why
      }
      return;
    case State::Lt:
      if (c == '!') {
        state_ = State::Bang;
      } else if (c == '?') {
        capturing_ = ltAtStart_;
        SkipUntil(u"?>", State::Text);
      } else if (c == '/') {
        state_ = State::EndTag;
      } else {
        OpenElement();
      }
      return;
    case State::Bang:
      if (c == '-') {
        state_ = State::BangDash;
      } else if (InProlog()) {
        // One letter is enough to take this for a document type declaration; other markup here
        // leaves the decision to the parser.
        if (c != 'D') {
          blind_ = true;
          return;
        }
        doctype_ = true;
        quote_ = 0;
        state_ = State::Doctype;
      } else if (c == '[') {
        SkipUntil(u"]]>", State::Text);
      } else {
        SkipUntil(u">", State::Text);
      }
      return;
    case State::BangDash:
      if (c == '-') {
        SkipUntil(u"-->", State::Text);
      } else if (InProlog()) {
        blind_ = true;
      } else {
        SkipUntil(u">", State::Text);
      }
      return;
    case State::Skip:
      StepSkip(c);
      return;
    case State::EndTag:
      if (c == '>') {
        // Stray end tags must not take the depth below zero, or later elements could nest deeper
        // than the limit.
        if (depth_ > 0) --depth_;
        state_ = State::Text;
      }
      return;
    case State::Tag:
      if (InQuotes(c)) {
        slash_ = false;
        return;
      }
      switch (c) {
        // Attributes are counted by '=' outside quotes: <a x="1=2" y="3"> counts two, because
        // InQuotes has consumed the one inside the value.
        case '=':
          if (++attributes_ > maxAttributes_) {
            Refuse(u"An element of the XML document has more than the limit of " +
                   Count(maxAttributes_) + u" attributes.");
          }
          slash_ = false;
          return;
        case '/':
          slash_ = true;
          return;
        case '>':
          // An empty element gives back the level that OpenElement took. Spaces between '/' and
          // '>' leave slash_ set; other characters clear it.
          if (slash_ && depth_ > 0) --depth_;
          state_ = State::Text;
          return;
        default:
          if (!IsSpace(c)) slash_ = false;
          return;
      }
    case State::Doctype:
      if (InQuotes(c)) return;
      if (c == '[') {
        state_ = State::Subset;
      } else if (c == '>') {
        state_ = State::Text;
      }
      return;
    case State::Subset:
      if (c == ']') {
        state_ = State::DoctypeEnd;
      } else if (c == '<') {
        state_ = State::SubsetLt;
      }
      return;
    case State::SubsetLt:
      quote_ = 0;
      if (c == '!') {
        state_ = State::SubsetBang;
      } else if (c == '?') {
        SkipUntil(u"?>", State::Subset);
      } else {
        state_ = State::SubsetDecl;
      }
      return;
    case State::SubsetBang:
      state_ = c == '-' ? State::SubsetBangDash : State::SubsetDecl;
      return;
    case State::SubsetBangDash:
      if (c == '-') {
        SkipUntil(u"-->", State::Subset);
      } else {
        state_ = State::SubsetDecl;
      }
      return;
    case State::SubsetDecl:
      // InQuotes must see every character to keep quote_ right, so it is called first; a '>'
      // inside an entity value then does not end the declaration.
      if (!InQuotes(c) && c == '>') {
        state_ = State::Subset;
      }
      return;
    case State::DoctypeEnd:
      if (c == '>') state_ = State::Text;
      return;
  }
}

}  // namespace Calvaron::Framework::Detail
