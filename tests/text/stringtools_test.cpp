/*
 * Pins down the StringTools functions by literal inputs and results, with the borders between
 * null, empty and absent matches given particular attention. Results that must not depend on the
 * culture are checked inside InEachCulture, while the Turkish rules for dotted and dotless i are
 * checked under a CultureScope of their own. Searches for markers and comparisons of text are
 * partly linguistic, so some cases use composed and decomposed forms of one letter. The last tests
 * pass bytes through memory streams to check encoding, position and closing.
 */
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/value.h>
#include <calvaron/text/stringtools.h>

#include "culturescope.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace Calvaron::Text {
namespace {

using Framework::ArgumentOutOfRangeException;
using Framework::Value;
using Testing::CultureScope;
using Testing::InEachCulture;
using Texts = std::vector<std::u16string>;

TEST(StringTools, RemovalAndReplacement) {
  // Every occurrence goes, not only the first: b-an-an-a leaves "ba".
  EXPECT_EQ(StringTools::Remove(u"banana", u"an"), u"ba");
  EXPECT_EQ(StringTools::Remove(u"aaa", u"aa"), u"a");  // non-overlapping, left to right
  EXPECT_EQ(StringTools::Remove(u"Banana", u"b"), u"Banana");  // ordinal
  EXPECT_THROW(StringTools::Remove(u"abc", u""), Framework::ArgumentException);
  EXPECT_EQ(StringTools::Remove(u"a1b2", [](char16_t c) { return c >= u'0' && c <= u'9'; }),
            u"ab");
  // The items are applied one after the other, each to the result so far: without "b" the text is
  // "acad", and only then is there an "ac" to remove. The opposite order would leave "acad".
  EXPECT_EQ(StringTools::Remove(u"abcabd", Texts{u"b", u"ac"}), u"ad");
  // One empty item is enough for the error, even after a usable one.
  EXPECT_THROW(StringTools::Remove(u"abc", Texts{u"a", u""}), Framework::ArgumentException);
  EXPECT_EQ(StringTools::RemoveWhitespace(u" a\tb\u00A0c\u2028d\n"), u"abcd");
  EXPECT_EQ(StringTools::ReplaceWhitespace(u"a b\tc", u'_'), u"a_b_c");
  EXPECT_EQ(StringTools::ReplaceChars(u"a-b+c", u"-+", u' '), u"a b c");
  // The items are sets of characters, not substrings: "+=" removes the separate "+" and "=".
  EXPECT_EQ(StringTools::RemoveChars(u"a-b+c=d", Texts{u"-", u"+="}), u"abcd");
}

TEST(StringTools, TruncationRejectsNegativeLengths) {
  EXPECT_EQ(StringTools::Truncate(u"abcdef", 3), u"abc");
  EXPECT_EQ(StringTools::Truncate(u"abc", 3), u"abc");
  EXPECT_EQ(StringTools::Truncate(u"abc", 0), u"");
  EXPECT_EQ(StringTools::Truncate(std::nullopt, 3), std::nullopt);
  // The marker comes on top of the length, so the result is longer than the 3 characters kept.
  EXPECT_EQ(StringTools::TruncateWithMarker(u"abcdef", 3), u"abc" + std::u16string(TruncationMarker));
  EXPECT_EQ(StringTools::TruncateWithMarker(u"abc", 3), u"abc");
  for (const int length : {-1, INT_MIN}) {
    EXPECT_THROW(StringTools::Truncate(u"abc", length), ArgumentOutOfRangeException);
    EXPECT_THROW(StringTools::TruncateWithMarker(u"abc", length), ArgumentOutOfRangeException);
    // The length is checked even when there is no text, so null does not hide a negative length.
    EXPECT_THROW(StringTools::Truncate(std::nullopt, length), ArgumentOutOfRangeException);
  }
}

TEST(StringTools, SmallConversions) {
  EXPECT_EQ(StringTools::TrimOrNull(std::nullopt), std::nullopt);
  EXPECT_EQ(StringTools::TrimOrNull(u" \ta b \n"), u"a b");
  // An empty Value becomes null, whereas a Value holding an empty text stays an empty text.
  EXPECT_EQ(StringTools::ToStringOrNull(Value()), std::nullopt);
  EXPECT_EQ(StringTools::ToStringOrNull(Value(42)), u"42");
  EXPECT_EQ(StringTools::ToStringOrNull(Value(u"")), u"");
  {
    // The inner block restores the previous culture before the checks that follow it.
    const CultureScope tr(u"tr-TR");
    EXPECT_EQ(StringTools::LowerFirst(u"IRMAK"), u"\u0131RMAK");
    EXPECT_EQ(StringTools::ToUpper(u"i\u0131"), u"\u0130I");
    EXPECT_EQ(StringTools::ToLower(u"I\u0130"), u"\u0131i");
  }
  InEachCulture([] {
    EXPECT_EQ(StringTools::LowerFirst(u""), u"");
    EXPECT_EQ(StringTools::LowerFirst(u"ABC"), u"aBC");
    // The sharp s has no single-character capital in this mapping, so it stays and the length does
    // not change; an expansion to "SS" would fail here.
    EXPECT_EQ(StringTools::ToUpper(u"stra\u00DFe"), u"STRA\u00DFE");
  });
}

TEST(StringTools, ExtractionBetweenMarkers) {
  InEachCulture([] {
    // The end index is exclusive: 1 to 3 takes the characters at 1 and 2.
    EXPECT_EQ(StringTools::SubstringBetween(u"abcdef", 1, 3), u"bc");
    // An empty range wins over the bounds check, so 9 is accepted in a text of three characters.
    EXPECT_EQ(StringTools::SubstringBetween(u"abc", 9, 2), u"");  // start ≥ end first
    EXPECT_THROW(StringTools::SubstringBetween(u"abc", -1, 2), ArgumentOutOfRangeException);
    EXPECT_THROW(StringTools::SubstringBetween(u"abc", 1, 4), ArgumentOutOfRangeException);

    // Between runs from the first start marker to the last end marker, here from 1 to 5.
    // BetweenFirst stops at the first end marker after the start.
    EXPECT_EQ(StringTools::Between(u"a[b]c]d", u"[", u"]"), u"b]c");
    EXPECT_EQ(StringTools::BetweenFirst(u"a[b]c]d", u"[", u"]"), u"b");
    // Between finds both markers and returns an empty text for the reversed order. BetweenFirst
    // looks for the end only behind the start, so the same text gives null below.
    EXPECT_EQ(StringTools::Between(u"a]b[c", u"[", u"]"), u"");  // end before start
    EXPECT_EQ(StringTools::Between(u"abc", u"[", u"]"), std::nullopt);
    EXPECT_EQ(StringTools::Between(u"a[bc", u"[", u"]"), std::nullopt);
    EXPECT_EQ(StringTools::BetweenFirst(u"a]b[c", u"[", u"]"), std::nullopt);
    EXPECT_EQ(StringTools::BetweenFirst(u"<<x>>", u"<<", u">>"), u"x");
    EXPECT_EQ(StringTools::BetweenFirst(u"[]", u"[", u"]"), u"");

    // Both affixes are matched against the original text and may overlap: two characters from each
    // side of "abc" leave nothing. Testing the suffix after cutting the prefix would leave "c".
    EXPECT_EQ(StringTools::TrimAffixes(u"abc", u"ab", u"bc"), u"");
    EXPECT_EQ(StringTools::TrimAffixes(u"[x]", u"[", u"]"), u"x");
    EXPECT_EQ(StringTools::TrimAffixes(u"[x]", u"", u""), u"[x]");
    // Each affix is optional on its own; a missing prefix does not keep the suffix from being cut.
    EXPECT_EQ(StringTools::TrimAffixes(u"x]", u"[", u"]"), u"x");

    // Without a match BeforeFirst returns the whole text, but BeforeLast and both After functions
    // return null. Callers cannot swap them freely.
    EXPECT_EQ(StringTools::BeforeFirst(u"abc", u"x"), u"abc");
    EXPECT_EQ(StringTools::BeforeLast(u"abc", u"x"), std::nullopt);
    EXPECT_EQ(StringTools::BeforeFirst(u"a.b.c", u"."), u"a");
    EXPECT_EQ(StringTools::BeforeLast(u"a.b.c", u"."), u"a.b");
    EXPECT_EQ(StringTools::AfterFirst(u"a.b.c", u"."), u"b.c");
    EXPECT_EQ(StringTools::AfterLast(u"a.b.c", u"."), u"c");
    EXPECT_EQ(StringTools::AfterFirst(u"abc", u"x"), std::nullopt);
    EXPECT_EQ(StringTools::AfterLast(u"abc", u"x"), std::nullopt);
    EXPECT_EQ(StringTools::AfterFirst(u"a::b", u"::"), u"b");
    EXPECT_EQ(StringTools::AfterFirst(u"a=b=c", u'='), u"b=c");
    EXPECT_EQ(StringTools::AfterFirst(u"abc", u'='), std::nullopt);
  });
}

// A linguistic match can be longer or shorter than its marker, so the cut must use the matched
// length. In the first case the match covers units 1 and 2 and the rest starts at 3; adding the
// marker's length of 1 would leave the combining mark in front of "pfel".
TEST(StringTools, MarkersAreCutByTheLengthOfTheirMatch) {
  InEachCulture([] {
    // "Ä" written as "A" plus a combining diaeresis: the match covers two code units.
    EXPECT_EQ(StringTools::AfterFirst(u"xA\u0308pfel", u"\u00C4"), u"pfel");
    EXPECT_EQ(StringTools::AfterLast(u"A\u0308-A\u0308pfel", u"\u00C4"), u"pfel");
    // Here the three-unit marker matches four units at either end. With equal markers, the first
    // match opens and the last one closes.
    EXPECT_EQ(StringTools::Between(u"<A\u0308>b<A\u0308>", u"<\u00C4>", u"<\u00C4>"), u"b");
    EXPECT_EQ(StringTools::BetweenFirst(u"A\u0308b]c", u"\u00C4", u"]"), u"b");
    EXPECT_EQ(StringTools::TrimAffixes(u"A\u0308bcA\u0308", u"\u00C4", u"\u00C4"), u"bc");
    // A precomposed letter in the text matched by its decomposed form: one code unit.
    EXPECT_EQ(StringTools::AfterFirst(u"x\u00C4pfel", u"A\u0308"), u"pfel");
  });
}

TEST(StringTools, SearchesIgnoreCaseByTheCurrentCulture) {
  {
    const CultureScope tr(u"tr-TR");
    EXPECT_TRUE(StringTools::EqualsIgnoreCase(u"ISPARTA", u"\u0131sparta"));
    EXPECT_FALSE(StringTools::EqualsIgnoreCase(u"ISPARTA", u"isparta"));
    EXPECT_TRUE(StringTools::AreEqual(u"\u0130zmir", u"izmir", true));
  }
  InEachCulture([] {
    EXPECT_TRUE(StringTools::EqualsIgnoreCase(std::nullopt, std::nullopt));
    // Null equals null but not an empty text, in either argument position.
    EXPECT_FALSE(StringTools::EqualsIgnoreCase(std::nullopt, u""));
    EXPECT_FALSE(StringTools::EqualsIgnoreCase(u"", std::nullopt));
    EXPECT_TRUE(StringTools::EqualsIgnoreCase(u"\u00C4pfel", u"\u00E4PFEL"));
    // Only case is ignored: width, kana and accents count.
    EXPECT_FALSE(StringTools::EqualsIgnoreCase(u"abc", u"\uFF41\uFF42\uFF43"));
    EXPECT_FALSE(StringTools::EqualsIgnoreCase(u"\u3042", u"\u30A2"));
    EXPECT_FALSE(StringTools::EqualsIgnoreCase(u"resume", u"r\u00E9sum\u00E9"));
    EXPECT_TRUE(StringTools::EqualsAnyIgnoreCase(u"B", Texts{u"a", u"b"}));
    EXPECT_FALSE(StringTools::EqualsAnyIgnoreCase(u"B", Texts{}));
    EXPECT_FALSE(StringTools::EqualsAnyIgnoreCase(std::nullopt, Texts{u""}));
    EXPECT_TRUE(StringTools::AreEqual(u"a", u"a", false));
    EXPECT_FALSE(StringTools::AreEqual(u"a", u"A", false));
    // Even with case respected the comparison is linguistic, not a comparison of code units.
    EXPECT_TRUE(StringTools::AreEqual(u"\u00E4", u"a\u0308", false));  // canonical equivalence
  });
}

TEST(StringTools, LengthsJoiningAndSplitting) {
  EXPECT_EQ(StringTools::Length(u""), 0);
  // Lengths count UTF-16 code units, so a character outside the basic plane counts as 2.
  EXPECT_EQ(StringTools::Length(u"\U0001F600"), 2);
  EXPECT_EQ(StringTools::TotalLength(std::vector<OptionalText>{u"ab", std::nullopt, u"c"}), 3);
  EXPECT_EQ(StringTools::TotalLength(Texts{}), 0);
  EXPECT_TRUE(StringTools::IsNullOrBlank(u""));
  EXPECT_TRUE(StringTools::IsNullOrBlank(u" \t\u3000"));
  EXPECT_FALSE(StringTools::IsNullOrBlank(u" a "));
  EXPECT_EQ(StringTools::Join(u", ", Texts{u"a", u"b"}), u"a, b");
  EXPECT_EQ(StringTools::Join(u"", Texts{u"a", u"b"}), u"ab");
  // A null item is joined as an empty text and keeps its separators, so positions are preserved.
  EXPECT_EQ(StringTools::Join(u"-", std::vector<OptionalText>{u"a", std::nullopt, u"c"}), u"a--c");
  EXPECT_EQ(StringTools::Join(u"-", Texts{}), u"");
  EXPECT_EQ(StringTools::Join(u"-", std::vector<const char16_t*>{u"a", nullptr}), u"a-");
  // Runs of white space separate once, and none at the edges produces an empty item.
  EXPECT_EQ(StringTools::Split(u"  a b\t\tc \n"), (Texts{u"a", u"b", u"c"}));
  EXPECT_EQ(StringTools::Split(u"   "), Texts{});
  // Empty lines are dropped, so the result cannot be used to count lines.
  EXPECT_EQ(StringTools::SplitLines(u"a\r\n\r\nb"), (Texts{u"a", u"b"}));
  EXPECT_EQ(StringTools::SplitLines(u"a\rb\nc"), (Texts{u"a", u"b", u"c"}));
  EXPECT_EQ(StringTools::SplitCamelCase(u"fooBarBaz"), (Texts{u"foo", u"Bar", u"Baz"}));
  // Every capital starts a new piece, so an acronym falls apart into single letters.
  EXPECT_EQ(StringTools::SplitCamelCase(u"ABC"), (Texts{u"A", u"B", u"C"}));
  EXPECT_EQ(StringTools::SplitCamelCase(u"\u00C9t\u00E9\u00C9t\u00E9"),
            (Texts{u"\u00C9t\u00E9", u"\u00C9t\u00E9"}));
  EXPECT_EQ(StringTools::SplitCamelCase(u""), Texts{});
}

TEST(StringTools, ContainmentUnderEachComparison) {
  InEachCulture([] {
    EXPECT_TRUE(StringTools::EitherContains(u"abc", u"b"));
    EXPECT_TRUE(StringTools::EitherContains(u"b", u"abc"));
    EXPECT_FALSE(StringTools::EitherContains(u"abc", u"B"));
    EXPECT_TRUE(StringTools::IsContainedInAny(u"b", Texts{u"x", u"abc"}));
    EXPECT_FALSE(StringTools::IsContainedInAny(u"B", Texts{u"abc"}));
    EXPECT_TRUE(StringTools::ContainsAny(u"Hello", Texts{u"x", u"ell"}));
    EXPECT_FALSE(StringTools::ContainsAny(u"Hello", Texts{u"ELL"}));
    // An empty text contains nothing by this function's rule, not even the empty text;
    // ContainsText below agrees.
    EXPECT_FALSE(StringTools::ContainsAny(u"", Texts{u""}));
    struct Case {
      TextComparison comparison;
      // The expected answers: whether a difference in case is ignored, and whether composed and
      // decomposed forms match.
      bool upper, decomposed;
    };
    // "HELLO" found in "Hello"? "A" plus diaeresis found for "Ä"?
    for (const Case& k : {Case{TextComparison::Ordinal, false, false},
                          Case{TextComparison::OrdinalIgnoreCase, true, false},
                          Case{TextComparison::InvariantCulture, false, true},
                          Case{TextComparison::InvariantCultureIgnoreCase, true, true},
                          Case{TextComparison::CurrentCulture, false, true},
                          Case{TextComparison::CurrentCultureIgnoreCase, true, true}}) {
      SCOPED_TRACE(static_cast<int>(k.comparison));
      EXPECT_EQ(StringTools::ContainsAny(u"Hello", Texts{u"HELLO"}, k.comparison), k.upper);
      EXPECT_EQ(StringTools::ContainsAny(u"xA\u0308", Texts{u"\u00C4"}, k.comparison),
                k.decomposed);
    }
    // The comparison is validated even when the list is empty and nothing would be compared.
    EXPECT_THROW(StringTools::ContainsAny(u"a", Texts{}, static_cast<TextComparison>(99)),
                 Framework::ArgumentException);
    EXPECT_TRUE(StringTools::ContainsText(u"Hello", u"LL", true));
    EXPECT_FALSE(StringTools::ContainsText(u"Hello", u"LL", false));
    EXPECT_FALSE(StringTools::ContainsText(u"", u"", true));
    EXPECT_TRUE(StringTools::ContainsIgnoreCase(u"Stra\u00DFe", u"STRA\u00DF"));
  });
  const CultureScope tr(u"tr-TR");
  EXPECT_TRUE(StringTools::ContainsAny(u"D\u0130YARBAKIR", Texts{u"diyar"},
                                       TextComparison::CurrentCultureIgnoreCase));
  EXPECT_FALSE(StringTools::ContainsAny(u"D\u0130YARBAKIR", Texts{u"diyar"},
                                        TextComparison::InvariantCultureIgnoreCase));
}

TEST(StringTools, ListComparisonsAndCounting) {
  // Only the lengths and the membership of items count, not how often each occurs: both lists have
  // three items drawn from a and b.
  EXPECT_TRUE(StringTools::SameItems(Texts{u"a", u"a", u"b"}, Texts{u"a", u"b", u"b"}));
  EXPECT_FALSE(StringTools::SameItems(Texts{u"a", u"b"}, Texts{u"a", u"b", u"b"}));
  EXPECT_FALSE(StringTools::SameItems(Texts{u"a", u"c"}, Texts{u"a", u"b"}));
  EXPECT_TRUE(StringTools::ContainsAll(std::vector<int>{1, 2, 3}, std::vector<int>{3, 1}));
  EXPECT_FALSE(StringTools::ContainsAll(std::vector<int>{1, 2, 3}, std::vector<int>{4}));
  EXPECT_TRUE(StringTools::ContainsAll(std::vector<int>{}, std::vector<int>{}));
  // Counting continues behind each hit, giving 1 for "aa" in "aaa". IndexOfNth continues one
  // character after the start of a hit, so it finds a second one at 1.
  EXPECT_EQ(StringTools::CountOf(u"aaa", u"aa"), 1);
  EXPECT_EQ(StringTools::CountOf(u"abcabc", u"bc"), 2);
  EXPECT_EQ(StringTools::CountOf(u"", u"a"), 0);
  EXPECT_EQ(StringTools::CountOf(u"a", u""), 0);
  InEachCulture([] {
    // The last two arguments are the start index and the number of the hit, counted from 1. Too
    // few hits give -1, while number 0 is an error.
    EXPECT_EQ(StringTools::IndexOfNth(u"abab", u"ab", 0, 2), 2);
    EXPECT_EQ(StringTools::IndexOfNth(u"abab", u"ab", 0, 3), -1);
    EXPECT_EQ(StringTools::IndexOfNth(u"abab", u"ab", 1, 1), 2);
    EXPECT_EQ(StringTools::IndexOfNth(u"aaa", u"aa", 0, 2), 1);  // overlapping
    EXPECT_THROW(StringTools::IndexOfNth(u"abab", u"ab", 0, 0), Framework::IndexOutOfRangeException);
  });
}

// Shared ownership lets a test keep its handle and inspect the stream after ReadAllText has
// finished with it.
std::shared_ptr<Framework::IO::MemoryStream> StreamOf(std::vector<std::uint8_t> bytes) {
  return std::make_shared<Framework::IO::MemoryStream>(std::move(bytes));
}

TEST(StringTools, ReadAllTextHonoursByteOrderMarksAndCloses) {
  const std::u16string text = u"Gr\u00FC\u00DFe \U0001F600";
  // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 mark FF FE, so this passes
  // only if the longer one is recognised as such.
  for (const Framework::IO::Encoding* encoding :
       {&Framework::IO::Encoding::Utf8(), &Framework::IO::Encoding::Utf8WithBom(),
        &Framework::IO::Encoding::Utf16LE(), &Framework::IO::Encoding::Utf16BE(),
        &Framework::IO::Encoding::Utf32LE(), &Framework::IO::Encoding::Utf32BE()}) {
    SCOPED_TRACE(Framework::ToUtf8(encoding->WebName()));
    const auto preamble = encoding->GetPreamble();
    std::vector<std::uint8_t> bytes(preamble.begin(), preamble.end());
    const std::vector<std::uint8_t> body = encoding->GetBytes(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    auto stream = StreamOf(bytes);
    // The mark selects the encoding and must not appear in the returned text.
    EXPECT_EQ(StringTools::ReadAllText(stream), text);
    EXPECT_FALSE(stream->CanRead());  // closed
  }
  // From the stream's position on.
  auto stream = StreamOf({'a', 'b', 'c'});
  stream->SetPosition(1);
  EXPECT_EQ(StringTools::ReadAllText(stream), u"bc");
  EXPECT_THROW(StringTools::ReadAllText(nullptr), Framework::ArgumentNullException);
}

TEST(StringTools, ToStreamWritesUtf8WithoutMark) {
  const auto stream = StringTools::ToStream(u"\u00E4b");
  // The stream is handed over at its start, ready for reading without a seek.
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(stream->ToArray(), (std::vector<std::uint8_t>{0xC3, 0xA4, 'b'}));
  // Null gives an empty stream rather than a null pointer.
  EXPECT_EQ(StringTools::ToStream(std::nullopt)->Length(), 0);
  EXPECT_EQ(StringTools::ReadAllText(StringTools::ToStream(u"round trip")), u"round trip");
}

}  // namespace
}  // namespace Calvaron::Text
