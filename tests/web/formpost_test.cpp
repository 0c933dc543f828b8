#include <calvaron/web/formpost.h>

#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>

#include <gtest/gtest.h>

#include "loopbackserver.h"

#include <filesystem>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Net::HttpPost;
using CalvaronTest::LoopbackServer;

// A multipart/form-data parser of the test's own, strict about the framing: the body
// is a CR LF (or nothing) before the first delimiter, parts separated by
// CR LF "--" boundary, and the closing delimiter at the very end.
struct Part {
  std::string name;
  // Empty optional for a plain field, so that it differs from a file whose name is an empty
  // string.
  std::optional<std::string> fileName;
  std::string contentType;
  std::string data;
};

// Returns the text between the quotes after the parameter's name. The leading semicolon and space
// in the key keep a search for name from matching inside filename. A missing parameter gives an
// empty string, just as an empty value does, so the caller tests for filename separately. A quote
// inside a value would end it early, which is why names are expected with %22 in its place.
std::string QuotedParameter(std::string_view header, std::string_view parameter) {
  const std::string key = "; " + std::string(parameter) + "=\"";
  const auto at = header.find(key);
  if (at == std::string_view::npos) return {};
  const auto start = at + key.size();
  const auto end = header.find('"', start);
  return std::string(header.substr(start, end - start));
}

// Splits a body into its parts. At the top of the loop the position is just past a delimiter,
// where either two dashes end the body or a line end opens the next part. A framing error records
// a test failure and returns the parts read so far, so callers check the count before they index.
std::vector<Part> ParseMultipart(const std::string& body, const std::string& boundary) {
  // The line end before the dashes belongs to the delimiter, not to the data in front of it. With
  // boundary b and the body CR LF --b, the first delimiter takes 5 bytes.
  const std::string delimiter = "\r\n--" + boundary;
  std::vector<Part> parts;
  std::size_t at = 0;
  if (body.compare(0, delimiter.size(), delimiter) != 0) {
    ADD_FAILURE() << "the body does not start with the delimiter";
    return parts;
  }
  at = delimiter.size();
  while (true) {
    if (body.compare(at, 2, "--") == 0) {
      EXPECT_EQ(at + 2, body.size()) << "bytes after the closing delimiter";
      return parts;
    }
    if (body.compare(at, 2, "\r\n") != 0) {
      ADD_FAILURE() << "no line end after a delimiter";
      return parts;
    }
    at += 2;
    const auto headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string::npos) {
      ADD_FAILURE() << "unterminated part headers";
      return parts;
    }
    Part part;
    std::string_view headers(body.data() + at, headersEnd - at);
    while (!headers.empty()) {
      // The last header line has no line end of its own, because the blank-line search stopped in
      // front of it; find then returns npos and the minimum takes the rest.
      const auto lineEnd = std::min(headers.find("\r\n"), headers.size());
      std::string_view line = headers.substr(0, lineEnd);
      if (line.rfind("Content-Disposition: form-data", 0) == 0) {
        part.name = QuotedParameter(line, "name");
        if (line.find("; filename=\"") != std::string_view::npos) part.fileName = QuotedParameter(line, "filename");
      } else if (line.rfind("Content-Type: ", 0) == 0) {
        part.contentType = std::string(line.substr(14));
      } else {
        ADD_FAILURE() << "unexpected part header line: " << line;
      }
      // Removing more than the view holds is undefined, so the step is capped: a last line of 20
      // characters removes 20, not 22.
      headers.remove_prefix(std::min(lineEnd + 2, headers.size()));
    }
    at = headersEnd + 4;
    // Dashes after a line end inside the data do not stop the search unless the boundary follows
    // them.
    const auto next = body.find(delimiter, at);
    if (next == std::string::npos) {
      ADD_FAILURE() << "no delimiter after a part";
      return parts;
    }
    part.data = body.substr(at, next - at);
    parts.push_back(std::move(part));
    at = next + delimiter.size();
  }
}

// What the raw server saw, in the terms of the tests.
struct Received {
  std::string contentType;
  std::string contentLength;
  std::string transferEncoding;
  std::string userAgent;
  std::string body;
  // Counted on the connection, so it can be compared with the Content-Length header independently
  // of the body text.
  std::size_t wireBodyBytes = 0;
};

