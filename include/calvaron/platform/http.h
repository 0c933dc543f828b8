/// @file
/// The HTTP client of the library: `HttpRequest`, `HttpResponse`, `HttpHeaders`,
/// `CookieContainer`, `Uri` and `WebException`.
///
/// A request is made for an http or https URL, given a method, headers, time-outs and
/// optionally a body, and sent with `GetResponse()`. The body is either pulled from a
/// stream while the request is sent (`SetRequestBody`) or written by the caller through
/// the stream that `GetRequestStream()` returns, which hands every write on to the
/// connection (nothing is collected in memory). The response body is read as a stream,
/// again straight from the connection.
///
/// @code
/// auto request = std::make_shared<HttpRequest>(u"https://example.org/upload");
/// request->SetMethod(u"POST");
/// request->SetContentType(u"application/octet-stream");
/// request->SetRequestBody(std::make_shared<IO::FileStream>(u"data.bin", IO::FileMode::Open,
///                                                          IO::FileAccess::Read));
/// auto response = request->GetResponse();      // raises WebException for 4xx and 5xx
/// std::u16string text = response->ReadAllText();
/// @endcode
///
/// Cookies: requests that share one `CookieContainer` send the cookies that earlier
/// responses set, for the sites they match; the container may be shared by requests on
/// any number of threads. TLS peer and host verification is always on; only the http and
/// https schemes are accepted, also for redirects.
///
/// A request and its response are used by one thread at a time; `CookieContainer` is
/// thread-safe.
#pragma once

#include <calvaron/platform/datetime.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/timespan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {
class HttpTransfer;
class CookieShare;

/// Caller text for an error message of the HTTP client and the web layer: in quotes,
/// with CR, LF, other control characters, `\` and `"` written as escapes (\r, \n,
/// \u001B, ...), so the message stays one line; at most 64 characters of the text.
CALVARON_API std::u16string QuotedForMessage(std::u16string_view text);
}  // namespace Detail

class HttpResponse;

/// An absolute http or https URL, parsed and normalised. A regular value type.
class CALVARON_API Uri {
 public:
  /// Parses `text` as an absolute URL. A text that is not one (no scheme, bad host or
  /// port, spaces or control characters) raises FormatException. Schemes other than
  /// http and https parse, but `HttpRequest` refuses them.
  explicit Uri(std::u16string_view text);
  /// Parses `text` and returns nothing instead of raising.
  static std::optional<Uri> TryCreate(std::u16string_view text) noexcept;

  /// The normalised text of the URL.
  const std::u16string& ToString() const noexcept { return text_; }
  /// The scheme in lower case ("http", "https", ...).
  const std::u16string& Scheme() const noexcept { return scheme_; }
  /// The host name or address (without brackets for IPv6).
  const std::u16string& Host() const noexcept { return host_; }
  /// The port, the scheme's default when the URL names none (-1 for unknown schemes).
  int Port() const noexcept { return port_; }
  /// The path and query ("/a/b?c=d"), "/" at least.
  const std::u16string& PathAndQuery() const noexcept { return pathAndQuery_; }
  /// Whether the scheme is http or https.
  bool IsHttp() const noexcept { return scheme_ == u"http" || scheme_ == u"https"; }

  friend bool operator==(const Uri& a, const Uri& b) noexcept { return a.text_ == b.text_; }

 private:
  Uri() = default;
  std::u16string text_;
  std::u16string scheme_;
  std::u16string host_;
  std::u16string pathAndQuery_;
  int port_ = -1;
};

/// One header line: a name and a value.
struct HttpHeader {
  std::u16string Name;
  std::u16string Value;
  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

/// An ordered list of header lines with names compared ignoring ASCII case. Names must
/// be HTTP tokens and values must not hold CR, LF or NUL (ArgumentException otherwise),
/// so no header text can split into further lines.
class CALVARON_API HttpHeaders {
 public:
  using const_iterator = std::vector<HttpHeader>::const_iterator;

  /// Appends a line. ArgumentException for a name that is not a token or a value
  /// holding CR, LF or NUL.
  void Add(std::u16string_view name, std::u16string_view value);
  /// Replaces every line of `name` by one line with `value` (at the place of the first);
  /// errors as `Add`.
  void Set(std::u16string_view name, std::u16string_view value);
  /// Removes every line of `name`; returns whether there was one.
  bool Remove(std::u16string_view name);
  /// The value of `name`, several lines joined by ", ", or nothing when absent.
  std::optional<std::u16string> Get(std::u16string_view name) const;
  /// The values of every line of `name`, in order.
  std::vector<std::u16string> GetValues(std::u16string_view name) const;
  /// Whether a line of `name` exists.
  bool Contains(std::u16string_view name) const;
  /// The number of lines.
  int Count() const noexcept { return static_cast<int>(lines_.size()); }
  const_iterator begin() const noexcept { return lines_.begin(); }
  const_iterator end() const noexcept { return lines_.end(); }
  std::size_t size() const noexcept { return lines_.size(); }
  bool empty() const noexcept { return lines_.empty(); }
  /// Removes every line.
  void Clear() noexcept { lines_.clear(); }

