/*
 * Checks the text helpers: conversion between UTF-8 and UTF-16, ordinal and case-blind comparison,
 * case mapping, searching, trimming, and integers to and from text. The tests share no state and
 * mostly compare literal input with a literal result, so one expectation can change without
 * touching another test. Two ways of handling bad input run through them: malformed text is
 * replaced by U+FFFD and conversion goes on, while a number or start index outside its range
 * raises a typed exception.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace Calvaron::Framework {
namespace {

// How many marks come out depends on how far a sequence was still valid. E0 must be followed by A0
// to BF, so in E0 80 AF the E0 stands alone, and 80 and AF are lone continuation bytes: three
// marks. E2 82 is a good start of a longer sequence and gives one.
TEST(Text, FromUtf8ReplacesEachMaximalMalformedSubpart) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The truncated case splits its literal before "A" because a hex escape takes in every hex digit
  // that follows; unsplit, \x98A would be read as a single escape.
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // four bytes: a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong: C0 is never a lead byte
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
      {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98"
       "A",
       u"\uFFFDA"},                   // truncated: one U+FFFD for the valid prefix
      {"\xE2\x82", u"\uFFFD"},        // truncated at the end
      {"\x80\xBF", u"\uFFFD\uFFFD"},  // lone continuation bytes
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromUtf8(c.bytes), c.text) << ToUtf8(c.text);
}

TEST(Text, ToUtf8ReplacesLoneSurrogates) {
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // EF BF BD is U+FFFD in UTF-8. The surrogates are written with \x because a universal character
  // name may not denote a surrogate.
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xDE00') + u"x"), "\xEF\xBF\xBDx");
  // A low surrogate before a high one is two lone surrogates.
  EXPECT_EQ(ToUtf8(std::u16string{u'\xDE00', u'\xD83D'}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Text, EveryCodePointRoundTripsThroughUtf8) {
  std::u16string all;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are left out because ToUtf8 would replace them and the round trip would not be
    // equal.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(static_cast<char16_t>(cp));
    } else {
      // Splits the code point into a surrogate pair. For U+1F600 the offset is 0xF600: its upper
      // bits, 0x3D, give D83D, and its lower ten bits, 0x200, give DE00.
      all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  EXPECT_EQ(FromUtf8(ToUtf8(all)), all);
}

TEST(Text, OrdinalComparisonIsByCodeUnit) {
  EXPECT_LT(CompareOrdinal(u"B", u"a"), 0);  // culture order would say otherwise
  EXPECT_LT(CompareOrdinal(u"ab", u"abc"), 0);
  EXPECT_EQ(CompareOrdinal(u"", u""), 0);
  // A supplementary character's lead surrogate sorts below U+E000..U+FFFF.
  EXPECT_LT(CompareOrdinal(u"\U00010000", u"\uFFFF"), 0);
}

TEST(Text, IgnoreCaseUsesSimpleCaseFolding) {
  struct Case {
    std::u16string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {u"Hello", u"hELLO", true},
      {u"\u01C5", u"\u01C6", true},          // ǅ and ǆ (title case)
      {u"\u03A3", u"\u03C2", true},          // Σ and final ς fold to σ
      {u"\U00010400", u"\U00010428", true},  // Deseret, outside the basic plane
      {u"Stra\u00DFe", u"STRASSE", false},   // ß folds to ss only in full folding
      {u"\u0130", u"i", false},              // İ has no simple folding to i
      {u"abc", u"abd", false},
      {u"ab", u"abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
    // Equality, comparison and hash have to agree, or containers built on them would lose keys.
    // The hash is compared for equal texts only, since unequal ones may collide.
    EXPECT_EQ(CompareOrdinalIgnoreCase(c.a, c.b) == 0, c.equal);
    if (c.equal) {
      EXPECT_EQ(IgnoreCaseHash{}(c.a), IgnoreCaseHash{}(c.b));
    }
  }
  // Needs folding to hold: by code unit 'a' (0x61) sorts after 'B' (0x42).
  EXPECT_LT(CompareOrdinalIgnoreCase(u"apple", u"BANANA"), 0);
  EXPECT_GT(CompareOrdinalIgnoreCase(u"b", u"A"), 0);
  EXPECT_LT(CompareOrdinalIgnoreCase(u"AB", u"abc"), 0);
  EXPECT_EQ(FoldCase(U'A'), U'a');
  // A value above the last code point, 0x10FFFF, comes back unchanged.
  EXPECT_EQ(FoldCase(0x110000), char32_t{0x110000});
}

TEST(Text, InvariantCaseMappingKeepsLength) {
  EXPECT_EQ(ToUpperInvariant(u"stra\u00DFe"), u"STRA\u00DFE");  // ß has no simple upper case
  EXPECT_EQ(ToUpperInvariant(u"istanbul"), u"ISTANBUL");
  EXPECT_EQ(ToUpperInvariant(u"\u01C6\uFB01"), u"\u01C4\uFB01");  // ǆ → Ǆ; ﬁ stays
  // Lower-casing does turn U+0130 into a plain i, although case folding keeps the two apart.
  EXPECT_EQ(ToLowerInvariant(u"\u0130X"), u"ix");
  EXPECT_EQ(ToUpperInvariant(u"\U00010428"), u"\U00010400");
  const std::u16string lone{u'a', u'\xD800', u'b'};
  // The lone surrogate passes through and its neighbours are still mapped. The extra parentheses
  // keep the macro from splitting its arguments at the commas in the braces.
  EXPECT_EQ(ToUpperInvariant(lone), (std::u16string{u'A', u'\xD800', u'B'}));
  EXPECT_EQ(ToUpperInvariant(u'\u00E9'), u'\u00C9');
  EXPECT_EQ(ToLowerInvariant(u'\xDC00'), u'\xDC00');
}

TEST(Text, SearchHelpers) {
  EXPECT_TRUE(StartsWith(u"prefix", u"pre"));
  EXPECT_TRUE(EndsWith(u"prefix", u'x'));
  EXPECT_FALSE(StartsWith(u"", u'p'));
  EXPECT_TRUE(Contains(u"abc", u""));
  EXPECT_TRUE(StartsWithIgnoreCase(u"Prefix", u"PRE"));
  EXPECT_TRUE(EndsWithIgnoreCase(u"Prefix", u"FIX"));
  EXPECT_FALSE(EndsWithIgnoreCase(u"ix", u"FIX"));
  EXPECT_TRUE(ContainsIgnoreCase(u"Hello World", u"O w"));

  EXPECT_EQ(IndexOf(u"abcabc", u"bc"), 1);
  EXPECT_EQ(IndexOf(u"abcabc", u"bc", 2), 4);
  // A start index equal to the length is valid, and the empty text is found there; one more is out
  // of range, as the throwing cases below show.
  EXPECT_EQ(IndexOf(u"abc", u"", 3), 3);
  EXPECT_EQ(IndexOf(u"abc", u'z'), -1);
  EXPECT_EQ(IndexOfIgnoreCase(u"abcABC", u"CA"), 2);
  // The search starts at 2, so the match at 1 is passed over and the one at 4 is found.
  EXPECT_EQ(IndexOfIgnoreCase(u"abcABC", u"bc", 2), 4);
  // The earliest position in the text wins, not the order of the set: ',' at 1 comes before ';' at
  // 3.
  EXPECT_EQ(IndexOfAny(u"a,b;c", u";,"), 1);
  EXPECT_EQ(LastIndexOf(u"abcabc", u"bc"), 4);
  EXPECT_EQ(LastIndexOf(u"abc", u""), 3);
  EXPECT_EQ(LastIndexOf(u"abc", u'a'), 0);
  EXPECT_EQ(LastIndexOfIgnoreCase(u"abcABC", u"AB"), 3);
  EXPECT_EQ(LastIndexOfIgnoreCase(u"ab", u"abc"), -1);

  EXPECT_THROW(IndexOf(u"abc", u"a", 4), ArgumentOutOfRangeException);
  EXPECT_THROW(IndexOf(u"abc", u'a', -1), ArgumentOutOfRangeException);
  EXPECT_THROW(IndexOfIgnoreCase(u"abc", u"a", 5), ArgumentOutOfRangeException);
}

TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(Trim(u"\u00A0 \tx y\r\n\u3000"), u"x y");
  EXPECT_EQ(TrimStart(u"  x "), u"x ");
  EXPECT_EQ(TrimEnd(u"  x "), u"  x");
  EXPECT_EQ(Trim(u" \t "), u"");
  EXPECT_EQ(TrimView(u"\u2028a\u2029"), u"a");
  // Given characters replace white space as what is trimmed, and the '-' inside the text stays.
  EXPECT_EQ(Trim(u"--x-y--", u"-"), u"x-y");
  EXPECT_EQ(TrimStart(u"--x--", u"-"), u"x--");
  EXPECT_EQ(TrimEnd(u"--x--", u"-"), u"--x");
  EXPECT_EQ(Trim(u"---", u"-"), u"");
  EXPECT_FALSE(IsWhiteSpace(u'\u200B'));  // zero width space is not white space
}

TEST(Text, IntegersAsText) {
  EXPECT_EQ(ToText(0), u"0");
  EXPECT_EQ(ToText(-42), u"-42");
  // The magnitude of INT64_MIN does not fit in an int64_t, so negating the value first would
  // overflow.
  EXPECT_EQ(ToText(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(ToText(UINT64_MAX), u"18446744073709551615");
  // std::int8_t is a character type in C++, yet it must come out as a number.
  EXPECT_EQ(ToText(std::int8_t{-128}), u"-128");
}

TEST(Text, ParseIntegerChecksFormatAndRange) {
  EXPECT_EQ(ParseInt32(u" -42 "), -42);
  EXPECT_EQ(ParseInt32(u"+7"), 7);
  EXPECT_EQ(ParseInt32(u"-0"), 0);
  EXPECT_EQ(ParseInt32(u"-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt64(u"9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseInt64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInteger<std::uint64_t>(u"18446744073709551615"), UINT64_MAX);
  // A minus sign is accepted for an unsigned type as long as the value is zero; "-1" below is well
  // formed but out of range, hence an overflow.
  EXPECT_EQ(ParseInteger<std::uint8_t>(u"-0"), 0);
  EXPECT_EQ(TryParseInteger<int>(u"12"), 12);
  EXPECT_EQ(TryParseInteger<int>(u"x"), std::nullopt);

  // These fail on form, whatever their size. The full-width digit U+FF11 is refused too: only
  // ASCII digits count.
  for (const std::u16string_view bad :
       {u"", u"  ", u"-", u"+", u"1 2", u"1_0", u"0x10", u"1.0", u"\uFF11", u"--1"}) {
    EXPECT_THROW(ParseInt32(bad), FormatException) << ToUtf8(bad);
  }
  EXPECT_THROW(ParseInt32(u"2147483648"), OverflowException);
  EXPECT_THROW(ParseInt32(u"-2147483649"), OverflowException);
  // Too long even for 64 bits, but made of digits throughout, so it must be reported as overflow
  // and not as a format error.
  EXPECT_THROW(ParseInt64(u"99999999999999999999999999"), OverflowException);
  EXPECT_THROW(ParseInteger<std::uint32_t>(u"-1"), OverflowException);
  EXPECT_THROW(ParseInteger<std::int8_t>(u"128"), OverflowException);
}

TEST(Text, IgnoreCaseContainersLookUpWithoutCopies) {
  std::unordered_map<std::u16string, int, IgnoreCaseHash, IgnoreCaseEqual> map;
  map[u"Width"] = 3;
  // Looking up by view compiles only because both the hash and the equality are transparent;
  // otherwise a std::u16string would have to be built for the lookup.
  const auto found = map.find(std::u16string_view(u"WIDTH"));
  ASSERT_NE(found, map.end());
  EXPECT_EQ(found->second, 3);

  std::map<std::u16string, int, IgnoreCaseLess> ordered{{u"b", 2}, {u"A", 1}};
  EXPECT_EQ(ordered.begin()->first, u"A");
  EXPECT_EQ(ordered.count(std::u16string_view(u"B")), 1u);

  std::unordered_map<std::u16string, int, TextHash, std::equal_to<>> exact{{u"key", 1}};
  EXPECT_EQ(exact.count(std::u16string_view(u"key")), 1u);
  EXPECT_EQ(exact.count(std::u16string_view(u"KEY")), 0u);
}

}  // namespace
}  // namespace Calvaron::Framework
