/// @file
/// `HttpUtility`: percent-encoding of URLs and form data, HTML character references
/// and query-string parsing.
///
/// URL encoding writes A–Z, a–z, 0–9 and `! ' ( ) * - . _` unchanged, the space as `+`
/// and every other byte of the text's encoding (UTF-8 unless one is given) as `%`
/// and two upper-case hexadecimal digits. `EncodeUrlUnicode` writes non-ASCII
/// characters as `%uXXXX`, `EncodeUrlPath` escapes only what may not stand in a path.
/// The decoders accept both letter cases, `%XX` and (in the text forms) `%uXXXX`, and
/// leave malformed escapes in the result as literal text: decoding never fails.
///
/// HTML encoding replaces `& " < >` by named references and U+00A0 to U+00FF by
/// decimal references; `DecodeHtml` resolves the 252 named references of HTML 4.01
/// and decimal and hexadecimal numeric references up to U+FFFF, leaving everything it
/// does not recognise as it stands.
///
/// @code
/// using Calvaron::Web::HttpUtility;
/// HttpUtility::EncodeUrl(u"a b&c");            // u"a+b%26c"
/// HttpUtility::EncodeUrl(u"€");                // u"%E2%82%AC"
/// HttpUtility::DecodeUrl(u"%41%42+c");         // u"AB c"
/// HttpUtility::EncodeHtml(u"<b>\"Tom\" & é"); // u"&lt;b&gt;&quot;Tom&quot; &amp; &#233;"
/// HttpUtility::DecodeHtml(u"&lt;&#65;&euro;");  // u"<A€"
/// auto query = HttpUtility::ParseQuery(u"?a=1&b=x+y&a=3");
/// query.Get(u"a");                             // u"1,3"
/// @endcode
///
/// Every function is stateless and may run on any thread at the same time. The
/// entity table is built once, on first use, and is immutable afterwards.
///
/// Byte ranges given as (bytes, offset, count) raise ArgumentOutOfRangeException before
/// any work when the range does not lie inside the bytes. Encodings are borrowed for
/// the call.
#pragma once

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/web/namevaluecollection.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {
class TextWriter;
}

namespace Calvaron::Web {

/// URL and HTML encoding and decoding and query-string parsing; all members are
/// static.
class CALVARON_API HttpUtility final {
 public:
  HttpUtility() = default;

  // ---- URL encoding ------------------------------------------------------------------

  /// The form encoding of `text`: its bytes in `encoding` escaped (space as `+`). A
  /// text made only of characters written unchanged is returned as it is.
  static std::u16string EncodeUrl(
      std::u16string_view text,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());
  /// The form encoding of `bytes`, each byte on its own.
  static std::u16string EncodeUrl(std::span<const std::uint8_t> bytes);
  /// The form encoding of `count` bytes from `offset`. Raises
  /// ArgumentOutOfRangeException unless the array is empty or 0 <= offset < size and
  /// 0 <= count <= size - offset.
  static std::u16string EncodeUrl(std::span<const std::uint8_t> bytes, int offset, int count);

  /// `EncodeUrl(text, encoding)` as ASCII bytes.
  static std::vector<std::uint8_t> EncodeUrlToBytes(
      std::u16string_view text,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());
  /// `EncodeUrl(bytes)` as ASCII bytes.
  static std::vector<std::uint8_t> EncodeUrlToBytes(std::span<const std::uint8_t> bytes);
  /// `EncodeUrl(bytes, offset, count)` as ASCII bytes; range errors as there.
  static std::vector<std::uint8_t> EncodeUrlToBytes(std::span<const std::uint8_t> bytes,
                                                    int offset, int count);

  /// The form encoding of each character on its own, without an encoding: ASCII as
  /// `EncodeUrl`, U+0080 to U+00FF as `%u00XX`, higher code units (each half of a
  /// surrogate pair too) as `%uXXXX`.
  static std::u16string EncodeUrlUnicode(std::u16string_view text);
  /// `EncodeUrlUnicode(text)` as ASCII bytes.
  static std::vector<std::uint8_t> EncodeUrlUnicodeToBytes(std::u16string_view text);