  /// Raises ArgumentException (naming `paramName`) when `value` holds CR, LF or NUL.
  static void ValidateValue(std::u16string_view value, std::u16string_view paramName);
  /// Raises ArgumentException (naming `paramName`) when `name` is empty or not an HTTP
  /// token.
  static void ValidateName(std::u16string_view name, std::u16string_view paramName);

 private:
  friend class Detail::HttpTransfer;
  void AddUnchecked(std::u16string name, std::u16string value);
  std::vector<HttpHeader> lines_;
};

/// One cookie of a `CookieContainer`.
struct Cookie {
  std::u16string Name;
  std::u16string Value;
  /// The host or domain the cookie belongs to ("example.org", or ".example.org" when it
  /// is sent to subdomains too).
  std::u16string Domain;
  std::u16string Path = u"/";
  bool Secure = false;
  bool HttpOnly = false;
  /// The time the cookie expires (UTC); nothing for a session cookie.
  std::optional<DateTime> Expires;
};

/// A cookie store that any number of requests, on any number of threads, may share:
/// cookies set by responses are kept and sent with later requests to matching sites.
/// Every member is thread-safe. Made with `std::make_shared`.
class CALVARON_API CookieContainer : public Object {
 public:
  CookieContainer();
  ~CookieContainer() override;
  CookieContainer(const CookieContainer&) = delete;
  CookieContainer& operator=(const CookieContainer&) = delete;

  /// Adds or replaces a cookie. An empty name or domain, or a field holding a tab, CR,
  /// LF or NUL, raises ArgumentException.
  void Add(const Cookie& cookie);
  /// A snapshot of every cookie held (expired ones dropped).
  std::vector<Cookie> GetCookies() const;
  /// The number of cookies held.
  int Count() const;
  /// Removes every cookie.
  void Clear();

 private:
  friend class Detail::HttpTransfer;
  std::unique_ptr<Detail::CookieShare> share_;
};

/// What went wrong in a failed request.
enum class WebExceptionStatus {
  UnknownError = 0,
  NameResolutionFailure,  ///< the host name could not be resolved
  ConnectFailure,         ///< no connection could be made
  ReceiveFailure,         ///< the connection failed while the response arrived
  SendFailure,            ///< the connection failed while the request was sent
  Timeout,                ///< the connect or total time-out ran out
  SecureChannelFailure,   ///< the TLS handshake or the peer's certificate failed
  ProtocolError,          ///< the server answered with status 400 or above
  /// a response exceeded a limit of the client: its headers over 1 MiB, one header line
  /// over curl's 100 KiB, or a body read into memory over `MaxResponseBufferSize()`
  MessageLengthLimitExceeded,
  TooManyRedirects,  ///< more redirects than the request allows
  RequestCanceled,   ///< the request was closed while it ran
  /// a redirect pointed to a URL the client does not follow: a scheme other than http
  /// or https, or a malformed URL
  RedirectRefused,
};

/// A request failed. For `ProtocolError` the response (status, headers, readable body)
/// is attached.
class CALVARON_API WebException : public InvalidOperationException {
 public:
  WebException(std::u16string message, WebExceptionStatus status,
               std::shared_ptr<HttpResponse> response = nullptr,
               std::exception_ptr inner = nullptr);
  ~WebException() override;
  WebException(const WebException&) = default;
  WebException& operator=(const WebException&) = default;
  /// The kind of failure.
  WebExceptionStatus Status() const noexcept { return status_; }
  /// The response of a protocol error, else null.
  const std::shared_ptr<HttpResponse>& Response() const noexcept { return response_; }

 private:
  WebExceptionStatus status_;
  std::shared_ptr<HttpResponse> response_;
};

/// One HTTP request. Set it up, optionally give or write its body, then call
/// `GetResponse()` once. Made with `std::make_shared`; used by one thread at a time.
///
/// Setters of the request line, headers, body and connection raise
/// InvalidOperationException once the request has started (`GetRequestStream()` or
/// `GetResponse()` was called).
class CALVARON_API HttpRequest : public Object {
 public:
  /// The limit of `HttpResponse::ReadAllBytes` and `ReadAllText` unless set: 64 MiB.
  static constexpr std::int64_t DefaultMaxResponseBufferSize = std::int64_t{64} << 20;
  /// The connect time-out unless set: 30 seconds.
  static constexpr TimeSpan DefaultConnectTimeout() noexcept {
    return TimeSpan(30 * TimeSpan::TicksPerSecond);
  }
  /// The total time-out unless set: 100 seconds.
  static constexpr TimeSpan DefaultTimeout() noexcept {
    return TimeSpan(100 * TimeSpan::TicksPerSecond);
  }

