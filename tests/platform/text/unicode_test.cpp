/*
 * Checks character classification for single UTF-16 units, and the newline constant. Each table
 * row states four expected classes, and the combined letter-or-number test is compared with the
 * two it is made of, so the functions cannot drift apart.
 */
#include <calvaron/platform/unicode.h>

#include <gtest/gtest.h>

namespace Calvaron::Framework {
namespace {

TEST(Unicode, ClassesFollowTheGeneralCategory) {
  struct Case {
    char16_t c;
    bool upper, lower, letter, number;
  };
  // Titlecase, modifier and Hebrew letters are letters with neither case, so IsLetter cannot be
  // written as upper or lower.
  const Case cases[] = {
      {u'A', true, false, true, false},       {u'z', false, true, true, false},
      {u'\u00C9', true, false, true, false},  {u'\u00DF', false, true, true, false},
      {u'\u0130', true, false, true, false},  {u'\u0131', false, true, true, false},
      {u'\u01C5', false, false, true, false},  // Dž titlecase (Lt)
      {u'\u02B0', false, false, true, false},  // modifier letter (Lm)
      {u'\u05D0', false, false, true, false},  // Hebrew alef (Lo)
      {u'5', false, false, false, true},      {u'\u0663', false, false, false, true},  // Nd
      {u'\u2167', false, false, false, true},  // Roman numeral (Nl)
      {u'\u00BD', false, false, false, true},  // one half (No)
      {u' ', false, false, false, false},     {u'_', false, false, false, false},
      {char16_t{0xD83D}, false, false, false, false},  // a surrogate belongs to no class
  };
  for (const Case& k : cases) {
    // Prints the code unit as a number on failure.
    SCOPED_TRACE(static_cast<int>(k.c));
    EXPECT_EQ(Unicode::IsUpper(k.c), k.upper);
    EXPECT_EQ(Unicode::IsLower(k.c), k.lower);
    EXPECT_EQ(Unicode::IsLetter(k.c), k.letter);
    EXPECT_EQ(Unicode::IsNumber(k.c), k.number);
    EXPECT_EQ(Unicode::IsLetterOrNumber(k.c), k.letter || k.number);
  }
  // Decimal digits are narrower than numbers: the Arabic-Indic three qualifies, but one half does
  // not.
  EXPECT_TRUE(Unicode::IsDecimalDigit(u'\u0663'));
  EXPECT_FALSE(Unicode::IsDecimalDigit(u'\u00BD'));
  EXPECT_EQ(EnvironmentNewLine, u"\n");
}

}  // namespace
}  // namespace Calvaron::Framework
