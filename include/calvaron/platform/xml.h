/// @file
/// `XmlReader` and `XmlWriter`: a forward-only XML pull reader and a streaming writer.
///
/// The reader walks a document node by node (elements, text, end tags, ...) as a cursor;
/// the writer produces a document element by element. Both run over the library's
/// `IO::Stream` (UTF-8), over files and over texts. They are what the XML object
/// serializer and every `IXmlSerializable` type read and write with.
///
/// @code
/// auto reader = XmlReader::FromText(u"<list><item id='1'>one</item></list>");
/// reader->ReadStartElement(u"list");
/// while (reader->IsStartElement(u"item")) {
///   std::u16string id = reader->GetAttribute(u"id").value_or(u"");
///   std::u16string text = reader->ReadElementContentAsString();  // moves past </item>
/// }
/// reader->ReadEndElement();
///
/// XmlWriterSettings settings;
/// settings.Indent = true;
/// auto writer = XmlWriter::Create(stream, settings);
/// writer->WriteStartElement(u"list");
/// writer->WriteStartElement(u"item");
/// writer->WriteAttributeString(u"id", u"1");
/// writer->WriteString(u"one");
/// writer->WriteEndElement();
/// writer->WriteEndElement();
/// writer->Close();                       // flushes; the stream stays open when borrowed
/// @endcode
///
/// Safety: the reader never touches the network, never loads external DTDs and never
/// expands entities, not in content and not in attribute values; a document type
/// declaration is refused by default (`DtdProcessing::Prohibit`). Every reader bounds
/// the size of a document, the attributes of one element and the nesting of elements
/// (`XmlLimits`), and checks the attribute bound before the parser sees a start tag.
/// The writer refuses names that are not XML names and text holding characters that XML
/// 1.0 cannot carry (`ArgumentException`), and keeps to the same `XmlLimits`
/// (`InvalidOperationException`), so every document it completes can be read back.
/// libxml2 prints nothing: its messages become the messages of `XmlException`.
///
/// Errors of the document (malformed XML, an unexpected node) raise `XmlException` with
/// the line and column. Readers and writers are used by one thread at a time; separate
/// instances may be used on separate threads.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

/// The XML namespace of XML Schema instance attributes (`xsi:type`, `xsi:nil`).
inline constexpr std::u16string_view XmlSchemaInstanceNamespace =
    u"http://www.w3.org/2001/XMLSchema-instance";
/// The XML Schema namespace (`xsd`).
inline constexpr std::u16string_view XmlSchemaNamespace = u"http://www.w3.org/2001/XMLSchema";
/// The namespace bound to the `xmlns` prefix.
inline constexpr std::u16string_view XmlnsNamespace = u"http://www.w3.org/2000/xmlns/";
/// The namespace bound to the `xml` prefix.
inline constexpr std::u16string_view XmlNamespace = u"http://www.w3.org/XML/1998/namespace";

/// An error in an XML document, or a node other than the one the caller asked for.
/// The message ends with the line and column where the reader stood (when known).
class CALVARON_API XmlException : public FormatException {
 public:
  /// An error with the default message and no position.
  XmlException();
  /// An error with `message`; the position is appended to the message when `line` > 0.
  explicit XmlException(std::u16string message, int line = 0, int column = 0,
                        std::exception_ptr inner = nullptr);
  ~XmlException() override;
  XmlException(const XmlException&) = default;
  XmlException& operator=(const XmlException&) = default;

  /// The 1-based line of the error, 0 when unknown.
  int LineNumber() const noexcept { return line_; }
  /// The 1-based column of the error, 0 when unknown.
  int LinePosition() const noexcept { return column_; }

 private:
  int line_ = 0;
  int column_ = 0;
};

/// The process-wide limits of XML documents. Every reader raises `XmlException` for a
/// document beyond one of them, and every writer raises `InvalidOperationException`
/// instead of writing past one, so whatever a writer completes a reader reads. A reader
/// or writer keeps the limits in force when it is made; changing them later affects
/// readers and writers made afterwards. Safe to use from any thread.
///
/// A document with a document type declaration (read with `DtdProcessing::Ignore`), or
/// in an encoding that is neither UTF-16 nor ASCII-based (UTF-8, Latin-1, ...), is read
/// with the parser's own fixed limits as well: at most 10,000,000 bytes in one text or
/// attribute value and 256 levels of nesting. The writer never writes such documents.
class CALVARON_API XmlLimits {
 public:
  XmlLimits() = delete;