// GoogleTest builds a new fixture for each test, so every test has its own server and Last cannot
// return a request from another one.
class FormPost : public ::testing::Test {
 protected:
  Received Last() {
    const CalvaronTest::RawRequest raw = server_.Last();
    EXPECT_EQ(raw.method, "POST");
    return {raw.Header("content-type"), raw.Header("content-length"), raw.Header("transfer-encoding"),
            raw.Header("user-agent"), raw.body, raw.wireBodyBytes};
  }

  // A wrong prefix is only recorded as a failure and the function goes on; if the content type is
  // shorter than the prefix, substr throws std::out_of_range, which fails the test too.
  std::string BoundaryOf(const Received& r) {
    const std::string key = "multipart/form-data; boundary=";
    EXPECT_EQ(r.contentType.rfind(key, 0), 0u) << r.contentType;
    return r.contentType.substr(key.size());
  }

  std::u16string Url() const { return server_.Url("/form"); }

  CalvaronTest::RawHttpServer server_{[](const CalvaronTest::RawRequest&) { return std::string("ok"); }};
};

TEST_F(FormPost, UrlEncodedBodyEscapesNamesAndValues) {
  FormPostRequest post(Url());
  post.AddField(u"a", u"1");
  post.AddField(u"b", u"x y");
  // The ampersand in the name would otherwise start a new field. The accented letter is escaped by
  // its UTF-8 bytes, C3 A9, while the tilde, apostrophe and asterisk stay as they are.
  post.AddField(u"n&m e", u"caf\u00E9~'*");
  post.AddField(u"neg", -5);
  // Names differ by case, so this one does not clash with the field b.
  post.AddField(u"B", u"case differs");
  auto response = post.Send();
  EXPECT_EQ(response->StatusCode(), 200);
  const Received r = Last();
  EXPECT_EQ(r.body, "a=1&b=x%20y&n%26m%20e=caf%C3%A9~'*&neg=-5&B=case%20differs");
  EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(r.contentLength, std::to_string(r.body.size()));
  EXPECT_EQ(r.userAgent, ToUtf8(FormPostRequest::DefaultUserAgent()));
}

TEST_F(FormPost, NoFieldsPostAnEmptyUrlEncodedBody) {
  FormPostRequest post(Url());
  // With no fields and no method given, the form goes out URL-encoded, and the zero length is
  // still stated.
  post.Send();
  const Received r = Last();
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.contentLength, "0");
  EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
}

TEST_F(FormPost, MultipartBodyArrivesExactlyWithItsLength) {
  const auto bytes = CalvaronTest::TrickyBytes(1 << 20);
  auto file = std::make_shared<IO::MemoryStream>(bytes);
  FormPostRequest post(Url());
  post.AddField(u"first", u"1");
  using namespace std::string_view_literals;
  post.AddFile(u"up\"load\r\nX-Evil: 1\0end"sv, file, u"we\"ird\r\n{name}\0.bin"sv, u"image/png");
  post.AddField(u"say \"hi\"", u"h\u00E9llo\r\n--not a boundary");
  post.AddField(u"last", u"");
  post.Send();
  EXPECT_TRUE(!file->CanRead());  // closed once the body was written

  const Received r = Last();
  const std::string boundary = BoundaryOf(r);
  EXPECT_EQ(boundary, ToUtf8(post.Boundary()));
  EXPECT_EQ(r.contentLength, std::to_string(r.wireBodyBytes));
  EXPECT_EQ(r.transferEncoding, "");
  const auto parts = ParseMultipart(r.body, boundary);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].name, "first");
  EXPECT_EQ(parts[0].data, "1");
  EXPECT_FALSE(parts[0].fileName.has_value());
  EXPECT_EQ(parts[1].name, "up%22load%0D%0AX-Evil: 1%00end");
  EXPECT_EQ(parts[1].fileName, "we%22ird%0D%0A{name}%00.bin");
  EXPECT_EQ(parts[1].contentType, "image/png");
  EXPECT_EQ(parts[1].data, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(parts[2].name, "say %22hi%22");
  EXPECT_EQ(parts[2].data, "h\xC3\xA9llo\r\n--not a boundary");
  EXPECT_EQ(parts[3].name, "last");
  EXPECT_EQ(parts[3].data, "");
}

