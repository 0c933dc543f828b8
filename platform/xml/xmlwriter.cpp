// XmlWriter: a streaming writer of UTF-8 XML.
//
// The writer is the library's own rather than libxml2's text writer: it has to check
// every character against what XML 1.0 can carry, write line breaks as references on
// request and keep namespace scopes, which leaves nothing for the C writer to do but
// copy bytes. Output collects in a buffer that goes to the stream in large blocks.

#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include "xml/xmlnames.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {

// The set is the NameStartChar production of XML 1.0 without the colon, which belongs between
// prefix and local name and so never counts as part of either. The ASCII branch settles the common
// case before the range list is tried.
bool IsXmlNameStartChar(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds the characters that may follow the first one: digits, '-', '.', the middle dot and the
// combining ranges. So "a-1" is a name while "-a1" is not.
bool IsXmlNameChar(char32_t c) noexcept {
  if (c < 0x80) {
    return IsXmlNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  return IsXmlNameStartChar(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

// Tests one half of a qualified name, so the caller must split prefix and local name first. The
// empty string is refused, and a surrogate pair is judged as the single character it encodes.
bool IsXmlNCName(std::u16string_view name) noexcept {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits. For D83D DE00 the high part gives 0x3D << 10 = 0xF400,
      // the low part 0x200, and with 0x10000 the result is 0x1F600. The extra increment keeps the
      // low half from being read again as a character of its own.
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
    if (c == ':') return false;
    if (i == 0 ? !IsXmlNameStartChar(c) : !IsXmlNameChar(c)) return false;
  }
  return true;
}

// Returns the index of the first UTF-16 unit that XML 1.0 cannot carry, even as a character
// reference, or -1 when there is none. That covers control characters below 0x20 other than tab,
// line feed and carriage return, unpaired surrogates, and U+FFFE and U+FFFF.
std::ptrdiff_t FindInvalidXmlChar(std::u16string_view text) noexcept {
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    // Nearly all text falls in this range, so one test passes it before the rarer cases are sorted
    // out.
    if (c >= 0x20 && c < 0xD800) continue;
    if (c < 0x20) {
      if (c == u'\t' || c == u'\n' || c == u'\r') continue;
      return static_cast<std::ptrdiff_t>(i);
    }
    if (c <= 0xDBFF) {
      if (i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return static_cast<std::ptrdiff_t>(i);
    }
    // A low surrogate reached here has no high one before it, because a proper pair was stepped
    // over as a whole above.
    if (c <= 0xDFFF) return static_cast<std::ptrdiff_t>(i);
    if (c == 0xFFFE || c == 0xFFFF) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Turns the index from FindInvalidXmlChar into an ArgumentException that names the character and
// the caller's parameter. The write methods call it before they touch the buffer, so a refused
// text leaves the output as it was.
void CheckXmlChars(std::u16string_view text, std::u16string_view paramName) {
  const std::ptrdiff_t bad = FindInvalidXmlChar(text);
  if (bad < 0) return;
  const auto code = static_cast<unsigned>(text[static_cast<std::size_t>(bad)]);
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::u16string hex = u"U+";
  // Takes four bits at a time from the top, giving four digits with leading zeros: code 0x1F
  // yields 0, 0, 1, F and the message shows U+001F. Four are enough because the code is a single
  // 16-bit unit.
  for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(code >> shift) & 0xF];
  throw ArgumentException(u"The text holds the character " + hex + u", which XML cannot represent.",
                          std::u16string(paramName));
}

}  // namespace Detail

namespace {

// Size in bytes at which MaybeFlush hands the buffer on. It is tested after a write is complete,
// so one long text can take the buffer well past it.
constexpr std::size_t FlushThreshold = 64 * 1024;

// Selects the rules in AppendEscaped: quotes, tabs and line breaks need more care inside an
// attribute value than in element text.
enum class Escape { Text, Attribute };

// One namespace declaration in scope. An empty prefix stands for the default namespace, and an
// empty uri with it means that the default namespace has been switched off again by xmlns="".
struct Binding {
  std::u16string prefix;
  std::u16string uri;
};

// State of one open element, kept until its end tag is written. The two flags decide whether the
// end tag goes on a line of its own.
struct Frame {
  std::string name;      // qualified name, UTF-8
  std::size_t bindings;  // the count of bindings before this element's declarations
  // Comments set this too, since they are also put on their own line.
  bool hasChildElements = false;
  bool hasText = false;
};

}  // namespace

// Holds all the state behind XmlWriter. Output takes one of three routes: to a stream, to memory_,
// or to memory_ and from there to a file on Close. Every route goes through buffer_, and the open
// elements, the bindings and the attribute names of the current start tag are kept beside it.
class XmlWriter::Impl {
 public:
  // The owned pointer is set only when the writer shares ownership of the stream; stream is the
  // one written to and is null for memory and file writers. The settings are copied, so later
  // changes to the caller's object have no effect here.
  Impl(const XmlWriterSettings& settings, std::shared_ptr<IO::Stream> owned, IO::Stream* stream)
      : settings_(settings),
        owned_(std::move(owned)),
        stream_(stream),
        maxSize_(static_cast<std::size_t>(XmlLimits::MaxDocumentSize())),
        maxAttributes_(static_cast<std::size_t>(XmlLimits::MaxAttributesPerElement())),
        maxDepth_(static_cast<std::size_t>(XmlLimits::MaxDepth())) {
    if (stream_ != nullptr && !stream_->CanWrite()) {
      throw NotSupportedException(u"The stream cannot be written.");
    }
    indent_ = ToUtf8(settings_.IndentChars);
    // The spare kilobyte lets small writes run past the threshold without making the buffer grow.
    buffer_.reserve(FlushThreshold + 1024);
  }

  // Must be called before the writer is used, since an empty path together with a null stream is
  // what marks a memory writer.
  void SetFile(std::u16string path) { path_ = std::move(path); }
  bool IsMemory() const noexcept { return stream_ == nullptr && path_.empty(); }
  const XmlWriterSettings& Settings() const noexcept { return settings_; }

  // Any earlier output sets started_, so the declaration can only come first. The flag is set even
  // when the settings omit the declaration, and a second call is refused in that case too.
  void WriteStartDocument() {
    CheckOpen();
    if (started_) {
      throw InvalidOperationException(u"The XML declaration must come first in the document.");
    }
    started_ = true;
    if (settings_.OmitXmlDeclaration) return;
    buffer_ += R"(<?xml version="1.0" encoding="utf-8"?>)";
    wroteDeclaration_ = true;
    MaybeFlush();
  }

  // Closes the elements still open, innermost first. With none open it does nothing, unlike
  // WriteEndElement, which throws.
  void WriteEndDocument() {
    CheckOpen();
    while (!frames_.empty()) WriteEndElement(false);
  }

  // A missing namespaceURI means that the caller gave only a name: its prefix must already be
  // bound, and an unprefixed name falls into whatever default namespace is in scope. A present but
  // empty one asks for no namespace at all. Names, depth and bindings are checked before the
  // parent's start tag is closed, so an argument error leaves the document unchanged.
  void StartElement(std::u16string_view prefix, std::u16string_view localName,
                    std::optional<std::u16string_view> namespaceURI) {
    CheckOpen();
    if (!Detail::IsXmlNCName(localName)) ThrowBadName(localName, u"localName");
    if (!prefix.empty() && !Detail::IsXmlNCName(prefix)) ThrowBadName(prefix, u"prefix");
    if (rootClosed_) {
      throw InvalidOperationException(u"The document already has its root element.");
    }
    // frames_ does not yet hold the new element, hence >=: with a limit of 3, the third element
    // finds two frames and passes, and the fourth finds three and is refused.
    if (frames_.size() >= maxDepth_) {
      throw InvalidOperationException(u"The element would nest deeper than the limit of " +
                                      Number(maxDepth_) +
                                      u" levels that readers accept (XmlLimits::MaxDepth).");
    }
    Room(localName.size() + prefix.size() + (namespaceURI ? namespaceURI->size() : 0));
    // Decide the declarations before anything is written.
    std::u16string chosenPrefix(prefix);
    std::optional<Binding> declare;
    if (namespaceURI.has_value()) {
      const std::u16string_view ns = *namespaceURI;
      if (prefix == u"xmlns") ThrowBadName(prefix, u"prefix");
      if (prefix == u"xml" && ns != XmlNamespace) ThrowBadName(prefix, u"prefix");
      if (!prefix.empty() && ns.empty()) {
        throw ArgumentException(u"A prefixed element needs a namespace.", u"namespaceURI");
      }
      // The xml prefix is bound by the namespace standard itself and needs no declaration.
      if (prefix != u"xml") {
        const std::optional<std::u16string_view> bound = Lookup(prefix);
        // An unbound prefix counts as the empty namespace. Inside xmlns="urn:a", an unprefixed
        // element in no namespace compares "urn:a" with "" and gets xmlns=""; with no default
        // namespace in scope both sides are empty and nothing is declared.
        if (bound.value_or(std::u16string_view()) != ns) {
          declare = Binding{chosenPrefix, std::u16string(ns)};
        }
      }
    } else if (!prefix.empty()) {
      if (!Lookup(prefix).has_value() && prefix != u"xml") {
        throw ArgumentException(u"The prefix '" + std::u16string(prefix) + u"' is not declared.",
                                u"prefix");
      }
    }

    // The parent's start tag has to be closed before the line break, or the break and the child
    // would land inside that tag.
    CloseStartTag();
    if (!frames_.empty()) frames_.back().hasChildElements = true;
    // Runs before the new frame is pushed, so the count of open elements is the level of the new
    // one: 0 for the root, 1 for its children.
    if (started_ || !frames_.empty()) Indent(frames_.size());
    started_ = true;
    Frame frame;
    if (!chosenPrefix.empty()) {
      AppendUtf8(frame.name, chosenPrefix);
      frame.name += ':';
    }
    AppendUtf8(frame.name, localName);
    // Taken before the element's own declaration is added, so that WriteEndElement drops that
    // declaration with the element.
    frame.bindings = bindings_.size();
    buffer_ += '<';
    buffer_ += frame.name;
    frames_.push_back(std::move(frame));
    startTagOpen_ = true;
    // Must come before WriteDeclaration, which records its xmlns name in this list.
    attributes_.clear();
    if (declare.has_value()) {
      WriteDeclaration(declare->prefix, declare->uri);
      bindings_.push_back(std::move(*declare));
    }
    MaybeFlush();
  }

  // Handles both plain attributes and xmlns declarations, because a declaration written by hand
  // has to enter the bindings as well. The start tag must still be open: text, a child, a comment
  // or raw output closes it.
  void Attribute(std::u16string_view prefix, std::u16string_view localName,
                 std::optional<std::u16string_view> namespaceURI, std::u16string_view value) {
    CheckOpen();
    if (!startTagOpen_) {
      throw InvalidOperationException(u"Attributes must follow a start element.");
    }
    if (!Detail::IsXmlNCName(localName)) ThrowBadName(localName, u"localName");
    if (!prefix.empty() && !Detail::IsXmlNCName(prefix)) ThrowBadName(prefix, u"prefix");
    Detail::CheckXmlChars(value, u"value");

    // Matches xmlns:p by its prefix and a bare xmlns by its local name, the latter only if the
    // caller gave no namespace, an empty one or the xmlns namespace.
    const bool isDeclaration =
        prefix == u"xmlns" ||
        (prefix.empty() && localName == u"xmlns" &&
         (!namespaceURI.has_value() || namespaceURI->empty() || *namespaceURI == XmlnsNamespace));
    if (isDeclaration) {
      if (namespaceURI.has_value() && !namespaceURI->empty() && *namespaceURI != XmlnsNamespace) {
        throw ArgumentException(u"The xmlns prefix is bound to its own namespace.",
                                u"namespaceURI");
      }
      // The prefix being declared: "p" for xmlns:p, and empty for a bare xmlns, which sets the
      // default namespace.
      const std::u16string declared = prefix.empty() ? std::u16string() : std::u16string(localName);
      Room(localName.size() + value.size());
      if (!declared.empty() && value.empty()) {
        throw ArgumentException(u"A prefix cannot be bound to the empty namespace.", u"value");
      }
      // The element's own declaration of the same binding is already written.
      for (std::size_t i = frames_.back().bindings; i < bindings_.size(); ++i) {
        if (bindings_[i].prefix == declared) {
          // A repeat with the same namespace is dropped quietly. After an element was started as
          // p:a in urn:x, its declaration is already out, and writing xmlns:p="urn:x" by hand adds
          // nothing.
          if (bindings_[i].uri == value) return;
          throw ArgumentException(
              u"The prefix '" + declared + u"' is declared twice on one element.", u"localName");
        }
      }
      CheckAttributeRoom(1);
      WriteDeclaration(declared, value);
      bindings_.push_back(Binding{declared, std::u16string(value)});
      MaybeFlush();
      return;
    }

    std::u16string chosenPrefix(prefix);
    std::optional<Binding> declare;
    if (namespaceURI.has_value() && !namespaceURI->empty()) {
      const std::u16string_view ns = *namespaceURI;
      if (prefix == u"xml") {
        if (ns != XmlNamespace) ThrowBadName(prefix, u"prefix");
      } else if (prefix.empty()) {
        // Attributes are in no namespace unless prefixed: find or make a prefix.
        chosenPrefix = LookupPrefixNonEmpty(ns).value_or(std::u16string());
        // No usable prefix is in scope, so one is made up. The well-known schema namespaces get
        // their customary names and others get p1.
        if (chosenPrefix.empty()) {
          chosenPrefix = ns == XmlSchemaInstanceNamespace ? u"xsi"
                         : ns == XmlSchemaNamespace       ? u"xsd"
                                                          : u"p1";
          // The search covers all bindings in scope, so a made-up prefix never hides one from an
          // outer element. If p1 is bound the next try is p2, then p3; a taken xsi also moves on
          // to p2.
          for (int n = 2; Lookup(chosenPrefix).has_value(); ++n) {
            chosenPrefix = u"p" + Calvaron::Framework::ToText(static_cast<std::int64_t>(n));
          }
          declare = Binding{chosenPrefix, std::u16string(ns)};
        }
      } else if (Lookup(prefix).value_or(std::u16string_view()) != ns) {
        declare = Binding{chosenPrefix, std::u16string(ns)};
      }
    } else if (!prefix.empty() && prefix != u"xml" && !Lookup(prefix).has_value()) {
      throw ArgumentException(u"The prefix '" + std::u16string(prefix) + u"' is not declared.",
                              u"prefix");
    }

    std::string name;
    if (!chosenPrefix.empty()) {
      AppendUtf8(name, chosenPrefix);
      name += ':';
    }
    AppendUtf8(name, localName);
    // Qualified names are compared in UTF-8. The list also holds the xmlns names of this tag and
    // cannot grow past maxAttributes_, which bounds this linear search.
    for (const std::string& existing : attributes_) {
      if (existing == name) {
        throw ArgumentException(u"The attribute '" + FromUtf8(name) + u"' is written twice.",
                                u"localName");
      }
    }
    // A declaration that comes with the attribute counts as one too. Checking both at once, before
    // any output, keeps the declaration from being written without its attribute.
    CheckAttributeRoom(declare.has_value() ? 2 : 1);
    Room(name.size() + value.size() + (declare.has_value() ? declare->uri.size() : 0));
    if (declare.has_value()) {
      WriteDeclaration(declare->prefix, declare->uri);
      bindings_.push_back(std::move(*declare));
    }
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    AppendEscaped(value, Escape::Attribute);
    buffer_ += '"';
    attributes_.push_back(std::move(name));
    MaybeFlush();
  }

  // Empty text inside an element leaves the start tag open, so attributes may still follow.
  // Outside an element even empty text is refused, through BeginText.
  void WriteString(std::u16string_view text) {
    CheckOpen();
    Detail::CheckXmlChars(text, u"text");
    if (text.empty()) {
      // Nothing to write: an element holding only the empty text stays "<a />".
      if (frames_.empty()) BeginText();
      return;
    }
    Room(text.size());
    BeginText();
    AppendEscaped(text, Escape::Text);
    MaybeFlush();
  }

  // A CDATA section cannot contain "]]>", so the text is split over two sections wherever that
  // sequence occurs. Unlike WriteString, an empty text still closes the start tag and writes an
  // empty section.
  void WriteCData(std::u16string_view text) {
    CheckOpen();
    Detail::CheckXmlChars(text, u"text");
    Room(text.size());
    BeginText();
    buffer_ += "<![CDATA[";
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = text.find(u"]]>", start);
      if (end == std::u16string_view::npos) break;
      // Ends the section between "]]" and ">". For "a]]>b" the match is at 1, so "a]]" is written,
      // a new section opens and start becomes 3; the rest, ">b", goes into the second section.
      // Since start now stands on '>', the same match cannot be found twice.
      AppendUtf8(buffer_, text.substr(start, end + 2 - start));
      buffer_ += "]]><![CDATA[";
      start = end + 2;
    }
    AppendUtf8(buffer_, text.substr(start));
    buffer_ += "]]>";
    MaybeFlush();
  }

  void WriteComment(std::u16string_view text) {
    CheckOpen();
    Detail::CheckXmlChars(text, u"text");
    // XML forbids "--" inside a comment, and a final '-' would run into the closing "-->" and form
    // the same sequence.
    if (text.find(u"--") != std::u16string_view::npos || (!text.empty() && text.back() == u'-')) {
      throw ArgumentException(u"A comment cannot hold \"--\" or end with '-'.", u"text");
    }
    Room(text.size());
    // Comments are also allowed before and after the root element, where there is no start tag to
    // close and no frame to mark.
    if (rootClosed_ || frames_.empty()) {
      if (started_) Indent(0);
      started_ = true;
    } else {
      CloseStartTag();
      frames_.back().hasChildElements = true;
      Indent(frames_.size());
    }
    buffer_ += "<!--";
    AppendUtf8(buffer_, text);
    buffer_ += "-->";
    MaybeFlush();
  }

  // Copies the text without escaping, so markup in it stays markup; only its characters are
  // checked. Elements opened in raw text have no frame and their declarations no binding, so the
  // caller must balance them.
  void WriteRaw(std::u16string_view text) {
    CheckOpen();
    Detail::CheckXmlChars(text, u"text");
    Room(text.size());
    if (!frames_.empty()) {
      CloseStartTag();
      // The raw text may hold character data, so it counts as text and stops indentation in this
      // element.
      frames_.back().hasText = true;
    }
    started_ = true;
    AppendUtf8(buffer_, text);
    MaybeFlush();
  }

  // An element whose start tag is still open becomes "<a />", or "<a></a>" when full is set. Once
  // there is content, full makes no difference.
  void WriteEndElement(bool full) {
    CheckOpen();
    if (frames_.empty()) throw InvalidOperationException(u"No element is open.");
    Frame& frame = frames_.back();
    if (startTagOpen_) {
      startTagOpen_ = false;
      if (full) {
        buffer_ += "></";
        buffer_ += frame.name;
        buffer_ += '>';
      } else {
        buffer_ += " />";
      }
    } else {
      // The element's own frame is still on the stack, so one is taken off to line the end tag up
      // with its start tag: the root, with one frame open, gets level 0.
      if (frame.hasChildElements && !frame.hasText) Indent(frames_.size() - 1);
      buffer_ += "</";
      buffer_ += frame.name;
      buffer_ += '>';
    }
    // Ends the scope of the declarations made on this element. It must come before pop_back, which
    // destroys the frame that is being read.
    bindings_.resize(frame.bindings);
    frames_.pop_back();
    if (frames_.empty()) rootClosed_ = true;
    MaybeFlush();
  }

  // Finds the innermost prefix that still means ns. With p bound to urn:a outside and to urn:b
  // inside, a search for urn:a meets the outer p, but Lookup gives urn:b for it, so it is passed
  // over. The result may be the empty prefix, for the default namespace.
  std::optional<std::u16string> LookupPrefix(std::u16string_view ns) const {
    if (ns == XmlNamespace) return std::u16string(u"xml");
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->uri == ns && Lookup(it->prefix) == std::optional<std::u16string_view>(ns)) {
        return it->prefix;
      }
    }
    return std::nullopt;
  }

  // For memory and file writers this only moves the buffer into memory_; the file is not touched
  // before Close.
  void Flush() {
    CheckOpen();
    FlushBuffer();
    if (stream_ != nullptr) stream_->Flush();
  }

  // Completes the document and hands it over; later calls return at once. The open elements have
  // to be ended while closed_ is still false, because WriteEndElement goes through CheckOpen.
  void Close() {
    if (closed_) return;
    if (failed_) {
      // The document is incomplete: nothing more reaches the stream, and no file is
      // replaced.
      closed_ = true;
      buffer_.clear();
      if (owned_ != nullptr && !settings_.LeaveOpen) std::exchange(owned_, nullptr)->Close();
      return;
    }
    while (!frames_.empty()) WriteEndElement(false);
    if (settings_.Indent && started_ && !path_.empty()) buffer_ += '\n';
    CheckSize();
    FlushBuffer();
    // Set before the file is written and the stream is closed, so if either throws, the
    // destructor's call to Close does not try again.
    closed_ = true;
    if (!path_.empty()) {
      IO::File::WriteAllBytes(path_, std::span<const std::uint8_t>(memory_));
      return;
    }
    if (stream_ != nullptr) {
      stream_->Flush();
      if (owned_ != nullptr && !settings_.LeaveOpen) std::exchange(owned_, nullptr)->Close();
    }
  }

  // Does not need an open writer, so it works after Close as well. Before Close it gives what has
  // been written so far, with open elements lacking their end tags.
  std::vector<std::uint8_t> Bytes() {
    if (!IsMemory()) {
      throw InvalidOperationException(u"Only a writer into memory can give its document.");
    }
    FlushBuffer();
    return memory_;
  }

 private:
  // Every write method starts here. The closed state is tested first, so a writer that failed and
  // was then closed reports that it is disposed.
  void CheckOpen() const {
    if (closed_) throw ObjectDisposedException(u"XmlWriter");
    if (failed_) {
      throw InvalidOperationException(
          u"The writer stopped at the document size limit; the document is incomplete.");
    }
  }
  static std::u16string Number(std::size_t value) {
    return Calvaron::Framework::ToText(static_cast<std::uint64_t>(value));
  }
  // Past the size limit the document cannot be finished: the writer drops what it holds
  // and takes nothing more.
  [[noreturn]] void ThrowTooLarge() {
    failed_ = true;
    buffer_.clear();
    throw InvalidOperationException(u"The XML document would be larger than the limit of " +
                                    Number(maxSize_) +
                                    u" bytes that readers accept (XmlLimits::MaxDocumentSize).");
  }
  // Refuses, before it is escaped, output of at least `bytes` more bytes that would take
  // the document past the size limit.
  void Room(std::size_t bytes) {
    // The first test keeps the subtraction from wrapping around, since the sizes are unsigned.
    // With a limit of 100 and 90 bytes written, 10 more pass (90 > 90 is false) and 11 are refused
    // (90 > 89).
    if (bytes > maxSize_ || flushed_ + buffer_.size() > maxSize_ - bytes) ThrowTooLarge();
  }
  // The exact check, after output whose size was not known before.
  void CheckSize() {
    if (flushed_ + buffer_.size() > maxSize_) ThrowTooLarge();
  }
  // Unlike the size checks this does not set failed_: nothing has been written yet, so the caller
  // may go on with the element.
  void CheckAttributeRoom(std::size_t adding) const {
    if (attributes_.size() + adding > maxAttributes_) {
      throw InvalidOperationException(u"The element would carry more than the limit of " +
                                      Number(maxAttributes_) +
                                      u" attributes that readers accept "
                                      u"(XmlLimits::MaxAttributesPerElement).");
    }
  }
  [[noreturn]] static void ThrowBadName(std::u16string_view name, std::u16string_view param) {
    throw ArgumentException(u"'" + std::u16string(name) + u"' is not a valid XML name here.",
                            std::u16string(param));
  }

  // Searches from the innermost declaration outwards, so a redeclared prefix gives its nearest
  // meaning. The view points into bindings_ and must not be kept across a change to that list.
  std::optional<std::u16string_view> Lookup(std::u16string_view prefix) const {
    if (prefix == u"xml") return XmlNamespace;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->prefix == prefix) return std::u16string_view(it->uri);
    }
    return std::nullopt;
  }
  // Like LookupPrefix but passes over the default namespace, which does not apply to attributes.
  std::optional<std::u16string> LookupPrefixNonEmpty(std::u16string_view ns) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (!it->prefix.empty() && it->uri == ns &&
          Lookup(it->prefix) == std::optional<std::u16string_view>(ns)) {
        return it->prefix;
      }
    }
    return std::nullopt;
  }

  // Writes the declaration only; the caller adds the binding. The name is recorded in attributes_
  // so that it counts towards the limit and in the search for duplicates.
  void WriteDeclaration(std::u16string_view prefix, std::u16string_view uri) {
    std::string name = "xmlns";
    if (!prefix.empty()) {
      name += ':';
      AppendUtf8(name, prefix);
    }
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    AppendEscaped(uri, Escape::Attribute);
    buffer_ += '"';
    attributes_.push_back(std::move(name));
  }

  void CloseStartTag() {
    if (startTagOpen_) {
      buffer_ += '>';
      startTagOpen_ = false;
    }
  }
  // Marks the element as holding text, which also turns off line breaks before its later children
  // and its end tag.
  void BeginText() {
    if (frames_.empty()) {
      throw InvalidOperationException(u"Text must be written inside an element.");
    }
    CloseStartTag();
    frames_.back().hasText = true;
  }
  void Indent(std::size_t level) {
    if (!settings_.Indent) return;
    // In mixed content the added white space would become part of the text.
    if (!frames_.empty() && frames_.back().hasText) return;
    // Nothing has been written yet, for example after WriteStartDocument with the declaration
    // omitted, and a break would leave an empty first line.
    if (buffer_.empty() && memory_.empty() && !wroteDeclaration_ && flushed_ == 0) return;
    buffer_ += '\n';
    for (std::size_t i = 0; i < level; ++i) buffer_ += indent_;
  }

  static void AppendUtf8(std::string& out, std::u16string_view text) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
      const char32_t c = text[i];
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        AppendCodePoint(out, text, i);
      }
    }
  }
  // Appends the character at `i` (not ASCII), advancing `i` past a surrogate pair. The
  // text has been checked, so surrogates come in pairs; anything else becomes U+FFFD.
  static void AppendCodePoint(std::string& out, std::u16string_view text, std::size_t& i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // In the switch, continue means that the character is done, while the default case falls out to
  // the plain copy below.
  void AppendEscaped(std::u16string_view text, Escape mode) {
    const std::size_t size = text.size();
    const NewLineHandling lines = settings_.NewLineHandling;
    for (std::size_t i = 0; i < size; ++i) {
      const char16_t c = text[i];
      switch (c) {
        case u'&':
          buffer_ += "&amp;";
          continue;
        case u'<':
          buffer_ += "&lt;";
          continue;
        // Needed in text only after "]]", where a bare '>' would form the forbidden "]]>";
        // escaping it everywhere saves looking back.
        case u'>':
          buffer_ += "&gt;";
          continue;
        case u'"':
          if (mode == Escape::Attribute) {
            buffer_ += "&quot;";
          } else {
            buffer_ += '"';
          }
          continue;
        case u'\t':
          // A parser turns raw tabs and line breaks in an attribute value into spaces, so they are
          // written as references whatever the line setting is.
          if (mode == Escape::Attribute) {
            buffer_ += "&#9;";
          } else {
            buffer_ += '\t';
          }
          continue;
        case u'\n':
          if (mode == Escape::Attribute || lines == NewLineHandling::Entitize) {
            buffer_ += "&#10;";
          } else {
            buffer_ += '\n';
          }
          continue;
        case u'\r':
          // A parser reads a raw carriage return as a line feed, so only the reference brings it
          // back unchanged.
          if (mode == Escape::Attribute || lines == NewLineHandling::Entitize) {
            buffer_ += "&#13;";
          } else if (lines == NewLineHandling::Replace) {
            // Takes the line feed of a CR LF pair along, so the pair gives one line break and not
            // two.
            if (i + 1 < size && text[i + 1] == u'\n') ++i;
            buffer_ += '\n';
          } else {
            buffer_ += '\r';
          }
          continue;
        default:
          break;
      }
      if (c < 0x80) {
        buffer_ += static_cast<char>(c);
      } else {
        AppendCodePoint(buffer_, text, i);
      }
    }
  }

  // Ends each write. The size is checked first, so a block that takes the document past the limit
  // is not passed on.
  void MaybeFlush() {
    CheckSize();
    if (buffer_.size() >= FlushThreshold) FlushBuffer();
  }
  void FlushBuffer() {
    if (buffer_.empty()) return;
    // Together with the buffer's size this gives the length of the document so far, which the size
    // checks and Indent rely on.
    flushed_ += buffer_.size();
    if (stream_ != nullptr) {
      stream_->Write(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()));
    } else {
      memory_.insert(memory_.end(), buffer_.begin(), buffer_.end());
    }
    buffer_.clear();
  }

  XmlWriterSettings settings_;
  std::shared_ptr<IO::Stream> owned_;
  IO::Stream* stream_ = nullptr;
  std::u16string path_;
  std::vector<std::uint8_t> memory_;
  std::string buffer_;
  std::string indent_;
  std::vector<Frame> frames_;
  std::vector<Binding> bindings_;
  // Names in the current start tag, including xmlns ones; cleared by the next StartElement, not by
  // the end tag.
  std::vector<std::string> attributes_;
  std::size_t flushed_ = 0;
  const std::size_t maxSize_;
  const std::size_t maxAttributes_;
  const std::size_t maxDepth_;
  bool failed_ = false;  // stopped at the size limit
  bool started_ = false;
  bool wroteDeclaration_ = false;
  bool startTagOpen_ = false;
  bool rootClosed_ = false;
  bool closed_ = false;
};

