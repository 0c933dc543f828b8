// XmlReader: the cursor helpers shared by every reader, and the reader over libxml2's
// pull parser.

#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include "xml/xmlinputguard.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

// ---- XmlException ----------------------------------------------------------------------

namespace {

// Offers XML documents as a cursor that moves forward node by node. The base-class helpers are
// built on the virtual cursor calls, so they hold for other readers too. LibXmlReader starts on
// the first Read: Start passes the prolog through the guard, picks the parser options and creates
// the parser, which then pulls its input through ReadCallback, first the bytes already examined,
// then new ones that go through the guard on the way. Exceptions in that callback wait in ioError_
// until Read can rethrow them outside libxml2's C code. Once eof_ is set, Read returns false.
std::u16string WithPosition(std::u16string message, int line, int column) {
  if (line > 0) {
    message += u" Line ";
    message += ToText(static_cast<std::int64_t>(line));
    if (column > 0) {
      message += u", position ";
      message += ToText(static_cast<std::int64_t>(column));
    }
    message += u'.';
  }
  return message;
}

}  // namespace

XmlException::XmlException() : FormatException(u"The XML document is not valid.") {}
XmlException::XmlException(std::u16string message, int line, int column, std::exception_ptr inner)
    : FormatException(WithPosition(std::move(message), line, column), std::move(inner)),
      line_(line),
      column_(column) {}
XmlException::~XmlException() = default;

// ---- Helpers built on the cursor -------------------------------------------------------

XmlReader::~XmlReader() = default;

void XmlReader::ThrowAtPosition(std::u16string message) const {
  throw XmlException(std::move(message), LineNumber(), LinePosition());
}

// Leaves the cursor on the node after the current one, subtree included. An attribute stands for
// its element, so the cursor first returns there.
void XmlReader::Skip() {
  if (NodeType() == XmlNodeType::Attribute) MoveToElement();
  if (NodeType() == XmlNodeType::Element && !IsEmptyElement()) {
    const int depth = Depth();
    while (Read()) {
      // Comparing depths finds the matching end tag: the ends of nested elements, even of the same
      // name, lie deeper and are passed over.
      if (NodeType() == XmlNodeType::EndElement && Depth() == depth) break;
    }
  }
  Read();
}

bool XmlReader::HasValue() const {
  switch (NodeType()) {
    case XmlNodeType::Attribute:
    case XmlNodeType::Text:
    case XmlNodeType::CDATA:
    case XmlNodeType::ProcessingInstruction:
    case XmlNodeType::Comment:
    case XmlNodeType::Whitespace:
    case XmlNodeType::SignificantWhitespace:
    case XmlNodeType::XmlDeclaration:
      return true;
    default:
      return false;
  }
}

// Looks at the current node before reading, so a second call in a row does not advance.
// Whitespace, comments, processing instructions and the XML declaration are passed over, as is the
// None state before the first Read.
XmlNodeType XmlReader::MoveToContent() {
  for (;;) {
    switch (NodeType()) {
      case XmlNodeType::Attribute:
        MoveToElement();
        return XmlNodeType::Element;
      case XmlNodeType::Element:
      case XmlNodeType::EndElement:
      case XmlNodeType::Text:
      case XmlNodeType::CDATA:
      case XmlNodeType::EntityReference:
      case XmlNodeType::EndEntity:
        return NodeType();
      default:
        break;
    }
    if (!Read()) return XmlNodeType::None;
  }
}

// This test moves the cursor: it skips to the next content node and stays there even when the
// answer is false.
bool XmlReader::IsStartElement() { return MoveToContent() == XmlNodeType::Element; }

bool XmlReader::IsStartElement(std::u16string_view localName) {
  // MoveToContent has to run first, as the name must be that of the node it stops on; the order of
  // the operands ensures this.
  return IsStartElement() && LocalName() == localName;
}

bool XmlReader::IsStartElement(std::u16string_view localName, std::u16string_view namespaceURI) {
  return IsStartElement() && LocalName() == localName && NamespaceURI() == namespaceURI;
}

