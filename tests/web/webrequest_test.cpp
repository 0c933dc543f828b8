/*
 * Drives uploads, cookie clients, availability checks, connectivity probes and text downloads over
 * real loopback connections. Uploads go to a raw server that keeps the request as it arrived,
 * while the other tests register cpp-httplib handlers first and then start the server. Each
 * fixture test gets a server of its own. The default checker and the probe endpoint outlive a
 * single test, so the tests that replace them save the old value and put it back; the shared
 * cookie store keeps what is put into it.
 */
#include <calvaron/web/chunkedupload.h>
#include <calvaron/web/connectivity.h>
#include <calvaron/web/webrequest.h>
#include <calvaron/web/webtext.h>

#include <calvaron/platform/memorystream.h>

#include <gtest/gtest.h>

#include "loopbackserver.h"

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Web;
using CalvaronTest::LoopbackServer;
using CalvaronTest::RawHttpServer;
using CalvaronTest::RawRequest;

// The round brackets matter: braces would take the two arguments as elements instead of a size and
// a fill value.
std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t value) { return std::vector<std::uint8_t>(size, value); }

// A seekable stream that claims more bytes than it holds.
class LyingStream final : public IO::Stream {
 public:
  LyingStream(std::size_t size, std::int64_t claimed) : inner_(Filled(size, 7)), claimed_(claimed) {}
  // Closes while this class still exists; once the base destructor runs, virtual calls no longer
  // reach the overrides here.
  ~LyingStream() override { CloseFromDestructor(); }
  bool CanRead() const override { return !IsClosed(); }
  bool CanWrite() const override { return false; }
  // Has to be true while open, because `SetDataStream` refuses streams that cannot seek and the
  // test would fail before it reached the short read.
  bool CanSeek() const override { return !IsClosed(); }

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override { return inner_.Read(buffer); }
  std::int64_t PositionCore() const override { return inner_.Position(); }
  // The one place where the claim enters. Reads and position come from the real bytes, so a reader
  // that trusts the length runs dry `claimed_` minus `size` bytes early.
  std::int64_t LengthCore() const override { return claimed_; }

 private:
  IO::MemoryStream inner_;
  std::int64_t claimed_;
};

class Upload : public ::testing::Test {
 protected:
  // Listens as soon as it is constructed, so tests can use `Url()` without a start call. The
  // answer is the same for each request; what was sent is examined through `Last()`.
  RawHttpServer server_{[](const RawRequest&) { return std::string("stored"); }};
};

// Header, footer and data are set before `OpenRequest()`, after which the test reads the chunk
// size and total length. The sizes are odd on purpose of the check: a chunk that mixed two
// sections would change the list below.
TEST_F(Upload, ChunksNeverSpanSectionsAndTheBodyArrivesWhole) {
  ChunkedUpload upload(server_.Url("/upload"));
  const auto data = CalvaronTest::TrickyBytes(200000);
  upload.SetHeader(Filled(100, 'h'));
  upload.SetFooter(Filled(50, 'f'));
  upload.SetDataStream(std::make_shared<IO::MemoryStream>(data));
  upload.OpenRequest();
  // A hundredth of the 200000 data bytes is only 2000, so the chunk size stays at 65536.
  EXPECT_EQ(upload.ChunkSize(), 65536);
  EXPECT_EQ(upload.TotalLength(), 200150);
  std::vector<std::int64_t> sizes;
  std::vector<int> percents;
  bool more = true;
  // The call that sends the last chunk already returns false, so size and percentage are recorded
  // after the call and not in the loop condition; otherwise the footer would be missed.
  while (more) {
    const std::int64_t before = upload.Position();
    more = upload.SendNextChunk();
    sizes.push_back(upload.Position() - before);
    percents.push_back(upload.PercentSent());
  }
  // Three full chunks make 196608 bytes, which leaves 3392 of the 200000. Header and footer travel
  // as chunks of their own.
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{100, 65536, 65536, 65536, 3392, 50}));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_FALSE(upload.SendNextChunk());
  EXPECT_EQ(upload.GetResponseText(), u"stored");

  // Read after the response, because the server stores the request before it answers; earlier,
  // `Last()` could still be empty.
  const RawRequest r = server_.Last();
  EXPECT_EQ(r.Header("content-length"), "200150");
  EXPECT_EQ(r.Header("connection"), "close");
  std::string expected(100, 'h');
  expected.append(data.begin(), data.end());
  expected.append(50, 'f');
  EXPECT_EQ(r.body, expected);
}

