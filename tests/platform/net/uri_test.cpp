/*
 * Checks URI canonicalisation, parsing and data escaping by comparing exact UTF-16 results, with
 * ToUtf8 used only to print the failing input. Accepted texts run through CanonicalizeUri twice,
 * so a rule that changes its own output is caught. Refused texts go to both the throwing and the
 * optional-returning entry point, which must agree. The tests share no state and can run in any
 * order.
 */
#include <calvaron/platform/text.h>
#include <calvaron/platform/uri.h>

#include <gtest/gtest.h>

namespace Calvaron::Framework {
namespace {

TEST(Uri, CanonicalTextNormalisesCaseEscapesDotsAndPorts) {
  struct Case {
    std::u16string_view in, out;
  };
  // Escapes of unreserved characters are decoded before dot segments are removed, so /b/%2E%2E/c
  // becomes /b/../c and then /c. Ports compare as numbers: 0080 is 80, the http default, and is
  // dropped. Scheme and host are lowercased, but user info and path keep their case.
  const Case cases[] = {
      {u"HTTP://Example.COM:80/a/./b/../c/%7euser?q=%3f", u"http://example.com/a/c/~user?q=%3F"},
      {u"http://example.com", u"http://example.com/"},
      {u"https://example.com:443", u"https://example.com/"},
      {u"https://example.com:8443/x", u"https://example.com:8443/x"},
      {u"http://example.com:/x", u"http://example.com/x"},
      {u"http://example.com:0080/x", u"http://example.com/x"},
      {u"http://a/b/c/./../../g", u"http://a/g"},
      {u"http://a/../../g", u"http://a/g"},
      {u"http://a/b/%2E%2E/c", u"http://a/c"},
      {u"http://a/%41%62%2d%5F%7E", u"http://a/Ab-_~"},
      {u"http://a/%2f%3a%c3%a4", u"http://a/%2F%3A%C3%A4"},
      {u"http://%45X.com/", u"http://ex.com/"},
      {u"http://User:Pw@Host/P", u"http://User:Pw@host/P"},
      {u"http://[2001:DB8::1]:8080/", u"http://[2001:db8::1]:8080/"},
      {u"http://a/\u00E4?\u00E4#\u00E4", u"http://a/%C3%A4?%C3%A4#%C3%A4"},
      {u"http://a/?#", u"http://a/?#"},
      {u"mailto:Someone@Example.com", u"mailto:Someone@Example.com"},
      {u"urn:ISBN:0-395", u"urn:ISBN:0-395"},
      {u"file:///tmp/./x", u"file:///tmp/x"},
      {u"foo://host", u"foo://host"},
      // Without authority a path may not begin with "//": it would read back as one.
      {u"a:/..//b", u"a:/.//b"},
      {u"d:/d:/..//..:/d:.", u"d:/.//..:/d:."},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CanonicalizeUri(k.in), k.out) << ToUtf8(k.in);
    // The canonical text is a fixed point.
    EXPECT_EQ(CanonicalizeUri(k.out), k.out) << ToUtf8(k.out);
  }
}

TEST(Uri, TextsThatAreNoAbsoluteUriRaise) {
  // A non-ASCII letter is refused in a host, though the same letter in a path is merely escaped.
  // Port 99999 is above the 65535 limit.
  for (const std::u16string_view text :
       {u"", u"example.com/x", u"/relative", u"1http://a/", u"ht tp://a/", u"http://a/b c",
        u"http://a/%zz", u"http://a/%4", u"http://a:99999/", u"http://a:8x/", u"http://[::1/",
        u"http://[zz::1]/", u"http://\u00E4.com/", u"http://a/<b>", u"http://a/#x#y",
        u"http://a@b@c/"}) {
    EXPECT_THROW(CanonicalizeUri(text), UriFormatException) << ToUtf8(text);
    EXPECT_FALSE(TryParseAbsoluteUri(text).has_value()) << ToUtf8(text);
  }
  EXPECT_THROW(ParseAbsoluteUri(u"nope"), FormatException);
}

TEST(Uri, PartsOfAnAbsoluteUri) {
  const UriParts parts = ParseAbsoluteUri(u"HTTPS://me@Host.Example:8443/a/../b?x=1#top");
  EXPECT_EQ(parts.Scheme, u"https");
  EXPECT_TRUE(parts.HasAuthority);
  EXPECT_EQ(parts.UserInfo, u"me");
  EXPECT_EQ(parts.Host, u"host.example");
  EXPECT_EQ(parts.Port, 8443);
  EXPECT_EQ(parts.Path, u"/b");
  EXPECT_EQ(parts.Query, u"x=1");
  EXPECT_EQ(parts.Fragment, u"top");
  // With no "//" after the scheme, the "@" is plain path text and splits off neither user info nor
  // host.
  const UriParts mail = ParseAbsoluteUri(u"mailto:x@y");
  EXPECT_FALSE(mail.HasAuthority);
  EXPECT_EQ(mail.Host, u"");
  EXPECT_EQ(mail.Path, u"x@y");
}

TEST(Uri, DataEscapingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(EscapeUriDataString(u"azAZ09-_.!~*'()"), u"azAZ09-_.!~*'()");
  EXPECT_EQ(EscapeUriDataString(u"a b&c=d/e?f#g%h+i"), u"a%20b%26c%3Dd%2Fe%3Ff%23g%25h%2Bi");
  EXPECT_EQ(EscapeUriDataString(u"\u00E4\u20AC"), u"%C3%A4%E2%82%AC");
  // The surrogate pair must be joined into one code point first, giving four UTF-8 bytes rather
  // than two separate sequences.
  EXPECT_EQ(EscapeUriDataString(u"\U0001F600"), u"%F0%9F%98%80");
  EXPECT_EQ(EscapeUriDataString(std::u16string(1, char16_t{0xD800})), u"%EF%BF%BD");  // a lone surrogate is U+FFFD
  EXPECT_EQ(EscapeUriDataString(u""), u"");
}

}  // namespace
}  // namespace Calvaron::Framework
