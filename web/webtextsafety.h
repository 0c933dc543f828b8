// Private helpers of the web sources for caller text placed in protocol text and in
// error messages.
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
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case '\0': out += "%00"; break;
      default: out += c; break;
    }
  }
  return out;
}

/// Caller text for an error message, in quotes, with control characters written as
/// escapes (\r, \n, \t, \0, \u001B and so on), so a message always stays one line and
/// shows what was given; at most 64 characters of it.
inline std::u16string QuoteForMessage(std::u16string_view text) {
  constexpr std::size_t limit = 64;
  constexpr char16_t hex[] = u"0123456789ABCDEF";
  std::u16string quoted = u"\"";
  for (const char16_t c : text.substr(0, limit)) {
    switch (c) {
      case u'\r': quoted += u"\\r"; break;
      case u'\n': quoted += u"\\n"; break;
      case u'\t': quoted += u"\\t"; break;
      case u'\0': quoted += u"\\0"; break;
      case u'\\': quoted += u"\\\\"; break;
      case u'"': quoted += u"\\\""; break;
      default:
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
          quoted += u"\\u";
          for (int shift = 12; shift >= 0; shift -= 4) quoted += hex[(c >> shift) & 0xF];
        } else {
          quoted += c;
        }
        break;
    }
  }
  if (text.size() > limit) quoted += u"...";
  quoted += u'"';
  return quoted;
}

}  // namespace Calvaron::Web::Detail