  /// The default of `MaxDocumentSize`: 256 MiB.
  static constexpr std::int64_t DefaultMaxDocumentSize = std::int64_t{256} << 20;
  /// The largest value `SetMaxDocumentSize` takes (the longest text the parser holds).
  static constexpr std::int64_t MaxSupportedDocumentSize = 1'000'000'000;
  /// The default of `MaxAttributesPerElement`.
  static constexpr int DefaultMaxAttributesPerElement = 2000;
  /// The default of `MaxDepth`.
  static constexpr int DefaultMaxDepth = 1024;

  /// The largest document, in bytes as stored (a writer writes UTF-8).
  static std::int64_t MaxDocumentSize() noexcept;
  /// @throws ArgumentOutOfRangeException outside 1 to `MaxSupportedDocumentSize`.
  static void SetMaxDocumentSize(std::int64_t bytes);
  /// The most attributes one element may carry, namespace declarations included.
  static int MaxAttributesPerElement() noexcept;
  /// @throws ArgumentOutOfRangeException outside 1 to 1,000,000.
  static void SetMaxAttributesPerElement(int count);
  /// The deepest nesting of elements (a document element alone is 1).
  static int MaxDepth() noexcept;
  /// @throws ArgumentOutOfRangeException outside 1 to 100,000.
  static void SetMaxDepth(int depth);
};

/// The kind of node a reader stands on.
enum class XmlNodeType {
  None = 0,  ///< before the first `Read` and after the end
  Element = 1,
  Attribute = 2,
  Text = 3,
  CDATA = 4,
  EntityReference = 5,
  Entity = 6,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  DocumentFragment = 11,
  Notation = 12,
  Whitespace = 13,             ///< white space between markup
  SignificantWhitespace = 14,  ///< white space inside `xml:space="preserve"`
  EndElement = 15,
  EndEntity = 16,
  XmlDeclaration = 17,
};

/// What the reader does with a document type declaration.
enum class DtdProcessing {
  /// A document type declaration raises `XmlException` (the default).
  Prohibit,
  /// The declaration is passed over: it is neither loaded nor used (no default
  /// attributes), and declared entities are not expanded. A reference to one stays an
  /// `EntityReference` node in content and reads as written (`&name;`) in an attribute
  /// value.
  Ignore,
};

/// Options of a reader.
struct XmlReaderSettings {
  /// Passes over white space between markup (`Whitespace` nodes); white space inside
  /// `xml:space="preserve"` stays.
  bool IgnoreWhitespace = false;
  /// Passes over comments.
  bool IgnoreComments = false;
  /// Passes over processing instructions.
  bool IgnoreProcessingInstructions = false;
  /// See `DtdProcessing`.
  Calvaron::Framework::DtdProcessing DtdProcessing = Calvaron::Framework::DtdProcessing::Prohibit;
};

/// A forward-only cursor over the nodes of an XML document.
///
/// The cursor starts before the first node. `Read` moves to the next node; the
/// properties describe the node the cursor stands on. On an element, the attributes can
/// be read by name or visited with `MoveToFirstAttribute`/`MoveToNextAttribute` (which
/// move the cursor onto an attribute; `MoveToElement` moves back). An empty element
/// (`<a/>`) has no end node: `IsEmptyElement()` tells.
///
/// The virtual members are the primitive cursor; the others are built on them, so a
/// reader that wraps another (for instance one that maps namespace prefixes) overrides
/// only what it changes. Not copyable.
class CALVARON_API XmlReader {
 public:
  virtual ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // ---- Making readers ----------------------------------------------------------------

