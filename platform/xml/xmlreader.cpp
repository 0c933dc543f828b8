// XmlReader: the cursor helpers shared by every reader, and the reader over libxml2's
// pull parser.

#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include <libxml/parser.h>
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

namespace Calvaron::Framework {

// ---- XmlException ----------------------------------------------------------------------

namespace {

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

void XmlReader::Skip() {
  if (NodeType() == XmlNodeType::Attribute) MoveToElement();
  if (NodeType() == XmlNodeType::Element && !IsEmptyElement()) {
    const int depth = Depth();
    while (Read()) {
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

bool XmlReader::IsStartElement() { return MoveToContent() == XmlNodeType::Element; }

bool XmlReader::IsStartElement(std::u16string_view localName) {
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
  if (IsEmptyElement()) {
    Read();
    return {};
  }
  std::u16string text;
  while (Read()) {
    if (TakeTextContent(*this, text)) continue;
    switch (NodeType()) {
      case XmlNodeType::EndElement:
        Read();
        return text;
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
  return ReadElementContentAsString();
}

std::u16string XmlReader::ReadContentAsString() {
  if (NodeType() == XmlNodeType::Attribute) return Value();
  std::u16string text;
  while (TakeTextContent(*this, text)) {
    if (!Read()) break;
  }
  return text;
}

std::u16string XmlReader::ReadString() {
  if (NodeType() == XmlNodeType::None && !EndOfFile()) MoveToContent();
  if (NodeType() == XmlNodeType::Attribute) MoveToElement();
  if (NodeType() == XmlNodeType::Element) {
    if (IsEmptyElement()) {
      Read();
      return {};
    }
    if (!Read()) return {};
  }
  return ReadContentAsString();
}

// ---- The reader over libxml2 -----------------------------------------------------------

namespace {

void InitialiseLibXml() {
  static std::once_flag once;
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
  std::u16string result = FromXml(text);
  xmlFree(text);
  return result;
}

class LibXmlReader final : public XmlReader {
 public:
  LibXmlReader(const XmlReaderSettings& settings, std::shared_ptr<IO::Stream> owned,
               IO::Stream* stream)
      : settings_(settings), owned_(std::move(owned)), stream_(stream) {
    InitialiseLibXml();
    if (!stream_->CanRead()) throw NotSupportedException(u"The stream cannot be read.");
    reader_ =
        xmlReaderForIO(&LibXmlReader::ReadCallback, nullptr, this, nullptr, nullptr, Options());
    Attach();
  }

  LibXmlReader(const XmlReaderSettings& settings, std::string bytes, const char* encoding)
      : settings_(settings), bytes_(std::move(bytes)) {
    InitialiseLibXml();
    if (bytes_.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      throw ArgumentException(u"The document is too large to be read from memory.", u"bytes");
    }
    reader_ = xmlReaderForMemory(bytes_.data(), static_cast<int>(bytes_.size()), nullptr, encoding,
                                 Options());
    Attach();
  }

  ~LibXmlReader() override {
    if (reader_ != nullptr) xmlFreeTextReader(reader_);
    if (owned_ != nullptr) {
      try {
        owned_->Close();
      } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report
      }
    }
  }

  bool Read() override {
    if (reader_ == nullptr) return false;
    for (;;) {
      const int result = xmlTextReaderRead(reader_);
      if (ioError_) std::rethrow_exception(std::exchange(ioError_, nullptr));
      if (result < 0) ThrowParseError();
      if (result == 0) {
        if (hasError_) ThrowParseError();
        eof_ = true;
        return false;
      }
      switch (TypeOfCurrent()) {
        case XmlNodeType::DocumentType:
          if (settings_.DtdProcessing == DtdProcessing::Prohibit) {
            ThrowAtPosition(u"Document type declarations are not allowed in this document.");
          }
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
    return FromXml(xmlTextReaderConstValue(reader_));
  }
  int Depth() const override {
    if (reader_ == nullptr || eof_) return 0;
    return std::max(0, xmlTextReaderDepth(reader_));
  }
  bool IsEmptyElement() const override {
    return reader_ != nullptr && !eof_ && xmlTextReaderIsEmptyElement(reader_) == 1;
  }
  bool EndOfFile() const override { return eof_ || reader_ == nullptr; }
  int AttributeCount() const override {
    if (reader_ == nullptr || eof_) return 0;
    return std::max(0, xmlTextReaderAttributeCount(reader_));
  }
  std::optional<std::u16string> GetAttribute(std::u16string_view name) const override {
    if (reader_ == nullptr || eof_) return std::nullopt;
    const std::string utf8 = ToUtf8(name);
    return TakeXml(xmlTextReaderGetAttribute(reader_, Xml(utf8)));
  }
  std::optional<std::u16string> GetAttribute(std::u16string_view localName,
                                             std::u16string_view namespaceURI) const override {
    if (reader_ == nullptr || eof_) return std::nullopt;
    const std::string local = ToUtf8(localName);
    const std::string ns = ToUtf8(namespaceURI);
    return TakeXml(
        xmlTextReaderGetAttributeNs(reader_, Xml(local), ns.empty() ? nullptr : Xml(ns)));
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
        if (line > 0 && line <= std::numeric_limits<int>::max()) return static_cast<int>(line);
      }
    }
    return std::max(0, xmlTextReaderGetParserLineNumber(reader_));
  }
  int LinePosition() const override {
    if (reader_ == nullptr) return 0;
    return std::max(0, xmlTextReaderGetParserColumnNumber(reader_));
  }
  void Close() override {
    if (reader_ != nullptr) {
      xmlFreeTextReader(reader_);
      reader_ = nullptr;
    }
    eof_ = true;
    if (owned_ != nullptr) std::exchange(owned_, nullptr)->Close();
  }

 private:
  XmlNodeType TypeOfCurrent() const {
    const int type = xmlTextReaderNodeType(reader_);
    if (type < 0) return XmlNodeType::None;
    if (type == static_cast<int>(XmlNodeType::SignificantWhitespace)) {
      // libxml2 calls every blank text node significant unless xml:space says "default";
      // only xml:space="preserve" makes it so.
      xmlNodePtr node = xmlTextReaderCurrentNode(reader_);
      if (node == nullptr || xmlNodeGetSpacePreserve(node) != 1) return XmlNodeType::Whitespace;
    }
    return static_cast<XmlNodeType>(type);
  }

  int Options() const noexcept {
    // No network, no external DTD, no entity substitution, no default attributes from a
    // DTD; the parser's limits on sizes and nesting stay (no XML_PARSE_HUGE).
    return XML_PARSE_NONET | XML_PARSE_NOWARNING;
  }

  void Attach() {
    if (reader_ == nullptr) throw OutOfMemoryOrFailure();
    xmlTextReaderSetStructuredErrorHandler(reader_, &LibXmlReader::ErrorCallback, this);
  }
  static XmlException OutOfMemoryOrFailure() {
    return XmlException(u"The XML reader could not be created.");
  }

  xmlTextReaderPtr Handle() const noexcept { return eof_ ? nullptr : reader_; }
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
    if (hasError_) throw XmlException(errorMessage_, errorLine_, errorColumn_);
    throw XmlException(u"The XML document is not well-formed.", LineNumber(), LinePosition());
  }

  static int ReadCallback(void* context, char* buffer, int length) noexcept {
    auto* self = static_cast<LibXmlReader*>(context);
    if (self->ioError_) return -1;
    try {
      return self->stream_->Read(std::span<std::uint8_t>(
          reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(std::max(length, 0))));
    } catch (...) {
      self->ioError_ = std::current_exception();
      return -1;
    }
  }

  static void ErrorCallback(void* context, xmlErrorPtr error) noexcept {
    auto* self = static_cast<LibXmlReader*>(context);
    if (error == nullptr || error->level < XML_ERR_ERROR || self->hasError_) return;
    try {
      std::string message = error->message != nullptr ? error->message : "XML error";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
      }
      self->errorMessage_ = u"The XML document is not well-formed: " + FromUtf8(message) + u".";
      self->errorLine_ = std::max(0, error->line);
      self->errorColumn_ = std::max(0, error->int2);
      self->hasError_ = true;
    } catch (...) {  // NOLINT(bugprone-empty-catch): out of memory; the generic text remains
    }
  }

  XmlReaderSettings settings_;
  std::shared_ptr<IO::Stream> owned_;
  IO::Stream* stream_ = nullptr;
  std::string bytes_;
  xmlTextReaderPtr reader_ = nullptr;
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

std::unique_ptr<XmlReader> XmlReader::Create(IO::Stream& stream,
                                             const XmlReaderSettings& settings) {
  return std::make_unique<LibXmlReader>(settings, nullptr, &stream);
}

std::unique_ptr<XmlReader> XmlReader::FromFile(std::u16string_view path,
                                               const XmlReaderSettings& settings) {
  auto file = std::make_shared<IO::FileStream>(path, IO::FileMode::Open, IO::FileAccess::Read);
  return Create(std::move(file), settings);
}

std::unique_ptr<XmlReader> XmlReader::FromText(std::u16string_view text,
                                               const XmlReaderSettings& settings) {
  return std::make_unique<LibXmlReader>(settings, ToUtf8(text), "UTF-8");
}

std::unique_ptr<XmlReader> XmlReader::FromBytes(std::span<const std::uint8_t> bytes,
                                                const XmlReaderSettings& settings) {
  return std::make_unique<LibXmlReader>(
      settings, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr);
}

}  // namespace Calvaron::Framework