namespace {

std::u16string Describe(const XmlReader& reader) {
  switch (reader.NodeType()) {
    case XmlNodeType::Element:
      return u"the element '" + reader.Name() + u"'";
    case XmlNodeType::EndElement:
      return u"the end of the element '" + reader.Name() + u"'";
    case XmlNodeType::None:
      return u"the end of the document";
    case XmlNodeType::Text:
    case XmlNodeType::CDATA:
      return u"text";
    default:
      return u"another node";
  }
}

// Takes the node the reader stands on as part of a text content: text of any kind is
// appended to `text`, comments and processing instructions are passed over. False for
// any other node, which ends the text.
bool TakeTextContent(const XmlReader& reader, std::u16string& text) {
  switch (reader.NodeType()) {
    case XmlNodeType::Text:
    case XmlNodeType::CDATA:
    case XmlNodeType::Whitespace:
    case XmlNodeType::SignificantWhitespace:
      text += reader.Value();
      return true;
    case XmlNodeType::Comment:
    case XmlNodeType::ProcessingInstruction:
      return true;
    default:
      return false;
  }
}

}  // namespace

// After an empty element the cursor is already behind it, and no end node follows. A caller that
// goes on to ReadEndElement must check IsEmptyElement beforehand.
void XmlReader::ReadStartElement() {
  if (MoveToContent() != XmlNodeType::Element) {
    ThrowAtPosition(u"An element was expected, found " + Describe(*this) + u".");
  }
  Read();
}

void XmlReader::ReadStartElement(std::u16string_view name) {
  if (MoveToContent() != XmlNodeType::Element || Name() != name) {
    ThrowAtPosition(u"The element '" + std::u16string(name) + u"' was expected, found " +
                    Describe(*this) + u".");
  }
  Read();
}

void XmlReader::ReadStartElement(std::u16string_view localName, std::u16string_view namespaceURI) {
  if (MoveToContent() != XmlNodeType::Element || LocalName() != localName ||
      NamespaceURI() != namespaceURI) {
    ThrowAtPosition(u"The element '" + std::u16string(localName) + u"' in namespace '" +
                    std::u16string(namespaceURI) + u"' was expected, found " + Describe(*this) +
                    u".");
  }
  Read();
}

// Accepts the end of whatever element is open and compares no name. Text or a child element still
// unread makes it throw.
void XmlReader::ReadEndElement() {
  if (MoveToContent() != XmlNodeType::EndElement) {
    ThrowAtPosition(u"An end element was expected, found " + Describe(*this) + u".");
  }
  Read();
}

std::u16string XmlReader::ReadElementContentAsString() {
  if (MoveToContent() != XmlNodeType::Element) {
    ThrowAtPosition(u"An element was expected, found " + Describe(*this) + u".");
  }
  // An empty element has no end node, so the loop below would run on into whatever follows the
  // element.
  if (IsEmptyElement()) {
    Read();
    return {};
  }
  std::u16string text;
  while (Read()) {
    // Text goes on across comments and processing instructions: "a<!--x-->b" yields "ab".
    if (TakeTextContent(*this, text)) continue;
    switch (NodeType()) {
      case XmlNodeType::EndElement:
        // Steps past the end tag, so the caller stands on what follows the element.
        Read();
        return text;
      // Entities are not expanded, so carrying on here would silently lose part of the text.
      case XmlNodeType::EntityReference:
        ThrowAtPosition(u"The entity reference '" + Name() + u"' is not expanded.");
      default:
        ThrowAtPosition(u"Text was expected, found " + Describe(*this) + u".");
    }
  }
  ThrowAtPosition(u"The document ended inside an element.");
}

std::u16string XmlReader::ReadElementContentAsString(std::u16string_view localName,
                                                     std::u16string_view namespaceURI) {
  if (MoveToContent() != XmlNodeType::Element || LocalName() != localName ||
      NamespaceURI() != namespaceURI) {
    ThrowAtPosition(u"The element '" + std::u16string(localName) + u"' was expected, found " +
                    Describe(*this) + u".");
  }
  // The cursor is already on the checked element, so the MoveToContent in the other overload does
  // not move it.
  return ReadElementContentAsString();
}

std::u16string XmlReader::ReadContentAsString() {
  if (NodeType() == XmlNodeType::Attribute) return Value();
  std::u16string text;
  // Starts with the current node and stops at the first one that is not text, comment or
  // processing instruction, leaving the cursor on it. If that is the current node, the result is
  // empty and nothing moves.
  while (TakeTextContent(*this, text)) {
    if (!Read()) break;
  }
  return text;
}