TEST_F(Upload, PrepareBuildsAMultipartBodyWithSafeNames) {
  ChunkedUpload upload(server_.Url("/upload"));
  using namespace std::string_view_literals;
  // The `sv` suffix keeps the NUL inside the name; as a plain pointer the text would end before
  // ".txt". Quotes, CR, LF and NUL must arrive percent-escaped, since raw they would end the
  // quoted name or the header line, while braces stay as they are.
  upload.Prepare(u"{report} \"final\"\r\n\0.txt"sv,
                 std::make_shared<IO::MemoryStream>(Filled(10, 'x')),
                 {{u"b", u"2"}, {std::u16string(u"a\0z", 3), u"1"}}, u"file", u"text/plain");
  // No `OpenRequest()` is needed: `Prepare` leaves the upload ready to send.
  while (upload.SendNextChunk()) {
  }
  EXPECT_EQ(upload.GetResponseText(IO::Encoding::Utf8()), u"stored");

  const RawRequest r = server_.Last();
  const std::string type = r.Header("content-type");
  // Must be an ASSERT, since the `substr(30)` below relies on this prefix of 30 characters.
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
  const std::string boundary = type.substr(30);
  EXPECT_EQ(boundary.size(), 36u);
  const std::string d = "--" + boundary + "\r\n";
  // The fields come first in the order given, then the file. Each part opens with the delimiter
  // line, and the closing one carries two more dashes.
  EXPECT_EQ(r.body, d + "Content-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n" + d +
                        "Content-Disposition: form-data; name=\"a%00z\"\r\n\r\n1\r\n" + d +
                        "Content-Disposition: form-data; name=\"file\"; filename=\"{report} "
                        "%22final%22%0D%0A%00.txt\"\r\n"
                        "Content-Type: text/plain\r\n\r\nxxxxxxxxxx\r\n--" +
                        boundary + "--\r\n");
  // `wireBodyBytes` counts what the server had read after the headers, so surplus bytes read along
  // with the body would break the equality.
  EXPECT_EQ(r.Header("content-length"), std::to_string(r.wireBodyBytes));
}

TEST(ChunkedUpload, ChunkSizeFollowsTheDataLength) {
  // 10485760 / 100 is 104857.6, cut to 104857. 1048576 / 100 is about 10485, which is below 65536,
  // so the larger value is used.
  for (auto [length, chunk] : {std::pair{10485760, 104857}, std::pair{1048576, 65536}}) {
    ChunkedUpload upload(u"http://127.0.0.1:1/");  // nothing connects before the first chunk
    upload.SetDataStream(std::make_shared<IO::MemoryStream>(Filled(static_cast<std::size_t>(length), 0)));
    upload.OpenRequest();
    EXPECT_EQ(upload.ChunkSize(), chunk);
  }
}

TEST_F(Upload, ShortDataStreamAndEmptyUploadRaise) {
  ChunkedUpload upload(server_.Url("/upload"));
  // The claimed 110 bytes fit into one chunk, so the very first `SendNextChunk()` meets the end of
  // the 100 real bytes and reports the missing 10.
  upload.SetDataStream(std::make_shared<LyingStream>(100, 110));
  upload.OpenRequest();
  try {
    upload.SendNextChunk();
    FAIL() << "no error";
  } catch (const EndOfStreamException& e) {
    EXPECT_NE(e.Message().find(u"10 bytes"), std::u16string::npos) << ToUtf8(e.Message());
  }

  ChunkedUpload empty(server_.Url("/upload"));
  empty.SetDataStream(std::make_shared<IO::MemoryStream>());
  // With no header, footer or data the total is 0, and a percentage of it cannot be computed.
  EXPECT_THROW(empty.PercentSent(), DivideByZeroException);
  EXPECT_THROW(empty.SendNextChunk(), InvalidOperationException);  // not opened
  // A line break in the content type would split the part's header, so it is refused, unlike one
  // in the file name, which is escaped.
  EXPECT_THROW(empty.Prepare(u"f", std::make_shared<IO::MemoryStream>(), {}, u"file", u"a\r\nb"),
               ArgumentException);
  EXPECT_THROW(empty.SetDataStream(std::make_shared<CalvaronTest::NonSeekableStream>(Filled(3, 0))),
               ArgumentException);
}