  /// `text` with every character outside U+0021 to U+007E written as the `%XX` escapes
  /// of its UTF-8 bytes (the space as `%20`); `/`, `?`, `=` and the other visible
  /// ASCII characters stay. A surrogate pair is one character; an unpaired surrogate
  /// is escaped as U+FFFD.
  static std::u16string EncodeUrlPath(std::u16string_view text);

  // ---- URL decoding ------------------------------------------------------------------

  /// Decodes `%XX` bytes, `%uXXXX` characters and `+` (space); the bytes are read in
  /// `encoding`, and other characters stand for themselves. A text without `%` and
  /// `+` is returned as it is.
  static std::u16string DecodeUrl(
      std::u16string_view text,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());
  /// Decodes URL-encoded bytes: runs of `%XX` bytes are read in `encoding`, `%uXXXX`
  /// gives a character, `+` a space, and every other byte the character with the same
  /// code (U+0000 to U+00FF), so a raw Latin-1 byte keeps its character.
  static std::u16string DecodeUrl(
      std::span<const std::uint8_t> bytes,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());
  /// As above for `count` bytes from `offset`; a count of 0 gives the empty text.
  /// Otherwise raises ArgumentOutOfRangeException unless 0 <= offset <= size and
  /// 0 <= count <= size - offset.
  static std::u16string DecodeUrl(
      std::span<const std::uint8_t> bytes, int offset, int count,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());

  /// The bytes of `text` in `encoding` with `%XX` and `+` decoded (no `%u` escapes).
  static std::vector<std::uint8_t> DecodeUrlToBytes(
      std::u16string_view text,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());
  /// `bytes` with `%XX` and `+` decoded (no `%u` escapes).
  static std::vector<std::uint8_t> DecodeUrlToBytes(std::span<const std::uint8_t> bytes);
  /// As above for `count` bytes from `offset`. Raises ArgumentOutOfRangeException
  /// unless the count is 0 or 0 <= offset < size and count <= size - offset.
  static std::vector<std::uint8_t> DecodeUrlToBytes(std::span<const std::uint8_t> bytes,
                                                    int offset, int count);

  // ---- HTML --------------------------------------------------------------------------

  /// `text` with `&`, `"`, `<`, `>` as `&amp;`, `&quot;`, `&lt;`, `&gt;`, U+00A0 to
  /// U+00FF as decimal references (`&#233;`) and the full-width U+FF1C and U+FF1E as
  /// `&#65308;` and `&#65310;`. The apostrophe is not encoded, so the result suits text
  /// and double-quoted attributes.
  static std::u16string EncodeHtml(std::u16string_view text);
  /// Writes `EncodeHtml(text)` to `output`; nothing for an empty text.
  static void EncodeHtml(std::u16string_view text, Framework::IO::TextWriter& output);

  /// `text` with only `&`, `"` and `<` replaced by their named references, for a
  /// double-quoted attribute value.
  static std::u16string EncodeHtmlAttribute(std::u16string_view text);
  /// Writes `EncodeHtmlAttribute(text)` to `output`.
  static void EncodeHtmlAttribute(std::u16string_view text, Framework::IO::TextWriter& output);

  /// `text` with named references of the HTML 4.01 table and numeric references
  /// (`&#65;`, `&#x41;`) up to U+FFFF replaced by their characters. Names compare
  /// case-sensitively. An unknown or unterminated reference stays in the text, except
  /// that the digits of an unterminated numeric one are written back in decimal
  /// (`&#x41` at the end becomes `&#65`); a numeric reference above U+FFFF is written
  /// back as a decimal reference.
  static std::u16string DecodeHtml(std::u16string_view text);
  /// Writes `DecodeHtml(text)` to `output`; nothing for an empty text.
  static void DecodeHtml(std::u16string_view text, Framework::IO::TextWriter& output);

  // ---- Query strings -----------------------------------------------------------------

  /// Splits a query string (one leading `?` allowed) into names and values. HTML
  /// references are decoded first (so `&amp;` separates pairs too); pairs are split
  /// at `&`, name and value at the first `=`, and both are URL-decoded in `encoding`.
  /// A pair without `=` has the absent key and the whole pair as value; an empty pair
  /// (between two `&` or after a final one) gives the absent key with an empty value.
  static HttpQSCollection ParseQuery(
      std::u16string_view query,
      const Framework::IO::Encoding& encoding = Framework::IO::Encoding::Utf8());
};

}  // namespace Calvaron::Web
