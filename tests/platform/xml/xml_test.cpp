/*
 * Exercises the XML reader, writer and process-wide limits by round trips and by documents that
 * must be refused. Writer tests build output in memory through a callback and compare the exact
 * text, often reading it back to show that escaped data survives. Reader tests move a forward-only
 * cursor, so the order of calls inside a test matters: each call starts from the node where the
 * previous one stopped. The limits are shared by the whole process, so tests that lower them do it
 * through a scoped guard that restores the earlier values. Tests with malformed bytes also check
 * that errors arrive as exceptions, not as output on standard error, and on the right thread.
 */
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Calvaron::Framework;

namespace {

// Runs the callback on a fresh in-memory writer and returns the finished text. The writer is
// closed before the text is taken, so a callback should leave closing to this helper.
std::u16string Written(const std::function<void(XmlWriter&)>& write,
                       XmlWriterSettings settings = {}) {
  auto writer = XmlWriter::ToMemory(settings);
  write(*writer);
  writer->Close();
  return writer->ToText();
}

// Sets the process-wide XML limits for one test and puts the previous ones back.
class ScopedXmlLimits {
 public:
  // The initializers read the current limits before the body changes them, which is what lets the
  // destructor restore them. Arguments must be values the setters accept: if one throws here, the
  // object is never fully constructed and its destructor does not run.
  ScopedXmlLimits(std::int64_t size, int attributes, int depth)
      : size_(XmlLimits::MaxDocumentSize()),
        attributes_(XmlLimits::MaxAttributesPerElement()),
        depth_(XmlLimits::MaxDepth()) {
    XmlLimits::SetMaxDocumentSize(size);
    XmlLimits::SetMaxAttributesPerElement(attributes);
    XmlLimits::SetMaxDepth(depth);
  }
  // Runs on every way out of the scope, including a failed ASSERT, which returns from the test
  // early. Without it the lowered limits would leak into later tests in the same process.
  ~ScopedXmlLimits() {
    XmlLimits::SetMaxDocumentSize(size_);
    XmlLimits::SetMaxAttributesPerElement(attributes_);
    XmlLimits::SetMaxDepth(depth_);
  }
  // A copy would restore the limits a second time when it was destroyed, possibly in the middle of
  // another test.
  ScopedXmlLimits(const ScopedXmlLimits&) = delete;
  ScopedXmlLimits& operator=(const ScopedXmlLimits&) = delete;

 private:
  std::int64_t size_;
  int attributes_;
  int depth_;
};

// Reads every node of the document, as a stream and as bytes.
void ReadAll(const std::vector<std::uint8_t>& bytes) {
  // The reader borrows this stream, so the stream is declared first and destroyed last. An
  // exception raised while reading it leaves the function before the pass over the bytes begins.
  IO::MemoryStream stream(bytes);
  auto fromStream = XmlReader::Create(stream);
  while (fromStream->Read()) {
  }
  auto fromBytes = XmlReader::FromBytes(bytes);
  while (fromBytes->Read()) {
  }
}

// Builds one empty element with distinct attribute names, because duplicates would be an error of
// their own. A count of 2 gives <r a0='1' a1='1'/>, and 0 gives <r/>.
std::u16string StartTagWithAttributes(int count) {
  std::u16string text = u"<r";
  for (int i = 0; i < count; ++i) text += u" a" + ToText(static_cast<std::int64_t>(i)) + u"='1'";
  return text + u"/>";
}

}  // namespace

