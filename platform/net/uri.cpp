/*
 * Turns the text of an absolute URI into its parts in one normalised spelling, and puts such parts
 * together again as text. Parse does the splitting and hands each component to NormalizeComponent
 * with the characters that component may hold; a fault anywhere ends in Fail, which throws.
 * ParseAbsoluteUri, TryParseAbsoluteUri and CanonicalizeUri are thin layers over Parse and differ
 * in what they return and in how they report a bad text. EscapeUriDataString stands apart: it
 * escapes plain text without parsing it. The code keeps no state between calls.
 */
#include <calvaron/platform/text.h>
#include <calvaron/platform/uri.h>

#include <arpa/inet.h>

#include <cstdint>
#include <string>

namespace Calvaron::Framework {

UriFormatException::UriFormatException() : FormatException(u"The text is not an absolute URI.") {}
UriFormatException::UriFormatException(std::u16string message, std::exception_ptr inner)
    : FormatException(std::move(message), std::move(inner)) {}
UriFormatException::~UriFormatException() = default;

namespace {

constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) {
  return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// Needs a character that IsHex has accepted; there is no check here, and the last line takes
// whatever remains to be A to F. For example, 'b' gives 1 + 10 = 11.
int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return c - u'A' + 10;
}
bool IsUnreserved(char16_t c) {
  return IsAlpha(c) || IsDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool IsSubDelim(char16_t c) {
  return std::u16string_view(u"!$&'()*+,;=").find(c) != std::u16string_view::npos;
}

// The high half of the byte goes first, so 0x2F becomes "%2F". Both indexes lie in 0 to 15 and so
// within HexDigits.
void AppendEscaped(std::u16string& out, std::uint8_t byte) {
  out += u'%';
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 0xF];
}

[[noreturn]] void Fail(std::u16string_view text, std::u16string_view why) {
  throw UriFormatException(u"The text is not an absolute URI (" + std::u16string(why) +
                           u"): " + std::u16string(text));
}

// Normalises one component: escapes get upper-case digits, escapes of unreserved
// characters are decoded, characters beyond ASCII become the escapes of their UTF-8
// bytes (when `allowNonAscii`), and every other character must be one that `allowed`
// accepts. `lower` turns ASCII letters outside escapes to lower case (for hosts).
template <class Allowed>
std::u16string NormalizeComponent(std::u16string_view whole, std::u16string_view part,
                                  Allowed allowed, bool allowNonAscii, bool lower) {
  std::u16string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char16_t c = part[i];
    if (c == u'%') {
      // Both digits must lie inside the part: for "%4" the index of the second digit, 2, equals
      // the size, and the escape is refused.
      if (i + 2 >= part.size() || !IsHex(part[i + 1]) || !IsHex(part[i + 2]))
        Fail(whole, u"a broken escape");
      const auto value = static_cast<char16_t>(HexValue(part[i + 1]) * 16 + HexValue(part[i + 2]));
      // "%7e" gives 7 * 16 + 14 = 126, which is "~" and is written plainly; "%2f" gives 47, a
      // slash, and stays escaped as "%2F", so it cannot turn into a path separator.
      if (IsUnreserved(value)) {
        // A decoded letter must be lowered too, or "%41" and "a" in a host would give different
        // results.
        out += lower ? ToLowerInvariant(value) : value;
      } else {
        AppendEscaped(out, static_cast<std::uint8_t>(value));
      }
      i += 2;
    } else if (c >= 0x80) {
      if (!allowNonAscii) Fail(whole, u"a character beyond ASCII");
      // The whole run of non-ASCII characters at once, so surrogate pairs stay together.
      std::size_t end = i;
      while (end < part.size() && part[end] >= 0x80) ++end;
      for (const char byte : ToUtf8(part.substr(i, end - i)))
        AppendEscaped(out, static_cast<std::uint8_t>(byte));
      // Stops on the last character of the run, because the loop adds one itself.
      i = end - 1;
    } else if (IsUnreserved(c) || allowed(c)) {
      out += lower ? ToLowerInvariant(c) : c;
    } else {
      Fail(whole, u"a character a URI cannot hold");
    }
  }
  return out;
}