  /// A reader over `stream`, which it owns and closes with itself. The encoding is taken
  /// from the document (UTF-8 by default). Raises `ArgumentNullException` for a null
  /// stream and `NotSupportedException` for one that cannot be read.
  static std::unique_ptr<XmlReader> Create(std::shared_ptr<IO::Stream> stream,
                                           const XmlReaderSettings& settings = {});
  /// A reader over a borrowed stream, which must outlive the reader.
  static std::unique_ptr<XmlReader> Create(IO::Stream& stream,
                                           const XmlReaderSettings& settings = {});
  /// A reader over the file at `path`. Raises the errors of opening the file.
  static std::unique_ptr<XmlReader> FromFile(std::u16string_view path,
                                             const XmlReaderSettings& settings = {});
  /// A reader over a document held as text (an encoding named in its declaration is
  /// ignored: the text is already decoded).
  static std::unique_ptr<XmlReader> FromText(std::u16string_view text,
                                             const XmlReaderSettings& settings = {});
  /// A reader over a document held as bytes (copied; the encoding is taken from the
  /// document).
  static std::unique_ptr<XmlReader> FromBytes(std::span<const std::uint8_t> bytes,
                                              const XmlReaderSettings& settings = {});

  // ---- The primitive cursor ----------------------------------------------------------

  /// Moves to the next node (into an element's content, past its end, ...), passing over
  /// the nodes the settings ignore. False at the end of the document.
  /// @throws XmlException for malformed XML or a refused document type declaration.
  virtual bool Read() = 0;
  /// The kind of the current node; `None` before the first `Read` and at the end.
  virtual XmlNodeType NodeType() const = 0;
  /// The qualified name of the current element or attribute ("xsi:type"), the target of
  /// a processing instruction, empty for other nodes.
  virtual std::u16string Name() const = 0;
  /// The local name of the current element or attribute ("type").
  virtual std::u16string LocalName() const = 0;
  /// The prefix of the current element or attribute ("xsi"), empty when it has none.
  virtual std::u16string Prefix() const = 0;
  /// The namespace URI of the current element or attribute, empty when it has none.
  virtual std::u16string NamespaceURI() const = 0;
  /// The text of the current text, white space, CDATA, comment or processing
  /// instruction node, or the value of the current attribute; empty otherwise.
  virtual std::u16string Value() const = 0;
  /// The depth of the current node: 0 for the root element, 1 for its children, ...
  virtual int Depth() const = 0;
  /// True on an element written as `<a/>`.
  virtual bool IsEmptyElement() const = 0;
  /// True once the reader has passed the end of the document (the usual `EOF` name is
  /// a macro of the C library).
  virtual bool EndOfFile() const = 0;
  /// The number of attributes of the current element (namespace declarations included).
  virtual int AttributeCount() const = 0;
  /// The value of the attribute `name` (a qualified name) of the current element, or
  /// absent.
  virtual std::optional<std::u16string> GetAttribute(std::u16string_view name) const = 0;
  /// The value of the attribute with local name `localName` in namespace `namespaceURI`
  /// (empty: no namespace), or absent.
  virtual std::optional<std::u16string> GetAttribute(std::u16string_view localName,
                                                     std::u16string_view namespaceURI) const = 0;
  /// Moves onto the first attribute of the current element; false (and no move) when it
  /// has none.
  virtual bool MoveToFirstAttribute() = 0;
  /// Moves onto the next attribute; false (and no move) after the last one.
  virtual bool MoveToNextAttribute() = 0;
  /// Moves from an attribute back to its element; false when not on an attribute.
  virtual bool MoveToElement() = 0;
  /// The namespace URI bound to `prefix` at the current node (the empty prefix: the
  /// default namespace), or absent when none is bound.
  virtual std::optional<std::u16string> LookupNamespace(std::u16string_view prefix) const = 0;
  /// The 1-based line of the current node, 0 when unknown.
  virtual int LineNumber() const = 0;
  /// The 1-based column of the current node, 0 when unknown.
  virtual int LinePosition() const = 0;
  /// Moves past the current element with all its content (on another node: `Read`).
  virtual void Skip();
  /// Releases the document source; the reader stands at the end afterwards. A second
  /// call does nothing.
  virtual void Close() = 0;

  // ---- Built on the cursor ------------------------------------------------------------

