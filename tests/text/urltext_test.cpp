#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/uri.h>
#include <calvaron/text/extensions.h>
#include <calvaron/text/urltext.h>

#include "culturescope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Calvaron::Text {
namespace {

using Testing::InEachCulture;
using Texts = std::vector<std::u16string>;

TEST(UrlText, PrefixAndHost) {
  InEachCulture([] {
    EXPECT_EQ(UrlText::RemovePrefix(std::nullopt), std::nullopt);
    EXPECT_EQ(UrlText::RemovePrefix(u""), std::nullopt);
    EXPECT_EQ(UrlText::RemovePrefix(u"http://a.com/x"), u"a.com/x");
    EXPECT_EQ(UrlText::RemovePrefix(u"HTTP://a.com"), u"HTTP://a.com");  // case-sensitive
    EXPECT_EQ(UrlText::RemovePrefix(u"ftp://a.com"), u"ftp://a.com");
    EXPECT_TRUE(UrlText::EqualsWithoutPrefix(u"http://A.com", u"a.COM"));
    EXPECT_FALSE(UrlText::EqualsWithoutPrefix(u"a.com", u"http://a.com"));
    EXPECT_FALSE(UrlText::EqualsWithoutPrefix(std::nullopt, u"x"));
    EXPECT_FALSE(UrlText::EqualsWithoutPrefix(u"http://x", std::nullopt));
    EXPECT_EQ(UrlText::GetHost(u"https://www.Example.ORG:8080/x?y"), u"www.example.org");
    EXPECT_EQ(UrlText::GetHost(u"http://[::1]/"), u"[::1]");
    EXPECT_EQ(UrlText::GetHost(u"mailto:x@y"), u"");
    EXPECT_EQ(UrlText::GetHost(u"not a url"), std::nullopt);
    EXPECT_EQ(UrlText::GetHost(u"/relative/path"), std::nullopt);
    EXPECT_EQ(UrlText::Canonicalize(u"HTTP://Example.com:80/a/./b/../c?%7e"),
              u"http://example.com/a/c?~");
    EXPECT_THROW(UrlText::Canonicalize(u"example.com"), Framework::UriFormatException);
  });
}

TEST(UrlText, Queries) {
  EXPECT_EQ(UrlText::JoinQuery(u"http://x/s", u"a=b c"), u"http://x/s?a=b c");
  EXPECT_EQ(UrlText::BuildQueryUrl(u"http://x/s", Texts{}, Texts{}), u"http://x/s");
  EXPECT_EQ(UrlText::BuildQueryUrl(u"http://x/s", Texts{u"q", u"lang"}, Texts{u"a b", u"de"}),
            u"http://x/s?q=a%20b&lang=de");
  EXPECT_EQ(UrlText::BuildQueryUrl(u"u", Texts{u"v"}, Texts{u"\u00E4&=?-_.!~*'()"}),
            u"u?v=%C3%A4%26%3D%3F-_.!~*'()");
  EXPECT_EQ(UrlText::BuildQueryUrl(u"u", Texts{u"a"}, Texts{u"1", u"unused"}), u"u?a=1");
  EXPECT_THROW(UrlText::BuildQueryUrl(u"u", Texts{u"a", u"b"}, Texts{u"1"}),
               Framework::IndexOutOfRangeException);
  EXPECT_EQ(UrlText::BuildQueryUrl(u"u", Texts{u"a", u"1", u"b", u"2 3"}), u"u?a=1&b=2%203");
  EXPECT_EQ(UrlText::BuildQueryUrl(u"u", Texts{}), u"u");
  EXPECT_THROW(UrlText::BuildQueryUrl(u"u", Texts{u"a", u"1", u"b"}),
               Framework::IndexOutOfRangeException);
  EXPECT_EQ(UrlText::RemoveQuery(std::nullopt), std::nullopt);
  EXPECT_EQ(UrlText::RemoveQuery(u"http://x/s"), u"http://x/s");
  EXPECT_EQ(UrlText::RemoveQuery(u"http://x/s?a=1?b"), u"http://x/s");
  EXPECT_EQ(UrlText::AddQueryParameter(u"http://x/s", u"a", u"1"), u"http://x/s?a=1");
  EXPECT_EQ(UrlText::AddQueryParameter(u"http://x/s?a=1", u"b", u"2"), u"http://x/s?a=1&b=2");
  InEachCulture([] {
    EXPECT_TRUE(UrlText::AreSame(u"http://x/\u00E4", u"http://x/a\u0308"));
    EXPECT_FALSE(UrlText::AreSame(u"http://x/A", u"http://x/a"));
  });
}

TEST(TextBuilderExtensions, AppendLines) {
  std::u16string text;
  TextBuilderExtensions::AppendLineIfNotNull(text, Framework::Value());
  EXPECT_EQ(text, u"");
  TextBuilderExtensions::AppendLineIfNotNull(text, u"a");
  TextBuilderExtensions::AppendLineIfNotNull(text, 5);
  EXPECT_EQ(text, u"a\n5\n");
  TextBuilderExtensions::AppendFormatLine(text, u"{0}-{1}", 1, u"b");
  const Framework::Value args[] = {Framework::Value(u"c")};
  TextBuilderExtensions::AppendFormatLine(text, u"<{0}>", std::span<const Framework::Value>(args));
  EXPECT_EQ(text, u"a\n5\n1-b\n<c>\n");
  EXPECT_THROW(TextBuilderExtensions::AppendFormatLine(text, u"{1}", 1), Framework::FormatException);
  EXPECT_EQ(text, u"a\n5\n1-b\n<c>\n");
}

TEST(ArrayExtensions, ExistsContainsAndEmptiness) {
  const std::vector<int> numbers{1, 2, 3};
  EXPECT_FALSE(ArrayExtensions::Exists(numbers, [](int n) { return n > 5; }));
  EXPECT_TRUE(ArrayExtensions::Exists(numbers, [](int n) { return n == 2; }));
  EXPECT_TRUE(ArrayExtensions::Contains(numbers, 3));
  EXPECT_FALSE(ArrayExtensions::Contains(numbers, 4));
  EXPECT_TRUE(ArrayExtensions::Contains(Texts{u"a"}, u"a"));
  const std::vector<int> none;
  const std::vector<int>* absent = nullptr;
  EXPECT_TRUE(ArrayExtensions::IsNullOrEmpty(nullptr));
  EXPECT_TRUE(ArrayExtensions::IsNullOrEmpty(absent));
  EXPECT_TRUE(ArrayExtensions::IsNullOrEmpty(none));
  EXPECT_TRUE(ArrayExtensions::IsNullOrEmpty(&none));
  EXPECT_FALSE(ArrayExtensions::IsNullOrEmpty(numbers));
  EXPECT_FALSE(ArrayExtensions::IsNullOrEmpty(&numbers));
}

}  // namespace
}  // namespace Calvaron::Text