// RFC 3986, 5.2.4.
std::u16string RemoveDotSegments(std::u16string_view input) {
  // Whole segments move from input to out, each with its leading slash, and ".." takes the last
  // one off again. "/a/b/../c" first gives "/a/b"; then "/../c" becomes "/c" and out shrinks to
  // "/a", which ends as "/a/c".
  std::u16string out;
  while (!input.empty()) {
    if (input.starts_with(u"../")) {
      input.remove_prefix(3);
    } else if (input.starts_with(u"./")) {
      input.remove_prefix(2);
    } else if (input.starts_with(u"/./")) {
      input.remove_prefix(2);
    } else if (input == u"/.") {
      // The slash is kept, so "/a/." ends as "/a/". The view may point at the literal, which lives
      // as long as the program.
      input = u"/";
    } else if (input.starts_with(u"/../") || input == u"/..") {
      input = input.size() == 3 ? std::u16string_view(u"/") : input.substr(3);
      const std::size_t slash = out.rfind(u'/');
      // With nothing left to take off, out stays empty, so ".." cannot climb above the root:
      // "/../a" gives "/a".
      out.erase(slash == std::u16string::npos ? 0 : slash);
    } else if (input == u"." || input == u"..") {
      input = {};
    } else {
      // The search starts at 1 to pass over the segment's own leading slash. At least one
      // character is therefore taken each time, and the loop ends.
      const std::size_t next = input.find(u'/', 1);
      const std::size_t n = next == std::u16string_view::npos ? input.size() : next;
      out.append(input.substr(0, n));
      input.remove_prefix(n);
    }
  }
  return out;
}

// Expects a lower-case scheme. The result -1 means no known default and can never equal a parsed
// port, so a port given with such a scheme is kept.
int DefaultPort(std::u16string_view scheme) {
  if (scheme == u"http" || scheme == u"ws") return 80;
  if (scheme == u"https" || scheme == u"wss") return 443;
  if (scheme == u"ftp") return 21;
  return -1;
}

bool IsPathChar(char16_t c) { return IsSubDelim(c) || c == u':' || c == u'@'; }

std::u16string ParseHost(std::u16string_view whole, std::u16string_view host) {
  if (host.starts_with(u'[')) {
    if (host.size() < 3 || host.back() != u']') Fail(whole, u"a bad IP literal");
    const std::u16string_view inside = host.substr(1, host.size() - 2);
    std::u16string lowered = ToLowerInvariant(inside);
    if (lowered.starts_with(u'v')) {
      // IPvFuture: "v" hex digits "." then unreserved, sub-delims or ":".
      const std::size_t dot = lowered.find(u'.');
      // Without a dot, ok is false at once and neither loop runs, so the wrapped value of dot + 1
      // is not used as an index. "dot > 1" asks for at least one digit after the "v".
      bool ok = dot != std::u16string::npos && dot > 1 && dot + 1 < lowered.size();
      for (std::size_t i = 1; ok && i < dot; ++i) ok = IsHex(lowered[i]);
      for (std::size_t i = dot + 1; ok && i < lowered.size(); ++i)
        ok = IsUnreserved(lowered[i]) || IsSubDelim(lowered[i]) || lowered[i] == u':';
      if (!ok) Fail(whole, u"a bad IP literal");
    } else {
      // This also refuses "%", and with it zone suffixes, and a null character, which would cut
      // short the C string passed to inet_pton.
      for (char16_t c : lowered)
        if (!IsHex(c) && c != u':' && c != u'.') Fail(whole, u"a bad IPv6 address");
      in6_addr address{};
      if (inet_pton(AF_INET6, ToUtf8(lowered).c_str(), &address) != 1)
        Fail(whole, u"a bad IPv6 address");
    }
    // The address is checked but not rewritten beyond its case: "[::1]" and "[0:0:0:0:0:0:0:1]"
    // stay different texts.
    return u"[" + lowered + u"]";
  }
  return NormalizeComponent(whole, host, IsSubDelim, false, true);
}