// Follows one cursor through a whole document, from the root's attributes to the end of input.
TEST(XmlReader, WalksNodesWithNamesAttributesAndDepth) {
  auto reader = XmlReader::FromText(
      u"<?xml version='1.0'?><r xmlns:p='urn:p' a='1' p:b='2'><!--c--><e>t&amp;x</e><f/></r>");
  // Steps over the XML declaration and stops at the root, which has depth 0.
  ASSERT_EQ(reader->MoveToContent(), XmlNodeType::Element);
  EXPECT_EQ(reader->Name(), u"r");
  EXPECT_EQ(reader->Depth(), 0);
  EXPECT_EQ(reader->GetAttribute(u"a"), u"1");
  EXPECT_EQ(reader->GetAttribute(u"b", u"urn:p"), u"2");
  EXPECT_EQ(reader->GetAttribute(u"p:b"), u"2");
  // A lookup by plain name matches the name as written or an attribute without a prefix, so p:b is
  // not found as b unless its namespace is given.
  EXPECT_FALSE(reader->GetAttribute(u"b").has_value());
  EXPECT_EQ(reader->LookupNamespace(u"p"), u"urn:p");

  // The attribute walk follows document order and includes the namespace declaration, so xmlns:p
  // comes first of three.
  std::vector<std::u16string> attributes;
  for (bool more = reader->MoveToFirstAttribute(); more; more = reader->MoveToNextAttribute()) {
    attributes.push_back(reader->Name() + u"=" + reader->Value());
  }
  EXPECT_EQ(attributes, (std::vector<std::u16string>{u"xmlns:p=urn:p", u"a=1", u"p:b=2"}));
  // While on an attribute, Name and Value describe that attribute. This returns the cursor to the
  // owning element before reading goes on.
  EXPECT_TRUE(reader->MoveToElement());

  ASSERT_TRUE(reader->Read());
  EXPECT_EQ(reader->NodeType(), XmlNodeType::Comment);
  // The cursor is on the comment here. The check moves forward to the next content node before
  // comparing names, so it succeeds for e.
  ASSERT_TRUE(reader->IsStartElement(u"e"));
  EXPECT_EQ(reader->Depth(), 1);
  // Joins the text with its decoded entity and also consumes the end tag, which is why the next
  // check already finds f.
  EXPECT_EQ(reader->ReadElementContentAsString(), u"t&x");
  ASSERT_TRUE(reader->IsStartElement(u"f"));
  EXPECT_TRUE(reader->IsEmptyElement());
  // An empty element has no end tag to read, so skipping it lands directly on the end of r, which
  // the next call consumes.
  reader->Skip();
  reader->ReadEndElement();
  EXPECT_FALSE(reader->Read());
  EXPECT_TRUE(reader->EndOfFile());
  EXPECT_EQ(reader->NodeType(), XmlNodeType::None);
}

// Counts every node that Read reports for the same text under two settings. With whitespace and
// comments dropped, the nine nodes shrink to r, a, its text, the end of a and the end of r.
TEST(XmlReader, IgnoreWhitespaceAndCommentsSettings) {
  const std::u16string text = u"<r>\n  <!-- note -->\n  <a>x</a>\n</r>";
  auto count = [&](XmlReaderSettings settings) {
    auto reader = XmlReader::FromText(text, settings);
    int nodes = 0;
    while (reader->Read()) ++nodes;
    return nodes;
  };
  XmlReaderSettings plain;
  XmlReaderSettings quiet;
  quiet.IgnoreWhitespace = true;
  quiet.IgnoreComments = true;
  EXPECT_EQ(count(plain), 9);  // r, ws, comment, ws, a, text, /a, ws, /r
  EXPECT_EQ(count(quiet), 5);
}

TEST(XmlReader, MalformedDocumentRaisesXmlExceptionWithLine) {
  auto reader = XmlReader::FromText(u"<r>\n<a></b>\n</r>");
  try {
    while (reader->Read()) {
    }
    FAIL() << "no error";
  } catch (const XmlException& e) {
    EXPECT_EQ(e.LineNumber(), 2);
    EXPECT_NE(std::u16string(e.Message()).find(u"Line 2"), std::u16string::npos);
  }
}

