/*
 * Runs the HTTP client against servers on the loopback interface, with no outside network. The
 * fixture registers handlers that send back what they received, so a test sets up a request, calls
 * GetResponse and learns from the answer what went over the wire. Covered are redirects,
 * time-outs, size limits, the ways of sending a body, and cookies held in a CookieContainer that
 * requests share. Further tests check URLs, headers and cookie fields directly, where unfit input
 * must be refused before anything is sent.
 */
#include <calvaron/platform/http.h>

#include <calvaron/platform/memorystream.h>

#include <gtest/gtest.h>

#include "../../web/loopbackserver.h"

#include <atomic>
#include <thread>

namespace {

using namespace Calvaron::Framework;
using CalvaronTest::LoopbackServer;

// Lets a body be compared with a plain string literal; the bytes are taken over one by one without
// decoding.
std::string ToString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One server for the tests of this file, with handlers that echo what they received.
constexpr std::size_t BigChunkedSize = (std::size_t{3} << 20) + 123;

// GoogleTest creates a new fixture object for each TEST_F, so each of these tests has its own
// server and port, and no state is carried from one to the next.
class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.Server();
    s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      // Request headers are copied into the response, which is how the client side sees what it
      // really sent.
      res.set_header("X-Seen-Agent", req.get_header_value("User-Agent"));
      res.set_header("X-Seen-Custom", req.get_header_value("X-Custom"));
      res.set_content("hello, world", "text/plain; charset=utf-8");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/hello");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Holds the answer back until released. A fixed delay would race with the client's time-out;
      // this way the time-out comes first.
      server_.WaitUntilReleased();
      res.set_content("late", "text/plain");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // Sent with a known length, three times the 100000 bytes that the limit test allows.
      res.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    // 3 MiB and a little, in chunks of varied sizes and without a length.
    s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // Called again and again with the number of bytes sent so far, until done() ends the body.
      res.set_chunked_content_provider(
          "application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= BigChunkedSize) {
              sink.done();
              return true;
            }
            // Sizes run from 7000 to 11999: offset 0 gives 7000, offset 7000 gives 9000 and offset
            // 16000 gives 8000. The minimum cuts the last piece to what is left.
            const std::size_t size = std::min<std::size_t>(7000 + offset % 5000, BigChunkedSize - offset);
            std::string piece(size, '\0');
            // Each byte depends on its position in the whole body. As 251 is prime, the pattern
            // does not line up with blocks of round sizes, so a lost or swapped piece shows.
            for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>((offset + i) % 251);
            return sink.write(piece.data(), piece.size());
          });
    });
    s.Get("/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "session=" + req.get_param_value("v") + "; Path=/");
    });
    s.Get("/show-cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    // Takes a reader so that one handler serves bodies with a length and chunked ones. A header
    // that was not sent comes back as an empty text.
    auto echo = [](const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
      const std::string body = LoopbackServer::ReadBody(reader);
      res.set_header("X-Method", req.method);
      res.set_header("X-Content-Length", req.get_header_value("Content-Length"));
      res.set_header("X-Transfer-Encoding", req.get_header_value("Transfer-Encoding"));
      res.set_content(body, "application/octet-stream");
    };
    // Every Cookie line as it arrived.
    s.Get("/cookie-lines", [](const httplib::Request& req, httplib::Response& res) {
      std::string lines;
      const auto range = req.headers.equal_range("Cookie");
      // Brackets keep the lines apart: two Cookie lines would read "[a][b]", a single joined one
      // "[a; b]".
      for (auto it = range.first; it != range.second; ++it) lines += "[" + it->second + "]";
      res.set_content(lines, "text/plain");
    });
    s.Get("/redirect-to-cookie-lines", [this](const httplib::Request& req, httplib::Response& res) {
      // "localhost" is another site than 127.0.0.1 for cookies and the caller's headers.
      const std::string host = req.get_param_value("host");
      // The port is read when a request arrives, by which time Start has run, and not when the
      // handler is registered.
      res.set_redirect("http://" + host + ":" + std::to_string(server_.Port()) + "/cookie-lines");
    });
    s.Get("/long-header-line", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Long", std::string(300000, 'x'));
    });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    // Comes after all handlers are registered, so no request can meet a half-built table.
    server_.Start();
  }

  // Returns a request that has not been sent, so a test can still change it. The 20 seconds keep a
  // stuck exchange from hanging the run, and a test may set a shorter time.
  std::shared_ptr<HttpRequest> Request(std::string_view path) {
    auto request = std::make_shared<HttpRequest>(server_.Url(path));
    request->SetTimeout(TimeSpan::FromSeconds(20));
    return request;
  }

  LoopbackServer server_;
};