// Cookies: /set?v=... sets a cookie named after the test, /show returns the Cookie header.
class Cookies : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Server().Get("/set", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", req.get_param_value("n") + "=" + req.get_param_value("v") + "; Path=/");
    });
    server_.Server().Get("/show", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server_.Start();
  }
  // Name and value go into the query unescaped, so callers must pass characters that need no
  // escaping. The download is made for its Set-Cookie header; the body is ignored.
  void Set(CookieWebClient& client, std::string_view name, std::string_view value) {
    client.DownloadData(server_.Url("/set?n=" + std::string(name) + "&v=" + std::string(value)));
  }
  std::u16string Show(CookieWebClient& client) { return client.DownloadString(server_.Url("/show")); }
  LoopbackServer server_;
};

TEST_F(Cookies, ClientsOfOneFactoryShareCookiesAndOthersDoNot) {
  CookieWebClientFactory factory;
  auto a = factory.CreateClient();
  auto b = factory.CreateClient();
  Set(*a, "id", "1");
  EXPECT_EQ(Show(*a), u"id=1");
  EXPECT_EQ(Show(*b), u"id=1");
  EXPECT_EQ(a->Cookies(), factory.Cookies());

  CookieWebClientFactory other;
  EXPECT_EQ(Show(*other.CreateClient()), u"");

  CookieWebClient plain;  // no store: cookies are not kept
  Set(plain, "id", "2");
  EXPECT_EQ(Show(plain), u"");
  plain.SetCookies(std::make_shared<CookieContainer>());
  Set(plain, "id", "3");
  EXPECT_EQ(Show(plain), u"id=3");
  // The plain client stored id=3 for the same host in its own container, which must leave the
  // factory's cookie alone.
  EXPECT_EQ(Show(*b), u"id=1");
}

TEST_F(Cookies, SharedClientsShareOneStoreAcrossThreads) {
  SharedCookieWebClient first;
  first.SetCookies(std::make_shared<CookieContainer>());  // ignored
  EXPECT_EQ(first.Cookies(), SharedCookieWebClient::SharedCookies());
  Set(first, "shared_test", "yes");
  std::vector<std::thread> threads;
  std::atomic<int> seen{0};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      SharedCookieWebClient client;
      // Searches instead of comparing the whole header, because the shared store may hold cookies
      // from elsewhere in the process.
      if (Show(client).find(u"shared_test=yes") != std::u16string::npos) ++seen;
    });
  }
  // The threads use `seen` and the fixture by reference, so they must end before the count is read
  // and the locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(seen.load(), 3);
}

TEST_F(Cookies, UploadStringSendsAFormAndReadsTheAnswer) {
  // This test needs its own handler, so the fixture's server ends early; the destructor's second
  // `Stop()` finds no thread to join and returns.
  server_.Stop();
  LoopbackServer echo;
  echo.Server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // Joins content type and body so that one comparison checks both, including that the form text
    // is sent as given and not escaped again.
    res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain; charset=utf-8");
  });
  echo.Start();
  CookieWebClient client;
  EXPECT_EQ(client.UploadString(echo.Url("/echo"), u"a=1&b=%C3%A9"),
            u"application/x-www-form-urlencoded|a=1&b=%C3%A9");
}

// Availability and probes against a 200, a 204, a 404, a server that answers too late,
// and a closed port.
class Availability : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.Server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Blocks until the fixture ends or ten seconds pass, far beyond the clients' 300 ms.
    // cpp-httplib serves requests from a thread pool, so later requests still get answers
    // meanwhile.
    s.Get("/late", [this](const httplib::Request&, httplib::Response& res) {
      server_.WaitUntilReleased();
      res.set_content("late", "text/plain");
    });
    server_.Start();
  }
  std::u16string ClosedUrl() const {
    return FromUtf8("http://127.0.0.1:" + std::to_string(CalvaronTest::ClosedLoopbackPort()) + "/");
  }
  LoopbackServer server_;
};

TEST_F(Availability, OnlyATimely200IsAvailable) {
  HttpAvailabilityChecker checker(TimeSpan::FromMilliseconds(300));
  EXPECT_TRUE(checker.IsAvailable(server_.Url("/ok")));
  // 204 is a success status too, but the checker accepts nothing except 200.
  EXPECT_FALSE(checker.IsAvailable(server_.Url("/empty")));
  EXPECT_FALSE(checker.IsAvailable(server_.Url("/missing")));
  EXPECT_FALSE(checker.IsAvailable(server_.Url("/late")));
  EXPECT_FALSE(checker.IsAvailable(ClosedUrl()));
  EXPECT_FALSE(checker.IsAvailable(u"not a url"));
  EXPECT_FALSE(checker.IsAvailable(u"ftp://127.0.0.1/"));
  EXPECT_EQ(HttpAvailabilityChecker().Timeout(), TimeSpan::FromSeconds(3));
  EXPECT_THROW(HttpAvailabilityChecker{TimeSpan::Zero()}, ArgumentOutOfRangeException);
}

