#include <calvaron/web/chunkedupload.h>

#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/xml.h>

#include <gtest/gtest.h>

#include "loopbackserver.h"

#include <string>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Web;
using CalvaronTest::RawHttpServer;
using CalvaronTest::RawRequest;

// Uploads a few bytes to a server that answers with `body` and returns the parsed answer.
std::unique_ptr<XmlReader> UploadAndParse(const std::string& body) {
  RawHttpServer server([&](const RawRequest&) { return body; });
  ChunkedUpload upload(server.Url("/upload"));
  upload.SetDataStream(std::make_shared<IO::MemoryStream>(std::vector<std::uint8_t>(10, 'x')));
  upload.OpenRequest();
  while (upload.SendNextChunk()) {
  }
  return upload.GetResponseXml();
}

TEST(ChunkedUpload, GetResponseXmlReadsTheAnswerAsADocument) {
  auto reader = UploadAndParse(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<result status=\"ok\"><file id=\"7\">r\xC3\xA9sum\xC3\xA9.pdf</file></result>");
  ASSERT_EQ(reader->MoveToContent(), XmlNodeType::Element);
  EXPECT_EQ(reader->LocalName(), u"result");
  EXPECT_EQ(reader->GetAttribute(u"status"), u"ok");
  reader->ReadStartElement(u"result");
  ASSERT_TRUE(reader->IsStartElement(u"file"));
  EXPECT_EQ(reader->GetAttribute(u"id"), u"7");
  EXPECT_EQ(reader->ReadElementContentAsString(), u"r\u00E9sum\u00E9.pdf");
  reader->ReadEndElement();
}

TEST(ChunkedUpload, GetResponseXmlRaisesForAnswersThatAreNoDocument) {
  // Errors surface at the call, not while the caller reads; a document type declaration
  // (which could expand entities) is refused.
  for (const char* body :
       {"<result><file></result>", "stored", "", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"}) {
    EXPECT_THROW(UploadAndParse(body), XmlException) << body;
  }
}

}  // namespace
