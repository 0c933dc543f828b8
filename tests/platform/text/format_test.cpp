/*
 * Checks number formatting and composite text formatting by comparing exact output texts. Tables
 * of value, format string, culture and expected text go through FormatNumber, once for integers,
 * once for doubles and once for DecimalDigits; smaller tests cover type widths, floats and refused
 * formats. The Format tests then put such formatted values into texts with {index,width:format}
 * items, either with a culture passed in or with the current one. That current culture is the only
 * shared state changed here, and the test that changes it puts the old one back.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/value.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Calvaron::Framework {
namespace {

// The three cultures differ in what the tables test: separators, percent spacing and currency. For
// 1234567 with "N", En gives 1,234,567.00 and De gives 1.234.567,00, while Inv writes 50 % with a
// space and En writes 25% without one.
const CultureInfo& Inv() { return CultureInfo::InvariantCulture(); }
CultureInfo En() { return CultureInfo::Get(u"en-US"); }
CultureInfo De() { return CultureInfo::Get(u"de-DE"); }

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Precision means different things per letter. G3 counts significant digits, so 12345 (exponent 4)
// no longer fits and becomes 1.23E+04, with at least two exponent digits. E2 counts decimals and
// pads the exponent to three digits, 1.23E+004. D5 counts digits without the sign, so -42 becomes
// -00042.
TEST(FormatNumber, Integers) {
  struct Case {
    std::int64_t value;
    std::u16string_view format;
    CultureInfo culture;
    std::u16string_view expected;
  };
  // INT64_MIN appears with D, N0 and X because its magnitude, 9223372036854775808, does not fit in
  // int64; negating the value in its own type would overflow. In the custom rows a comma after the
  // last digit placeholder divides by 1000: 1234567 with "#,##0," is 1234.567, which rounds to
  // 1,235. "00.0e0" asks for two integer digits, so 12345 is written as 12.345 times 10 to the 3rd
  // and rounds to 12,3e3.
  const Case cases[] = {
      {12345, u"", Inv(), u"12345"},
      {-12345, u"G", Inv(), u"-12345"},
      {12345, u"G3", Inv(), u"1.23E+04"},
      {42, u"D5", Inv(), u"00042"},
      {-42, u"d5", Inv(), u"-00042"},
      {255, u"X", Inv(), u"FF"},
      {255, u"x4", Inv(), u"00ff"},
      {-1, u"X", Inv(), u"FFFFFFFFFFFFFFFF"},  // the 64-bit pattern of int64 -1
      {INT64_MIN, u"D", Inv(), u"-9223372036854775808"},
      {INT64_MIN, u"N0", En(), u"-9,223,372,036,854,775,808"},
      {INT64_MIN, u"X", Inv(), u"8000000000000000"},
      {1234567, u"N", En(), u"1,234,567.00"},
      {1234567, u"N", De(), u"1.234.567,00"},
      {1234567, u"N0", Inv(), u"1,234,567"},
      {-5, u"F1", De(), u"-5,0"},
      {12345, u"E2", Inv(), u"1.23E+004"},
      {12345, u"e", De(), u"1,234500e+004"},
      {1, u"P0", En(), u"100%"},
      {1, u"P1", De(), u"100,0 %"},
      {-1234, u"C", En(), u"-$1,234.00"},
      {1234, u"C0", De(), u"1.234 \u20AC"},
      {7, u"R", Inv(), u"7"},
      {0, u"", Inv(), u"0"},
      {0, u"E0", Inv(), u"0E+000"},
      // Custom formats.
      {1234567, u"#,##0", De(), u"1.234.567"},
      {1234567, u"#,##0,", Inv(), u"1,235"},  // scaled by 1000
      {1234567890, u"0,,", Inv(), u"1235"},   // scaled twice
      {5, u"000", Inv(), u"005"},
      {0, u"#", Inv(), u""},
      {0, u"#0", Inv(), u"0"},
      {12345, u"#-##", Inv(), u"123-45"},  // extra digits go at the first placeholder
      {42, u"\\#0 'pcs'", Inv(), u"#42 pcs"},
      {-5, u"0;(0)", Inv(), u"(5)"},
      {5, u"0;(0)", Inv(), u"5"},
      {0, u"0;(0);'zero'", Inv(), u"zero"},
      {-5, u"0;", Inv(), u"-5"},  // an empty negative section is the first one
      {12345, u"0.00E+00", Inv(), u"1.23E+04"},
      {12345, u"00.0e0", De(), u"12,3e3"},
      {42, u"0%", Inv(), u"4200%"},
      {42, u"Ab", Inv(), u"Ab"},  // not a standard format: all literal
  };
  // The streamed value, format and culture name identify the failing row, since all rows share one
  // assertion.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.format, c.culture), c.expected)
        << c.value << " \"" << ToUtf8(c.format) << "\" " << ToUtf8(c.culture.Name());
  }
}

// Hex output follows the width of the argument's own type: -1 is FF as int8 but FFFFFFFF as a
// 32-bit int. Widening to int64 before formatting would add leading F digits.
TEST(FormatNumber, IntegerWidthsAndSignedness) {
  EXPECT_EQ(FormatNumber(std::int8_t{-1}, u"X", Inv()), u"FF");
  EXPECT_EQ(FormatNumber(std::int16_t{-2}, u"x", Inv()), u"fffe");
  EXPECT_EQ(FormatNumber(-1, u"X8", Inv()), u"FFFFFFFF");
  // This value is above INT64_MAX, so it would come out as -1 if it passed through a signed 64-bit
  // integer.
  EXPECT_EQ(FormatNumber(std::uint64_t{UINT64_MAX}, u"", Inv()), u"18446744073709551615");
  EXPECT_EQ(FormatNumber(std::uint64_t{UINT64_MAX}, u"N0", Inv()), u"18,446,744,073,709,551,615");
  // The magnitude 128 does not fit in int8, and D4 pads the digits alone: 128 becomes 0128, then
  // the sign goes in front.
  EXPECT_EQ(FormatNumber(std::int8_t{-128}, u"D4", Inv()), u"-0128");
}

TEST(FormatNumber, Doubles) {
  struct Case {
    double value;
    std::u16string_view format;
    CultureInfo culture;
    std::u16string_view expected;
  };
  // Without a precision, the choice of notation depends on the digits as well as the exponent:
  // 1e15 has one significant digit and becomes 1E+15, while 1234567890123456 has the same exponent
  // but stays plain because its digits fill all places. Rounding looks at the stored binary value:
  // 0.125 is an exact tie and goes up to 0.13, but 9.995 is stored slightly below the tie and
  // gives 9.99. Percent scales first, so -0.125 with P0 is -12.5 and rounds away from zero to
  // -13%.
  const Case cases[] = {
      // Shortest round-trip digits by default.
      {0.1, u"", Inv(), u"0.1"},
      {0.1 + 0.2, u"", Inv(), u"0.30000000000000004"},
      {1.0 / 3, u"R", De(), u"0,3333333333333333"},
      {1e15, u"", Inv(), u"1E+15"},
      {123456789012345.0, u"", Inv(), u"123456789012345"},
      {1234567890123456.0, u"", Inv(), u"1234567890123456"},
      {0.0001, u"", Inv(), u"0.0001"},
      {0.00001, u"", Inv(), u"1E-05"},
      {-0.0, u"", Inv(), u"0"},
      {5e-324, u"R", Inv(), u"5E-324"},
      {1.7976931348623157e308, u"R", Inv(), u"1.7976931348623157E+308"},
      {1.0 / 3, u"G5", Inv(), u"0.33333"},
      {1234.5, u"g2", Inv(), u"1.2e+03"},
      // Rounding is half away from zero on the exact binary value.
      {0.125, u"F2", Inv(), u"0.13"},
      {1.005, u"F2", Inv(), u"1.00"},  // 1.005 is 1.00499999999999989...
      {2.5, u"F0", Inv(), u"3"},
      {-2.5, u"F0", Inv(), u"-3"},
      {0.6, u"F0", Inv(), u"1"},
      {-0.001, u"F2", Inv(), u"0.00"},  // no sign on a zero result
      {9.995, u"F2", Inv(), u"9.99"},
      {9.9951, u"F2", Inv(), u"10.00"},
      {0.1, u"F20", Inv(), u"0.10000000000000000555"},
      {3.14159, u"F2", De(), u"3,14"},
      {1234567.891, u"N2", En(), u"1,234,567.89"},
      {1234567.891, u"N2", De(), u"1.234.567,89"},
      {-1234.5, u"N1", De(), u"-1.234,5"},
      {12345.6789, u"E", Inv(), u"1.234568E+004"},
      {12345.6789, u"e2", De(), u"1,23e+004"},
      {0.000123, u"E1", Inv(), u"1.2E-004"},
      {0.5, u"P", Inv(), u"50.00 %"},
      {0.125, u"P1", De(), u"12,5 %"},
      {-0.125, u"P0", En(), u"-13%"},
      {1234.5, u"C", En(), u"$1,234.50"},
      {-1234.5, u"C", De(), u"-1.234,50 \u20AC"},
      {1e21, u"F0", Inv(), u"1000000000000000000000"},
      // The culture's texts for NaN and the infinities, whatever the format.
      {NaN, u"F2", Inv(), u"NaN"},
      {Inf, u"", Inv(), u"Infinity"},
      {-Inf, u"N", Inv(), u"-Infinity"},
      {-Inf, u"", En(), u"-\u221E"},
      {NaN, u"0.00", De(), u"NaN"},
      // Custom formats.
      {1234.5678, u"#,##0.00", Inv(), u"1,234.57"},
      {1234.5678, u"#,##0.00", De(), u"1.234,57"},
      {1234.5678, u"0.###", Inv(), u"1234.568"},
      {1.5, u"0.###", Inv(), u"1.5"},
      {1.0, u"0.##", Inv(), u"1"},
      {0.5, u"#.##", Inv(), u".5"},
      {0.5, u"#", Inv(), u"1"},
      {0.1234, u"0.0%", Inv(), u"12.3%"},
      {0.1234, u"0.0\u2030", Inv(), u"123.4\u2030"},
      {0.00012, u"0.0E-0", Inv(), u"1.2E-4"},
      {1234.0, u"0.0e+00", Inv(), u"1.2e+03"},
      {-0.001, u"0.0;(0.0);zero", Inv(), u"zero"},  // rounds to zero: the zero section
      {-1.25, u"0.0;(0.0)", Inv(), u"(1.3)"},
      {1.5, u"0.0 'a;b'", Inv(), u"1.5 a;b"},  // ";" inside quotes is literal
      {1.5, u"0.0 \\;", Inv(), u"1.5 ;"},
  };
  for (const Case& c : cases) {
    // A section is chosen with the rounded result in mind: -0.001 under "0.0;(0.0);zero" rounds to
    // 0.0 and takes the third section. With -1.25 the second section supplies the parentheses and
    // no minus sign is added, giving (1.3).
    EXPECT_EQ(FormatNumber(c.value, c.format, c.culture), c.expected)
        << c.value << " \"" << ToUtf8(c.format) << "\" " << ToUtf8(c.culture.Name());
  }
}

// The shortest digits must be sought among floats. Widening 0.1f to double first would give
// 0.10000000149011612, because a double needs more digits to tell its neighbours apart.
TEST(FormatNumber, FloatsUseTheirOwnShortestDigits) {
  EXPECT_EQ(FormatNumber(0.1f, u"", Inv()), u"0.1");
  EXPECT_EQ(FormatNumber(0.1f, u"R", Inv()), u"0.1");
  // All eight digits of 16777216 are significant, so it stays plain, while 1e7f on the next line
  // has only one and takes the exponent form.
  EXPECT_EQ(FormatNumber(16777216.0f, u"", Inv()), u"16777216");
  EXPECT_EQ(FormatNumber(1e7f, u"", Inv()), u"1E+07");
  EXPECT_EQ(FormatNumber(3.4028235e38f, u"", Inv()), u"3.4028235E+38");
  EXPECT_EQ(FormatNumber(0.1f, u"F10", Inv()), u"0.1000000015");  // the float's exact value
}

TEST(FormatNumber, DecimalDigits) {
  struct Case {
    // The value is the digit text times ten to the exponent, with a separate sign flag: "150" with
    // -2 is 1.50. Leading zeros carry no value, so "00120" with -1 is 12.0, but trailing zeros are
    // kept as scale. An empty digit text counts as zero, and a zero loses its sign.
    DecimalDigits number;
    std::u16string_view format;
    CultureInfo culture;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {{false, "150", -2}, u"", Inv(), u"1.50"},  // the scale is kept
      {{true, "150", -2}, u"G", De(), u"-1,50"},
      {{false, "000", -2}, u"", Inv(), u"0.00"},
      {{true, "0", -2}, u"", Inv(), u"0.00"},
      {{false, "", 0}, u"", Inv(), u"0"},
      {{false, "15", 3}, u"", Inv(), u"15000"},
      {{false, "00120", -1}, u"", Inv(), u"12.0"},
      {{false, "125", -3}, u"F2", Inv(), u"0.13"},  // half away from zero
      {{true, "125", -3}, u"F2", Inv(), u"-0.13"},
      {{false, "150", -2}, u"G1", Inv(), u"2"},
      {{false, "79228162514264337593543950335", 0},
       u"N0",
       De(),
       u"79.228.162.514.264.337.593.543.950.335"},
      {{false, "1", -28}, u"", Inv(), u"0.0000000000000000000000000001"},
      {{false, "1", -28}, u"E2", Inv(), u"1.00E-028"},
      {{false, "19999", -4}, u"#,##0.00", En(), u"2.00"},
      {{false, "5", -1}, u"P0", Inv(), u"50 %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.number, c.format, c.culture), c.expected)
        << std::string(c.number.Digits) << "e" << c.number.Exponent << " \"" << ToUtf8(c.format)
        << "\"";
  }
  // Digit texts are checked for characters other than digits, and an exponent that would demand
  // two billion zeros is refused instead of being written out.
  EXPECT_THROW(FormatNumber(DecimalDigits{false, "12a", 0}, u"", Inv()), ArgumentException);
  EXPECT_THROW(FormatNumber(DecimalDigits{false, "1", 2'000'000'000}, u"F", Inv()),
               ArgumentOutOfRangeException);
}

// A single letter, or a letter followed by a number, is read as a standard format and must be a
// known one, so Z and K2 throw although "Ab" passes as literal text. F100000 is one above the
// largest precision, and 'abc lacks its closing quote.
TEST(FormatNumber, InvalidFormatStrings) {
  for (const std::u16string_view format : {u"Z", u"K2", u"F100000", u"N99999999999", u"'abc"}) {
    EXPECT_THROW(FormatNumber(1, format, Inv()), FormatException) << ToUtf8(format);
    EXPECT_THROW(FormatNumber(1.5, format, Inv()), FormatException) << ToUtf8(format);
  }
  // Known letters can still be wrong for the type: D and X need an integer, and R is refused for
  // DecimalDigits.
  EXPECT_THROW(FormatNumber(1.5, u"D", Inv()), FormatException);
  EXPECT_THROW(FormatNumber(1.5, u"X", Inv()), FormatException);
  EXPECT_THROW(FormatNumber(DecimalDigits{false, "1", 0}, u"X", Inv()), FormatException);
  EXPECT_THROW(FormatNumber(DecimalDigits{false, "1", 0}, u"R", Inv()), FormatException);
  // The largest precision still works, and its output is bounded.
  EXPECT_EQ(FormatNumber(1, u"D99999", Inv()).size(), 99999u);
  // 1e308 has 309 integer digits, followed by one separator and 99999 decimals.
  EXPECT_EQ(FormatNumber(1e308, u"F99999", Inv()).size(), 309u + 1 + 99999u);
}

TEST(Format, CompositeItems) {
  // German culture makes it visible that the culture reaches the items: 3.5 comes out as 3,5 even
  // without a format.
  const CultureInfo de = De();
  struct Case {
    std::u16string_view format;
    std::u16string_view expected;
  };
  const std::vector<Value> args{Value(42), Value(u"text"), Value(3.5), Value()};
  // The width applies after formatting: 42 with X is 2A, and -4 pads it on the right to four
  // places, while a positive width pads on the left. Doubled braces are read from left to right,
  // so "{{{0}}}" is an escaped brace, the item {0} and another escaped brace, giving {42}.
  const Case cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"{0}", u"42"},
      {u"a{0}b{1}c", u"a42btextc"},
      {u"{1}{1}{0}", u"texttext42"},
      {u"[{0,5}]", u"[   42]"},
      {u"[{0,-5}]", u"[42   ]"},
      {u"[{1,2}]", u"[text]"},  // never truncated
      {u"[{0 , -4 :X}]", u"[2A  ]"},
      {u"{0:D4}", u"0042"},
      {u"{2:F2}", u"3,50"},
      {u"{2}", u"3,5"},
      {u"[{3}]", u"[]"},  // an empty value is the empty text
      {u"[{3,3}]", u"[   ]"},
      {u"{{{0}}}", u"{42}"},
      {u"}}{{", u"}{"},
      {u"{0:0' }}'}", u"42 }"},  // "}}" inside a format string is a brace
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(de, c.format, std::span<const Value>(args)), c.expected) << ToUtf8(c.format);
}

TEST(Format, MalformedFormatTexts) {
  // Only index 0 exists, so {1} is well formed yet still refused. Spaces are allowed after the
  // index but not before it, and {0:Z} shows that an item's own format error surfaces as the same
  // exception type.
  const std::vector<Value> args{Value(1)};
  for (const std::u16string_view format :
       {u"{", u"}", u"{0", u"{0,", u"{0,-}", u"{0:X", u"{1}", u"{ 0}", u"{-1}", u"{x}", u"{0,5x}",
        u"{0:{}", u"a}b", u"{100000}", u"{0,-100000}", u"{0:Z}"}) {
    EXPECT_THROW(Format(Inv(), format, std::span<const Value>(args)), FormatException)
        << ToUtf8(format);
  }
  EXPECT_THROW(Format(u"{0}"), FormatException);
}

TEST(Format, VariadicFormUsesTheCurrentCulture) {
  // Kept so that later tests do not inherit the German or invariant culture set below.
  const CultureInfo before = CultureInfo::CurrentCulture();
  CultureInfo::SetCurrentCulture(De());
  // 12.345 is exactly six characters, so the width of 6 adds no padding. 2.25 is an exact tie in
  // binary and rounds away from zero to 2,3.
  EXPECT_EQ(Format(u"{0} has {1,6:N0} items at {2:F1}", u"Box", 12345, 2.25),
            u"Box has 12.345 items at 2,3");
  CultureInfo::SetCurrentCulture(Inv());
  EXPECT_EQ(Format(u"{0} has {1,6:N0} items at {2:F1}", u"Box", 12345, 2.25),
            u"Box has 12,345 items at 2.3");
  CultureInfo::SetCurrentCulture(before);
  // A culture given as the first argument is used instead of the current one.
  EXPECT_EQ(Format(En(), u"{0:P0}", 0.25), u"25%");
  EXPECT_EQ(Format(u"no items"), u"no items");
}

}  // namespace
}  // namespace Calvaron::Framework