TEST_F(HttpClient, GetReturnsStatusHeadersAndBody) {
  auto request = Request("/hello");
  request->SetUserAgent(u"CalvaronTest/1.0");
  // The ü lies outside ASCII and has to survive the way to the server and back.
  request->Headers().Add(u"X-Custom", u"välue");
  auto response = request->GetResponse();
  EXPECT_EQ(response->StatusCode(), 200);
  EXPECT_EQ(response->StatusDescription(), u"OK");
  EXPECT_EQ(response->ContentType(), u"text/plain; charset=utf-8");
  EXPECT_EQ(response->ContentLength(), 12);
  // Found although the server wrote X-Seen-Agent: header names ignore case.
  EXPECT_EQ(response->Headers().Get(u"x-seen-agent"), u"CalvaronTest/1.0");
  EXPECT_EQ(response->Headers().Get(u"X-Seen-Custom"), u"välue");
  EXPECT_EQ(response->ReadAllText(), u"hello, world");
}

TEST_F(HttpClient, FollowsRedirectsUnlessTold) {
  auto response = Request("/redirect")->GetResponse();
  EXPECT_EQ(response->StatusCode(), 200);
  // The response names the address that finally answered, not the one first asked.
  EXPECT_EQ(response->ResponseUri().PathAndQuery(), u"/hello");

  auto manual = Request("/redirect");
  manual->SetAllowAutoRedirect(false);
  auto redirect = manual->GetResponse();
  EXPECT_EQ(redirect->StatusCode(), 302);
  EXPECT_EQ(redirect->Headers().Get(u"Location"), u"/hello");

  auto limited = Request("/redirect");
  // Following is still on but no step is allowed, so the redirect is an error. With following
  // switched off, the 302 itself is the result.
  limited->SetMaximumAutomaticRedirections(0);
  try {
    limited->GetResponse();
    // Reached only if nothing was thrown. FAIL records the failure and returns from the test, so
    // the catch block is not involved.
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::TooManyRedirects);
  }
}

TEST_F(HttpClient, ErrorStatusRaisesWithTheResponseAttached) {
  try {
    Request("/missing")->GetResponse();
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::ProtocolError);
    // An ASSERT, because the lines below use the pointer. The body must still be readable from the
    // exception.
    ASSERT_NE(e.Response(), nullptr);
    EXPECT_EQ(e.Response()->StatusCode(), 404);
    EXPECT_EQ(e.Response()->ReadAllText(), u"no such page");
  }
  auto request = Request("/missing");
  // With this switched off a 404 is an ordinary response and the caller checks the status.
  request->SetThrowOnErrorStatus(false);
  EXPECT_EQ(request->GetResponse()->StatusCode(), 404);
}

TEST_F(HttpClient, TimeOutAndClosedPortRaiseWebException) {
  auto slow = Request("/slow");
  // Replaces the 20 seconds set by Request, so the test ends soon after a fifth of a second.
  slow->SetTimeout(TimeSpan::FromMilliseconds(200));
  try {
    slow->GetResponse();
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::Timeout);
  }

  // Nothing listens on this port, so connecting fails. The status must say so and not report a
  // time-out.
  auto closed = std::make_shared<HttpRequest>(
      FromUtf8("http://127.0.0.1:" + std::to_string(CalvaronTest::ClosedLoopbackPort()) + "/"));
  closed->SetConnectTimeout(TimeSpan::FromSeconds(5));
  try {
    closed->GetResponse();
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::ConnectFailure);
  }
}

TEST_F(HttpClient, BodyReadIntoMemoryIsLimitedButStreamsAreNot) {
  auto limited = Request("/big");
  // The limit counts for collecting a body in memory: 300000 bytes do not fit into 100000.
  limited->SetMaxResponseBufferSize(100000);
  try {
    limited->GetResponse()->ReadAllBytes();
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::MessageLengthLimitExceeded);
  }

  auto streamed = Request("/big");
  streamed->SetMaxResponseBufferSize(100000);
  // The response is not kept in a variable, so the stream has to go on working without the caller
  // holding it.
  auto stream = streamed->GetResponse()->GetResponseStream();
  std::int64_t total = 0;
  // Smaller than the body, so reading takes many calls. A call may return fewer than 5000 bytes,
  // hence the sum, and 0 marks the end.
  std::vector<std::uint8_t> block(5000);
  while (const int n = stream->Read(block)) total += n;
  EXPECT_EQ(total, 300000);
}