std::u16string XmlReader::ReadString() {
  // None also describes a reader not yet started; EndOfFile tells that apart from a finished one.
  if (NodeType() == XmlNodeType::None && !EndOfFile()) MoveToContent();
  if (NodeType() == XmlNodeType::Attribute) MoveToElement();
  if (NodeType() == XmlNodeType::Element) {
    if (IsEmptyElement()) {
      Read();
      return {};
    }
    // Enters the element, and the text then runs to the first child or the end tag. For
    // <a>x<b/></a> the result is "x" with the cursor on b, whereas ReadElementContentAsString
    // would throw.
    if (!Read()) return {};
  }
  return ReadContentAsString();
}

// ---- The reader over libxml2 -----------------------------------------------------------

namespace {

void InitialiseLibXml() {
  static std::once_flag once;
  // Readers may be created on several threads at once; call_once makes the others wait until the
  // library is ready.
  std::call_once(once, [] { xmlInitParser(); });
}

const char* AsChars(const xmlChar* text) noexcept { return reinterpret_cast<const char*>(text); }

std::u16string FromXml(const xmlChar* text) {
  if (text == nullptr) return {};
  return FromUtf8(std::string_view(AsChars(text)));
}

/// Owns a string that libxml2 allocated.
std::optional<std::u16string> TakeXml(xmlChar* text) {
  if (text == nullptr) return std::nullopt;
  // The text is copied before libxml2's buffer is released. A null pointer became nullopt above,
  // which keeps "not found" apart from an empty string.
  std::u16string result = FromXml(text);
  xmlFree(text);
  return result;
}

// The value of an attribute as written: its text and character references resolved,
// a reference to a declared entity kept as "&name;" (entities are never expanded).
std::u16string AttributeText(const xmlAttr* attribute) {
  // A value that is one text node needs no assembling. An empty attribute has no children and
  // falls through to the loop, which yields an empty string.
  const xmlNode* only = attribute->children;
  if (only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE) {
    return FromXml(only->content);
  }
  // The pieces are joined as UTF-8 and converted once. A value written as x&e;y arrives as text,
  // entity reference, text, and comes out as "x&e;y".
  std::string utf8;
  for (const xmlNode* child = attribute->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content != nullptr) utf8 += AsChars(child->content);
    } else if (child->type == XML_ENTITY_REF_NODE && child->name != nullptr) {
      utf8 += '&';
      utf8 += AsChars(child->name);
      utf8 += ';';
    }
  }
  return FromUtf8(utf8);
}

// The attribute `local` of `element` in the namespace `href` (null: in no namespace).
const xmlAttr* FindAttribute(const xmlNode* element, const xmlChar* local, const xmlChar* href) {
  for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
    if (!xmlStrEqual(a->name, local)) continue;
    // Namespaces are compared by URI, not by prefix. Without a URI, an attribute matches only if
    // it has no namespace at all, so p:id is not returned for id.
    if (href == nullptr ? a->ns == nullptr : a->ns != nullptr && xmlStrEqual(a->ns->href, href)) {
      return a;
    }
  }
  return nullptr;
}

// The namespace `element` itself declares for `prefix` (null: the default namespace).
std::optional<std::u16string> DeclaredNamespace(const xmlNode* element, const xmlChar* prefix) {
  // Looks at this element's own declarations and not at its ancestors; LookupNamespace answers for
  // the whole scope.
  for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (prefix == nullptr ? ns->prefix == nullptr : xmlStrEqual(ns->prefix, prefix)) {
      return FromXml(ns->href);
    }
  }
  return std::nullopt;
}

// While alive, sends the messages libxml2 reports outside a parser context (encoding
// and input errors) on this thread to `handler` instead of standard error. libxml2
// keeps these handlers per thread.
class ErrorRouting {
 public:
  // The handlers in force are saved by the initialisers before the body replaces them, so the
  // destructor can put back whatever the application had set on this thread.
  ErrorRouting(xmlStructuredErrorFunc handler, void* context) noexcept
      : structured_(xmlStructuredError),
        structuredContext_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        genericContext_(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(context, handler);
    xmlSetGenericErrorFunc(nullptr, &ErrorRouting::Ignore);
  }
  ~ErrorRouting() {
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
    xmlSetGenericErrorFunc(genericContext_, generic_);
  }
  // A copy would restore the saved handlers a second time, possibly while another routing is
  // active.
  ErrorRouting(const ErrorRouting&) = delete;
  ErrorRouting& operator=(const ErrorRouting&) = delete;