  /// A GET request for `url`. A malformed URL raises FormatException, a scheme other
  /// than http or https NotSupportedException.
  explicit HttpRequest(std::u16string_view url);
  /// A GET request for `uri`; NotSupportedException unless its scheme is http or https.
  explicit HttpRequest(const Uri& uri);
  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  /// The URL the request is for.
  const Uri& RequestUri() const noexcept { return uri_; }

  /// The method, "GET" unless set.
  const std::u16string& Method() const noexcept { return method_; }
  /// Sets the method; ArgumentException unless it is an HTTP token.
  void SetMethod(std::u16string_view method);

  /// The headers sent, besides the ones the client manages (Host, Content-Length,
  /// Transfer-Encoding, Cookie from the container). Content-Length and
  /// Transfer-Encoding lines are refused (ArgumentException) when sent; use
  /// `SetContentLength`. A value of only spaces is sent as the empty value. Cookie lines
  /// go out in one Cookie line together with the container's cookies, and only to the
  /// scheme, host and port of the request: not after a redirect to another site.
  HttpHeaders& Headers();
  const HttpHeaders& Headers() const noexcept { return headers_; }

  /// The User-Agent header, or nothing.
  std::optional<std::u16string> UserAgent() const { return headers_.Get(u"User-Agent"); }
  /// Sets the User-Agent header; ArgumentException for CR, LF or NUL.
  void SetUserAgent(std::u16string_view value);
  /// The Content-Type header, or nothing.
  std::optional<std::u16string> ContentType() const { return headers_.Get(u"Content-Type"); }
  /// Sets the Content-Type header; ArgumentException for CR, LF or NUL.
  void SetContentType(std::u16string_view value);

  /// The length of the body in bytes, -1 when unknown (the body is then sent with
  /// chunked transfer coding, or is absent).
  std::int64_t ContentLength() const noexcept { return contentLength_; }
  /// Sets the length of the body; below -1 raises ArgumentOutOfRangeException. A body
  /// that turns out shorter or longer makes the request fail.
  void SetContentLength(std::int64_t value);

  /// Whether the connection may stay open after the response (true unless set); false
  /// sends "Connection: close".
  bool KeepAlive() const noexcept { return keepAlive_; }
  void SetKeepAlive(bool value);

  /// The time allowed for making the connection. Zero means no limit; negative raises
  /// ArgumentOutOfRangeException.
  TimeSpan ConnectTimeout() const noexcept { return connectTimeout_; }
  void SetConnectTimeout(TimeSpan value);
  /// The time allowed for the whole exchange, from the start of the request until the
  /// response body has been read (the caller's pauses count). Zero means no limit;
  /// negative raises ArgumentOutOfRangeException.
  TimeSpan Timeout() const noexcept { return timeout_; }
  void SetTimeout(TimeSpan value);

  /// Whether redirects are followed (true unless set; http and https targets only; a
  /// 301, 302 or 303 answer to a POST continues as GET).
  bool AllowAutoRedirect() const noexcept { return allowAutoRedirect_; }
  void SetAllowAutoRedirect(bool value);
  /// The most redirects followed (50 unless set); below 0 raises
  /// ArgumentOutOfRangeException. Exceeding it raises WebException (TooManyRedirects).
  int MaximumAutomaticRedirections() const noexcept { return maxRedirects_; }
  void SetMaximumAutomaticRedirections(int value);

  /// Whether `GetResponse()` raises WebException (ProtocolError) for a status of 400 or
  /// above (true unless set). When false, such a response is returned like any other.
  bool ThrowOnErrorStatus() const noexcept { return throwOnErrorStatus_; }
  void SetThrowOnErrorStatus(bool value);

  /// The most bytes `HttpResponse::ReadAllBytes` and `ReadAllText` accept
  /// (`DefaultMaxResponseBufferSize` unless set); below 0 raises
  /// ArgumentOutOfRangeException. Streams read from the response are not limited.
  std::int64_t MaxResponseBufferSize() const noexcept { return maxResponseBuffer_; }
  void SetMaxResponseBufferSize(std::int64_t value);

  /// The cookie store used, or null (no cookies kept; the default).
  const std::shared_ptr<CookieContainer>& Cookies() const noexcept { return cookies_; }
  void SetCookies(std::shared_ptr<CookieContainer> value);