UriParts Parse(std::u16string_view text) {
  UriParts uri;
  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  const std::size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon == 0 || !IsAlpha(text[0]))
    Fail(text, u"no scheme");
  for (std::size_t i = 1; i < colon; ++i) {
    const char16_t c = text[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != u'+' && c != u'-' && c != u'.')
      Fail(text, u"a bad scheme");
  }
  // Lowered before DefaultPort is asked further down, as that compares exact lower-case names.
  uri.Scheme = ToLowerInvariant(text.substr(0, colon));
  std::u16string_view rest = text.substr(colon + 1);

  // Fragment and query come off the end first: "#" ends the query, "?" ends the path.
  const std::size_t hash = rest.find(u'#');
  // Taking the fragment first leaves a "?" inside it alone: "a:b#c?d" has the fragment "c?d" and
  // no query. An empty fragment or query still counts as present, so ToString writes its "#" or
  // "?" again.
  if (hash != std::u16string_view::npos) {
    uri.Fragment = NormalizeComponent(
        text, rest.substr(hash + 1), [](char16_t c) { return IsPathChar(c) || c == u'/' || c == u'?'; },
        true, false);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find(u'?');
  if (question != std::u16string_view::npos) {
    uri.Query = NormalizeComponent(
        text, rest.substr(question + 1),
        [](char16_t c) { return IsPathChar(c) || c == u'/' || c == u'?'; }, true, false);
    rest = rest.substr(0, question);
  }

  if (rest.starts_with(u"//")) {
    uri.HasAuthority = true;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find(u'/');
    std::u16string_view authority = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
    // User information must go before the port is looked for, since it may hold ":" itself. A
    // second "@" stays in the host, where it is refused.
    const std::size_t at = authority.find(u'@');
    if (at != std::u16string_view::npos) {
      uri.UserInfo = NormalizeComponent(
          text, authority.substr(0, at),
          [](char16_t c) { return IsSubDelim(c) || c == u':'; }, true, false);
      authority.remove_prefix(at + 1);
    }
    // The port follows the last ":" that stands after an IP literal's closing bracket.
    const std::size_t bracket = authority.rfind(u']');
    std::size_t portColon = authority.rfind(u':');
    // In "[::1]" the last colon is at 2, before the bracket at 4, so there is no port; in
    // "[::1]:80" it is at 5.
    if (portColon != std::u16string_view::npos && bracket != std::u16string_view::npos &&
        portColon < bracket)
      portColon = std::u16string_view::npos;
    std::u16string_view host = authority.substr(0, portColon);
    if (portColon != std::u16string_view::npos) {
      const std::u16string_view port = authority.substr(portColon + 1);
      int value = 0;
      for (char16_t c : port) {
        if (!IsDigit(c)) Fail(text, u"a bad port");
        value = value * 10 + (c - u'0');
        // Checking after each digit keeps value small enough that the next step cannot overflow an
        // int.
        if (value > 65535) Fail(text, u"a bad port");
      }
      if (!port.empty() && value != DefaultPort(uri.Scheme)) uri.Port = value;
    }
    uri.Host = ParseHost(text, host);
  }

  uri.Path = NormalizeComponent(text, rest, [](char16_t c) { return IsPathChar(c) || c == u'/'; },
                                true, false);
  // Runs after escapes are decoded, so "/a/%2E%2E/b" also becomes "/b". A path without a leading
  // slash, as in "mailto:x", is left as it is.
  if (uri.Path.starts_with(u'/')) uri.Path = RemoveDotSegments(uri.Path);
  if (uri.HasAuthority && uri.Path.empty() && DefaultPort(uri.Scheme) >= 0) uri.Path = u"/";
  return uri;
}

}  // namespace

std::u16string UriParts::ToString() const {
  std::u16string out = Scheme;
  out += u':';
  if (HasAuthority) {
    out += u"//";
    if (UserInfo) {
      out += *UserInfo;
      out += u'@';
    }
    out += Host;
    if (Port) {
      out += u':';
      out += ToText(*Port);
    }
  } else if (Path.starts_with(u"//")) {
    // Removing dot segments can leave a path that begins with "//" ("a:/..//b"); written
    // after the scheme alone it would read back as an authority. "/." in front keeps the
    // path and reads back as the same path.
    out += u"/.";
  }
  out += Path;
  if (Query) {
    out += u'?';
    out += *Query;
  }
  if (Fragment) {
    out += u'#';
    out += *Fragment;
  }
  return out;
}

UriParts ParseAbsoluteUri(std::u16string_view text) { return Parse(text); }

// Only a malformed text gives an empty result; other exceptions, such as a failed allocation,
// still reach the caller.
std::optional<UriParts> TryParseAbsoluteUri(std::u16string_view text) {
  try {
    return Parse(text);
  } catch (const UriFormatException&) {
    return std::nullopt;
  }
}

std::u16string CanonicalizeUri(std::u16string_view text) { return Parse(text).ToString(); }

// Existing escapes are not recognised: "%" becomes "%25", so escaping twice changes the text
// again. "a b" gives "a%20b".
std::u16string EscapeUriDataString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsAlpha(c) || IsDigit(c) ||
        std::u16string_view(u"-_.!~*'()").find(c) != std::u16string_view::npos) {
      out += c;
      continue;
    }
    // A surrogate pair is encoded as one code point.
    const std::size_t n =
        (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF)
            ? 2
            : 1;
    for (const char byte : ToUtf8(text.substr(i, n)))
      AppendEscaped(out, static_cast<std::uint8_t>(byte));
    i += n - 1;
  }
  return out;
}

}  // namespace Calvaron::Framework