// ---- XmlWriter -------------------------------------------------------------------------

namespace {

/// Splits "p:name" into prefix and local name (no prefix: empty).
std::pair<std::u16string_view, std::u16string_view> SplitQualified(std::u16string_view name) {
  // Splits at the first colon. In "a:b:c" the local name is "b:c", which the name check then
  // refuses. Both views point into the caller's string.
  const std::size_t colon = name.find(u':');
  if (colon == std::u16string_view::npos) return {std::u16string_view(), name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

}  // namespace

XmlWriter::XmlWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Dropping a writer still ends the open elements and writes the file or the stream's last block,
// but errors are lost here. Call Close to see them.
XmlWriter::~XmlWriter() {
  try {
    impl_->Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): destructors never throw; Close reports
  }
}

std::unique_ptr<XmlWriter> XmlWriter::Create(std::shared_ptr<IO::Stream> stream,
                                             const XmlWriterSettings& settings) {
  if (stream == nullptr) throw ArgumentNullException(u"stream");
  // Taken before the pointer is moved away, as the order in which arguments are evaluated is not
  // fixed.
  IO::Stream* raw = stream.get();
  return std::unique_ptr<XmlWriter>(
      new XmlWriter(std::make_unique<Impl>(settings, std::move(stream), raw)));
}

// The writer does not own this stream and never closes it. The stream must outlive the writer,
// whose destructor may still write to it.
std::unique_ptr<XmlWriter> XmlWriter::Create(IO::Stream& stream,
                                             const XmlWriterSettings& settings) {
  return std::unique_ptr<XmlWriter>(
      new XmlWriter(std::make_unique<Impl>(settings, nullptr, &stream)));
}

// The document is gathered in memory and the file is written in one go by Close, so nothing is
// created if the size limit stops the writer.
std::unique_ptr<XmlWriter> XmlWriter::ToFile(std::u16string_view path,
                                             const XmlWriterSettings& settings) {
  if (path.empty()) throw ArgumentException(u"The path is empty.", u"path");
  auto impl = std::make_unique<Impl>(settings, nullptr, nullptr);
  impl->SetFile(std::u16string(path));
  return std::unique_ptr<XmlWriter>(new XmlWriter(std::move(impl)));
}

std::unique_ptr<XmlWriter> XmlWriter::ToMemory(const XmlWriterSettings& settings) {
  return std::unique_ptr<XmlWriter>(
      new XmlWriter(std::make_unique<Impl>(settings, nullptr, nullptr)));
}

void XmlWriter::WriteStartDocument() { impl_->WriteStartDocument(); }
void XmlWriter::WriteEndDocument() { impl_->WriteEndDocument(); }

void XmlWriter::WriteStartElement(std::u16string_view name) {
  const auto [prefix, local] = SplitQualified(name);
  impl_->StartElement(prefix, local, std::nullopt);
}
void XmlWriter::WriteStartElement(std::u16string_view localName, std::u16string_view namespaceURI) {
  // Reuses a prefix already bound to the namespace. If there is none, the empty prefix makes
  // StartElement declare it as the default namespace.
  const std::optional<std::u16string> prefix = impl_->LookupPrefix(namespaceURI);
  if (namespaceURI.empty()) {
    impl_->StartElement(std::u16string_view(), localName, namespaceURI);
  } else {
    impl_->StartElement(prefix.value_or(std::u16string()), localName, namespaceURI);
  }
}
void XmlWriter::WriteStartElement(std::u16string_view prefix, std::u16string_view localName,
                                  std::u16string_view namespaceURI) {
  impl_->StartElement(prefix, localName, namespaceURI);
}

void XmlWriter::WriteAttributeString(std::u16string_view name, std::u16string_view value) {
  const auto [prefix, local] = SplitQualified(name);
  impl_->Attribute(prefix, local, std::nullopt, value);
}
void XmlWriter::WriteAttributeString(std::u16string_view localName,
                                     std::u16string_view namespaceURI, std::u16string_view value) {
  impl_->Attribute(std::u16string_view(), localName, namespaceURI, value);
}
void XmlWriter::WriteAttributeString(std::u16string_view prefix, std::u16string_view localName,
                                     std::u16string_view namespaceURI, std::u16string_view value) {
  impl_->Attribute(prefix, localName, namespaceURI, value);
}

void XmlWriter::WriteElementString(std::u16string_view name, std::u16string_view value) {
  // WriteString would check this too, but only after the start tag had been written. Checking here
  // keeps a bad value from leaving a half-written element.
  Detail::CheckXmlChars(value, u"value");
  WriteStartElement(name);
  impl_->WriteString(value);
  // The full form gives "<a></a>" for an empty value, where WriteEndElement would give "<a />".
  impl_->WriteEndElement(true);
}

void XmlWriter::WriteString(std::u16string_view text) { impl_->WriteString(text); }
void XmlWriter::WriteCData(std::u16string_view text) { impl_->WriteCData(text); }
void XmlWriter::WriteComment(std::u16string_view text) { impl_->WriteComment(text); }
void XmlWriter::WriteRaw(std::u16string_view text) { impl_->WriteRaw(text); }
void XmlWriter::WriteEndElement() { impl_->WriteEndElement(false); }
void XmlWriter::WriteFullEndElement() { impl_->WriteEndElement(true); }

std::optional<std::u16string> XmlWriter::LookupPrefix(std::u16string_view namespaceURI) const {
  return impl_->LookupPrefix(namespaceURI);
}

void XmlWriter::Flush() { impl_->Flush(); }
void XmlWriter::Close() { impl_->Close(); }

std::u16string XmlWriter::ToText() {
  const std::vector<std::uint8_t> bytes = impl_->Bytes();
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
std::vector<std::uint8_t> XmlWriter::ToBytes() { return impl_->Bytes(); }

const XmlWriterSettings& XmlWriter::Settings() const noexcept { return impl_->Settings(); }

}  // namespace Calvaron::Framework