  /// True on an element, an attribute or text content (nodes that carry data).
  bool HasValue() const;
  /// Passes over white space, comments, processing instructions and the declaration to
  /// the next element, end element, text or CDATA node (from an attribute: its element),
  /// and returns its kind (`None` at the end).
  XmlNodeType MoveToContent();
  /// `MoveToContent`, then whether the cursor is on a start element (of that local name
  /// and namespace, when given).
  bool IsStartElement();
  bool IsStartElement(std::u16string_view localName);
  bool IsStartElement(std::u16string_view localName, std::u16string_view namespaceURI);
  /// `MoveToContent`, checks that the cursor is on a start element (of `name`, a
  /// qualified name, when given) and moves into it.
  /// @throws XmlException on another node.
  void ReadStartElement();
  void ReadStartElement(std::u16string_view name);
  void ReadStartElement(std::u16string_view localName, std::u16string_view namespaceURI);
  /// `MoveToContent`, checks that the cursor is on an end element and moves past it.
  /// @throws XmlException on another node.
  void ReadEndElement();
  /// Reads the text of the current element (which must hold no child elements) and moves
  /// past its end; an empty element gives the empty text. Comments and processing
  /// instructions inside are passed over.
  /// @throws XmlException when the cursor is not on an element or a child element is met.
  std::u16string ReadElementContentAsString();
  /// As above after checking the element's local name and namespace.
  std::u16string ReadElementContentAsString(std::u16string_view localName,
                                            std::u16string_view namespaceURI);
  /// The text of consecutive text, CDATA and white space nodes from the current one
  /// (passing over comments and processing instructions), leaving the cursor on the next
  /// other node; on an attribute, its value. Empty on an element or end element.
  std::u16string ReadContentAsString();
  /// On an element: moves into it and reads the text up to the first markup that is not
  /// text (an empty element gives the empty text and moves past it); on text: reads the
  /// text up to the next markup. Stays on the markup that ended the text.
  std::u16string ReadString();

 protected:
  XmlReader() = default;
  /// Raises `XmlException` with `message` and the current position.
  [[noreturn]] void ThrowAtPosition(std::u16string message) const;
};

/// How the writer writes line breaks inside text content.
enum class NewLineHandling {
  /// CR LF and CR become LF, which is what a reader returns for any line break.
  Replace,
  /// CR and LF are written as character references (`&#13;`, `&#10;`), so they read back
  /// exactly.
  Entitize,
  /// Text is written as it is (a reader turns CR LF and CR into LF).
  None,
};

/// Options of a writer.
struct XmlWriterSettings {
  /// Writes each element on a line of its own, indented by `IndentChars` per level
  /// (elements holding text stay on one line).
  bool Indent = false;
  /// The text of one level of indentation.
  std::u16string IndentChars = u"  ";
  /// See `NewLineHandling`. Line breaks and tabs in attribute values are always written
  /// as character references, since a reader would otherwise turn them into spaces.
  Calvaron::Framework::NewLineHandling NewLineHandling =
      Calvaron::Framework::NewLineHandling::Replace;
  /// Leaves out the XML declaration that `WriteStartDocument` writes.
  bool OmitXmlDeclaration = false;
  /// Leaves a borrowed or owned stream open when the writer closes.
  bool LeaveOpen = false;
};

/// A forward-only writer of an XML document in UTF-8.
///
/// Elements are opened with `WriteStartElement` and closed with `WriteEndElement` (which
/// writes `<a/>` when nothing was written inside) or `WriteFullEndElement` (always
/// `<a></a>`). Attributes follow their start element before any content. Namespace
/// declarations are written where an element or attribute uses a namespace that is not
/// declared yet; `WriteAttributeString(u"xmlns", prefix, XmlnsNamespace, uri)` declares
/// one explicitly. Not copyable.
///
/// The writer keeps to `XmlLimits`: an element nested deeper than `MaxDepth`, or an
/// attribute beyond `MaxAttributesPerElement`, raises `InvalidOperationException` and
/// writes nothing of it. Output that would take the document past `MaxDocumentSize`
/// raises `InvalidOperationException` too, and the document cannot be finished: the
/// writer takes nothing more (every later call raises it), `Close` writes nothing further
/// and a `ToFile` writer leaves the file as it was.
class CALVARON_API XmlWriter {
 public:
  /// Closes the writer; errors of that final close are dropped (call `Close` to see
  /// them).
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  /// A writer onto `stream`, which it owns and closes with itself unless `LeaveOpen`.
  /// Raises `ArgumentNullException` for a null stream, `NotSupportedException` for a
  /// stream that cannot be written.
  static std::unique_ptr<XmlWriter> Create(std::shared_ptr<IO::Stream> stream,
                                           const XmlWriterSettings& settings = {});
  /// A writer onto a borrowed stream, which must outlive the writer.
  static std::unique_ptr<XmlWriter> Create(IO::Stream& stream,
                                           const XmlWriterSettings& settings = {});
  /// A writer that replaces the file at `path` when it is closed (through a temporary
  /// file, so a failure leaves the old file).
  static std::unique_ptr<XmlWriter> ToFile(std::u16string_view path,
                                           const XmlWriterSettings& settings = {});
  /// A writer that collects the document in memory; read it with `ToText()`/`ToBytes()`.
  static std::unique_ptr<XmlWriter> ToMemory(const XmlWriterSettings& settings = {});

