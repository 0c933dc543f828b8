/// @file
/// The encoding primitives behind `HttpUtility`, shared by the web subsystem: the
/// hexadecimal digit table, escaping of one byte, UTF-8 percent-encoding with a chosen
/// set of unreserved characters, appending HTML encoding and decoding, and the HTML
/// 4.01 entity table.
///
/// These are building blocks of the library, not API for client programs; they live in
/// `Calvaron::Web::Detail` and may change. Everything here is stateless or immutable
/// and safe to use from any thread.
#pragma once

#include <calvaron/platform/export.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Calvaron::Web::Detail {

/// One entry of the HTML entity table.
struct HtmlEntity {
  std::u16string_view Name;  ///< the name between `&` and `;`, case-sensitive
  char16_t Character;
};

/// The encoding primitives; all members are static.
class CALVARON_API WebEncoder final {
 public:
  WebEncoder() = delete;

  /// The digits every encoder of the library writes: upper case.
  static constexpr std::u16string_view HexDigits = u"0123456789ABCDEF";

  /// The value of a hexadecimal digit (either case), or -1 for any other character.
  static constexpr int HexValue(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  /// Whether the form encoding writes `c` unchanged: A–Z, a–z, 0–9 and `! ' ( ) * - . _`.
  static constexpr bool IsUrlSafe(char16_t c) noexcept {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'!' || c == u'\'' || c == u'(' || c == u')' || c == u'*' || c == u'-' ||
           c == u'.' || c == u'_';
  }

  /// Appends the UTF-8 percent-encoding of `text` to `output`: characters for which
  /// `unreserved` is true stay, the space becomes `+` when `spaceAsPlus`, everything
  /// else becomes `%XX` per UTF-8 byte (upper-case digits). A surrogate pair is one
  /// character; an unpaired surrogate is encoded as U+FFFD. `unreserved` is asked
  /// only about ASCII characters.
  template <class Unreserved>
  static void AppendPercentEncoded(std::u16string& output, std::u16string_view text,
                                   Unreserved unreserved, bool spaceAsPlus);

  /// Appends `EncodeHtml(text)` (see `HttpUtility::EncodeHtml`) to `output`.
  static void AppendHtmlEncoded(std::u16string& output, std::u16string_view text);
  /// Appends `EncodeHtmlAttribute(text)` to `output`.
  static void AppendHtmlAttributeEncoded(std::u16string& output, std::u16string_view text);
  /// Appends `DecodeHtml(text)` to `output`.
  static void AppendHtmlDecoded(std::u16string& output, std::u16string_view text);

  /// The character of an entity name (case-sensitive), or `std::nullopt`.
  static std::optional<char16_t> LookupEntity(std::u16string_view name);
  /// The whole entity table, in the order of the HTML 4.01 lists. Immutable; built on
  /// first use and valid until the process ends.
  static std::span<const HtmlEntity> Entities();

 private:
  static void AppendUtf8Escaped(std::u16string& output, char32_t codePoint);
};

template <class Unreserved>
void WebEncoder::AppendPercentEncoded(std::u16string& output, std::u16string_view text,
                                      Unreserved unreserved, bool spaceAsPlus) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      if (unreserved(c)) {
        output.push_back(c);
      } else if (c == u' ' && spaceAsPlus) {
        output.push_back(u'+');
      } else {
        output.push_back(u'%');
        output.push_back(HexDigits[c >> 4]);
        output.push_back(HexDigits[c & 0xF]);
      }
      continue;
    }
    char32_t codePoint = c;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      codePoint = 0xFFFD;
    }
    AppendUtf8Escaped(output, codePoint);
  }
}

}  // namespace Calvaron::Web::Detail
