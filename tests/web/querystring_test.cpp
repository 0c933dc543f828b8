/*
 * Checks how a query string becomes an ordered collection with several values per key, and how
 * that collection is written out again. The first tests fill collections by hand to fix key
 * matching, order and copying; the later ones parse text and compare the resulting entries or
 * their written form. An absent key (nullopt) is kept apart from an empty one (u""). Each test
 * builds its own collections, so none depends on another having run.
 */
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/web/httputility.h>
#include <calvaron/web/namevaluecollection.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::ArgumentOutOfRangeException;
using Calvaron::Framework::IO::Encoding;
using Calvaron::Web::HttpQSCollection;
using Calvaron::Web::HttpUtility;
using Calvaron::Web::NameValueCollection;

using Key = std::optional<std::u16string>;
using Values = std::vector<std::u16string>;

// The collection as (key, values) pairs in order.
std::vector<NameValueCollection::Entry> Entries(const NameValueCollection& c) {
  return {c.begin(), c.end()};
}

// Case is ignored beyond ASCII too: U+00C9 matches U+00E9, so the five adds leave three entries.
TEST(NameValueCollection, KeysIgnoreCaseAndKeepTheirOrder) {
  NameValueCollection c;
  c.Add(u"Accept", u"text/html");
  c.Add(u"b", u"2");
  c.Add(u"ACCEPT", u"text/plain");
  c.Add(u"\u00C9t\u00E9", u"x");
  c.Add(u"\u00E9T\u00C9", u"y");
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Get(u"accept"), u"text/html,text/plain");
  EXPECT_EQ(c.Get(u"\u00E9t\u00E9"), u"x,y");
  EXPECT_EQ(c.GetKey(0), u"Accept");  // the first spelling stays
  EXPECT_EQ(c.Get(1), u"2");
  EXPECT_EQ(c.Get(u"missing"), std::nullopt);
  EXPECT_TRUE(c.GetValues(u"missing").empty());
  // The two iterators come from separate calls and form one range only if GetValues refers to
  // storage inside the collection; iterators into two returned copies could not be paired.
  EXPECT_EQ(Values(c.GetValues(u"ACCept").begin(), c.GetValues(u"ACCept").end()),
            (Values{u"text/html", u"text/plain"}));
  EXPECT_THROW(c.Get(3), ArgumentOutOfRangeException);
  EXPECT_THROW(c.GetKey(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(c.GetValues(3), ArgumentOutOfRangeException);
}

TEST(NameValueCollection, AbsentKeyIsAKeyOfItsOwn) {
  NameValueCollection c;
  c.Add(std::nullopt, u"a");
  c.Add(u"", u"b");
  c.Add(std::nullopt, u"c");
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Get(std::nullopt), u"a,c");
  EXPECT_EQ(c.Get(u""), u"b");
  EXPECT_EQ(c.Keys(), (std::vector<Key>{std::nullopt, u""}));
  c.Remove(std::nullopt);
  EXPECT_FALSE(c.ContainsKey(std::nullopt));
  EXPECT_TRUE(c.ContainsKey(u""));
}

TEST(NameValueCollection, SetRemoveAndCopies) {
  NameValueCollection c;
  c.Add(u"a", u"1");
  c.Add(u"b", u"2");
  c.Add(u"c", u"3");
  c.Add(u"A", u"4");
  // Set replaces both values of "a" (1 and 4) but keeps its place, while the new key "d" goes to
  // the end.
  c.Set(u"a", u"5");
  c.Set(u"d", u"6");
  EXPECT_EQ(c.Get(u"a"), u"5");
  c.Remove(u"B");
  c.Remove(u"nothing");
  EXPECT_EQ(c.Keys(), (std::vector<Key>{u"a", u"c", u"d"}));
  // Lookups still find keys that moved.
  EXPECT_EQ(c.Get(u"c"), u"3");
  EXPECT_EQ(c.Get(u"d"), u"6");

  NameValueCollection copy = c;
  copy.Add(u"c", u"7");
  EXPECT_EQ(copy.Get(u"C"), u"3,7");
  EXPECT_EQ(c.Get(u"C"), u"3");
  EXPECT_NE(copy, c);
  copy.Set(u"c", u"3");
  EXPECT_EQ(copy, c);
  c.Clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.Get(u"a"), std::nullopt);
}

// A part without "=" is a value under the absent key, so "&" alone gives two empty values. The
// first "=" splits key from value, and an escaped separator does not split: "%26=%3D" yields the
// key "&" with the value "=".
TEST(HttpUtility, ParseQuery) {
  const struct {
    std::u16string_view Query;
    std::vector<NameValueCollection::Entry> Expected;
  } cases[] = {
      {u"", {}},
      {u"?", {}},
      {u"?a=1&b=2&a=3", {{u"a", {u"1", u"3"}}, {u"b", {u"2"}}}},
      {u"a&=x", {{std::nullopt, {u"a"}}, {u"", {u"x"}}}},
      {u"a=1&amp;b=2", {{u"a", {u"1"}}, {u"b", {u"2"}}}},
      {u"a=1&", {{u"a", {u"1"}}, {std::nullopt, {u""}}}},
      {u"a=1&&b", {{u"a", {u"1"}}, {std::nullopt, {u"", u"b"}}}},
      {u"&", {{std::nullopt, {u"", u""}}}},
      {u"A=1&a=2", {{u"A", {u"1", u"2"}}}},
      {u"??a=1", {{u"a", {u"1"}}}},
      {u"a==b", {{u"a", {u"=b"}}}},
      {u"a=", {{u"a", {u""}}}},
      {u"q=caf%C3%A9+au+lait&e=%E2%82%AC&x=%uD83D%uDE00",
       {{u"q", {u"caf\u00E9 au lait"}}, {u"e", {u"\u20AC"}}, {u"x", {u"\U0001F600"}}}},
      {u"%26=%3D&b%20c=d", {{u"&", {u"="}}, {u"b c", {u"d"}}}},
      {u"a=%zz&b=100%", {{u"a", {u"%zz"}}, {u"b", {u"100%"}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Entries(HttpUtility::ParseQuery(c.Query)), c.Expected)
        << Calvaron::Framework::ToUtf8(c.Query);
  }
  EXPECT_EQ(HttpUtility::ParseQuery(u"?a=1&b=2&a=3").Get(u"a"), u"1,3");
  EXPECT_EQ(HttpUtility::ParseQuery(u"a=%E9", Encoding::Latin1()).Get(u"a"), u"\u00E9");
}

// The values of one key are joined by commas into a single pair, and nothing is escaped again. An
// absent key is written like an empty one, as "=x".
TEST(HttpQSCollection, ToStringWritesTheQueryForm) {
  EXPECT_EQ(HttpQSCollection().ToString(), u"");
  EXPECT_EQ(HttpUtility::ParseQuery(u"a=1&b=2&a=3").ToString(), u"a=1,3&b=2");
  EXPECT_EQ(HttpUtility::ParseQuery(u"x&=y&z=").ToString(), u"=x&=y&z=");
  EXPECT_EQ(HttpUtility::ParseQuery(u"a=b+c").ToString(), u"a=b c");
}

}  // namespace