TEST_F(HttpClient, BodyOfUnknownLengthIsReadWholeAndLimited) {
  // Read in pieces and joined once: every byte in order.
  const auto bytes = Request("/big-chunked")->GetResponse()->ReadAllBytes();
  // Checked first, as a short body would otherwise pass the loop below. That loop stops at its
  // first wrong byte instead of reporting thousands.
  ASSERT_EQ(bytes.size(), BigChunkedSize);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != static_cast<std::uint8_t>(i % 251)) FAIL() << "byte " << i;

  auto limited = Request("/big-chunked");
  // 1048576 bytes against a body of 3145851. No length is announced, so the excess shows only
  // while data is arriving.
  limited->SetMaxResponseBufferSize(1 << 20);
  try {
    limited->GetResponse()->ReadAllBytes();
    FAIL() << "no error";
  } catch (const WebException& e) {
    EXPECT_EQ(e.Status(), WebExceptionStatus::MessageLengthLimitExceeded);
  }
}

TEST_F(HttpClient, PulledBodyArrivesWithItsLengthOrChunked) {
  const auto bytes = CalvaronTest::TrickyBytes(200000);

  auto known = Request("/echo");
  known->SetMethod(u"POST");
  // A memory stream knows its length, so the client can announce 200000 instead of sending chunks.
  known->SetRequestBody(std::make_shared<IO::MemoryStream>(bytes));
  auto response = known->GetResponse();
  EXPECT_EQ(response->Headers().Get(u"X-Content-Length"), u"200000");
  EXPECT_EQ(response->ReadAllBytes(), bytes);

  // Without seeking the length cannot be found in advance, which leaves chunked transfer.
  auto source = std::make_shared<CalvaronTest::NonSeekableStream>(bytes);
  auto chunked = Request("/echo");
  chunked->SetMethod(u"PUT");
  chunked->SetRequestBody(source);
  auto echoed = chunked->GetResponse();
  EXPECT_EQ(echoed->Headers().Get(u"X-Method"), u"PUT");
  EXPECT_EQ(echoed->Headers().Get(u"X-Transfer-Encoding"), u"chunked");
  EXPECT_EQ(echoed->ReadAllBytes(), bytes);
  // The client closes the source it was given, so a caller should not expect to go on using that
  // stream.
  EXPECT_TRUE(source->WasClosed());
}

TEST_F(HttpClient, WrittenBodyStreamsToTheServer) {
  const auto bytes = CalvaronTest::TrickyBytes(1 << 20);
  auto request = Request("/echo");
  request->SetMethod(u"POST");
  // Must come before the stream is fetched; afterwards the length is fixed and a change is
  // refused, as checked below.
  request->SetContentLength(static_cast<std::int64_t>(bytes.size()));
  auto body = request->GetRequestStream();
  // Asking again gives the same stream and does not start a second body.
  EXPECT_EQ(request->GetRequestStream(), body);
  EXPECT_THROW(request->SetContentLength(5), InvalidOperationException);
  // 1048576 bytes make 104 full pieces and a last one of 8576, which the minimum works out.
  for (std::size_t at = 0; at < bytes.size(); at += 10000) {
    body->Write(std::span(bytes).subspan(at, std::min<std::size_t>(10000, bytes.size() - at)));
  }
  EXPECT_THROW(body->WriteByte(1), InvalidOperationException);  // beyond Content-Length
  // The refused extra byte has not spoiled the request: it completes, and the echo matches.
  auto response = request->GetResponse();
  EXPECT_EQ(response->Headers().Get(u"X-Content-Length"), u"1048576");
  EXPECT_EQ(response->ReadAllBytes(), bytes);
}

