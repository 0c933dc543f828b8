/// @file
/// Cookie-keeping web clients (namespace `Calvaron::Web`): `CookieWebClient` fetches and
/// sends whole resources and keeps the cookies responses set; `SharedCookieWebClient`
/// uses one cookie store for the whole process; `CookieWebClientFactory` makes clients
/// that share the factory's store.
///
/// @code
/// Calvaron::Web::CookieWebClientFactory factory;
/// auto client = factory.CreateClient();
/// client->UploadString(u"https://example.org/login", u"user=me&password=secret");
/// std::u16string page = factory.CreateClient()->DownloadString(u"https://example.org/home");
/// @endcode
///
/// A client is used by one thread at a time; the cookie stores may be shared by clients
/// on any number of threads.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/http.h>
#include <calvaron/platform/object.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Web {

/// An HTTP client for whole resources that keeps cookies between its requests. Each
/// operation creates one request through `GetWebRequest`, which derived classes may
/// override. Errors of the HTTP client (`WebException`, also for statuses of 400 and
/// above) pass to the caller. Made with `std::make_shared`.
class CALVARON_API CookieWebClient : public Framework::Object {
 public:
  CookieWebClient() = default;
  ~CookieWebClient() override;

  /// The cookie store attached to every request, or null (none kept; the initial
  /// state).
  virtual std::shared_ptr<Framework::CookieContainer> Cookies() const;
  /// Replaces the cookie store (null: none).
  virtual void SetCookies(std::shared_ptr<Framework::CookieContainer> value);

  /// Headers added to every request (header rules as `HttpHeaders`).
  Framework::HttpHeaders& Headers() noexcept { return headers_; }
  /// The total time-out of each request (`HttpRequest::DefaultTimeout()` unless set);
  /// negative raises ArgumentOutOfRangeException.
  Framework::TimeSpan Timeout() const noexcept { return timeout_; }
  void SetTimeout(Framework::TimeSpan value);

  /// GETs `url` and returns the body (limit `HttpRequest::MaxResponseBufferSize()`).
  /// FormatException for a text that is not an absolute URL, NotSupportedException for
  /// other schemes than http(s).
  std::vector<std::uint8_t> DownloadData(std::u16string_view url);
  /// GETs `url` and returns the body as text (byte-order mark, charset, else UTF-8).
  std::u16string DownloadString(std::u16string_view url);
  /// Sends `data` with `method` (POST unless given) and returns the response body.
  std::vector<std::uint8_t> UploadData(std::u16string_view url, std::span<const std::uint8_t> data,
                                       std::u16string_view method = u"POST");
  /// Sends `text` in UTF-8 as application/x-www-form-urlencoded (the content type
  /// header of `Headers()` wins when set) and returns the response body as text.
  std::u16string UploadString(std::u16string_view url, std::u16string_view text,
                              std::u16string_view method = u"POST");

 protected:
  /// The request for one operation: a request for `uri` with `Headers()`, `Timeout()`
  /// and `Cookies()` attached.
  virtual std::shared_ptr<Framework::HttpRequest> GetWebRequest(const Framework::Uri& uri);

 private:
  std::shared_ptr<Framework::CookieContainer> cookies_;
  Framework::HttpHeaders headers_;
  Framework::TimeSpan timeout_ = Framework::HttpRequest::DefaultTimeout();
};

/// A `CookieWebClient` whose cookie store is the one store of the process, shared by
/// every instance on every thread.
class CALVARON_API SharedCookieWebClient : public CookieWebClient {
 public:
  /// The process-wide store, made on first use.
  std::shared_ptr<Framework::CookieContainer> Cookies() const override;
  /// Does nothing: the store cannot be replaced.
  void SetCookies(std::shared_ptr<Framework::CookieContainer> value) override;
  /// The process-wide store itself.
  static const std::shared_ptr<Framework::CookieContainer>& SharedCookies();
};

/// Makes `CookieWebClient`s that share the factory's own cookie store. Thread-safe.
class CALVARON_API CookieWebClientFactory : public Framework::Object {
 public:
  CookieWebClientFactory();
  ~CookieWebClientFactory() override;
  /// A new client whose cookie store is the factory's.
  std::shared_ptr<CookieWebClient> CreateClient() const;
  /// The factory's store.
  const std::shared_ptr<Framework::CookieContainer>& Cookies() const noexcept { return cookies_; }

 private:
  std::shared_ptr<Framework::CookieContainer> cookies_;
};

}  // namespace Calvaron::Web