TEST_F(Availability, DefaultCheckerAsksItsProvider) {
  // Answers without any network, so "yes" being available proves that the default checker passes
  // the question to its provider.
  struct Fixed final : IAvailabilityChecker {
    bool IsAvailable(std::u16string_view url) override { return url == u"yes"; }
  };
  const auto& checker = AvailabilityChecker::Default();
  EXPECT_EQ(checker, AvailabilityChecker::Default());
  const auto original = checker->Provider();
  EXPECT_NE(std::dynamic_pointer_cast<HttpAvailabilityChecker>(original), nullptr);
  checker->SetProvider(std::make_shared<Fixed>());
  EXPECT_TRUE(checker->IsAvailable(u"yes"));
  EXPECT_FALSE(checker->IsAvailable(u"no"));
  // The refused null leaves a provider to be replaced; the next line restores the saved one,
  // because the default checker is shared across the process.
  EXPECT_THROW(checker->SetProvider(nullptr), ArgumentNullException);
  checker->SetProvider(original);
  EXPECT_TRUE(checker->IsAvailable(server_.Url("/ok")));
}

TEST_F(Availability, ProbeDescribesTheOutcome) {
  const TimeSpan timeout = TimeSpan::FromMilliseconds(300);
  EXPECT_EQ(ConnectivityProbe::Probe(server_.Url("/ok"), timeout), ConnectivityProbe::SuccessText);
  EXPECT_EQ(ConnectivityProbe::Probe(server_.Url("/empty"), timeout), u"NoContent");
  EXPECT_NE(ConnectivityProbe::Probe(server_.Url("/missing"), timeout).find(u"404"), std::u16string::npos);
  // The wording of timeouts and connection errors is left open; the test asks just for some
  // description instead of an exception.
  EXPECT_FALSE(ConnectivityProbe::Probe(server_.Url("/late"), timeout).empty());
  EXPECT_FALSE(ConnectivityProbe::Probe(ClosedUrl(), timeout).empty());
  EXPECT_FALSE(ConnectivityProbe::Probe(u"::", timeout).empty());

  const std::u16string endpoint = ConnectivityProbe::Endpoint();
  // The blanks around the URL must be trimmed for the check to succeed. `RunCheck()` reports
  // success as an empty text, whereas `Probe` returns `SuccessText`.
  ConnectivityProbe::SetEndpoint(u"  " + server_.Url("/ok") + u" ");
  EXPECT_EQ(ConnectivityProbe::RunCheck(), u"");
  ConnectivityProbe::SetEndpoint(server_.Url("/missing"));
  const std::u16string report = ConnectivityProbe::RunCheck();
  EXPECT_NE(report.find(server_.Url("/missing")), std::u16string::npos);
  EXPECT_NE(report.find(u"404"), std::u16string::npos);
  ConnectivityProbe::SetEndpoint(endpoint);
}

TEST(WebText, ReadsTheBodyInItsEncoding) {
  LoopbackServer server;
  server.Server().Get("/utf16", [](const httplib::Request&, httplib::Response& res) {
    // The explicit length 6 keeps the zero bytes. No charset is declared, so the byte order mark
    // FF FE has to select UTF-16LE.
    res.set_content(std::string("\xFF\xFE" "h\0i\0", 6), "text/plain");
  });
  server.Server().Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("caf\xE9", "text/plain; charset=iso-8859-1");
  });
  server.Server().Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
    // Neither a charset nor a byte order mark is present, so this covers the fallback to UTF-8.
    res.set_content("caf\xC3\xA9", "text/plain");
  });
  server.Start();
  EXPECT_EQ(WebText::GetText(server.Url("/utf16")), u"hi");
  EXPECT_EQ(WebText::GetText(server.Url("/latin1")), u"caf\u00E9");
  EXPECT_EQ(WebText::GetText(std::make_shared<HttpRequest>(server.Url("/utf8"))), u"caf\u00E9");
  // The typed null pointer selects the request overload, which must reject it before any
  // connection is made.
  EXPECT_THROW(WebText::GetText(std::shared_ptr<HttpRequest>()), ArgumentNullException);
  EXPECT_THROW(WebText::GetText(u"ftp://127.0.0.1/"), NotSupportedException);
}

}  // namespace
