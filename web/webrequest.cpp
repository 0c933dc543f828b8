/*
 * Sends HTTP requests that carry a common set of headers, a time-out and a cookie container.
 * Downloads and uploads alike build their request in GetWebRequest, read the whole answer and then
 * close the response. Cookies persist between requests because the container is shared by pointer:
 * per client, across the clients of one factory, or across the process.
 */
#include <calvaron/web/webrequest.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

namespace Calvaron::Web {

using namespace Calvaron::Framework;

CookieWebClient::~CookieWebClient() = default;

std::shared_ptr<CookieContainer> CookieWebClient::Cookies() const { return cookies_; }

void CookieWebClient::SetCookies(std::shared_ptr<CookieContainer> value) { cookies_ = std::move(value); }

void CookieWebClient::SetTimeout(TimeSpan value) {
  if (value < TimeSpan::Zero()) throw ArgumentOutOfRangeException(u"value", u"A time-out must not be negative.");
  timeout_ = value;
}

std::shared_ptr<HttpRequest> CookieWebClient::GetWebRequest(const Uri& uri) {
  auto request = std::make_shared<HttpRequest>(uri);
  for (const auto& line : headers_) request->Headers().Add(line.Name, line.Value);
  request->SetTimeout(timeout_);
  // Asks Cookies() instead of reading the field, so the accessor alone decides which container a
  // request uses.
  request->SetCookies(Cookies());
  return request;
}

std::vector<std::uint8_t> CookieWebClient::DownloadData(std::u16string_view url) {
  auto response = GetWebRequest(Uri(url))->GetResponse();
  auto bytes = response->ReadAllBytes();
  response->Close();
  return bytes;
}

std::u16string CookieWebClient::DownloadString(std::u16string_view url) {
  auto response = GetWebRequest(Uri(url))->GetResponse();
  auto text = response->ReadAllText();
  response->Close();
  return text;
}

namespace {

std::shared_ptr<HttpResponse> Upload(HttpRequest& request, std::span<const std::uint8_t> data,
                                     std::u16string_view method) {
  // Method and length are set before the body is written, and the response is requested last.
  // Empty data opens no request stream.
  request.SetMethod(method);
  request.SetContentLength(static_cast<std::int64_t>(data.size()));
  if (!data.empty()) request.GetRequestStream()->Write(data);
  return request.GetResponse();
}

}  // namespace

std::vector<std::uint8_t> CookieWebClient::UploadData(std::u16string_view url, std::span<const std::uint8_t> data,
                                                      std::u16string_view method) {
  auto request = GetWebRequest(Uri(url));
  auto response = Upload(*request, data, method);
  auto bytes = response->ReadAllBytes();
  response->Close();
  return bytes;
}

std::u16string CookieWebClient::UploadString(std::u16string_view url, std::u16string_view text,
                                             std::u16string_view method) {
  auto request = GetWebRequest(Uri(url));
  // A content type that the request already has is kept; form data is only the fallback.
  if (!request->ContentType()) request->SetContentType(u"application/x-www-form-urlencoded");
  // Converted first because the content length counts bytes: U+00E9 is one unit in `text` but two
  // bytes in UTF-8.
  const std::string utf8 = ToUtf8(text);
  auto response = Upload(*request, std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()), method);
  auto answer = response->ReadAllText();
  response->Close();
  return answer;
}

const std::shared_ptr<CookieContainer>& SharedCookieWebClient::SharedCookies() {
  // Created on first use and then the same container for every caller in the process.
  static const auto cookies = std::make_shared<CookieContainer>();
  return cookies;
}

std::shared_ptr<CookieContainer> SharedCookieWebClient::Cookies() const { return SharedCookies(); }

// The argument is ignored, so the process-wide container cannot be replaced through one client.
void SharedCookieWebClient::SetCookies(std::shared_ptr<CookieContainer>) {}

CookieWebClientFactory::CookieWebClientFactory() : cookies_(std::make_shared<CookieContainer>()) {}
CookieWebClientFactory::~CookieWebClientFactory() = default;

std::shared_ptr<CookieWebClient> CookieWebClientFactory::CreateClient() const {
  auto client = std::make_shared<CookieWebClient>();
  // Shares the pointer, so the clients of this factory see each other's cookies, even after the
  // factory is gone.
  client->SetCookies(cookies_);
  return client;
}

}  // namespace Calvaron::Web
