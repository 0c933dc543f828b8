/*
 * Compares HTML encoding and decoding with tables of expected text, then checks the entity table
 * behind the decoder and whether encoded text decodes back to itself. The tables fix the edge
 * cases: unknown names, missing semicolons and numbers too large for one UTF-16 unit. Later tests
 * walk the whole entity table, pass results through a writer and decode from several threads at
 * once.
 */
#include <calvaron/platform/text.h>
#include <calvaron/platform/textwriter.h>
#include <calvaron/web/httputility.h>
#include <calvaron/web/webencoder.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calvaron::Framework::ToText;
using Calvaron::Framework::ToUtf8;
using Calvaron::Framework::IO::StringWriter;
using Calvaron::Web::HttpUtility;
using Calvaron::Web::Detail::WebEncoder;

// Both sides are views of string literals, which live for the whole program. A text containing
// null characters needs an explicit length, or the view would stop at the first one.
struct Case {
  std::u16string_view Input;
  std::u16string_view Expected;
};

TEST(HttpUtility, EncodeHtml) {
  // Only U+00A0 to U+00FF become numeric references, so the neighbours U+009F and U+0100 stay. The
  // fullwidth angle brackets are the exception above that range: U+FF1C is 65308 in decimal. Text
  // that is already encoded is encoded again.
  const Case cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"a&b\"c<d>e", u"a&amp;b&quot;c&lt;d&gt;e"},
      {u"it's", u"it's"},
      {u"\u009F\u00A0\u00E9\u00FF\u0100", u"\u009F&#160;&#233;&#255;\u0100"},
      {u"\uFF1C\uFF1E", u"&#65308;&#65310;"},
      {u"\u20AC\U0001F600", u"\u20AC\U0001F600"},
      {u"&amp;", u"&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpUtility::EncodeHtml(c.Input), c.Expected) << ToUtf8(c.Input);
}

TEST(HttpUtility, EncodeHtmlAttributeReplacesOnlyAmpersandQuoteAndLessThan) {
  const Case cases[] = {
      {u"", u""},
      {u"a&b\"c<d>e'f", u"a&amp;b&quot;c&lt;d>e'f"},
      {u"\u00E9\uFF1C", u"\u00E9\uFF1C"},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpUtility::EncodeHtmlAttribute(c.Input), c.Expected);
}

TEST(HttpUtility, DecodeHtml) {
  // A reference needs its semicolon and a known name in the right case; otherwise its text stays.
  // A second ampersand starts a new attempt, so in the case with 65 and 66 the first reference is
  // kept and only the second becomes B.
  const Case cases[] = {
      {u"", u""},
      {u"no references", u"no references"},
      {u"&lt;&#65;&#x42;&nosuch;", u"<AB&nosuch;"},
      {u"&amp", u"&amp"},
      {u"a&b", u"a&b"},
      {u"&;", u"&;"},
      {u"&&amp;", u"&&"},
      {u"&lt&gt;", u"&lt>"},
      {u"x &euro; y", u"x \u20AC y"},
      {u"&Agrave;&agrave;", u"\u00C0\u00E0"},
      {u"&AMP;&Euro;", u"&AMP;&Euro;"},
      {u"&#X41;&#x6a;&#x6A;", u"Ajj"},
      {u"&#0065;", u"A"},
      {u"&#0x41;", u"A"},
      {std::u16string_view(u"&#;&#x;&#0;"), std::u16string_view(u"\0\0\0", 3)},
      {u"&#65535;", u"\uFFFF"},
      // Above U+FFFF the reference is written back in decimal.
      {u"&#65536;", u"&#65536;"},
      {u"&#128512;", u"&#128512;"},
      {u"&#x1F600;", u"&#128512;"},
      // Two references to surrogates make a pair.
      {u"&#xD83D;&#xDE00;", u"\U0001F600"},
      // Unterminated numeric references: digits are written back in decimal.
      {u"&#65", u"&#65"},
      {u"&#x41", u"&#65"},
      {u"&#65&#66;", u"&#65B"},
      {u"&#12a;", u"&#12a;"},
      {u"&#x41g;", u"&#65g;"},
      {u"&#", u"&#"},
      {u"&", u"&"},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpUtility::DecodeHtml(c.Input), c.Expected) << ToUtf8(c.Input);
}

