#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Calvaron::Framework;

namespace {

std::u16string Written(const std::function<void(XmlWriter&)>& write,
                       XmlWriterSettings settings = {}) {
  auto writer = XmlWriter::ToMemory(settings);
  write(*writer);
  writer->Close();
  return writer->ToText();
}

}  // namespace

TEST(XmlReader, WalksNodesWithNamesAttributesAndDepth) {
  auto reader = XmlReader::FromText(
      u"<?xml version='1.0'?><r xmlns:p='urn:p' a='1' p:b='2'><!--c--><e>t&amp;x</e><f/></r>");
  ASSERT_EQ(reader->MoveToContent(), XmlNodeType::Element);
  EXPECT_EQ(reader->Name(), u"r");
  EXPECT_EQ(reader->Depth(), 0);
  EXPECT_EQ(reader->GetAttribute(u"a"), u"1");
  EXPECT_EQ(reader->GetAttribute(u"b", u"urn:p"), u"2");
  EXPECT_EQ(reader->GetAttribute(u"p:b"), u"2");
  EXPECT_FALSE(reader->GetAttribute(u"b").has_value());
  EXPECT_EQ(reader->LookupNamespace(u"p"), u"urn:p");

  std::vector<std::u16string> attributes;
  for (bool more = reader->MoveToFirstAttribute(); more; more = reader->MoveToNextAttribute()) {
    attributes.push_back(reader->Name() + u"=" + reader->Value());
  }
  EXPECT_EQ(attributes, (std::vector<std::u16string>{u"xmlns:p=urn:p", u"a=1", u"p:b=2"}));
  EXPECT_TRUE(reader->MoveToElement());

  ASSERT_TRUE(reader->Read());
  EXPECT_EQ(reader->NodeType(), XmlNodeType::Comment);
  ASSERT_TRUE(reader->IsStartElement(u"e"));
  EXPECT_EQ(reader->Depth(), 1);
  EXPECT_EQ(reader->ReadElementContentAsString(), u"t&x");
  ASSERT_TRUE(reader->IsStartElement(u"f"));
  EXPECT_TRUE(reader->IsEmptyElement());
  reader->Skip();
  reader->ReadEndElement();
  EXPECT_FALSE(reader->Read());
  EXPECT_TRUE(reader->EndOfFile());
  EXPECT_EQ(reader->NodeType(), XmlNodeType::None);
}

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

TEST(XmlReader, ReadsFromStreamAndReportsExpectations) {
  const std::string utf8 = "<list><item>\xC3\xA9</item><other/></list>";
  auto stream =
      std::make_shared<IO::MemoryStream>(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
  auto reader = XmlReader::Create(stream);
  reader->ReadStartElement(u"list");
  EXPECT_EQ(reader->ReadElementContentAsString(), u"\u00e9");
  EXPECT_THROW(reader->ReadStartElement(u"item"), XmlException);
  EXPECT_THROW(reader->ReadEndElement(), XmlException);
  reader->Skip();
  reader->ReadEndElement();
}

TEST(XmlReader, TextIgnoresTheDeclaredEncoding) {
  auto reader =
      XmlReader::FromText(u"<?xml version='1.0' encoding='utf-16'?><a>\u00e9\U0001F600</a>");
  EXPECT_EQ(reader->ReadElementContentAsString(), u"\u00e9\U0001F600");
}

TEST(XmlReader, ElementContentRejectsChildElements) {
  auto reader = XmlReader::FromText(u"<a>x<b/>y</a>");
  EXPECT_THROW(reader->ReadElementContentAsString(), XmlException);
  auto strings = XmlReader::FromText(u"<a>x<!--c-->y<b/></a>");
  EXPECT_EQ(strings->ReadString(), u"xy");
  EXPECT_EQ(strings->NodeType(), XmlNodeType::Element);
}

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
  EXPECT_EQ(reader->GetAttribute(u"a"), u"<\"&'\t\n>");
}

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

TEST(XmlWriter, NewLineHandlingInText) {
  auto write = [](NewLineHandling handling) {
    XmlWriterSettings settings;
    settings.NewLineHandling = handling;
    return Written([](XmlWriter& w) { w.WriteElementString(u"t", u"a\r\nb\rc\nd"); }, settings);
  };
  EXPECT_EQ(write(NewLineHandling::Entitize), u"<t>a&#13;&#10;b&#13;c&#10;d</t>");
  EXPECT_EQ(write(NewLineHandling::Replace), u"<t>a\nb\nc\nd</t>");

  auto reader = XmlReader::FromText(write(NewLineHandling::Entitize));
  EXPECT_EQ(reader->ReadElementContentAsString(), u"a\r\nb\rc\nd");
}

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

TEST(XmlWriter, RefusesInvalidNamesAndMisplacedCalls) {
  auto writer = XmlWriter::ToMemory();
  EXPECT_THROW(writer->WriteStartElement(u"1a"), ArgumentException);
  EXPECT_THROW(writer->WriteStartElement(u"a b"), ArgumentException);
  EXPECT_THROW(writer->WriteStartElement(u"u:a"), ArgumentException);  // unbound prefix
  EXPECT_THROW(writer->WriteAttributeString(u"a", u"1"), InvalidOperationException);
  EXPECT_THROW(writer->WriteEndElement(), InvalidOperationException);
  writer->WriteStartElement(u"r");
  writer->WriteAttributeString(u"a", u"1");
  EXPECT_THROW(writer->WriteAttributeString(u"a", u"2"), ArgumentException);
  EXPECT_THROW(writer->WriteComment(u"a--b"), ArgumentException);
  writer->WriteEndElement();
  EXPECT_THROW(writer->WriteStartElement(u"second"), InvalidOperationException);
  writer->Close();
  EXPECT_THROW(writer->WriteString(u"x"), ObjectDisposedException);
}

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
  reader->Read();
  reader->Read();
  EXPECT_EQ(reader->NamespaceURI(), u"urn:p");
  EXPECT_EQ(reader->GetAttribute(u"type", XmlSchemaInstanceNamespace), u"T");
}

TEST(XmlWriter, WritesOntoBorrowedStreamAndLeavesItOpen) {
  IO::MemoryStream stream;
  {
    auto writer = XmlWriter::Create(stream);
    writer->WriteElementString(u"a", u"\u00e9");
  }
  EXPECT_TRUE(stream.CanWrite());
  EXPECT_EQ(stream.Length(), 9);  // "<a>", two bytes of the letter, "</a>"
}