// Covers both treatments of a document type. By default the declaration itself is an error; with
// Ignore it is passed over, the root can be reached, and the error comes only when content that
// refers to an entity is read.
TEST(XmlReader, RefusesDocumentTypeAndNeverExpandsEntities) {
  const std::u16string withEntity = u"<!DOCTYPE r [<!ENTITY e 'expanded'>]><r>&e;</r>";
  auto prohibited = XmlReader::FromText(withEntity);
  EXPECT_THROW(prohibited->MoveToContent(), XmlException);

  XmlReaderSettings ignore;
  ignore.DtdProcessing = DtdProcessing::Ignore;
  auto ignored = XmlReader::FromText(withEntity, ignore);
  ASSERT_TRUE(ignored->IsStartElement(u"r"));
  EXPECT_THROW(ignored->ReadElementContentAsString(), XmlException);

  // An external entity is never fetched: the file would be read only through expansion.
  auto external = XmlReader::FromText(
      u"<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>", ignore);
  ASSERT_TRUE(external->IsStartElement(u"r"));
  EXPECT_THROW(external->ReadElementContentAsString(), XmlException);
}

// The two bytes inside item are the UTF-8 form of one letter, so the result must be a single
// UTF-16 unit. The stream is handed over as a shared pointer here, while other tests pass a
// reference.
TEST(XmlReader, ReadsFromStreamAndReportsExpectations) {
  const std::string utf8 = "<list><item>\xC3\xA9</item><other/></list>";
  auto stream =
      std::make_shared<IO::MemoryStream>(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
  auto reader = XmlReader::Create(stream);
  reader->ReadStartElement(u"list");
  EXPECT_EQ(reader->ReadElementContentAsString(), u"\u00e9");
  // Both failed expectations leave the cursor on the element other. That is why Skip can still
  // pass it and reach the end of list.
  EXPECT_THROW(reader->ReadStartElement(u"item"), XmlException);
  EXPECT_THROW(reader->ReadEndElement(), XmlException);
  reader->Skip();
  reader->ReadEndElement();
}

// The input is already decoded text, so an encoding named in its declaration must not cause a
// second decoding. The second character lies outside the basic plane and takes a surrogate pair,
// which must come through whole.
TEST(XmlReader, TextIgnoresTheDeclaredEncoding) {
  auto reader =
      XmlReader::FromText(u"<?xml version='1.0' encoding='utf-16'?><a>\u00e9\U0001F600</a>");
  EXPECT_EQ(reader->ReadElementContentAsString(), u"\u00e9\U0001F600");
}

// Contrasts two ways of reading text. ReadElementContentAsString throws at a child element,
// whereas ReadString joins text across a comment and stops on the child, leaving the cursor at b.
TEST(XmlReader, ElementContentRejectsChildElements) {
  auto reader = XmlReader::FromText(u"<a>x<b/>y</a>");
  EXPECT_THROW(reader->ReadElementContentAsString(), XmlException);
  auto strings = XmlReader::FromText(u"<a>x<!--c-->y<b/></a>");
  EXPECT_EQ(strings->ReadString(), u"xy");
  EXPECT_EQ(strings->NodeType(), XmlNodeType::Element);
}

// Pins down the exact output for attributes, text, empty elements, CDATA and comments. Quotes are
// escaped in the attribute but stay as they are in text, and WriteFullEndElement forces a separate
// end tag where WriteEndElement would shorten the element to <full />.
TEST(XmlWriter, WritesElementsAttributesAndEscapes) {
  const std::u16string text = Written([](XmlWriter& w) {
    w.WriteStartDocument();
    w.WriteStartElement(u"r");
    w.WriteAttributeString(u"a", u"<\"&'\t\n>");
    w.WriteString(u"x < y & z > w \"q\"");
    w.WriteStartElement(u"empty");
    w.WriteEndElement();
    w.WriteStartElement(u"full");
    w.WriteFullEndElement();
    // The sequence ]]> would end a CDATA section, so the writer splits it over two: the first
    // holds a]] and the second holds >b.
    w.WriteCData(u"a]]>b");
    w.WriteComment(u"note");
    w.WriteEndElement();
  });
  EXPECT_EQ(text,
            u"<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"&lt;&quot;&amp;'&#9;&#10;&gt;\">"
            u"x &lt; y &amp; z &gt; w \"q\"<empty /><full></full><![CDATA[a]]]]><![CDATA[>b]]>"
            u"<!--note--></r>");
  auto reader = XmlReader::FromText(text);
  ASSERT_TRUE(reader->IsStartElement(u"r"));
  // Tab and line feed survive only because they were written as character references. A parser
  // turns literal ones inside an attribute value into spaces.
  EXPECT_EQ(reader->GetAttribute(u"a"), u"<\"&'\t\n>");
}

// Each nesting level adds two spaces, but an element holding text stays on one line, since
// whitespace added there would become part of its content. No line break follows the last end tag.
TEST(XmlWriter, IndentsNestedElementsButNotText) {
  XmlWriterSettings settings;
  settings.Indent = true;
  const std::u16string text = Written(
      [](XmlWriter& w) {
        w.WriteStartElement(u"a");
        w.WriteStartElement(u"b");
        w.WriteElementString(u"c", u"text");
        w.WriteEndElement();
        w.WriteEndElement();
      },
      settings);
  EXPECT_EQ(text, u"<a>\n  <b>\n    <c>text</c>\n  </b>\n</a>");
}

// Entitize writes each CR and LF as a character reference, while Replace turns CR LF, a lone CR
// and a lone LF into one line feed each.
TEST(XmlWriter, NewLineHandlingInText) {
  auto write = [](NewLineHandling handling) {
    XmlWriterSettings settings;
    settings.NewLineHandling = handling;
    return Written([](XmlWriter& w) { w.WriteElementString(u"t", u"a\r\nb\rc\nd"); }, settings);
  };
  EXPECT_EQ(write(NewLineHandling::Entitize), u"<t>a&#13;&#10;b&#13;c&#10;d</t>");
  EXPECT_EQ(write(NewLineHandling::Replace), u"<t>a\nb\nc\nd</t>");

  // A parser normalizes literal line endings to LF, so only the entitized form can give back the
  // original mix of CR and LF.
  auto reader = XmlReader::FromText(write(NewLineHandling::Entitize));
  EXPECT_EQ(reader->ReadElementContentAsString(), u"a\r\nb\rc\nd");
}

// Each text holds a character XML 1.0 excludes: control characters, surrogates without a partner,
// and the last two code units of the basic plane. The NUL is built with a count, because a plain
// literal would be taken as empty.
TEST(XmlWriter, RefusesCharactersXmlCannotCarryBeforeWriting) {
  const std::u16string bad[] = {std::u16string(1, u'\0'),
                                u"a\x01",
                                u"\x1F",
                                std::u16string(1, char16_t(0xD800)) + u"x",
                                std::u16string(1, char16_t(0xDC00)),
                                u"\xFFFE",
                                u"\xFFFF"};
  for (const std::u16string& text : bad) {
    auto writer = XmlWriter::ToMemory();
    writer->WriteStartElement(u"r");
    // A refused text must leave the start tag open. Had anything been written, the attribute call
    // below would fail with InvalidOperationException instead, and the result would no longer be
    // <r />.
    EXPECT_THROW(writer->WriteString(text), ArgumentException);
    EXPECT_THROW(writer->WriteAttributeString(u"a", text), ArgumentException);
    writer->WriteEndElement();
    writer->Close();
    EXPECT_EQ(writer->ToText(), u"<r />");
  }
  // A surrogate pair, TAB, LF and CR are fine.
  const std::u16string good = u"\U0001F600\t\n\r";
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(u"r");
  EXPECT_NO_THROW(writer->WriteString(good));
  writer->WriteEndElement();
}

// Invalid arguments give ArgumentException, while calls made in the wrong state give
// InvalidOperationException. The first group runs before a root exists, and none of its failures
// may prevent the valid root that follows.
TEST(XmlWriter, RefusesInvalidNamesAndMisplacedCalls) {
  auto writer = XmlWriter::ToMemory();
  EXPECT_THROW(writer->WriteStartElement(u"1a"), ArgumentException);
  EXPECT_THROW(writer->WriteStartElement(u"a b"), ArgumentException);
  EXPECT_THROW(writer->WriteStartElement(u"u:a"), ArgumentException);  // unbound prefix
  EXPECT_THROW(writer->WriteAttributeString(u"a", u"1"), InvalidOperationException);
  EXPECT_THROW(writer->WriteEndElement(), InvalidOperationException);
  writer->WriteStartElement(u"r");
  writer->WriteAttributeString(u"a", u"1");
  // A repeated attribute name is refused, and so is a comment containing two hyphens, which XML
  // does not allow. The element stays open through both failures and can still be ended.
  EXPECT_THROW(writer->WriteAttributeString(u"a", u"2"), ArgumentException);
  EXPECT_THROW(writer->WriteComment(u"a--b"), ArgumentException);
  writer->WriteEndElement();
  // The root has been closed, and a document has exactly one.
  EXPECT_THROW(writer->WriteStartElement(u"second"), InvalidOperationException);
  writer->Close();
  EXPECT_THROW(writer->WriteString(u"x"), ObjectDisposedException);
}

// Declarations are written by the writer itself at the element that first needs them. The child
// reuses prefix p without repeating the declaration, the schema instance namespace receives the
// prefix xsi, and other gets a default declaration because no prefix in scope is bound to its
// namespace.
TEST(XmlWriter, DeclaresNamespacesWhereUsed) {
  const std::u16string text = Written([](XmlWriter& w) {
    w.WriteStartElement(u"p", u"root", u"urn:p");
    w.WriteStartElement(u"child", u"urn:p");  // reuses the prefix in scope
    w.WriteAttributeString(u"type", XmlSchemaInstanceNamespace, u"T");
    w.WriteEndElement();
    w.WriteStartElement(u"other", u"urn:o");  // default namespace declared here
    w.WriteEndElement();
    w.WriteEndElement();
  });
  EXPECT_EQ(text,
            u"<p:root xmlns:p=\"urn:p\"><p:child xmlns:xsi=\"http://www.w3.org/2001/"
            u"XMLSchema-instance\" xsi:type=\"T\" /><other xmlns=\"urn:o\" /></p:root>");
  auto reader = XmlReader::FromText(text);
  // No XML declaration was written, so the first Read reaches the root and the second reaches the
  // child.
  reader->Read();
  reader->Read();
  EXPECT_EQ(reader->NamespaceURI(), u"urn:p");
  EXPECT_EQ(reader->GetAttribute(u"type", XmlSchemaInstanceNamespace), u"T");
}

// There is no explicit Close: leaving the inner scope destroys the writer, and that must deliver
// the output while keeping the caller's stream usable. The length also shows that no declaration
// or byte order mark was added.
TEST(XmlWriter, WritesOntoBorrowedStreamAndLeavesItOpen) {
  IO::MemoryStream stream;
  {
    auto writer = XmlWriter::Create(stream);
    writer->WriteElementString(u"a", u"\u00e9");
  }
  EXPECT_TRUE(stream.CanWrite());
  EXPECT_EQ(stream.Length(), 9);  // "<a>", two bytes of the letter, "</a>"
}

TEST(XmlReader, ReadsWhatTheWriterWritesBeyondTheParsersFixedLimits) {
  // Ten million characters in one text and in one attribute, and 300 levels of nesting:
  // beyond the parser's own fixed limits, within the library's.
  const std::u16string huge(10'000'001, u'x');
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartDocument();
  writer->WriteStartElement(u"r");
  writer->WriteAttributeString(u"a", huge);
  writer->WriteElementString(u"text", huge);
  for (int i = 0; i < 300; ++i) writer->WriteStartElement(u"n");
  // The 300 nested elements and the root are still open here. Closing the writer ends them, as the
  // later complete read of the bytes confirms.
  writer->Close();
  const std::vector<std::uint8_t> bytes = writer->ToBytes();

  IO::MemoryStream stream(bytes);
  auto reader = XmlReader::Create(stream);
  ASSERT_TRUE(reader->IsStartElement(u"r"));
  EXPECT_EQ(reader->GetAttribute(u"a")->size(), huge.size());
  reader->Read();
  EXPECT_EQ(reader->ReadElementContentAsString().size(), huge.size());
  // The root has depth 0, so the innermost of 300 nested elements has depth 300. The cursor
  // already stands on the first n, so the loop begins with the second, which does not change the
  // maximum.
  int depth = 0;
  while (reader->Read()) depth = std::max(depth, reader->Depth());
  EXPECT_EQ(depth, 300);
  EXPECT_NO_THROW(ReadAll(bytes));
}

// Lowers the limits to 1000 bytes, 3 attributes and 4 levels, then tries documents just beyond and
// just within each. All three limits are inclusive: 3 + 993 + 4 = 1000 bytes passes, as do three
// attributes and four nested elements.
TEST(XmlReader, RefusesDocumentsBeyondTheLimits) {
  const ScopedXmlLimits limits(1000, 3, 4);
  auto bytesOf = [](const std::u16string& text) {
    const std::string utf8 = ToUtf8(text);
    return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
  };
  const std::u16string refused[] = {
      u"<r>" + std::u16string(1000, u'x') + u"</r>",  // 1007 bytes
      u"<r a='1' b='2' c='3' d='4'/>",
      u"<r xmlns:p='urn:p' a='1' p:b='2' c='3'/>",  // declarations count
      u"<a><b><c><d><e/></d></c></b></a>",
      u"<!DOCTYPE r><a><b><c><d><e/></d></c></b></a>",
  };
  // Lets the case with a document type get past its declaration when read as text, so that its
  // fifth level is what is refused. ReadAll uses the default settings, under which the declaration
  // is already an error.
  XmlReaderSettings ignore;
  ignore.DtdProcessing = DtdProcessing::Ignore;
  for (const std::u16string& text : refused) {
    auto reader = XmlReader::FromText(text, ignore);
    EXPECT_THROW(
        while (reader->Read()) {}, XmlException)
        << ToUtf8(text);
    EXPECT_THROW(ReadAll(bytesOf(text)), XmlException) << ToUtf8(text);
  }
  // These resemble violations without being any. An equals sign or a quote inside a value must not
  // count as another attribute, and tags inside a comment or CDATA section must not count as
  // depth.
  const std::u16string accepted[] = {
      u"<r>" + std::u16string(993, u'x') + u"</r>",  // 1000 bytes
      u"<r a='1' b='=' c=\"'\"/>",
      u"<a><b><c><d/><d>t</d></c><c/></b></a>",
      u"<?xml version='1.0'?><!-- <a><b><c><d><e> --><a/>",
      u"<a><![CDATA[<b><c><d><e>]]><b/></a>",
  };
  for (const std::u16string& text : accepted) {
    EXPECT_NO_THROW(ReadAll(bytesOf(text))) << ToUtf8(text);
  }
}

// The refusal must come on the first Read, for text and for a stream alike, before the cost of
// parsing so many attributes arises.
TEST(XmlReader, RefusesManyAttributesBeforeTheParserSeesThem) {
  // 80,000 attributes cost the parser seconds, growing with the square of the count.
  const std::u16string text = StartTagWithAttributes(80'000);
  auto reader = XmlReader::FromText(text);
  EXPECT_THROW(reader->Read(), XmlException);
  const std::string utf8 = ToUtf8(text);
  IO::MemoryStream stream(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
  auto fromStream = XmlReader::Create(stream);
  EXPECT_THROW(fromStream->Read(), XmlException);
  // In an encoding the guard cannot follow, the count is checked on the element.
  auto ebcdicLike = XmlReader::FromText(u"<?xml version='1.0' encoding='ISO-2022-JP'?>" +
                                        StartTagWithAttributes(XmlLimits::MaxAttributesPerElement() +
                                                               1));
  EXPECT_THROW(ebcdicLike->MoveToContent(), XmlException);
  // Exactly the maximum number is still accepted, so the limit is inclusive.
  auto atLimit = XmlReader::FromText(StartTagWithAttributes(XmlLimits::MaxAttributesPerElement()));
  ASSERT_TRUE(atLimit->IsStartElement(u"r"));
  EXPECT_EQ(atLimit->AttributeCount(), XmlLimits::MaxAttributesPerElement());
}

// With declarations ignored, references to declared entities stay in attribute values as written,
// so nested entities cannot grow the value. Predefined entities and character references are still
// decoded: &amp;&#65; becomes &A.
TEST(XmlReader, IgnoredDeclarationsExpandNoEntityInAttributes) {
  XmlReaderSettings ignore;
  ignore.DtdProcessing = DtdProcessing::Ignore;
  std::u16string text = u"<!DOCTYPE r [<!ENTITY e 'expanded'><!ENTITY e1 '&e;&e;&e;&e;'>"
                        u"<!ATTLIST r d CDATA 'default'>]>"
                        u"<r xmlns:p='urn:p' a='x&e;y' p:b='&e1;' c='&amp;&#65;'/>";
  auto reader = XmlReader::FromText(text, ignore);
  ASSERT_TRUE(reader->IsStartElement(u"r"));
  EXPECT_EQ(reader->GetAttribute(u"a"), u"x&e;y");
  EXPECT_EQ(reader->GetAttribute(u"p:b"), u"&e1;");
  EXPECT_EQ(reader->GetAttribute(u"b", u"urn:p"), u"&e1;");
  EXPECT_EQ(reader->GetAttribute(u"c"), u"&A");
  EXPECT_EQ(reader->GetAttribute(u"xmlns:p"), u"urn:p");
  EXPECT_EQ(reader->GetAttribute(u"p", XmlnsNamespace), u"urn:p");
  EXPECT_FALSE(reader->GetAttribute(u"d").has_value());  // the declaration is not used
  std::vector<std::u16string> values;
  for (bool more = reader->MoveToFirstAttribute(); more; more = reader->MoveToNextAttribute()) {
    values.push_back(reader->Value());
  }
  // Walking the attributes must give the same values as looking them up by name, again with the
  // namespace declaration included.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"urn:p", u"x&e;y", u"&e1;", u"&A"}));
}

TEST(XmlReader, PrintsNothingToStandardError) {
  // Malformed input in the encoding: libxml2 reports these outside the parser.
  const std::vector<std::vector<std::uint8_t>> documents = {
      {0xFF, 0xFE, '<', 0, 'r', 0, '>', 0, 0, 0xD8, '<', 0, '/', 0, 'r', 0, '>', 0},
      [] {
        const std::string text =
            "<?xml version='1.0' encoding='ISO-2022-JP'?><r>\x1b$B\xff\xff</r>";
        return std::vector<std::uint8_t>(text.begin(), text.end());
      }(),
  };
  for (const auto& document : documents) {
    ::testing::internal::CaptureStderr();
    // An EXPECT does not leave the loop when it fails, so the capture begun above is always ended
    // before the next document starts another.
    EXPECT_THROW(ReadAll(document), XmlException);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST(XmlReader, ReadersOnSeveralThreadsKeepTheirOwnErrors) {
  // libxml2 reports encoding errors through per-thread handlers; each reader's error
  // must reach its own caller while other threads read.
  const std::vector<std::uint8_t> broken = {0xFF, 0xFE, '<', 0, 'r', 0, '>', 0,   0, 0xD8,
                                            '<',  0,    '/', 0, 'r', 0, '>', 0};
  const std::string text = "<r a='1'><b>text</b></r>";
  const std::vector<std::uint8_t> fine(text.begin(), text.end());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop variable t is copied because it changes while the threads start. The rest is
    // captured by reference, which holds because every thread is joined before those locals go out
    // of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // At the same i, even and odd threads take opposite documents, which mixes failing and
        // successful reads across threads.
        const bool bad = (i + t) % 2 == 0;
        try {
          // A failure is either a broken document read without an exception or a good one that
          // raised one. They are counted in an atomic and checked after the join.
          ReadAll(bad ? broken : fine);
          if (bad) ++failures;
        } catch (const XmlException&) {
          if (!bad) ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// The writer applies the same limits as the reader, here 100 bytes, 2 attributes and 2 levels. An
// attribute or element that is refused leaves the writer usable, whereas exceeding the size stops
// it for good.
TEST(XmlWriter, RefusesWhatReadersWouldRefuse) {
  const ScopedXmlLimits limits(100, 2, 2);
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(u"a");
  writer->WriteAttributeString(u"x", u"1");
  // A third attribute, or a second with a declaration of its own, is one too many.
  EXPECT_THROW(writer->WriteAttributeString(u"p", u"y", u"urn:p", u"2"),
               InvalidOperationException);
  writer->WriteAttributeString(u"y", u"2");
  EXPECT_THROW(writer->WriteAttributeString(u"z", u"3"), InvalidOperationException);
  writer->WriteStartElement(u"b");
  EXPECT_THROW(writer->WriteStartElement(u"c"), InvalidOperationException);
  writer->WriteEndElement();
  writer->WriteEndElement();
  writer->Close();
  EXPECT_EQ(writer->ToText(), u"<a x=\"1\" y=\"2\"><b /></a>");

  // Output that takes the document past the size limit stops the writer, whether the
  // text is too long as it is or only once escaped; a file stays as it was.
  auto longText = XmlWriter::ToMemory();
  longText->WriteStartElement(u"a");
  // The text alone fills the 100 allowed, so with the start tag it is too long. The following call
  // fails as well, although ending the element would otherwise be valid.
  EXPECT_THROW(longText->WriteString(std::u16string(100, u'x')), InvalidOperationException);
  EXPECT_THROW(longText->WriteEndElement(), InvalidOperationException);
  const auto path = std::filesystem::temp_directory_path() /
                    ("calvaron-xml-limit-" + std::to_string(::getpid()) + ".xml");
  // The earlier content is what must survive: the failed writer may not truncate or replace it.
  // The process id in the name keeps parallel test runs apart.
  IO::File::WriteAllText(FromUtf8(path.string()), u"old");
  {
    auto file = XmlWriter::ToFile(FromUtf8(path.string()));
    file->WriteStartElement(u"a");
    // Forty ampersands would fit as they are, but each becomes &amp;, making 200 characters. Close
    // must then stay quiet and abandon the output.
    EXPECT_THROW(file->WriteString(std::u16string(40, u'&')), InvalidOperationException);
    EXPECT_THROW(file->WriteEndElement(), InvalidOperationException);
    EXPECT_NO_THROW(file->Close());
  }
  EXPECT_EQ(IO::File::ReadAllText(FromUtf8(path.string())), u"old");
  std::filesystem::remove(path);
}

// Zero is refused for each limit, and the size also has an upper bound. The last check shows that
// a refused value changes nothing; it relies on other tests having restored the default.
TEST(XmlLimits, RejectsValuesOutOfRange) {
  EXPECT_THROW(XmlLimits::SetMaxDocumentSize(0), ArgumentOutOfRangeException);
  EXPECT_THROW(XmlLimits::SetMaxDocumentSize(XmlLimits::MaxSupportedDocumentSize + 1),
               ArgumentOutOfRangeException);
  EXPECT_THROW(XmlLimits::SetMaxAttributesPerElement(0), ArgumentOutOfRangeException);
  EXPECT_THROW(XmlLimits::SetMaxDepth(0), ArgumentOutOfRangeException);
  EXPECT_EQ(XmlLimits::MaxDocumentSize(), XmlLimits::DefaultMaxDocumentSize);
}