TEST(HttpUtility, DecodeHtmlNumbersWrapAroundAt32Bits) {
  // The long run of nines is a power of ten minus one. With 32 or more digits that power is a
  // multiple of 2^32, so the value wraps to -1, whose low 16 bits are U+FFFF.
  const Case cases[] = {
      // 2^32 + 65 wraps to 65.
      {u"&#4294967361;", u"A"},
      {u"&#x100000041;", u"A"},
      // 99999999999 mod 2^32 = 1215752191, above U+FFFF.
      {u"&#99999999999;", u"&#1215752191;"},
      // 2^31 reads as a negative number: its low 16 bits, U+0000.
      {u"&#2147483648;", std::u16string_view(u"\0", 1)},
      {u"&#xFFFFFFFF;", u"\uFFFF"},
      // Unterminated: the wrapped value is written back as a signed number.
      {u"&#4294967295", u"&#-1"},
      {u"&#4294967295&", u"&#-1&"},
      {u"&#99999999999999999999999999999999;", u"\uFFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpUtility::DecodeHtml(c.Input), c.Expected) << ToUtf8(c.Input);
}

TEST(HttpUtility, EntityTableHoldsTheHtml4Entities) {
  const auto entities = WebEncoder::Entities();
  ASSERT_EQ(entities.size(), 252u);
  std::set<std::u16string_view> names;
  std::set<char16_t> characters;
  int above00FF = 0;
  for (const auto& e : entities) {
    names.insert(e.Name);
    characters.insert(e.Character);
    if (e.Character > 0xFF) {
      ++above00FF;
      EXPECT_LE(e.Character, 0x2666) << ToUtf8(e.Name);
    }
  }
  // The sets drop duplicates, so sizes equal to the table's show that no name and no character
  // occurs twice.
  EXPECT_EQ(names.size(), 252u);
  EXPECT_EQ(characters.size(), 252u);
  // The total splits into 4 markup characters, 96 from U+00A0 to U+00FF and 152 above, which makes
  // 252.
  EXPECT_EQ(above00FF, 152);
  for (char16_t c = 0xA0; c <= 0xFF; ++c) EXPECT_TRUE(characters.count(c)) << int(c);
  for (char16_t c : {u'"', u'&', u'<', u'>'}) EXPECT_TRUE(characters.count(c));
  // Spot checks across the sets.
  const struct {
    std::u16string_view Name;
    char16_t Character;
  } known[] = {{u"nbsp", 0xA0},    {u"yuml", 0xFF},    {u"Yuml", 0x178},   {u"euro", 0x20AC},
               {u"fnof", 0x192},   {u"Omega", 0x3A9},  {u"piv", 0x3D6},    {u"hellip", 0x2026},
               {u"trade", 0x2122}, {u"hArr", 0x21D4},  {u"sdot", 0x22C5},  {u"rang", 0x232A},
               {u"loz", 0x25CA},   {u"diams", 0x2666}, {u"thetasym", 0x3D1}, {u"zwnj", 0x200C}};
  for (const auto& k : known) EXPECT_EQ(WebEncoder::LookupEntity(k.Name), k.Character);
  // Lookup is case-sensitive: euro is found, EURO is not.
  EXPECT_FALSE(WebEncoder::LookupEntity(u"EURO"));
  EXPECT_FALSE(WebEncoder::LookupEntity(u"apos"));  // not an HTML 4.01 entity
  EXPECT_FALSE(WebEncoder::LookupEntity(u""));
}

TEST(HttpUtility, EveryEntityDecodesAndEncodes) {
  for (const auto& e : WebEncoder::Entities()) {
    const std::u16string reference = u"&" + std::u16string(e.Name) + u";";
    const std::u16string character(1, e.Character);
    EXPECT_EQ(HttpUtility::DecodeHtml(reference), character) << ToUtf8(e.Name);
    EXPECT_EQ(HttpUtility::DecodeHtml(u"[" + reference + u"]"), u"[" + character + u"]");
    // Unterminated, the reference stays.
    EXPECT_EQ(HttpUtility::DecodeHtml(reference.substr(0, reference.size() - 1)),
              reference.substr(0, reference.size() - 1));

    std::u16string expected;
    // Works out the encoder's result independently: the four markup characters get names, others
    // up to U+00FF a number, such as 233 for U+00E9, and anything higher stays as it is.
    switch (e.Character) {
      case u'&': expected = u"&amp;"; break;
      case u'"': expected = u"&quot;"; break;
      case u'<': expected = u"&lt;"; break;
      case u'>': expected = u"&gt;"; break;
      default:
        expected = e.Character <= 0xFF ? u"&#" + ToText(int(e.Character)) + u";" : character;
    }
    EXPECT_EQ(HttpUtility::EncodeHtml(character), expected) << ToUtf8(e.Name);
    EXPECT_EQ(HttpUtility::DecodeHtml(HttpUtility::EncodeHtml(character)), character);
  }
}

TEST(HttpUtility, HtmlEncodingRoundTrips) {
  std::u16string all;
  // The range takes in every entity character, the highest being U+2666. It also holds the
  // ampersand, which both encoders must escape, or the decoder could take original text for a
  // reference.
  for (char32_t c = 1; c < 0x3000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<char16_t>(c));
  }
  // The last character is a surrogate pair, whose two halves must come back together and in order.
  all += u"\uFF1C\uFF1E\U0001F600";
  EXPECT_EQ(HttpUtility::DecodeHtml(HttpUtility::EncodeHtml(all)), all);
  EXPECT_EQ(HttpUtility::DecodeHtml(HttpUtility::EncodeHtmlAttribute(all)), all);
}

TEST(HttpUtility, HtmlWriterFormsWriteTheResult) {
  StringWriter writer;
  HttpUtility::EncodeHtml(u"", writer);
  HttpUtility::EncodeHtml(u"<a>", writer);
  HttpUtility::EncodeHtmlAttribute(u"\"", writer);
  HttpUtility::DecodeHtml(u"", writer);
  HttpUtility::DecodeHtml(u"&gt;", writer);
  // The calls append to one writer in turn, and the empty inputs add nothing.
  EXPECT_EQ(writer.ToString(), u"&lt;a&gt;&quot;>");
}

TEST(HttpUtility, DecodeHtmlIsSafeFromManyThreadsAtOnce) {
  // The entity table may be first used here; every thread must see it complete.
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed, and the totals are read only
  // after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 200; ++i) {
        if (HttpUtility::DecodeHtml(u"&diams;&eacute;&amp;") != u"\u2666\u00E9&") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
