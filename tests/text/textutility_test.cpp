#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/value.h>
#include <calvaron/text/textutility.h>

#include "culturescope.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace Calvaron::Text {
namespace {

using Framework::IndexOutOfRangeException;
using Testing::CultureScope;
using Testing::InEachCulture;

template <class F>
std::u16string MessageOf(F f) {
  try {
    f();
  } catch (const Framework::Exception& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(TextUtility, TransformationsOfPlainText) {
  InEachCulture([] {
    EXPECT_EQ(TextUtility::Reverse(u"abc"), u"cba");
    EXPECT_EQ(TextUtility::Reverse(u""), u"");
    EXPECT_EQ(TextUtility::InsertBetween(u"abc", u"-"), u"a-b-c");
    EXPECT_EQ(TextUtility::InsertBetween(u"a", u"-"), u"a");
    EXPECT_EQ(TextUtility::InsertBetween(u"", u"-"), u"");
    EXPECT_EQ(TextUtility::InsertEvery(u"abcdef", u"-", 2), u"ab-cd-ef");
    EXPECT_EQ(TextUtility::InsertEvery(u"abcde", u"-", 2), u"ab-cd-e");
    EXPECT_EQ(TextUtility::InsertEvery(u"abc", u"--", 1), u"a--b--c");
    EXPECT_EQ(TextUtility::InsertEvery(u"abc", u"-", 5), u"abc");
    EXPECT_EQ(TextUtility::InsertEvery(u"", u"-", 2), u"");
    EXPECT_EQ(TextUtility::RemoveVowels(u"Education"), u"dctn");
    EXPECT_EQ(TextUtility::KeepVowels(u"Education"), u"Euaio");
    EXPECT_EQ(TextUtility::KeepVowels(u"\u00E9y"), u"");  // only the ten ASCII vowels
    EXPECT_EQ(TextUtility::AlternateCase(u"hello"), u"hElLo");
    EXPECT_EQ(TextUtility::AlternateCase(u"Hello"), u"HeLlO");
    EXPECT_EQ(TextUtility::AlternateCase(u"1abc"), u"1AbC");
    EXPECT_EQ(TextUtility::AlternateCase(u"x"), u"x");
    EXPECT_EQ(TextUtility::ToggleCase(u"Hello, World"), u"hELLO, wORLD");
    EXPECT_EQ(TextUtility::CapitalizeFirst(u"hello world"), u"Hello world");
    EXPECT_EQ(TextUtility::CapitalizeFirst(u"a"), u"A");
    EXPECT_EQ(TextUtility::CapitalizeEachWord(u"the  quick fox"), u"The  Quick Fox");
    EXPECT_EQ(TextUtility::CapitalizeEachWord(u"a-b,c", u"-,"), u"A-,B-,C");
    EXPECT_EQ(TextUtility::CapitalizeEachWord(u"a-b,c", u"-,", u"+"), u"A+B+C");
    EXPECT_EQ(TextUtility::CapitalizeEachWord(u""), u"");
  });
}

TEST(TextUtility, InsertEveryRejectsAnIntervalBelowOne) {
  for (const int interval : {0, -1, INT_MIN}) {
    EXPECT_THROW(TextUtility::InsertEvery(u"abc", u"-", interval),
                 Framework::ArgumentOutOfRangeException);
    EXPECT_THROW(TextUtility::InsertEvery(u"", u"-", interval),
                 Framework::ArgumentOutOfRangeException);
  }
}

TEST(TextUtility, CaseGamesFollowTheCurrentCulture) {
  {
    const CultureScope tr(u"tr-TR");
    EXPECT_EQ(TextUtility::ToggleCase(u"iI"), u"\u0130\u0131");
    EXPECT_EQ(TextUtility::CapitalizeFirst(u"istanbul"), u"\u0130stanbul");
    EXPECT_EQ(TextUtility::CapitalizeEachWord(u"izmir ili"), u"\u0130zmir \u0130li");
    EXPECT_EQ(TextUtility::AlternateCase(u"Xiiii"), u"Xi\u0130i\u0130");
    EXPECT_EQ(TextUtility::GetInitials(u"ilk isim", true, false, false), u"\u0130\u0130");
  }
  for (const std::u16string_view name : {u"", u"en-US", u"de-DE"}) {
    const CultureScope scope(name);
    EXPECT_EQ(TextUtility::ToggleCase(u"iI"), u"Ii");
    EXPECT_EQ(TextUtility::CapitalizeFirst(u"istanbul"), u"Istanbul");
    // One character in, one out: the sharp s has no one-character capital mapping.
    EXPECT_EQ(TextUtility::ToggleCase(u"\u00DF"), u"\u00DF");
  }
}

TEST(TextUtility, InitialsKeepEmptyPieces) {
  InEachCulture([] {
    EXPECT_EQ(TextUtility::GetInitials(u"john  smith", true, true, false), u"J  S");
    EXPECT_EQ(TextUtility::GetInitials(u"john  smith", true, false, true), u"J.S.");
    EXPECT_EQ(TextUtility::GetInitials(u"john smith", false, true, true), u"j. s.");
    EXPECT_EQ(TextUtility::GetInitials(u"a-b--c", u"-", true, true, false), u"A-B--C");
    EXPECT_EQ(TextUtility::GetInitials(u"a, b", u", ", true, true, true), u"A., , B.");
    EXPECT_EQ(TextUtility::GetInitials(u"", true, true, true), u"");
  });
}

TEST(TextUtility, SliceChecksInItsOrder) {
  EXPECT_EQ(TextUtility::Slice(u"abc", 5, 5), u"");  // equal positions come first
  EXPECT_EQ(TextUtility::Slice(u"", 7, 9), u"");
  EXPECT_EQ(TextUtility::Slice(u"abc", 0, 3), u"abc");
  EXPECT_EQ(TextUtility::Slice(u"abcd", 1, 3), u"bc");
  std::vector<std::u16string> messages;
  for (const auto& range :
       std::vector<std::pair<int, int>>{{-1, 2}, {4, 5}, {0, -1}, {0, 4}, {2, 1}}) {
    EXPECT_THROW(TextUtility::Slice(u"abc", range.first, range.second), IndexOutOfRangeException);
    messages.push_back(MessageOf([&] { TextUtility::Slice(u"abc", range.first, range.second); }));
  }
  for (std::size_t i = 0; i < messages.size(); ++i)
    for (std::size_t j = i + 1; j < messages.size(); ++j) EXPECT_NE(messages[i], messages[j]);
}

TEST(TextUtility, CharacterAccessRaisesInsteadOfWrapping) {
  EXPECT_EQ(TextUtility::CharFromEnd(u"abc", 0), u'c');
  EXPECT_EQ(TextUtility::CharFromEnd(u"abc", 2), u'a');
  EXPECT_EQ(TextUtility::CharFromEnd(u"", 7), u'\0');
  EXPECT_THROW(TextUtility::CharFromEnd(u"abc", 3), IndexOutOfRangeException);
  const std::u16string negative = MessageOf([] { TextUtility::CharFromEnd(u"abc", -1); });
  const std::u16string beyond = MessageOf([] { TextUtility::CharFromEnd(u"abc", 3); });
  EXPECT_NE(negative, beyond);
  EXPECT_EQ(MessageOf([] { TextUtility::CharFromEnd(u"abc", INT_MIN); }), negative);
  EXPECT_EQ(MessageOf([] { TextUtility::CharFromEnd(u"abc", INT_MAX); }), beyond);

  EXPECT_EQ(TextUtility::CharAtOffset(u"abc", 1, 1), u'c');
  EXPECT_EQ(TextUtility::CharAtOffset(u"abc", 2, -2), u'a');
  EXPECT_EQ(TextUtility::CharAtOffset(u"", 5, 5), u'\0');
  std::vector<std::u16string> messages;
  for (const auto& at : std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {1, -2}, {1, 2}}) {
    EXPECT_THROW(TextUtility::CharAtOffset(u"abc", at.first, at.second), IndexOutOfRangeException);
    messages.push_back(MessageOf([&] { TextUtility::CharAtOffset(u"abc", at.first, at.second); }));
  }
  for (std::size_t i = 0; i < messages.size(); ++i)
    for (std::size_t j = i + 1; j < messages.size(); ++j) EXPECT_NE(messages[i], messages[j]);
  EXPECT_EQ(MessageOf([] { TextUtility::CharAtOffset(u"abc", 2, INT_MAX); }), messages[3]);
  EXPECT_EQ(MessageOf([] { TextUtility::CharAtOffset(u"abc", 0, INT_MIN); }), messages[2]);
}

TEST(TextUtility, OverlappingOccurrences) {
  InEachCulture([] {
    EXPECT_EQ(TextUtility::CountOccurrences(u"aaa", u"aa", false), 2);
    EXPECT_EQ(TextUtility::CountOccurrences(u"aAa", u"aa", false), 0);
    EXPECT_EQ(TextUtility::CountOccurrences(u"aAa", u"aa", true), 2);
    EXPECT_EQ(TextUtility::CountOccurrences(u"", u"a", true), 0);
    EXPECT_EQ(TextUtility::CountOccurrences(u"abc", u"", true), 0);
    EXPECT_EQ(TextUtility::IndexesOf(u"abab", u"ab", false), (std::vector<int>{0, 2}));
    EXPECT_EQ(TextUtility::IndexesOf(u"abab", u"ab", 1, false), (std::vector<int>{2}));
    EXPECT_EQ(TextUtility::IndexesOf(u"abab", u"ab", 9, false), std::vector<int>{});
    EXPECT_EQ(TextUtility::IndexesOf(u"", u"ab", false), std::vector<int>{});
    // Windows compare by culture: a precomposed letter equals its decomposed form only
    // as a whole, and full-width letters never equal ASCII ones.
    EXPECT_EQ(TextUtility::CountOccurrences(u"\uFF41a", u"A", true), 1);
    EXPECT_THROW(TextUtility::IndexesOf(u"abc", u"a", -1, false),
                 Framework::ArgumentOutOfRangeException);
  });
  const CultureScope tr(u"tr-TR");
  EXPECT_EQ(TextUtility::CountOccurrences(u"\u0130iI\u0131", u"i", true), 2);
  const CultureScope en(u"en-US");
  EXPECT_EQ(TextUtility::CountOccurrences(u"\u0130iI\u0131", u"i", true), 2);
  EXPECT_EQ(TextUtility::IndexesOf(u"\u0130iI\u0131", u"i", true), (std::vector<int>{1, 2}));
}

TEST(TextUtility, CharacterClassTests) {
  InEachCulture([] {
    struct Case {
      std::u16string_view text;
      bool alternating, startsUpper, lower, upper, vowel, numeric, number, alnum, alpha;
    };
    const Case cases[] = {
        {u"hElLo", true, false, false, false, true, false, false, true, true},
        {u"HeLlO", true, true, false, false, true, false, false, true, true},
        {u"a1b", true, false, true, false, true, false, true, true, false},
        {u"hello", false, false, true, false, true, false, false, true, true},
        {u"\u00C9COLE", false, true, false, true, true, false, false, true, true},
        {u"123", true, false, true, true, false, true, true, true, false},
        {u"\u0661\u2167\u00BD", true, false, true, true, false, true, true, true, false},
        {u"stra\u00DFe", false, false, true, false, true, false, false, true, true},
        {u"a b", true, false, true, false, true, false, false, false, false},
        {u"x", false, false, true, false, false, false, false, true, true},
        {u"", false, false, false, false, false, false, false, false, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(Framework::ToUtf8(k.text));
      EXPECT_EQ(TextUtility::IsAlternatingCase(k.text), k.alternating);
      EXPECT_EQ(TextUtility::StartsWithUpper(k.text), k.startsUpper);
      EXPECT_EQ(TextUtility::IsLowerCase(k.text), k.lower);
      EXPECT_EQ(TextUtility::IsUpperCase(k.text), k.upper);
      EXPECT_EQ(TextUtility::ContainsVowel(k.text), k.vowel);
      EXPECT_EQ(TextUtility::IsNumeric(k.text), k.numeric);
      EXPECT_EQ(TextUtility::ContainsNumber(k.text), k.number);
      EXPECT_EQ(TextUtility::IsAlphanumeric(k.text), k.alnum);
      EXPECT_EQ(TextUtility::IsAlphabetic(k.text), k.alpha);
    }
  });
}

TEST(TextUtility, BlankRepeatedTitleAndEmailTests) {
  EXPECT_TRUE(TextUtility::IsBlank(u""));
  EXPECT_TRUE(TextUtility::IsBlank(u"   "));
  EXPECT_FALSE(TextUtility::IsBlank(u" \t"));  // only the word separator counts
  EXPECT_FALSE(TextUtility::IsBlank(u" a "));
  EXPECT_TRUE(TextUtility::IsRepeatedChar(u""));
  EXPECT_TRUE(TextUtility::IsRepeatedChar(u"zzz"));
  EXPECT_FALSE(TextUtility::IsRepeatedChar(u"zzy"));
  EXPECT_TRUE(TextUtility::IsTitleCase(u"Hello  World"));
  EXPECT_FALSE(TextUtility::IsTitleCase(u"Hello world"));
  EXPECT_FALSE(TextUtility::IsTitleCase(u""));
  EXPECT_TRUE(TextUtility::IsTitleCase(u"Ab-Cd", u"-"));
  EXPECT_FALSE(TextUtility::IsTitleCase(u"Ab-cd", u"-"));
  EXPECT_TRUE(TextUtility::IsTitleCase(u"\u0130zmir"));
  EXPECT_TRUE(TextUtility::LooksLikeEmail(u"a@b.c"));
  EXPECT_FALSE(TextUtility::LooksLikeEmail(u"@b.c"));
  EXPECT_FALSE(TextUtility::LooksLikeEmail(u"a.b@c"));
  EXPECT_FALSE(TextUtility::LooksLikeEmail(u"ab@cd"));
  EXPECT_TRUE(TextUtility::LooksLikeEmail(u"a.b@c.d"));
}

TEST(TextUtility, JoinsUseTheTextFormsOfTheItems) {
  const std::vector<std::u16string> texts{u"a", u"b", u"c"};
  EXPECT_EQ(TextUtility::JoinLines(texts), u"a\nb\nc");
  EXPECT_EQ(TextUtility::JoinItems(texts, u", "), u"a, b, c");
  EXPECT_EQ(TextUtility::JoinLines(std::vector<std::u16string>{}), u"");
  EXPECT_EQ(TextUtility::JoinItems(std::vector<int>{1, 22, 333}, u"|"), u"1|22|333");
  EXPECT_EQ(TextUtility::JoinItems(std::vector<Framework::Value>{Framework::Value(1),
                                                                 Framework::Value(u"x")},
                                   u"+"),
            u"1+x");
  EXPECT_THROW(TextUtility::JoinLines(std::vector<OptionalText>{u"a", std::nullopt}),
               Framework::ArgumentNullException);
  EXPECT_THROW(TextUtility::JoinItems(std::vector<Framework::Value>{Framework::Value()}, u","),
               Framework::ArgumentNullException);
}

TEST(CaseConverter, ChangeCaseDispatchesOnTheMember) {
  InEachCulture([] {
    EXPECT_EQ(CaseConverter::ChangeCase(std::nullopt, StringCases::None), std::nullopt);
    EXPECT_EQ(CaseConverter::ChangeCase(std::nullopt, StringCases::Uppercase), u"");
    EXPECT_EQ(CaseConverter::ChangeCase(u"hELLO wORLD", StringCases::SentenceCase),
              u"Hello world");
    EXPECT_EQ(CaseConverter::ChangeCase(u"Hello", StringCases::Lowercase), u"hello");
    EXPECT_EQ(CaseConverter::ChangeCase(u"Hello", StringCases::Uppercase), u"HELLO");
    EXPECT_EQ(CaseConverter::ChangeCase(u"a b", StringCases::CapitalizeEachWord), u"A B");
    EXPECT_EQ(CaseConverter::ChangeCase(u"aB", StringCases::ToggleCase), u"Ab");
    EXPECT_EQ(CaseConverter::ChangeCase(u"aB", StringCases::None), u"aB");
    EXPECT_EQ(CaseConverter::ChangeCase(u"aB", static_cast<StringCases>(42)), u"aB");
    EXPECT_EQ(CaseConverter::ChangeCase(std::nullopt, static_cast<StringCases>(42)),
              std::nullopt);
    EXPECT_EQ(CaseConverter::ToSentenceCase(u"x"), u"X");
    EXPECT_EQ(CaseConverter::ToSentenceCase(u""), u"");
  });
}

TEST(CaseConverter, OneCharacterInOneOut) {
  {
    const CultureScope tr(u"tr-TR");
    EXPECT_EQ(CaseConverter::ToUpperCase(u"istanbul \u0131\u015F\u0131k"),
              u"\u0130STANBUL I\u015EIK");
    EXPECT_EQ(CaseConverter::ToLowerCase(u"ISPARTA \u0130L"), u"\u0131sparta il");
    EXPECT_EQ(CaseConverter::ToSentenceCase(u"iSTANBUL"), u"\u0130stanbul");
  }
  InEachCulture([] {
    // A full mapping would give "STRASSE" and "I\u0307" and change the length.
    EXPECT_EQ(CaseConverter::ToUpperCase(u"stra\u00DFe"), u"STRA\u00DFE");
    EXPECT_EQ(CaseConverter::ToUpperCase(u"\uFB01"), u"\uFB01");  // the fi ligature
    EXPECT_EQ(CaseConverter::ToLowerCase(u"\u0130").size(), 1u);
    EXPECT_EQ(CaseConverter::ToUpperCase(u"\U00010428"), u"\U00010400");  // Deseret
    EXPECT_EQ(CaseConverter::ToSentenceCase(u"\U00010428\U00010400"), u"\U00010400\U00010428");
  });
  const CultureScope en(u"en-US");
  EXPECT_EQ(CaseConverter::ToUpperCase(u"istanbul"), u"ISTANBUL");
  EXPECT_EQ(CaseConverter::ToLowerCase(u"ISPARTA"), u"isparta");
}

TEST(TextMatcher, TypedLettersMatchInOrder) {
  InEachCulture([] {
    EXPECT_TRUE(TextMatcher::MatchesInOrder(u"FooBarBaz", u"fbb"));
    EXPECT_TRUE(TextMatcher::MatchesInOrder(u"FooBarBaz", u"FOOZ"));
    EXPECT_FALSE(TextMatcher::MatchesInOrder(u"FooBarBaz", u"zf"));
    EXPECT_FALSE(TextMatcher::MatchesInOrder(u"FooBarBaz", u"fooo"));
    EXPECT_TRUE(TextMatcher::MatchesInOrder(u"abc", u""));
    EXPECT_FALSE(TextMatcher::MatchesInOrder(u"", u"a"));
    EXPECT_TRUE(TextMatcher::MatchesPart(u"Hello World", u"LO w"));
    EXPECT_FALSE(TextMatcher::MatchesPart(u"Hello World", u"\uFF4C\uFF4F"));  // full width
  });
}

}  // namespace
}  // namespace Calvaron::Text
