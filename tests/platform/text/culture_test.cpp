/*
 * Pins down how CultureInfo behaves: lookup by name, number and date format data, collation,
 * search, case mapping and number parsing. Small accessors supply the cultures, and expected
 * values are written out in tables or single assertions, so a change in the underlying locale data
 * shows up here as a failure. Comparison, hashing and search are checked against the same option
 * flags because they have to agree on which texts are equal. One test replaces the process-wide
 * current culture and puts it back at the end. Two tests start threads, which count bad results in
 * an atomic that is checked after the join.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace Calvaron::Framework {
namespace {

// Hands out a reference, while the three accessors below return a CultureInfo by value.
const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
CultureInfo EnUs() { return CultureInfo::Get(u"en-US"); }
CultureInfo DeDe() { return CultureInfo::Get(u"de-DE"); }
CultureInfo TrTr() { return CultureInfo::Get(u"tr-TR"); }

TEST(CultureInfo, GetSharesOneCulturePerName) {
  // An underscore is accepted in place of the hyphen, and both spellings give equal cultures.
  EXPECT_EQ(CultureInfo::Get(u"de-DE"), CultureInfo::Get(u"de_DE"));
  // Lookup ignores case, while Name() reports the normal spelling and not the one that was passed
  // in.
  EXPECT_EQ(CultureInfo::Get(u"DE-de").Name(), u"de-DE");
  EXPECT_EQ(DeDe().EnglishName(), u"German (Germany)");
  EXPECT_EQ(DeDe().TwoLetterLanguageName(), u"de");
  EXPECT_EQ(CultureInfo::Get(u"de").Name(), u"de");
  EXPECT_EQ(CultureInfo::Get(u""), Invariant());
  EXPECT_TRUE(Invariant().IsInvariant());
  EXPECT_EQ(Invariant().Name(), u"");
  EXPECT_EQ(CultureInfo(), Invariant());
  EXPECT_FALSE(EnUs() == DeDe());
}

TEST(CultureInfo, GetRejectsUnknownNames) {
  // The names fail in different ways: unknown language or region, doubled, leading or trailing
  // hyphen, digits, a non-ASCII letter, a space, and too many letters.
  for (const std::u16string_view name : {u"xx-YY", u"en-XX", u"de--DE", u"-de", u"de-", u"12",
                                         u"d\u00E9", u"en US", u"averyveryverylongname"}) {
    EXPECT_THROW(CultureInfo::Get(name), ArgumentException) << ToUtf8(name);
  }
}

TEST(CultureInfo, CurrentCultureIsAProcessWideSnapshot) {
  // The current culture is shared by the whole process, so the old one is kept here and restored
  // on the last line; otherwise later tests in the same run would see German.
  const CultureInfo before = CultureInfo::CurrentCulture();
  CultureInfo::SetCurrentCulture(DeDe());
  EXPECT_EQ(CultureInfo::CurrentCulture(), DeDe());
  // Linguistic order puts a before B although its code unit is larger (0x61 against 0x42). The
  // exact -1 matters here, where other tests check only the sign.
  EXPECT_EQ(CompareText(u"a", u"B", StringComparison::CurrentCulture), -1);

  // Readers on other threads always see one whole culture, old or new.
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // The local copy fixes one snapshot for this pass, so the separator read next belongs to
        // it even if the writer swaps the current culture in between.
        const CultureInfo c = CultureInfo::CurrentCulture();
        const auto& separator = c.NumberFormat().NumberDecimalSeparator;
        // Only en-US and de-DE are installed while readers run, so a separator other than "." or
        // "," would mean a torn or half-built culture was seen.
        if (separator != u"," && separator != u".") ++bad;
      }
    });
  }
  for (int i = 0; i < 200; ++i) CultureInfo::SetCurrentCulture(i % 2 == 0 ? EnUs() : DeDe());
  // Has to come before the joins, since the readers loop until they see the flag.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  CultureInfo::SetCurrentCulture(before);
}

TEST(CultureInfo, NumberFormatData) {
  struct Case {
    CultureInfo culture;
    // percentExample appears only in the failure message; the value compared is percentPattern,
    // where 0 puts a space before the sign and 1 does not.
    std::u16string_view decimal, group, percentExample;
    int percentPattern;
  };
  const Case cases[] = {
      {Invariant(), u".", u",", u"n %", 0},
      {EnUs(), u".", u",", u"n%", 1},
      {DeDe(), u",", u".", u"n %", 0},
  };
  for (const Case& c : cases) {
    const NumberFormatInfo& nf = c.culture.NumberFormat();
    EXPECT_EQ(nf.NumberDecimalSeparator, c.decimal) << ToUtf8(c.culture.Name());
    EXPECT_EQ(nf.NumberGroupSeparator, c.group);
    EXPECT_EQ(nf.NumberGroupSizes, std::vector<int>{3});
    EXPECT_EQ(nf.NegativeSign, u"-");
    EXPECT_EQ(nf.PercentSymbol, u"%");
    EXPECT_EQ(nf.PercentPositivePattern, c.percentPattern) << ToUtf8(c.percentExample);
  }
  EXPECT_EQ(Invariant().NumberFormat().PositiveInfinitySymbol, u"Infinity");
  EXPECT_EQ(Invariant().NumberFormat().NaNSymbol, u"NaN");
  EXPECT_EQ(EnUs().NumberFormat().CurrencySymbol, u"$");
  EXPECT_EQ(DeDe().NumberFormat().CurrencySymbol, u"\u20AC");
  // Hindi groups three digits next to the decimal separator and pairs after that, as in 12,34,567,
  // so the sizes have to be a list and not one number.
  EXPECT_EQ(CultureInfo::Get(u"hi-IN").NumberFormat().NumberGroupSizes, (std::vector<int>{3, 2}));
}

// Patterns use one set of letters for all cultures: dddd and MMMM for full day and month names, tt
// for the AM/PM designator, H for the 24-hour and h for the 12-hour clock.
TEST(CultureInfo, DateTimeFormatDataUsesLibraryPatternLetters) {
  const DateTimeFormatInfo& inv = Invariant().DateTimeFormat();
  EXPECT_EQ(inv.ShortDatePattern, u"MM/dd/yyyy");
  EXPECT_EQ(inv.GeneralDateTimePattern, u"MM/dd/yyyy HH:mm:ss");
  EXPECT_EQ(inv.MonthNames[0], u"January");
  // Day arrays start at Sunday and month arrays at January, both from index 0, so March is
  // MonthNames[2] further down.
  EXPECT_EQ(inv.AbbreviatedDayNames[0], u"Sun");

  // The CultureInfo returned by EnUs() is a temporary that ends with this statement. The reference
  // stays valid only as long as the format data lives outside that object.
  const DateTimeFormatInfo& en = EnUs().DateTimeFormat();
  EXPECT_EQ(en.ShortDatePattern, u"M/d/yyyy");
  EXPECT_EQ(en.LongDatePattern, u"dddd, MMMM d, yyyy");
  EXPECT_EQ(en.ShortTimePattern, u"h:mm tt");
  EXPECT_EQ(en.LongTimePattern, u"h:mm:ss tt");
  // Combined patterns are two others joined by a space: short date plus long time gives this one,
  // long date plus long time gives FullDateTimePattern.
  EXPECT_EQ(en.GeneralDateTimePattern, u"M/d/yyyy h:mm:ss tt");
  EXPECT_EQ(en.FullDateTimePattern, u"dddd, MMMM d, yyyy h:mm:ss tt");
  EXPECT_EQ(en.MonthDayPattern, u"MMMM d");
  EXPECT_EQ(en.AMDesignator, u"AM");
  EXPECT_EQ(en.PMDesignator, u"PM");

  const DateTimeFormatInfo& de = DeDe().DateTimeFormat();
  EXPECT_EQ(de.ShortDatePattern, u"dd.MM.yyyy");
  EXPECT_EQ(de.LongDatePattern, u"dddd, d. MMMM yyyy");
  EXPECT_EQ(de.LongTimePattern, u"HH:mm:ss");
  EXPECT_EQ(de.GeneralDateTimePattern, u"dd.MM.yyyy HH:mm:ss");
  EXPECT_EQ(de.DateSeparator, u".");
  EXPECT_EQ(de.MonthNames[2], u"M\u00E4rz");
  EXPECT_EQ(de.DayNames[0], u"Sonntag");

  // A literal that holds pattern letters is escaped; trailing literals stay.
  const DateTimeFormatInfo& ja = CultureInfo::Get(u"ja-JP").DateTimeFormat();
  EXPECT_EQ(ja.MonthDayPattern, u"M\u6708d\u65E5");
  const DateTimeFormatInfo& ru = CultureInfo::Get(u"ru-RU").DateTimeFormat();
  // Russian uses the nominative for a month standing alone and the genitive beside a day number,
  // so the two arrays differ in the last letter.
  EXPECT_EQ(ru.MonthNames[0], u"\u044F\u043D\u0432\u0430\u0440\u044C");          // январь
  EXPECT_EQ(ru.MonthGenitiveNames[0], u"\u044F\u043D\u0432\u0430\u0440\u044F");  // января
}

TEST(CultureInfo, CollationDiffersFromOrdinalAndBetweenCultures) {
  EXPECT_LT(Invariant().Compare(u"a", u"B"), 0);
  // Ordinal compares code units, 0x61 against 0x42, so the sign is the reverse of the linguistic
  // result above.
  EXPECT_GT(Invariant().Compare(u"a", u"B", CompareOptions::Ordinal), 0);
  EXPECT_LT(Invariant().Compare(u"a", u"A"), 0);  // lower case first at equal letters
  EXPECT_EQ(Invariant().Compare(u"a", u"A", CompareOptions::IgnoreCase), 0);
  EXPECT_EQ(Invariant().Compare(u"abc", u"ABC", CompareOptions::OrdinalIgnoreCase), 0);
  // IgnoreCase leaves accents significant. IgnoreNonSpace drops the accents but keeps case, so the
  // lower-case pair below is equal and the one with a capital R is not.
  EXPECT_NE(Invariant().Compare(u"resume", u"r\u00E9sum\u00E9", CompareOptions::IgnoreCase), 0);
  EXPECT_EQ(Invariant().Compare(u"resume", u"r\u00E9sum\u00E9", CompareOptions::IgnoreNonSpace), 0);
  EXPECT_NE(Invariant().Compare(u"Resume", u"r\u00E9sum\u00E9", CompareOptions::IgnoreNonSpace), 0);
  EXPECT_EQ(Invariant().Compare(u"co-op", u"coop", CompareOptions::IgnoreSymbols), 0);
  // German sorts ä with a; Swedish sorts it after z.
  EXPECT_LT(DeDe().Compare(u"\u00E4", u"z"), 0);
  EXPECT_GT(CultureInfo::Get(u"sv-SE").Compare(u"\u00E4", u"z"), 0);
  // Precomposed and decomposed forms are equal.
  EXPECT_EQ(DeDe().Compare(u"\u00E4", u"a\u0308"), 0);
  EXPECT_TRUE(DeDe().Equals(u"\u00C4pfel", u"\u00E4PFEL", CompareOptions::IgnoreCase));

  // Ordinal does not combine with a linguistic flag; the mixture is refused instead of one flag
  // silently winning.
  EXPECT_THROW(
      Invariant().Compare(u"a", u"b", CompareOptions::Ordinal | CompareOptions::IgnoreCase),
      ArgumentException);
  // A value of 0x100 is rejected as well, not masked off.
  EXPECT_THROW(Invariant().Compare(u"a", u"b", static_cast<CompareOptions>(0x100)),
               ArgumentException);
}

TEST(CultureInfo, HashAgreesWithComparison) {
  const CultureInfo de = DeDe();
  // Texts that compare equal under some options need the same hash under those options, or a hash
  // table keyed by culture would miss its entries.
  EXPECT_EQ(de.GetHashCode(u"\u00C4pfel", CompareOptions::IgnoreCase),
            de.GetHashCode(u"\u00E4PFEL", CompareOptions::IgnoreCase));
  EXPECT_EQ(de.GetHashCode(u"\u00E4"), de.GetHashCode(u"a\u0308"));
  // Without IgnoreCase the two letters are unequal. Hashes of unequal texts may collide in
  // general; this asserts that these two do not.
  EXPECT_NE(de.GetHashCode(u"a"), de.GetHashCode(u"A"));
  const std::u16string longText(1000, u'x');
  EXPECT_EQ(de.GetHashCode(longText, CompareOptions::IgnoreCase),
            de.GetHashCode(std::u16string(1000, u'X'), CompareOptions::IgnoreCase));
}

TEST(CultureInfo, CultureSearch) {
  const CultureInfo de = DeDe();
  EXPECT_TRUE(de.StartsWith(u"\u00C4pfel", u"\u00E4p", CompareOptions::IgnoreCase));
  EXPECT_TRUE(de.StartsWith(u"\u00ADabc", u"ab"));  // a soft hyphen is ignorable
  EXPECT_FALSE(de.StartsWith(u"abc", u"bc"));
  EXPECT_TRUE(de.EndsWith(u"Apfel", u"FEL", CompareOptions::IgnoreCase));
  EXPECT_FALSE(de.EndsWith(u"Apfel", u"FEL"));
  EXPECT_TRUE(de.StartsWith(u"abc", u""));
  EXPECT_FALSE(de.EndsWith(u"", u"a"));
  // Positions count UTF-16 code units from zero: a, b and c fill 0 to 2, so the match is at 3.
  EXPECT_EQ(de.IndexOf(u"abc\u00C4bc", u"\u00E4", CompareOptions::IgnoreCase), 3);
  EXPECT_EQ(de.IndexOf(u"abc", u"x"), -1);
  EXPECT_EQ(de.IndexOf(u"abc", u""), 0);
  // Ordinal keeps case, so the X at 1 is passed over and the x at 3 is found.
  EXPECT_EQ(de.IndexOf(u"aXbx", u"x", CompareOptions::Ordinal), 3);
}

TEST(CultureInfo, IgnoreCaseIgnoresCaseOnly) {
  for (const CultureInfo& c : {Invariant(), EnUs(), DeDe(), TrTr()}) {
    const std::string name = ToUtf8(c.Name());
    // The sharp s matches itself and is not expanded to SS.
    EXPECT_TRUE(c.Equals(u"Stra\u00DFe", u"STRA\u00DFE", CompareOptions::IgnoreCase)) << name;
    EXPECT_TRUE(c.Equals(u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C2", CompareOptions::IgnoreCase))
        << name;  // final sigma folds to sigma
    // Width, kana and accents still count.
    EXPECT_FALSE(c.Equals(u"a", u"\uFF41", CompareOptions::IgnoreCase)) << name;
    EXPECT_FALSE(c.Equals(u"A", u"\uFF41", CompareOptions::IgnoreCase)) << name;
    EXPECT_FALSE(c.Equals(u"\u3042", u"\u30A2", CompareOptions::IgnoreCase)) << name;
    EXPECT_FALSE(c.Equals(u"e", u"\u00C9", CompareOptions::IgnoreCase)) << name;
    EXPECT_NE(c.GetHashCode(u"a", CompareOptions::IgnoreCase),
              c.GetHashCode(u"\uFF41", CompareOptions::IgnoreCase))
        << name;
    // The fullwidth a at index 1 is not a case variant of A, so the search goes past it to the
    // plain a at 2.
    EXPECT_EQ(c.IndexOf(u"x\uFF41a", u"A", CompareOptions::IgnoreCase), 2) << name;
    // The order ignores case as well.
    EXPECT_LT(c.Compare(u"a", u"B", CompareOptions::IgnoreCase), 0) << name;
    EXPECT_GT(c.Compare(u"b", u"A", CompareOptions::IgnoreCase), 0) << name;
  }
  // Turkish folds I with ı and İ with i; other cultures fold I with i.
  EXPECT_TRUE(TrTr().Equals(u"I", u"\u0131", CompareOptions::IgnoreCase));
  EXPECT_TRUE(TrTr().Equals(u"\u0130", u"i", CompareOptions::IgnoreCase));
  EXPECT_FALSE(TrTr().Equals(u"I", u"i", CompareOptions::IgnoreCase));
  EXPECT_TRUE(EnUs().Equals(u"I", u"i", CompareOptions::IgnoreCase));
  EXPECT_FALSE(EnUs().Equals(u"I", u"\u0131", CompareOptions::IgnoreCase));
  // The hash has to use the Turkish folding too, or texts that Equals treats as the same would
  // land in different buckets.
  EXPECT_EQ(TrTr().GetHashCode(u"ISPARTA", CompareOptions::IgnoreCase),
            TrTr().GetHashCode(u"\u0131sparta", CompareOptions::IgnoreCase));
  // With IgnoreNonSpace case stays ignored.
  EXPECT_TRUE(DeDe().Equals(u"\u00C4", u"a", CompareOptions::IgnoreCase |
                                                 CompareOptions::IgnoreNonSpace));
}

TEST(CultureInfo, SearchFromAPositionAndFromTheEnd) {
  for (const CultureInfo& c : {Invariant(), EnUs(), DeDe(), TrTr()}) {
    const std::string name = ToUtf8(c.Name());
    EXPECT_EQ(c.IndexOf(u"abcabc", u"bc", 0), 1) << name;
    // The result is a position in the whole text, not relative to the start: from 2 the first "bc"
    // at 1 is out of reach and the one at 4 is returned.
    EXPECT_EQ(c.IndexOf(u"abcabc", u"bc", 2), 4) << name;
    EXPECT_EQ(c.IndexOf(u"abcabc", u"bc", 5), -1) << name;
    EXPECT_EQ(c.IndexOf(u"abcabc", u"", 6), 6) << name;
    // A start equal to the length is valid and simply finds nothing. For "abc" the accepted range
    // is 0 to 3, so -1 and 4 throw below.
    EXPECT_EQ(c.IndexOf(u"abc", u"a", 3), -1) << name;
    EXPECT_EQ(c.LastIndexOf(u"abcabc", u"bc"), 4) << name;
    EXPECT_EQ(c.LastIndexOf(u"abcabc", u"x"), -1) << name;
    EXPECT_EQ(c.LastIndexOf(u"abc", u""), 3) << name;
    EXPECT_EQ(c.LastIndexOf(u"aBcabc", u"B", CompareOptions::IgnoreCase), 4) << name;
    EXPECT_EQ(c.IndexOf(u"aBcabc", u"b", 2, CompareOptions::Ordinal), 4) << name;
    EXPECT_THROW(c.IndexOf(u"abc", u"a", -1), ArgumentOutOfRangeException) << name;
    EXPECT_THROW(c.IndexOf(u"abc", u"a", 4), ArgumentOutOfRangeException) << name;
    // The range check applies to ordinal searches and to Find as well, not just to linguistic
    // IndexOf.
    EXPECT_THROW(c.Find(u"abc", u"a", 4, CompareOptions::Ordinal), ArgumentOutOfRangeException)
        << name;
  }
}

TEST(CultureInfo, MatchLengthIsTheLengthInTheSearchedText) {
  const CultureInfo de = DeDe();
  // A precomposed letter matches its decomposed form, which is one code unit longer.
  EXPECT_EQ(de.Find(u"xA\u0308y", u"\u00C4"), (TextMatch{1, 2}));
  // The text is Ä, a hyphen, A and a combining diaeresis, at indexes 0 to 3. The last match starts
  // at 2 and covers two units although the pattern has one.
  EXPECT_EQ(de.FindLast(u"\u00C4-A\u0308", u"\u00C4"), (TextMatch{2, 2}));
  // Two letters are searched for, but the match spans three units because the ignorable hyphen
  // lies between them. Code that replaces a match has to use this length, not the pattern's.
  EXPECT_EQ(de.Find(u"xa\u00ADby", u"ab"), (TextMatch{1, 3}));  // soft hyphen inside
  // A default-constructed TextMatch stands for no match.
  EXPECT_EQ(de.Find(u"abc", u"x"), TextMatch{});
  EXPECT_FALSE(de.Find(u"abc", u"x").Found());
  EXPECT_EQ(de.Find(u"abc", u"BC", 0, CompareOptions::OrdinalIgnoreCase), (TextMatch{1, 2}));
  // Prefix and suffix matches report where they end and begin.
  EXPECT_EQ(de.MatchPrefix(u"A\u0308pfel", u"\u00C4"), 2);
  // MatchPrefix returns the end of the match: the soft hyphen, a and b take three units.
  EXPECT_EQ(de.MatchPrefix(u"\u00ADabc", u"ab"), 3);
  EXPECT_EQ(de.MatchPrefix(u"abc", u"b"), -1);
  // MatchSuffix returns the start of the match: A, p and f come first, so the decomposed é begins
  // at 3.
  EXPECT_EQ(de.MatchSuffix(u"Apfe\u0301l", u"\u00E9l"), 3);
  EXPECT_EQ(de.MatchSuffix(u"abc", u"ab"), -1);
  EXPECT_EQ(de.MatchSuffix(u"abc", u""), 3);
}

TEST(CultureInfo, TextsThatCollationIgnoresMatchEverywhere) {
  for (const CultureInfo& c : {Invariant(), DeDe()}) {
    // The explicit length of 1 keeps the null character in the view; built from the pointer alone,
    // the view would stop before it and be empty.
    EXPECT_EQ(c.IndexOf(u"abc", std::u16string_view(u"\0", 1)), 0);
    // An ignorable pattern matches right where the search starts, here 2, and a search from the
    // end matches at the text's length, 3.
    EXPECT_EQ(c.IndexOf(u"abc", u"\u00AD", 2), 2);
    EXPECT_EQ(c.LastIndexOf(u"abc", u"\u00AD"), 3);
    EXPECT_TRUE(c.StartsWith(u"abc", u"\u00AD"));
    EXPECT_TRUE(c.Equals(u"a\u00ADb", u"ab"));
  }
}

TEST(CultureInfo, CaseMappingFollowsTheCulture) {
  // Turkish has two letter pairs, i with İ and ı with I, so both kinds of i change in this text
  // and neither turns into the other.
  EXPECT_EQ(TrTr().ToUpper(u"istanbul \u0131l\u0131k"), u"\u0130STANBUL ILIK");
  EXPECT_EQ(EnUs().ToUpper(u"istanbul"), u"ISTANBUL");
  EXPECT_EQ(TrTr().ToLower(u"IZMIR \u0130"), u"\u0131zm\u0131r i");
  EXPECT_EQ(EnUs().ToLower(u"IZMIR"), u"izmir");
  // The overload for a single code unit has to follow the same Turkish rule as the one for text.
  EXPECT_EQ(TrTr().ToUpper(u'i'), u'\u0130');
  EXPECT_EQ(TrTr().ToLower(u'I'), u'\u0131');
  EXPECT_EQ(DeDe().ToUpper(u"stra\u00DFe"), u"STRA\u00DFE");  // simple mapping keeps length
}

TEST(CultureInfo, TextCaseMappingAgreesWithTheInvariantMappingOfEachUnit) {
  std::u16string all;
  // Collects the 63488 code units outside the surrogate range, so one call covers the whole Basic
  // Multilingual Plane.
  for (std::uint32_t c = 0; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) all += static_cast<char16_t>(c);
  // Adds characters above U+FFFF, which take two code units each, so surrogate pairs have to be
  // mapped as one character.
  all += u"\U00010428\U00010400\U0001E922";
  EXPECT_EQ(EnUs().ToUpper(all), ToUpperInvariant(all));
  EXPECT_EQ(DeDe().ToLower(all), ToLowerInvariant(all));
  EXPECT_EQ(TrTr().ToUpper(u"i\u0131"), u"\u0130I");
  EXPECT_EQ(TrTr().ToLower(u"I\u0130"), u"\u0131i");
  // Lone surrogates stay as they are.
  const std::u16string lone{char16_t{0xD800}, u'a', char16_t{0xDC00}};
  EXPECT_EQ(EnUs().ToUpper(lone), (std::u16string{char16_t{0xD800}, u'A', char16_t{0xDC00}}));
}

TEST(CultureInfo, CollatorsAreSafeToShareBetweenThreads) {
  // The first comparisons of a fresh option set race to make its collator.
  const CultureInfo fr = CultureInfo::Get(u"fr-FR");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // The accent still counts under these flags, so "cote" has to sort strictly before "Côte",
        // and 0 is as wrong as a positive result. Running this comparison before the threads start
        // would remove the race being tested.
        if (fr.Compare(u"cote", u"C\u00F4te",
                       CompareOptions::IgnoreCase | CompareOptions::IgnoreSymbols) >= 0)
          ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CultureInfo, CompareTextDispatchesOnStringComparison) {
  EXPECT_LT(CompareText(u"a", u"B", StringComparison::InvariantCulture), 0);
  EXPECT_GT(CompareText(u"a", u"B", StringComparison::Ordinal), 0);
  // Folding case first brings a and B next to each other in the alphabet, so the sign differs from
  // plain Ordinal above.
  EXPECT_LT(CompareText(u"a", u"B", StringComparison::OrdinalIgnoreCase), 0);
  EXPECT_TRUE(TextEquals(u"x", u"X", StringComparison::InvariantCultureIgnoreCase));
  EXPECT_FALSE(TextEquals(u"x", u"X", StringComparison::Ordinal));
}

TEST(CultureInfo, ParseIntegersWithStyles) {
  struct Case {
    std::u16string_view text;
    CultureInfo culture;
    NumberStyles styles;
    std::int64_t value;
  };
  // The culture supplies the separators and signs, the style decides which forms are allowed.
  // Sixteen hex F digits fill all 64 bits and read as two's complement -1. The Swedish row uses
  // U+2212, the true minus sign.
  const Case cases[] = {
      {u" -12 ", Invariant(), NumberStyles::Integer, -12},
      {u"1,234,567", EnUs(), NumberStyles::Number, 1234567},
      {u"1.234.567", DeDe(), NumberStyles::Number, 1234567},
      {u"1.000", Invariant(), NumberStyles::Number, 1},  // zeros after the point are fine
      {u"12-", Invariant(), NumberStyles::Number, -12},
      {u"(12)", Invariant(), NumberStyles::Any, -12},
      {u"1e3", Invariant(), NumberStyles::Any, 1000},
      {u"ff", Invariant(), NumberStyles::HexNumber, 255},
      {u"FFFFFFFFFFFFFFFF", Invariant(), NumberStyles::HexNumber, -1},
      {u"-9223372036854775808", Invariant(), NumberStyles::Integer, INT64_MIN},
      {u"\u22125", CultureInfo::Get(u"sv-SE"), NumberStyles::Integer, -5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseInt64(c.text, c.culture, c.styles), c.value) << ToUtf8(c.text);

  // The comma is the German decimal separator, and Integer allows no decimal point, so the text is
  // malformed.
  EXPECT_THROW(ParseInt64(u"1,234", DeDe(), NumberStyles::Integer), FormatException);
  EXPECT_THROW(ParseInt64(u"12 3", Invariant()), FormatException);
  EXPECT_THROW(ParseInt64(u"", Invariant()), FormatException);
  // Well formed but not a whole number, so this counts as overflow and not as a format error;
  // "1.000" in the table passes because its fraction is zero.
  EXPECT_THROW(ParseInt64(u"1.5", Invariant(), NumberStyles::Number), OverflowException);
  EXPECT_THROW(ParseInt64(u"9223372036854775808", Invariant()), OverflowException);
  EXPECT_THROW(ParseInt64(u"1e19", Invariant(), NumberStyles::Any), OverflowException);
  // Seventeen hex digits need 65 bits.
  EXPECT_THROW(ParseInt64(u"10000000000000000", Invariant(), NumberStyles::HexNumber),
               OverflowException);
  // A negative value has correct syntax but does not fit an unsigned type, hence overflow.
  EXPECT_THROW(ParseUInt64(u"-1", Invariant()), OverflowException);
  EXPECT_EQ(ParseUInt64(u"18446744073709551615", Invariant()), UINT64_MAX);
  EXPECT_EQ(TryParseInt64(u"x", Invariant()), std::nullopt);
  // The style itself is invalid, since hex does not combine with a sign, so the exception blames
  // the argument although "1" would parse.
  EXPECT_THROW(
      ParseInt64(u"1", Invariant(), NumberStyles::HexNumber | NumberStyles::AllowLeadingSign),
      ArgumentException);
}

TEST(CultureInfo, ParseDoubles) {
  struct Case {
    std::u16string_view text;
    CultureInfo culture;
    double value;
  };
  // Unlike the integer parsers, values out of range do not throw: 1e400 becomes infinity and
  // -1e-400 becomes negative zero. The last row lies just below the smallest normal double.
  const Case cases[] = {
      {u"1234.5", Invariant(), 1234.5},
      {u"1,234.5", EnUs(), 1234.5},
      {u"1.234,5", DeDe(), 1234.5},
      {u"-1,5e-3", DeDe(), -0.0015},
      {u"0.1", Invariant(), 0.1},
      {u"1e400", Invariant(), std::numeric_limits<double>::infinity()},
      {u"-1e-400", Invariant(), -0.0},
      {u"Infinity", Invariant(), std::numeric_limits<double>::infinity()},
      {u"-\u221E", DeDe(), -std::numeric_limits<double>::infinity()},
      {u"2.2250738585072011e-308", Invariant(), 2.2250738585072011e-308},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDouble(c.text, c.culture), c.value) << ToUtf8(c.text);
  // Long digit strings round correctly: DBL_MAX written out in full.
  EXPECT_EQ(ParseDouble(u"17976931348623157" + std::u16string(292, u'0'), Invariant()),
            1.7976931348623157e308);
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check.
  EXPECT_TRUE(std::signbit(ParseDouble(u"-0", Invariant())));
  // NaN is unequal to itself, so it cannot be a row in the table.
  EXPECT_TRUE(std::isnan(ParseDouble(u"nan", Invariant())));
  // In German the point is the group separator, which Float does not admit.
  EXPECT_THROW(ParseDouble(u"1.5", DeDe(), NumberStyles::Float), FormatException);
  EXPECT_THROW(ParseDouble(u"1e", Invariant()), FormatException);
  EXPECT_THROW(ParseDouble(u"e5", Invariant()), FormatException);
  EXPECT_THROW(ParseDouble(u"ff", Invariant(), NumberStyles::HexNumber), ArgumentException);
  EXPECT_EQ(TryParseDouble(u"1..2", Invariant()), std::nullopt);
}

TEST(CultureInfo, ParseNumberDigitsKeepsScale) {
  // The value is Digits times ten to the Exponent. Leading zeros go but trailing ones stay:
  // -001.500 gives 1500 and -3, which keeps the three decimals.
  const ParsedNumber n = ParseNumberDigits(u"-001.500", Invariant());
  EXPECT_TRUE(n.Negative);
  EXPECT_EQ(n.Digits, "1500");
  EXPECT_EQ(n.Exponent, -3);
  const ParsedNumber zero = ParseNumberDigits(u"-0,00", DeDe());
  // A zero loses its sign here, unlike in ParseDouble, yet keeps its two decimals as Exponent -2.
  EXPECT_FALSE(zero.Negative);
  EXPECT_EQ(zero.Digits, "0");
  EXPECT_EQ(zero.Exponent, -2);
  // An exponent too large to store raises an error instead of wrapping round.
  EXPECT_THROW(ParseNumberDigits(u"1e99999999999", Invariant(), NumberStyles::Any),
               OverflowException);
}

}  // namespace
}  // namespace Calvaron::Framework
