/// @file
/// Absolute URIs as text: parsing into parts, the canonical text, and the escaping of
/// data written into a URI.
///
/// The canonical text follows RFC 3986, sections 6.2.2 and 6.2.3: the scheme and the host
/// in lower case, the hexadecimal digits of percent-escapes in upper case, escapes of
/// unreserved characters (letters, digits, `-` `.` `_` `~`) decoded, dot segments of the
/// path removed, an empty or default port dropped (http and ws 80, https and wss 443,
/// ftp 21), and an empty path after a host of those schemes written as `/`. Characters
/// beyond ASCII in the user information, path, query and fragment are written as the
/// percent-escapes of their UTF-8 bytes; any other character that a URI cannot hold
/// (space, control characters, `"` `<` `>` `\` `^` `` ` `` `{` `|` `}`), a malformed
/// escape, a bad host or a port beyond 65535 makes the text no URI.
///
/// @code
/// CanonicalizeUri(u"HTTP://Example.COM:80/a/./b/../c/%7euser?q=%3f");
///                                  // u"http://example.com/a/c/~user?q=%3F"
/// EscapeUriDataString(u"a b&c");   // u"a%20b%26c"
/// @endcode
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <optional>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

/// Raised for a text that is not an absolute URI.
CALVARON_DECLARE_EXCEPTION(UriFormatException, FormatException);

/// The parts of an absolute URI in canonical form. A plain value; `ToString()` gives the
/// canonical text.
struct CALVARON_API UriParts {
  /// The scheme in lower case, without the ":".
  std::u16string Scheme;
  /// Whether the URI has an authority ("//" after the scheme).
  bool HasAuthority = false;
  /// The user information before "@", when there is one.
  std::optional<std::u16string> UserInfo;
  /// The host in lower case (an IP literal keeps its brackets); empty without authority.
  std::u16string Host;
  /// The port, or absent when none is written or it is the scheme's default.
  std::optional<int> Port;
  /// The path, escapes normalised and dot segments removed.
  std::u16string Path;
  /// The query after "?", when there is one (possibly empty).
  std::optional<std::u16string> Query;
  /// The fragment after "#", when there is one (possibly empty).
  std::optional<std::u16string> Fragment;

  /// The canonical text of the URI.
  std::u16string ToString() const;
  friend bool operator==(const UriParts&, const UriParts&) = default;
};

/// Parses `text` as an absolute URI (a scheme, ":" and the rest) into its canonical parts.
/// Raises `UriFormatException` when it is not one.
CALVARON_API UriParts ParseAbsoluteUri(std::u16string_view text);
/// As `ParseAbsoluteUri`, giving nothing in place of the error. Never throws anything
/// but `std::bad_alloc`.
CALVARON_API std::optional<UriParts> TryParseAbsoluteUri(std::u16string_view text);
/// The canonical text of the absolute URI `text`. Raises `UriFormatException` when it is
/// not one.
CALVARON_API std::u16string CanonicalizeUri(std::u16string_view text);

/// `text` escaped as data inside a URI by the rules of RFC 2396: every character but the
/// ASCII letters and digits and the marks `-` `_` `.` `!` `~` `*` `'` `(` `)` becomes the
/// percent-escapes of its UTF-8 bytes, with upper-case hexadecimal digits (a lone
/// surrogate counts as U+FFFD).
CALVARON_API std::u16string EscapeUriDataString(std::u16string_view text);

}  // namespace Calvaron::Framework
