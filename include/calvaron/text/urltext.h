/// @file
/// `UrlText`: URL texts: prefix stripping, host, canonical form and queries.
///
/// Queries use the separators of the URL query form: "?" starts the query, "&" separates
/// the pairs and "=" a name from its value. Only `BuildQueryUrl` escapes, and only the
/// values; names, and the name and value given to `AddQueryParameter` and `JoinQuery`,
/// are written as they are, so a caller passes them already escaped.
///
/// @code
/// UrlText::BuildQueryUrl(u"http://x/s", {u"q", u"lang"}, {u"a b", u"de"});
///                                      // u"http://x/s?q=a%20b&lang=de"
/// UrlText::Canonicalize(u"HTTP://Example.com:80/a/../b");   // u"http://example.com/b"
/// UrlText::GetHost(u"https://www.example.org/x");           // u"www.example.org"
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/text/texts.h>

#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Text {

/// The prefix that `UrlText::RemovePrefix` strips: "http://".
inline constexpr std::u16string_view UrlPrefixText = u"http://";

/// Functions on URL texts. All are static and may be called from any thread.
class CALVARON_API UrlText {
 public:
  UrlText() = delete;

  /// Absent for an absent or empty text; the rest of the text when it starts with
  /// `UrlPrefixText` (current culture, cut by the length of what matched); otherwise the
  /// text unchanged.
  static OptionalText RemovePrefix(const OptionalText& text);
  /// `RemovePrefix(text)` equals `other` in the current culture ignoring case; false when
  /// it is absent. Only `text` loses its prefix.
  static bool EqualsWithoutPrefix(const OptionalText& text, const OptionalText& other);
  /// The host of `url` read as an absolute URI (RFC 3986), in lower case; the empty text
  /// for an absolute URI without authority ("mailto:..."); absent when `url` is no
  /// absolute URI. Never raises.
  static OptionalText GetHost(std::u16string_view url) noexcept;
  /// The canonical text of the absolute URI `url` (`Framework::CanonicalizeUri`: scheme
  /// and host in lower case, default port dropped, dot segments removed, escapes
  /// normalised). Raises `Framework::UriFormatException` when it is no absolute URI.
  static std::u16string Canonicalize(std::u16string_view url);
  /// `url`, "?", `query`; nothing is escaped.
  static std::u16string JoinQuery(std::u16string_view url, std::u16string_view query);
  /// `url` with the query `name=value&...` of the pairs; each value escaped by RFC 2396
  /// (`Framework::EscapeUriDataString`), names as they are; `url` unchanged when there
  /// are no names. Raises `IndexOutOfRangeException` when `values` has fewer entries
  /// than `names`.
  static std::u16string BuildQueryUrl(std::u16string_view url,
                                      const std::vector<std::u16string>& names,
                                      const std::vector<std::u16string>& values);
  /// As above from one list of name, value, name, value, ... Raises
  /// `IndexOutOfRangeException` for a list of odd length.
  static std::u16string BuildQueryUrl(std::u16string_view url,
                                      const std::vector<std::u16string>& namesAndValues);
  /// Equal in the current culture, case-sensitive.
  static bool AreSame(std::u16string_view a, std::u16string_view b);
  /// Absent for absent; the URL without everything from its first "?" on.
  static OptionalText RemoveQuery(const OptionalText& url);
  /// `url` with the pair `name=value` added: after "&" when the URL has a query already,
  /// after "?" otherwise. Neither is escaped.
  static std::u16string AddQueryParameter(std::u16string_view url, std::u16string_view name,
                                          std::u16string_view value);
};

}  // namespace Calvaron::Text