 private:
  // Unstructured messages come only where no structured handler is set.
  static void Ignore(void* /*context*/, const char* /*format*/, ...) noexcept {}

  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
  xmlGenericErrorFunc generic_;
  void* genericContext_;
};

// Has three phases: not started (reader_ is null), reading, and ended (eof_ is set). Outside the
// middle one the node queries give neutral answers such as None, zero or empty instead of failing.
// Input comes from stream_ if that is set, otherwise from bytes_.
class LibXmlReader final : public XmlReader {
 public:
  // owned is null for a stream that belongs to the caller; stream is the one read in both cases.
  // The guard gets false because the document itself names its encoding.
  LibXmlReader(const XmlReaderSettings& settings, std::shared_ptr<IO::Stream> owned,
               IO::Stream* stream)
      : settings_(settings), owned_(std::move(owned)), stream_(stream), guard_(false) {
    InitialiseLibXml();
    if (!stream_->CanRead()) throw NotSupportedException(u"The stream cannot be read.");
  }

  // A given encoding overrides the document's declaration, and the guard must be told so, or it
  // could go blind over a declared name that no longer applies. The pointer is kept, so it must
  // outlive the reader.
  LibXmlReader(const XmlReaderSettings& settings, std::string bytes, const char* encoding)
      : settings_(settings), bytes_(std::move(bytes)), encoding_(encoding),
        guard_(encoding != nullptr) {
    InitialiseLibXml();
  }

