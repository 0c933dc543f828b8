/// @file
/// `WebText`: the body of a web resource as text.
///
/// @code
/// std::u16string page = Calvaron::Web::WebText::GetText(u"https://example.org/");
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/http.h>

#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Web {

/// Reads response bodies as text: a byte-order mark decides the encoding, else the
/// charset of Content-Type when the library knows it, else UTF-8. The body is limited
/// by the request's `MaxResponseBufferSize()`. Thread-safe (no state).
class CALVARON_API WebText {
 public:
  WebText() = delete;
  /// GETs `url`. FormatException for a text that is not an absolute URL,
  /// NotSupportedException for a scheme other than http(s); WebException as
  /// `HttpRequest::GetResponse`.
  static std::u16string GetText(std::u16string_view url);
  /// Sends `request` and reads its response. Null raises ArgumentNullException.
  static std::u16string GetText(const std::shared_ptr<Framework::HttpRequest>& request);
  /// Reads the rest of `response` and closes it. Null raises ArgumentNullException.
  static std::u16string GetText(const std::shared_ptr<Framework::HttpResponse>& response);
};

}  // namespace Calvaron::Web