  /// Gives the body as a stream that is read, from its current position to its end,
  /// while the request is sent; the request owns it and closes it when done. When the
  /// content length is unknown and the stream can seek, the rest of its length is used.
  /// Null removes the body. InvalidOperationException when the request stream was
  /// taken already or the request started.
  void SetRequestBody(std::shared_ptr<IO::Stream> body);

  /// The writable, non-seekable stream of the body. The request starts with the first
  /// write, and every write goes on to the connection before it returns. Close it (or
  /// call `GetResponse()`, which closes it) when the body is complete. Writing more than
  /// `ContentLength()` raises InvalidOperationException; connection errors and time-outs
  /// raise WebException from the write. Returns the same stream on every call.
  /// InvalidOperationException for a GET or HEAD request or after `SetRequestBody`.
  std::shared_ptr<IO::Stream> GetRequestStream();

  /// Sends the request (completing the body) and waits for the response headers.
  /// Raises WebException for failures of the connection, time-outs, too many redirects
  /// and, unless `ThrowOnErrorStatus()` is false, statuses of 400 and above;
  /// InvalidOperationException when the request body was shorter than its content
  /// length or `GetResponse()` was called before. The response owns the connection.
  std::shared_ptr<HttpResponse> GetResponse();

  /// Abandons a running request: the connection is closed and later reads or writes
  /// raise WebException (RequestCanceled). Does nothing before the start or after the
  /// end.
  void Abort() noexcept;

 private:
  void ThrowIfStarted() const;
  Detail::HttpTransfer& Transfer(bool pushBody);

  Uri uri_;
  std::u16string method_ = u"GET";
  HttpHeaders headers_;
  std::int64_t contentLength_ = -1;
  bool keepAlive_ = true;
  TimeSpan connectTimeout_ = DefaultConnectTimeout();
  TimeSpan timeout_ = DefaultTimeout();
  bool allowAutoRedirect_ = true;
  int maxRedirects_ = 50;
  bool throwOnErrorStatus_ = true;
  std::int64_t maxResponseBuffer_ = DefaultMaxResponseBufferSize;
  std::shared_ptr<CookieContainer> cookies_;
  std::shared_ptr<IO::Stream> body_;
  std::shared_ptr<IO::Stream> requestStream_;
  std::shared_ptr<Detail::HttpTransfer> transfer_;
  bool responded_ = false;
};

/// The response to an `HttpRequest`: status, headers and the body, read from the
/// connection as it arrives. `Close()` on the response or its stream releases the
/// connection; otherwise it is released when the response and every stream taken from
/// it are gone. Used by one thread at a time.
class CALVARON_API HttpResponse : public Object, public IDisposable {
 public:
  ~HttpResponse() override;
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;

  /// The status code of the final response (after redirects).
  int StatusCode() const noexcept { return statusCode_; }
  /// The reason phrase of the status line (may be empty; HTTP/2 has none).
  const std::u16string& StatusDescription() const noexcept { return statusDescription_; }
  /// The headers of the final response.
  const HttpHeaders& Headers() const noexcept { return headers_; }
  /// The Content-Length header as a number, or -1.
  std::int64_t ContentLength() const noexcept { return contentLength_; }
  /// The Content-Type header, or the empty text.
  std::u16string ContentType() const;
  /// The URL that answered (differs from the request's after redirects).
  const Uri& ResponseUri() const noexcept { return responseUri_; }

  /// The body as a readable, non-seekable stream; the same stream on every call. Reads
  /// raise WebException for connection failures and time-outs, and
  /// ObjectDisposedException after the response was closed.
  std::shared_ptr<IO::Stream> GetResponseStream();
  /// Reads the rest of the body into memory. WebException (MessageLengthLimitExceeded)
  /// when it exceeds the request's `MaxResponseBufferSize()`.
  std::vector<std::uint8_t> ReadAllBytes();
  /// Reads the rest of the body as text: the byte-order mark when there is one, else
  /// the charset of Content-Type when the library knows it, else UTF-8. Limit and
  /// errors as `ReadAllBytes`.
  std::u16string ReadAllText();

  /// Releases the connection; a second call does nothing.
  void Close() noexcept;
  /// The same as `Close()`.
  void Dispose() override { Close(); }

 private:
  friend class HttpRequest;
  friend class Detail::HttpTransfer;
  HttpResponse() = default;

  int statusCode_ = 0;
  std::u16string statusDescription_;
  HttpHeaders headers_;
  std::int64_t contentLength_ = -1;
  Uri responseUri_ = Uri(u"http://localhost/");
  std::int64_t maxBuffer_ = HttpRequest::DefaultMaxResponseBufferSize;
  std::shared_ptr<Detail::HttpTransfer> transfer_;
  std::shared_ptr<IO::Stream> stream_;
};

}  // namespace Calvaron::Framework