  ~LibXmlReader() override {
    // The parser goes first, because its input callback refers to this object and the stream. An
    // error on closing is lost here; a caller who needs it calls Close.
    if (reader_ != nullptr) xmlFreeTextReader(reader_);
    if (owned_ != nullptr) {
      try {
        owned_->Close();
      } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report
      }
    }
  }

  bool Read() override {
    if (eof_) return false;
    // Creating the parser waits until now, so errors in the prolog surface from Read and not from
    // the factory functions.
    if (reader_ == nullptr) Start();
    const ErrorRouting routing(&LibXmlReader::ErrorCallback, this);
    // libxml2 may free or reuse the node when it advances, so the pointer must be dropped before
    // the next step.
    element_ = nullptr;
    for (;;) {
      const int result = xmlTextReaderRead(reader_);
      // Checked ahead of the result: a failed callback also makes libxml2 report an error, and the
      // stored exception names the real cause, such as a limit or a stream failure.
      if (ioError_) {
        eof_ = true;
        std::rethrow_exception(std::exchange(ioError_, nullptr));
      }
      if (result < 0) ThrowParseError();
      if (result == 0) {
        // An error recorded along the way turns an apparent end of the document into a failure.
        if (hasError_) ThrowParseError();
        eof_ = true;
        return false;
      }
      switch (TypeOfCurrent()) {
        case XmlNodeType::DocumentType:
          if (settings_.DtdProcessing == DtdProcessing::Prohibit) {
            // Taken before eof_ is set, since LineNumber afterwards ignores the current node and
            // reports the parser's own line.
            const int line = LineNumber();
            const int column = LinePosition();
            eof_ = true;
            throw XmlException(u"Document type declarations are not allowed in this document.",
                               line, column);
          }
          // With other settings the declaration is passed over and does not appear as a node.
          continue;
        case XmlNodeType::Whitespace:
          if (settings_.IgnoreWhitespace) continue;
          break;
        case XmlNodeType::Comment:
          if (settings_.IgnoreComments) continue;
          break;
        case XmlNodeType::ProcessingInstruction:
          if (settings_.IgnoreProcessingInstructions) continue;
          break;
        case XmlNodeType::Element:
          // Remembered so that GetAttribute still finds the element while the cursor stands on one
          // of its attributes.
          element_ = xmlTextReaderCurrentNode(reader_);
          // Makes up for a guard that cannot read the encoding. The tag is already parsed here, so
          // this bounds what callers receive.
          if (!guard_.CountsMarkup() &&
              xmlTextReaderAttributeCount(reader_) > guard_.MaxAttributes()) {
            const int line = LineNumber();
            eof_ = true;
            throw XmlException(u"An element of the XML document has more than the limit of " +
                                   ToText(static_cast<std::int64_t>(guard_.MaxAttributes())) +
                                   u" attributes.",
                               line, 0);
          }
          break;
        default:
          break;
      }
      return true;
    }
  }

  XmlNodeType NodeType() const override {
    if (reader_ == nullptr || eof_) return XmlNodeType::None;
    return TypeOfCurrent();
  }
  std::u16string Name() const override { return Named(xmlTextReaderConstName(Handle())); }
  std::u16string LocalName() const override { return Named(xmlTextReaderConstLocalName(Handle())); }
  std::u16string Prefix() const override { return FromXml(xmlTextReaderConstPrefix(Handle())); }
  std::u16string NamespaceURI() const override {
    return FromXml(xmlTextReaderConstNamespaceUri(Handle()));
  }
  std::u16string Value() const override {
    if (reader_ == nullptr || eof_) return {};
    const xmlNode* node = xmlTextReaderCurrentNode(reader_);
    // Attribute nodes go through AttributeText to keep entity references visible. Namespace
    // declarations are a different node type in libxml2 and take the general path below.
    if (node != nullptr && node->type == XML_ATTRIBUTE_NODE &&
        xmlTextReaderNodeType(reader_) == static_cast<int>(XmlNodeType::Attribute)) {
      return AttributeText(reinterpret_cast<const xmlAttr*>(node));
    }
    return FromXml(xmlTextReaderConstValue(reader_));
  }
  int Depth() const override {
    if (reader_ == nullptr || eof_) return 0;
    return std::max(0, xmlTextReaderDepth(reader_));
  }
  bool IsEmptyElement() const override {
    return reader_ != nullptr && !eof_ && xmlTextReaderIsEmptyElement(reader_) == 1;
  }
  bool EndOfFile() const override { return eof_; }
  int AttributeCount() const override {
    if (reader_ == nullptr || eof_) return 0;
    return std::max(0, xmlTextReaderAttributeCount(reader_));
  }
  std::optional<std::u16string> GetAttribute(std::u16string_view name) const override {
    const xmlNode* element = CurrentElement();
    if (element == nullptr) return std::nullopt;
    const std::string utf8 = ToUtf8(name);
    const auto colon = utf8.find(':');
    if (colon == std::string::npos) {
      // libxml2 keeps namespace declarations apart from the attributes, so the "xmlns" names need
      // a lookup of their own.
      if (utf8 == "xmlns") return DeclaredNamespace(element, nullptr);
      return ValueOf(FindAttribute(element, Xml(utf8), nullptr));
    }
    const std::string prefix = utf8.substr(0, colon);
    const std::string local = utf8.substr(colon + 1);
    if (prefix == "xmlns") return DeclaredNamespace(element, Xml(local));
    // The prefix is resolved in the element's scope and the search goes on by URI. If p and q are
    // bound to the same URI, "p:a" also finds an attribute written q:a. An undeclared prefix finds
    // nothing.
    const xmlNs* ns = xmlSearchNs(element->doc, const_cast<xmlNode*>(element), Xml(prefix));
    if (ns == nullptr) return std::nullopt;
    return ValueOf(FindAttribute(element, Xml(local), ns->href));
  }
  std::optional<std::u16string> GetAttribute(std::u16string_view localName,
                                             std::u16string_view namespaceURI) const override {
    const xmlNode* element = CurrentElement();
    if (element == nullptr) return std::nullopt;
    const std::string local = ToUtf8(localName);
    if (namespaceURI == XmlnsNamespace) {
      // In this namespace the local name is the declared prefix, and "xmlns" itself stands for the
      // default namespace.
      return DeclaredNamespace(element, local == "xmlns" ? nullptr : Xml(local));
    }
    const std::string ns = ToUtf8(namespaceURI);
    return ValueOf(FindAttribute(element, Xml(local), ns.empty() ? nullptr : Xml(ns)));
  }
  bool MoveToFirstAttribute() override {
    return reader_ != nullptr && !eof_ && xmlTextReaderMoveToFirstAttribute(reader_) == 1;
  }
  bool MoveToNextAttribute() override {
    return reader_ != nullptr && !eof_ && xmlTextReaderMoveToNextAttribute(reader_) == 1;
  }
  bool MoveToElement() override {
    return reader_ != nullptr && !eof_ && xmlTextReaderMoveToElement(reader_) == 1;
  }
  std::optional<std::u16string> LookupNamespace(std::u16string_view prefix) const override {
    if (reader_ == nullptr || eof_) return std::nullopt;
    // These two prefixes are bound by the namespace standard and need no declaration in the
    // document.
    if (prefix == u"xml") return std::u16string(XmlNamespace);
    if (prefix == u"xmlns") return std::u16string(XmlnsNamespace);
    const std::string utf8 = ToUtf8(prefix);
    return TakeXml(xmlTextReaderLookupNamespace(reader_, utf8.empty() ? nullptr : Xml(utf8)));
  }
  int LineNumber() const override {
    if (reader_ == nullptr) return 0;
    if (!eof_) {
      if (xmlNodePtr node = xmlTextReaderCurrentNode(reader_)) {
        const long line = xmlGetLineNo(node);
        // The node's own line is preferred because the parser may have read ahead. A value that is
        // not positive or does not fit an int falls back to the parser's line.
        if (line > 0 && line <= std::numeric_limits<int>::max()) return static_cast<int>(line);
      }
    }
    return std::max(0, xmlTextReaderGetParserLineNumber(reader_));
  }
  int LinePosition() const override {
    if (reader_ == nullptr) return 0;
    // This is the parser's column, which may lie beyond the start of the current node.
    return std::max(0, xmlTextReaderGetParserColumnNumber(reader_));
  }
  void Close() override {
    if (reader_ != nullptr) {
      xmlFreeTextReader(reader_);
      reader_ = nullptr;
    }
    eof_ = true;
    element_ = nullptr;
    // owned_ is cleared before the stream is closed, so neither a second call nor the destructor
    // closes it again, even if this throws. A borrowed stream stays open.
    if (owned_ != nullptr) std::exchange(owned_, nullptr)->Close();
  }

 private:
  // Reads the prolog through the guard, which tells whether the parser's fixed limits
  // may come off, and makes the parser. The bytes read so far go to the parser first.
  void Start() {
    try {
      std::vector<std::uint8_t> chunk(4096);
      // Stops at the document element, a document type declaration or an unreadable encoding. A
      // long run of comments before that collects in pending_, bounded by the size limit in Feed.
      while (!guard_.Decided()) {
        const std::size_t n = Pull(chunk);
        if (n == 0) {
          guard_.Finish();
          sourceEnded_ = true;
          break;
        }
        // The guard comes first, so a chunk it refuses does not reach pending_ or the parser.
        guard_.Feed(std::span<const std::uint8_t>(chunk.data(), n));
        pending_.insert(pending_.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(n));
      }
    } catch (...) {
      // Marks the reader as ended, so a further Read returns false instead of starting again
      // halfway through the source.
      eof_ = true;
      throw;
    }
    // No network, no external DTD, no entity substitution, no default attributes from a
    // DTD. A document without a document type declaration declares no entities, so the
    // parser's fixed limits come off for it: the guard bounds size and nesting instead.
    int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
    // Must be asked after the loop: a guard that has seen nothing yet would answer true.
    if (guard_.MayLiftParserLimits()) options |= XML_PARSE_HUGE;
    // Creating the parser may already read input and report encoding errors, before the reader's
    // own handler can be set.
    const ErrorRouting routing(&LibXmlReader::ErrorCallback, this);
    // No close callback is given, since closing the stream is left to Close and the destructor.
    reader_ = xmlReaderForIO(&LibXmlReader::ReadCallback, nullptr, this, nullptr, encoding_,
                             options);
    if (reader_ == nullptr) {
      eof_ = true;
      if (ioError_) std::rethrow_exception(std::exchange(ioError_, nullptr));
      throw XmlException(u"The XML reader could not be created.");
    }
    xmlTextReaderSetStructuredErrorHandler(reader_, &LibXmlReader::ErrorCallback, this);
  }

  // Takes the next bytes of the document from its source; 0 at its end.
  std::size_t Pull(std::span<std::uint8_t> buffer) {
    // Keeps a stream that has reported its end from being read again.
    if (sourceEnded_) return 0;
    if (stream_ != nullptr) {
      const std::size_t want = std::min<std::size_t>(buffer.size(), 1 << 20);
      // A short read is fine; only zero counts as the end.
      return static_cast<std::size_t>(stream_->Read(buffer.first(want)));
    }
    const std::size_t n = std::min(buffer.size(), bytes_.size() - bytesRead_);
    std::memcpy(buffer.data(), bytes_.data() + bytesRead_, n);
    bytesRead_ += n;
    return n;
  }

  // Null unless Read last stopped on an element, so attribute lookups on text or end tags find
  // nothing.
  const xmlNode* CurrentElement() const noexcept {
    if (reader_ == nullptr || eof_) return nullptr;
    return element_;
  }
  static std::optional<std::u16string> ValueOf(const xmlAttr* attribute) {
    if (attribute == nullptr) return std::nullopt;
    return AttributeText(attribute);
  }

  XmlNodeType TypeOfCurrent() const {
    const int type = xmlTextReaderNodeType(reader_);
    if (type < 0) return XmlNodeType::None;
    if (type == static_cast<int>(XmlNodeType::SignificantWhitespace)) {
      // libxml2 calls every blank text node significant unless xml:space says "default";
      // only xml:space="preserve" makes it so.
      xmlNodePtr node = xmlTextReaderCurrentNode(reader_);
      // The setting is inherited from ancestors. Indentation thus becomes Whitespace, which
      // IgnoreWhitespace drops, while blanks under xml:space="preserve" stay significant and are
      // delivered.
      if (node == nullptr || xmlNodeGetSpacePreserve(node) != 1) return XmlNodeType::Whitespace;
    }
    // The cast relies on XmlNodeType using the same numbers as libxml2's reader types; renumbering
    // the enumeration would break it.
    return static_cast<XmlNodeType>(type);
  }

  // libxml2's name queries return null for a null reader, which the callers turn into an empty
  // string.
  xmlTextReaderPtr Handle() const noexcept { return eof_ ? nullptr : reader_; }
  // The pointer is valid only while the string lives, so callers keep the converted text in a
  // local variable.
  static const xmlChar* Xml(const std::string& text) noexcept {
    return reinterpret_cast<const xmlChar*>(text.c_str());
  }
  std::u16string Named(const xmlChar* name) const {
    if (name == nullptr) return {};
    // Text and similar nodes report "#text"; only elements, attributes and processing
    // instructions have names.
    switch (NodeType()) {
      case XmlNodeType::Element:
      case XmlNodeType::EndElement:
      case XmlNodeType::Attribute:
      case XmlNodeType::ProcessingInstruction:
      case XmlNodeType::EntityReference:
      case XmlNodeType::DocumentType:
        return FromXml(name);
      default:
        return {};
    }
  }

  [[noreturn]] void ThrowParseError() {
    eof_ = true;
    // The recorded error is the first one and carries its own position; the text below serves when
    // none could be stored.
    if (hasError_) throw XmlException(errorMessage_, errorLine_, errorColumn_);
    throw XmlException(u"The XML document is not well-formed.", LineNumber(), LinePosition());
  }

  static int ReadCallback(void* context, char* buffer, int length) noexcept {
    auto* self = static_cast<LibXmlReader*>(context);
    // After a failure the source is left alone until Read has picked up the stored exception.
    if (self->ioError_) return -1;
    try {
      const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(buffer),
                                        static_cast<std::size_t>(std::max(length, 0)));
      // These bytes went through the guard in Start. Feeding them again would count their size and
      // elements twice.
      if (self->pendingRead_ < self->pending_.size()) {
        const std::size_t n = std::min(out.size(), self->pending_.size() - self->pendingRead_);
        std::memcpy(out.data(), self->pending_.data() + self->pendingRead_, n);
        self->pendingRead_ += n;
        if (self->pendingRead_ == self->pending_.size()) {
          // Swapping with an empty vector gives the memory back, which clear() need not do.
          std::vector<std::uint8_t>().swap(self->pending_);
          self->pendingRead_ = 0;
        }
        return static_cast<int>(n);
      }
      const std::size_t n = self->Pull(out);
      if (n == 0) {
        self->sourceEnded_ = true;
        self->guard_.Finish();
        return 0;
      }
      // The guard examines the bytes before their count is returned, so on a broken limit the
      // parser gets -1 instead of the data.
      self->guard_.Feed(out.first(n));
      return static_cast<int>(n);
    } catch (...) {
      // An exception must not unwind through libxml2's C frames, so it is parked here for Read or
      // Start to rethrow.
      self->ioError_ = std::current_exception();
      return -1;
    }
  }

  static void ErrorCallback(void* context, xmlErrorPtr error) noexcept {
    auto* self = static_cast<LibXmlReader*>(context);
    // Warnings are ignored, and the first error is kept because later ones are often its
    // consequences.
    if (error == nullptr || error->level < XML_ERR_ERROR || self->hasError_) return;
    try {
      std::string message = error->message != nullptr ? error->message : "XML error";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
      }
      self->errorMessage_ = u"The XML document is not well-formed: " + FromUtf8(message) + u".";
      self->errorLine_ = std::max(0, error->line);
      // For parser errors libxml2 puts the column into int2.
      self->errorColumn_ = std::max(0, error->int2);
      // Set last: if building the message throws, the flag stays false and ThrowParseError uses
      // its general text.
      self->hasError_ = true;
    } catch (...) {  // NOLINT(bugprone-empty-catch): out of memory; the generic text remains
    }
  }

  XmlReaderSettings settings_;
  std::shared_ptr<IO::Stream> owned_;
  IO::Stream* stream_ = nullptr;
  std::string bytes_;
  std::size_t bytesRead_ = 0;
  const char* encoding_ = nullptr;
  Detail::XmlInputGuard guard_;
  std::vector<std::uint8_t> pending_;  // read through the guard before the parser was made
  std::size_t pendingRead_ = 0;
  bool sourceEnded_ = false;
  xmlTextReaderPtr reader_ = nullptr;
  const xmlNode* element_ = nullptr;  // the element last read, while the reader is on it
  std::exception_ptr ioError_;
  bool eof_ = false;
  bool hasError_ = false;
  std::u16string errorMessage_;
  int errorLine_ = 0;
  int errorColumn_ = 0;
};

}  // namespace