  /// Writes the XML declaration (`<?xml version="1.0" encoding="utf-8"?>`) unless the
  /// settings leave it out. @throws InvalidOperationException after other output.
  void WriteStartDocument();
  /// Closes every open element.
  void WriteEndDocument();
  /// Opens an element in no namespace (or, for a qualified name "p:name", in the
  /// namespace bound to `p`).
  /// @throws ArgumentException for a name that is not an XML name or an unbound prefix.
  /// @throws InvalidOperationException after the document element was closed.
  void WriteStartElement(std::u16string_view name);
  /// Opens an element in namespace `namespaceURI`, declared on the element when it is not
  /// in scope with that prefix.
  void WriteStartElement(std::u16string_view localName, std::u16string_view namespaceURI);
  /// Opens an element with an explicit prefix (empty: the default namespace).
  void WriteStartElement(std::u16string_view prefix, std::u16string_view localName,
                         std::u16string_view namespaceURI);
  /// Writes an attribute of the element just opened (before any content).
  /// @throws ArgumentException for an invalid name or value (see `WriteString`), a
  /// duplicate attribute; @throws InvalidOperationException when no start element is open
  /// for attributes.
  void WriteAttributeString(std::u16string_view name, std::u16string_view value);
  /// An attribute in a namespace (its prefix looked up, or made up and declared).
  void WriteAttributeString(std::u16string_view localName, std::u16string_view namespaceURI,
                            std::u16string_view value);
  /// An attribute with an explicit prefix. Prefix "xmlns" writes a namespace declaration.
  void WriteAttributeString(std::u16string_view prefix, std::u16string_view localName,
                            std::u16string_view namespaceURI, std::u16string_view value);
  /// Writes an element holding `value` as text (`<name>value</name>`).
  void WriteElementString(std::u16string_view name, std::u16string_view value);
  /// Writes text, escaping markup characters.
  /// @throws ArgumentException for characters XML 1.0 cannot carry: control characters
  /// other than TAB, LF and CR, unpaired surrogates, U+FFFE and U+FFFF.
  void WriteString(std::u16string_view text);
  /// Writes a CDATA section; `]]>` inside is split across two sections.
  void WriteCData(std::u16string_view text);
  /// Writes a comment. @throws ArgumentException for "--" inside or a final "-".
  void WriteComment(std::u16string_view text);
  /// Writes `text` unescaped. The caller answers for well-formedness; characters are
  /// still checked as for `WriteString`.
  void WriteRaw(std::u16string_view text);
  /// Closes the innermost open element (`<a/>` when it is empty).
  /// @throws InvalidOperationException when no element is open.
  void WriteEndElement();
  /// Closes the innermost open element with a separate end tag.
  void WriteFullEndElement();
  /// The prefix bound to `namespaceURI` in the current scope, or absent.
  std::optional<std::u16string> LookupPrefix(std::u16string_view namespaceURI) const;
  /// Hands buffered output to the stream and flushes it.
  void Flush();
  /// Closes open elements, flushes, and closes the stream unless it is borrowed or
  /// `LeaveOpen`. A second call does nothing; writing afterwards raises
  /// `ObjectDisposedException`.
  void Close();

  /// The document written so far by a `ToMemory` writer (flushes first).
  /// @throws InvalidOperationException for other writers.
  std::u16string ToText();
  /// The UTF-8 bytes written so far by a `ToMemory` writer.
  std::vector<std::uint8_t> ToBytes();

  /// The settings in use.
  const XmlWriterSettings& Settings() const noexcept;

  class Impl;

 private:
  explicit XmlWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace Calvaron::Framework