TEST_F(FormPost, BoundaryIsRandomAndCountedLengthMatches) {
  std::string first;
  for (int i = 0; i < 2; ++i) {
    FormPostRequest post(Url());
    post.AddFile(u"f", std::make_shared<IO::MemoryStream>(std::vector<std::uint8_t>{1, 2, 3}));
    // The layout for boundary b is 119 bytes: 7 for the opening delimiter, 60 and 42 for the
    // header lines with their line ends, 3 of data and 7 for the closing delimiter. The file name
    // and content type are the defaults used when AddFile gets only a stream.
    const std::string expected =
        "\r\n--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.dat\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\x01\x02\x03\r\n--b--";
    EXPECT_EQ(post.MultipartLength(u"b"), static_cast<std::int64_t>(expected.size()));
    // A line break in the boundary would break the framing, so it is refused even when only a
    // length is asked for.
    EXPECT_THROW(post.MultipartLength(u"bad\r\nboundary"), ArgumentException);
    post.Send();
    const Received r = Last();
    const std::string boundary = BoundaryOf(r);
    EXPECT_GE(boundary.size(), 32u + 8u);
    // The first round keeps its boundary, and the second must get a different one for the same
    // content.
    if (i == 0) first = boundary; else EXPECT_NE(boundary, first);
    const auto parts = ParseMultipart(r.body, boundary);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName, "f.dat");
    EXPECT_EQ(parts[0].contentType, "application/octet-stream");
  }
}

TEST_F(FormPost, FileThatCannotSeekIsSentChunked) {
  const auto bytes = CalvaronTest::TrickyBytes(300000);
  auto stream = std::make_shared<CalvaronTest::NonSeekableStream>(bytes);
  FormPostRequest post(Url());
  post.AddField(u"x", u"y");
  post.AddFile(u"pipe", stream, u"pipe.bin");
  // The result -1 means the length cannot be known in advance, so the request below has no
  // Content-Length and is chunked instead.
  EXPECT_EQ(post.MultipartLength(u"b"), -1);
  post.Send();
  EXPECT_TRUE(stream->WasClosed());
  const Received r = Last();
  EXPECT_EQ(r.contentLength, "");
  EXPECT_EQ(r.transferEncoding, "chunked");
  const auto parts = ParseMultipart(r.body, BoundaryOf(r));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].data, std::string(bytes.begin(), bytes.end()));
}

TEST_F(FormPost, FileFromPathIsStreamedUnderItsName) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("calvaron-formpost-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "report 1.txt";
  // The file ends with the first bytes of a delimiter, which must still arrive as content.
  IO::File::WriteAllText(FromUtf8(path.string()), u"contents\r\n--");
  {
    // This scope ends the request, and with it any hold on the file, before the directory is
    // removed.
    FormPostRequest post(Url());
    post.AddFile(u"doc", FromUtf8(path.string()));
    // Neither a repeated name nor a missing file may leave a field behind, so the count stays at
    // 1.
    EXPECT_THROW(post.AddFile(u"doc", FromUtf8(path.string())), ArgumentException);
    EXPECT_THROW(post.AddFile(u"gone", FromUtf8((dir / "missing.txt").string())), FileNotFoundException);
    EXPECT_EQ(post.FieldCount(), 1);
    post.Send();
    // A request can be sent once; its file stream has been used up by then.
    EXPECT_THROW(post.Send(), InvalidOperationException);
  }
  std::filesystem::remove_all(dir);
  const Received r = Last();
  const auto parts = ParseMultipart(r.body, BoundaryOf(r));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].fileName, "report 1.txt");
  EXPECT_EQ(parts[0].data, "contents\r\n--");
}