std::unique_ptr<XmlReader> XmlReader::Create(std::shared_ptr<IO::Stream> stream,
                                             const XmlReaderSettings& settings) {
  if (stream == nullptr) throw ArgumentNullException(u"stream");
  IO::Stream* raw = stream.get();
  return std::make_unique<LibXmlReader>(settings, std::move(stream), raw);
}

// The caller keeps ownership, so the stream must outlive the reader and is not closed by it.
std::unique_ptr<XmlReader> XmlReader::Create(IO::Stream& stream,
                                             const XmlReaderSettings& settings) {
  return std::make_unique<LibXmlReader>(settings, nullptr, &stream);
}

std::unique_ptr<XmlReader> XmlReader::FromFile(std::u16string_view path,
                                               const XmlReaderSettings& settings) {
  // The reader becomes the sole owner of the file stream and closes it in Close or on destruction.
  auto file = std::make_shared<IO::FileStream>(path, IO::FileMode::Open, IO::FileAccess::Read);
  return Create(std::move(file), settings);
}

std::unique_ptr<XmlReader> XmlReader::FromText(std::u16string_view text,
                                               const XmlReaderSettings& settings) {
  // The text is UTF-8 after the conversion whatever its declaration says, so the encoding is
  // forced.
  return std::make_unique<LibXmlReader>(settings, ToUtf8(text), "UTF-8");
}

std::unique_ptr<XmlReader> XmlReader::FromBytes(std::span<const std::uint8_t> bytes,
                                                const XmlReaderSettings& settings) {
  // The bytes are copied, so the span need not outlive this call. Without a forced encoding, the
  // document's own mark or declaration decides.
  return std::make_unique<LibXmlReader>(
      settings, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr);
}

}  // namespace Calvaron::Framework
