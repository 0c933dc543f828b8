// Private helpers of the web sources for caller text placed in protocol text.
#pragma once

#include <calvaron/platform/text.h>

#include <string>
#include <string_view>

namespace Calvaron::Web::Detail {

/// A field or file name for a quoted Content-Disposition parameter: the quote, CR, LF and
/// NUL are percent-escaped, as browsers do, so a name can neither close the parameter,
/// start another header line nor cut the line short. Everything else is UTF-8 as it is.
inline std::string EscapeDispositionName(std::u16string_view name) {
  const std::string utf8 = Framework::ToUtf8(name);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\0':
        out += "%00";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace Calvaron::Web::Detail