TEST_F(HttpClient, ShortWrittenBodyFailsTheRequest) {
  auto request = Request("/echo");
  request->SetMethod(u"POST");
  request->SetContentLength(10);
  // Three of ten promised bytes. The error is InvalidOperationException and not WebException,
  // since the caller broke the promise and not the network.
  request->GetRequestStream()->Write(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_THROW(request->GetResponse(), InvalidOperationException);
}

TEST_F(HttpClient, BodyWithoutLengthIsSentChunked) {
  auto request = Request("/echo");
  request->SetMethod(u"POST");
  // No length was set, so the client cannot announce one.
  auto body = request->GetRequestStream();
  body->Write(std::vector<std::uint8_t>{'a', 'b'});
  body->Write(std::vector<std::uint8_t>{'c'});
  // Marks the end of the body. The two writes arrive joined as "abc", with no trace of where one
  // stopped.
  body->Close();
  auto response = request->GetResponse();
  EXPECT_EQ(response->Headers().Get(u"X-Transfer-Encoding"), u"chunked");
  EXPECT_EQ(ToString(response->ReadAllBytes()), "abc");
}

// A header of only spaces was dropped: curl removes a header whose value is empty
// after its colon.
TEST(HttpRequest, HeaderValueOfOnlySpacesIsSentEmpty) {
  CalvaronTest::RawHttpServer server([](const CalvaronTest::RawRequest&) { return std::string(); });
  for (const std::u16string_view value : {u"   ", u"", u" \t "}) {
    auto request = std::make_shared<HttpRequest>(server.Url("/"));
    request->Headers().Add(u"X-Blank", value);
    request->GetResponse()->Close();
    // Read after the response has come back, so the server has surely seen the request.
    const auto last = server.Last();
    // The count proves that the header was sent at all, which an empty value alone would leave
    // open. The message gives the length because the blank text itself could not be seen.
    EXPECT_EQ(last.headers.count("x-blank"), 1u) << ToUtf8(value).size();
    EXPECT_EQ(last.Header("x-blank"), "");
  }
}

// curl failures that had no status of their own (UnknownError): a header line longer
// than curl takes ("Out of memory") and a redirect to a scheme the client refuses.
TEST_F(HttpClient, CurlFailuresMapToTheirStatus) {
  struct Case {
    const char* path;
    WebExceptionStatus status;
  };
  for (const Case c : {Case{"/long-header-line", WebExceptionStatus::MessageLengthLimitExceeded},
                       Case{"/to-file", WebExceptionStatus::RedirectRefused}}) {
    try {
      Request(c.path)->GetResponse();
      // Unlike FAIL this does not return, so the second case still runs after a failure in the
      // first.
      ADD_FAILURE() << c.path << ": no error";
    } catch (const WebException& e) {
      EXPECT_EQ(e.Status(), c.status) << c.path << ": " << e.what();
    }
  }
}

// The caller's Cookie header and the container's cookies went out as two Cookie lines;
// they go out as one. The caller's cookies are for the request's own site only.
TEST_F(HttpClient, CallerCookiesAndTheContainerShareOneLine) {
  auto jar = std::make_shared<CookieContainer>();
  auto set = Request("/set-cookie?v=abc");
  set->SetCookies(jar);
  // Completes the exchange, so that the jar holds the session cookie before the next request is
  // built.
  set->GetResponse()->Close();

  auto both = Request("/cookie-lines");
  both->SetCookies(jar);
  both->Headers().Add(u"Cookie", u"mine=1");
  // Spelled in lower case to show that the lines are merged regardless of case. The container's
  // cookie comes first, then the caller's in the order they were added.
  both->Headers().Add(u"cookie", u"more=2");
  EXPECT_EQ(both->GetResponse()->ReadAllText(), u"[session=abc; mine=1; more=2]");

  auto alone = Request("/cookie-lines");
  alone->Headers().Add(u"Cookie", u"mine=1");
  alone->Headers().Add(u"Cookie", u"more=2");
  EXPECT_EQ(alone->GetResponse()->ReadAllText(), u"[mine=1; more=2]");

  // The redirect stays on the same host, so both the caller's cookie and the jar's go along.
  auto here = Request("/redirect-to-cookie-lines?host=127.0.0.1");
  here->SetCookies(jar);
  here->Headers().Add(u"Cookie", u"mine=1");
  EXPECT_EQ(here->GetResponse()->ReadAllText(), u"[session=abc; mine=1]");

  // The same server under another name. Neither cookie belongs to that site, so no Cookie line
  // arrives and the text is empty.
  auto away = Request("/redirect-to-cookie-lines?host=localhost");
  away->SetCookies(jar);
  away->Headers().Add(u"Cookie", u"mine=1");
  EXPECT_EQ(away->GetResponse()->ReadAllText(), u"");
}

TEST(Uri, MessagesQuoteTheTextEscaped) {
  try {
    Uri uri(u"http://a b\r\nX-Evil: 1");
    FAIL() << "no error";
  } catch (const FormatException& e) {
    // The line break appears as the visible characters \r\n, which keeps the message on one line
    // in a log.
    EXPECT_EQ(e.Message(), u"The text is not an absolute URL: \"http://a b\\r\\nX-Evil: 1\"");
  }
}

TEST(HttpRequest, RefusesHeaderTextThatCouldSplitLines) {
  // No request is sent in this test, so the address does not matter; the checks belong to the
  // setters.
  HttpRequest request(u"http://127.0.0.1:1/");
  // The last text needs its length of 3 given, because a view made from the bare literal would
  // stop at the zero and hold just "a".
  for (std::u16string_view bad : {std::u16string_view(u"a\r\nX-Evil: 1"), std::u16string_view(u"a\nb"),
                                  std::u16string_view(u"a\rb"), std::u16string_view(u"a\0b", 3)}) {
    EXPECT_THROW(request.SetUserAgent(bad), ArgumentException);
    EXPECT_THROW(request.SetContentType(bad), ArgumentException);
    EXPECT_THROW(request.Headers().Add(u"X-Any", bad), ArgumentException);
    EXPECT_THROW(request.Headers().Set(u"X-Any", bad), ArgumentException);
  }
  for (std::u16string_view badName : {u"", u"X Any", u"X:Any", u"X\r\nY"}) {
    EXPECT_THROW(request.Headers().Add(badName, u"v"), ArgumentException);
  }
  // The method is written into the request line, so it needs the same check as the headers.
  EXPECT_THROW(request.SetMethod(u"GET /x HTTP/1.1\r\n"), ArgumentException);
  // Refused text must leave nothing behind, neither a header nor a user agent.
  EXPECT_EQ(request.Headers().Count(), 0);
  EXPECT_FALSE(request.UserAgent().has_value());
}

TEST(HttpRequest, AcceptsOnlyAbsoluteHttpUrls) {
  // A proper URL with another scheme raises NotSupportedException, while text that is no absolute
  // URL raises FormatException.
  EXPECT_THROW(HttpRequest(u"ftp://127.0.0.1/file"), NotSupportedException);
  EXPECT_THROW(HttpRequest(u"file:///etc/passwd"), NotSupportedException);
  EXPECT_THROW(HttpRequest(u"not a url"), FormatException);
  EXPECT_THROW(HttpRequest(u"/relative/path"), FormatException);
  EXPECT_THROW(HttpRequest(u"http://127.0.0.1/a b"), FormatException);
  Uri uri(u"HTTPS://Example.org:8443/a/b?c=d");
  // The scheme is reported in lower case however it was written. Without a port in the text, http
  // gives 80.
  EXPECT_EQ(uri.Scheme(), u"https");
  EXPECT_EQ(uri.Port(), 8443);
  EXPECT_EQ(uri.PathAndQuery(), u"/a/b?c=d");
  EXPECT_EQ(Uri(u"http://example.org").Port(), 80);
}

TEST(HttpHeaders, SetReplacesEveryLineIgnoringCase) {
  HttpHeaders headers;
  headers.Add(u"Accept", u"a");
  headers.Add(u"X-One", u"1");
  headers.Add(u"accept", u"b");
  // Lines of one name are joined with a comma in the order they were added, though X-One stood
  // between them.
  EXPECT_EQ(headers.Get(u"ACCEPT"), u"a, b");
  headers.Set(u"Accept", u"c");
  // Three lines became two: both Accept lines gave way to one, which stands first, where the
  // earliest was.
  EXPECT_EQ(headers.Count(), 2);
  EXPECT_EQ(headers.begin()->Value, u"c");
  EXPECT_TRUE(headers.Remove(u"x-one"));
  EXPECT_FALSE(headers.Get(u"X-One").has_value());
}

TEST_F(HttpClient, CookiesSetByOneResponseAreSentWithTheNext) {
  auto jar = std::make_shared<CookieContainer>();
  auto set = Request("/set-cookie?v=abc");
  set->SetCookies(jar);
  set->GetResponse()->Close();
  // An ASSERT, because front() on an empty list is undefined.
  ASSERT_EQ(jar->Count(), 1);
  const Cookie cookie = jar->GetCookies().front();
  EXPECT_EQ(cookie.Name, u"session");
  EXPECT_EQ(cookie.Value, u"abc");
  // The server named no domain, so the cookie belongs to the host that was asked.
  EXPECT_EQ(cookie.Domain, u"127.0.0.1");

  auto show = Request("/show-cookie");
  show->SetCookies(jar);
  EXPECT_EQ(show->GetResponse()->ReadAllText(), u"session=abc");

  // Neither a request without a container nor one with a fresh container may see the cookie, which
  // shows that cookies live in the jar alone.
  auto without = Request("/show-cookie");
  EXPECT_EQ(without->GetResponse()->ReadAllText(), u"");

  auto other = Request("/show-cookie");
  other->SetCookies(std::make_shared<CookieContainer>());
  EXPECT_EQ(other->GetResponse()->ReadAllText(), u"");

  jar->Clear();
  EXPECT_EQ(jar->Count(), 0);
}

TEST(CookieContainer, AddedCookiesRoundTripAndBadFieldsAreRefused) {
  CookieContainer jar;
  Cookie cookie;
  cookie.Name = u"id";
  cookie.Value = u"42";
  cookie.Domain = u".example.org";
  cookie.Path = u"/app";
  cookie.Secure = true;
  cookie.HttpOnly = true;
  // Larger than 2147483647, so the time must pass through the store without being cut to a signed
  // 32-bit number.
  cookie.Expires = DateTime::FromUnixTimeSeconds(4102444800);
  jar.Add(cookie);
  auto cookies = jar.GetCookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].Name, u"id");
  EXPECT_EQ(cookies[0].Domain, u".example.org");
  EXPECT_EQ(cookies[0].Path, u"/app");
  EXPECT_TRUE(cookies[0].Secure);
  EXPECT_TRUE(cookies[0].HttpOnly);
  ASSERT_TRUE(cookies[0].Expires.has_value());
  EXPECT_EQ(cookies[0].Expires->ToUnixTimeSeconds(), 4102444800);

  // Fills in three fields and leaves the rest at their defaults, so each cookie below has exactly
  // one unfit field.
  auto make = [](std::u16string name, std::u16string value, std::u16string domain) {
    Cookie c;
    c.Name = std::move(name);
    c.Value = std::move(value);
    c.Domain = std::move(domain);
    return c;
  };
  for (const auto& bad : {make(u"", u"v", u"example.org"), make(u"a", u"v\r\nX: y", u"example.org"),
                          make(u"a", u"v", u""), make(u"a=b", u"v", u"example.org"),
                          make(u"a", u"v;b=c", u"example.org"), make(u"a", u"v", u"exa\tmple.org")}) {
    EXPECT_THROW(jar.Add(bad), ArgumentException);
  }
  // The cookie added at the start is still the only one; none of the refused ones was stored in
  // part.
  EXPECT_EQ(jar.Count(), 1);
}

TEST_F(HttpClient, OneCookieStoreServesManyThreads) {
  auto jar = std::make_shared<CookieContainer>();
  constexpr int kThreads = 4;
  // Atomic because all the threads add to it.
  std::atomic<int> matches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value since the loop goes on changing it. The rest is
    // captured by reference and must live until the threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto set = std::make_shared<HttpRequest>(server_.Url("/set-cookie?v=t" + std::to_string(t)));
        set->SetCookies(jar);
        set->GetResponse()->Close();
        auto show = std::make_shared<HttpRequest>(server_.Url("/show-cookie"));
        show->SetCookies(jar);
        // Another thread may replace the cookie between the two requests, so the number after "t"
        // is not certain and just the prefix is compared.
        if (StartsWith(show->GetResponse()->ReadAllText(), u"session=t")) ++matches;
        // The result is not needed; the call reads the store while other threads write to it.
        jar->GetCookies();
      }
    });
  }
  // Joining comes before the checks, so the counter is final: 4 threads with 5 rounds each make
  // 20.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(matches.load(), kThreads * 5);
  EXPECT_EQ(jar->Count(), 1);  // one name, one site: the last writer wins
}

}  // namespace
