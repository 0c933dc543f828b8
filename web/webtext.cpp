/*
 * Fetches a text over HTTP through overloads that hand on to each other: a URL becomes a request,
 * a request yields its response, and the response is read to its end and closed.
 */
#include <calvaron/web/webtext.h>

#include <calvaron/platform/exceptions.h>

namespace Calvaron::Web {

using namespace Calvaron::Framework;

std::u16string WebText::GetText(std::u16string_view url) {
  return GetText(std::make_shared<HttpRequest>(url));
}

std::u16string WebText::GetText(const std::shared_ptr<HttpRequest>& request) {
  if (!request) throw ArgumentNullException(u"request");
  return GetText(request->GetResponse());
}

std::u16string WebText::GetText(const std::shared_ptr<HttpResponse>& response) {
  if (!response) throw ArgumentNullException(u"response");
  std::u16string text = response->ReadAllText();
  response->Close();
  return text;
}

}  // namespace Calvaron::Web