TEST(FormPostRequest, ErrorStatusPassesToTheCaller) {
  LoopbackServer server;
  server.Server().Post("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Start();
  FormPostRequest post(server.Url("/missing"));
  post.AddField(u"a", u"1");
  try {
    post.Send();
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::ProtocolError);
    // The response travels with the exception, so a caller can still read the status after the
    // failure.
    EXPECT_EQ(e.Response()->StatusCode(), 404);
  }
}

TEST(FormPostRequest, ArgumentsAreCheckedBeforeAnyEffect) {
  FormPostRequest post(u"http://127.0.0.1:1/form");
  post.AddField(u"a", u"1");
  EXPECT_THROW(post.AddField(u"a", u"2"), ArgumentException);
  // The name in the message is quoted with its line breaks escaped.
  post.AddField(u"x\r\ny", u"1");
  try {
    post.AddField(u"x\r\ny", u"2");
    ADD_FAILURE() << "no error";
  } catch (const ArgumentException& e) {
    EXPECT_NE(e.Message().find(u"\"x\\r\\ny\""), std::u16string::npos) << e.what();
  }
  EXPECT_THROW(post.AddFile(u"a", std::make_shared<IO::MemoryStream>()), ArgumentException);
  EXPECT_THROW(post.AddFile(u"f", std::shared_ptr<IO::Stream>()), ArgumentNullException);

  auto stream = std::make_shared<IO::MemoryStream>(std::vector<std::uint8_t>{1});
  for (std::u16string_view type : {std::u16string_view(u"text/plain\r\nX-Evil: 1"),
                                   std::u16string_view(u"a\nb"), std::u16string_view(u"a\0b", 3)}) {
    EXPECT_THROW(post.AddFile(u"f", stream, u"f.txt", type), ArgumentException);
  }
  EXPECT_TRUE(stream->CanRead());  // not taken, not closed
  EXPECT_EQ(post.FieldCount(), 2);
  EXPECT_THROW(post.Request()->SetUserAgent(u"agent\r\nX-Evil: 1"), ArgumentException);

  post.AddFile(u"f", stream);
  EXPECT_THROW(post.Send(PostMethod::UrlEncoded), NotSupportedException);
  EXPECT_THROW(post.Send(static_cast<PostMethod>(7)), ArgumentException);
  EXPECT_TRUE(stream->CanRead());  // nothing was sent
  post.Dispose();
  EXPECT_FALSE(stream->CanRead());
  EXPECT_THROW(post.AddField(u"b", u"1"), InvalidOperationException);

  EXPECT_THROW(FormPostRequest(u"no url"), FormatException);
  EXPECT_THROW(FormPostRequest(u"ftp://127.0.0.1/"), NotSupportedException);
  EXPECT_THROW(FormPostRequest(std::shared_ptr<HttpRequest>()), ArgumentNullException);
  auto own = std::make_shared<HttpRequest>(u"http://127.0.0.1:1/");
  FormPostRequest custom(own);
  EXPECT_EQ(custom.Request(), own);
  EXPECT_FALSE(own->UserAgent().has_value());
}

TEST(StreamBuffer, ReadsFromThePositionToTheEndAndOwnsTheStream) {
  auto stream = std::make_shared<IO::MemoryStream>(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  // Two bytes are skipped, so the buffer holds the remaining 3, 4 and 5.
  stream->SetPosition(2);
  StreamBuffer buffer(stream);
  EXPECT_EQ(buffer.Buffer, (std::vector<std::uint8_t>{3, 4, 5}));
  EXPECT_EQ(buffer.Stream, stream);
  buffer.Dispose();
  EXPECT_TRUE(buffer.Buffer.empty());
  EXPECT_EQ(buffer.Stream, nullptr);
  EXPECT_FALSE(stream->CanRead());
  // A second Dispose must do nothing, although the stream pointer is already null.
  buffer.Dispose();

  // This stream cannot seek, so the buffer has to be filled without relying on a position or
  // length.
  StreamBuffer piped(std::make_shared<CalvaronTest::NonSeekableStream>(CalvaronTest::TrickyBytes(5000)));
  EXPECT_EQ(piped.Buffer, CalvaronTest::TrickyBytes(5000));
  EXPECT_THROW(StreamBuffer(nullptr), ArgumentNullException);
}

}  // namespace
