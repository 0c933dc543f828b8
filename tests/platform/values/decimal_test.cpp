/*
 * Pins a decimal number stored as a 96-bit coefficient, a sign and a scale from 0 to 28, so that
 * 1.50 is 150 with scale 2. Operands are often parsed from text and results compared as text,
 * because the equality operator ignores trailing zeros and could not reveal a wrong scale.
 * Arithmetic, rounding and conversion tests therefore lean on Parse and ToString as well, and a
 * break in either shows up across the file. Many rows sit at the two limits, the largest
 * coefficient and the 28th decimal place.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

using namespace Calvaron::Framework;

namespace {

// Copies each UTF-16 unit into one char. Results are compared in this form, so it relies on the
// number text being plain ASCII.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
Decimal D(const char16_t* text) { return Decimal::Parse(text); }
std::string Text(const Decimal& d) { return Narrow(d.ToString()); }

// This is 2^96 - 1, the largest coefficient.
constexpr const char* Max = "79228162514264337593543950335";

}  // namespace

TEST(Decimal, BitsAndBytesLayout) {
  // The first three integers hold the coefficient, lowest first. In the fourth, bits 16 to 23 hold
  // the scale and bit 31 the sign, so scale 2 and a minus give 0x80020000.
  const auto bits = D(u"-1.50").GetBits();
  EXPECT_EQ(bits[0], 150);
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(bits[2], 0);
  EXPECT_EQ(static_cast<std::uint32_t>(bits[3]), 0x80020000u);
  EXPECT_EQ(Text(Decimal(bits)), "-1.50");

  const auto bytes = Decimal(1).GetBytes();
  EXPECT_EQ(bytes[0], 1);
  for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // Despite the variable's name these are the bytes of the minimum. With scale 0, only the sign
  // bit is set in the last byte.
  const auto maxBytes = Decimal::MinValue().GetBytes();
  EXPECT_EQ(maxBytes[15], 0x80);
  EXPECT_EQ(Decimal::FromBytes(maxBytes), Decimal::MinValue());
  // The integers are taken as raw bits, so three times -1 sets all 96 coefficient bits and does
  // not make the number negative.
  EXPECT_EQ(Text(Decimal::FromBits(-1, -1, -1, 0)), Max);
  EXPECT_EQ(Text(Decimal(5, 0, 0, true, 28)), "-0.0000000000000000000000000005");

  // Scales above 28 and bits outside the scale and sign fields must be refused. The last value has
  // a valid scale of 28 (0x1C) but sets bits 24 to 30.
  for (const std::uint32_t flags : {0x001D0000u, 0x00000001u, 0x40000000u, 0x00FF0000u,
                                    0x0000FF00u, 0x7F1C0000u}) {
    EXPECT_THROW(Decimal::FromBits(1, 0, 0, static_cast<std::int32_t>(flags)), ArgumentException)
        << std::hex << flags;
  }
  EXPECT_NO_THROW(Decimal::FromBits(1, 0, 0, static_cast<std::int32_t>(0x801C0000u)));
  const std::int32_t three[3] = {1, 2, 3};
  EXPECT_THROW(Decimal{std::span<const std::int32_t>(three)}, ArgumentException);
  const std::uint8_t fifteen[15] = {};
  EXPECT_THROW(Decimal::FromBytes(fifteen), ArgumentException);
  // Here the scale is a parameter of its own, so a value of 29 is reported as out of range and not
  // as a malformed bit pattern.
  EXPECT_THROW(Decimal(1, 0, 0, false, 29), ArgumentOutOfRangeException);
}

TEST(Decimal, IntegersConvertExactly) {
  EXPECT_EQ(Text(Decimal(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(Text(Decimal(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(Text(Decimal(static_cast<signed char>(-128))), "-128");

  // The fraction is cut off toward zero before the range is checked. That is why -2147483648.99
  // still fits an int, 255.9 fits a byte and -0.9 becomes an unsigned 0.
  EXPECT_EQ(static_cast<std::int64_t>(D(u"-12.9")), -12);
  EXPECT_EQ(static_cast<int>(D(u"-2147483648.99")), std::numeric_limits<int>::min());
  EXPECT_THROW(static_cast<void>(static_cast<int>(D(u"2147483648"))), OverflowException);
  EXPECT_EQ(static_cast<std::uint8_t>(D(u"255.9")), 255);
  EXPECT_THROW(static_cast<void>(static_cast<std::uint8_t>(D(u"256"))), OverflowException);
  EXPECT_EQ(static_cast<std::uint64_t>(D(u"-0.9")), 0u);
  EXPECT_THROW(static_cast<void>(static_cast<std::uint64_t>(D(u"-1"))), OverflowException);
  // The negative limit has magnitude 2^63, one more than the positive limit, so the sign must
  // count when the range is checked.
  EXPECT_EQ(static_cast<std::int64_t>(D(u"-9223372036854775808")),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_THROW(static_cast<void>(static_cast<std::int64_t>(D(u"9223372036854775808"))),
               OverflowException);
  EXPECT_THROW(static_cast<void>(Decimal::ToInt64(Decimal::MaxValue())), OverflowException);
  EXPECT_EQ(Decimal::ToUInt64(D(u"18446744073709551615.5")),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(Decimal, FloatingPointConversions) {
  // A double contributes at most 15 significant digits, which hides its binary tail. The 28
  // decimals limit it further: 1.23456789e-25 is 1234.56789 units of the last place and becomes
  // 1235.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {100.0, "100"},
      {-2.5e-5, "-0.000025"},
      {1e20, "100000000000000000000"},
      {1e-30, "0"},
      {-0.0, "0"},
      {1.23456789e-25, "0.0000000000000000000000001235"},
      {7.9e28, "79000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Decimal(c.value)), c.text) << c.value;
  EXPECT_EQ(Text(Decimal(1.1f)), "1.1");
  // A float cannot hold 16777217 and stores 16777216. Rounding to seven significant digits then
  // gives 16777220.
  EXPECT_EQ(Text(Decimal(16777217.0f)), "16777220");
  for (const double bad : {8e28, -1e29, double{INFINITY}, -double{INFINITY}, double{NAN}})
    EXPECT_THROW(Decimal{bad}, OverflowException) << bad;

  // The way back is compared exactly, so it must arrive at the same double as the literal.
  EXPECT_EQ(static_cast<double>(D(u"0.1")), 0.1);
  EXPECT_EQ(static_cast<double>(D(u"-1.50")), -1.5);
  EXPECT_EQ(static_cast<double>(Decimal::MaxValue()), 7.922816251426434e28);
  EXPECT_EQ(static_cast<float>(D(u"0.1")), 0.1f);
  EXPECT_EQ(static_cast<double>(D(u"0.0000000000000000000000000001")), 1e-28);
}

TEST(Decimal, ArithmeticKeepsScaleAndRoundsHalfToEven) {
  // Sums keep the larger scale, and products add the scales while they fit. An exact quotient
  // keeps the difference of the scales, as in 4.00 / 2 = 2.00, and takes more digits only when
  // needed, as in 10 / 4 = 2.5.
  const struct {
    const char16_t* a;
    char op;
    const char16_t* b;
    const char* result;
  } cases[] = {
      {u"1.1", '+', u"2.20", "3.30"},
      {u"1.5", '-', u"1.5", "0.0"},
      {u"-1.5", '+', u"0.25", "-1.25"},
      {u"0.1", '-', u"0.3", "-0.2"},
      {u"1.5", '*', u"2", "3.0"},
      {u"-0.5", '*', u"0.5", "-0.25"},
      {u"1", '/', u"3", "0.3333333333333333333333333333"},
      {u"2", '/', u"3", "0.6666666666666666666666666667"},
      {u"1", '/', u"7", "0.1428571428571428571428571429"},
      {u"10", '/', u"3", "3.3333333333333333333333333333"},
      {u"10", '/', u"4", "2.5"},
      {u"4.00", '/', u"2", "2.00"},
      {u"1.00", '/', u"0.5", "2.0"},
      {u"1", '/', u"0.0000000000000000000000000001", "10000000000000000000000000000"},
      {u"-7", '%', u"3", "-1"},
      {u"7.5", '%', u"2", "1.5"},
      {u"5.00", '%', u"3", "2.00"},
      {u"-7.5", '%', u"-2", "-1.5"},
      // The 96-bit edge: results that need a 30th digit are rounded, ties to even.
      {u"79228162514264337593543950335", '-', u"0.5", "79228162514264337593543950334"},
      {u"79228162514264337593543950334", '+', u"0.5", "79228162514264337593543950334"},
      {u"79228162514264337593543950334", '+', u"0.51", "79228162514264337593543950335"},
      {u"79228162514264337593543950335", '*', u"1.0", Max},
      {u"79228162514264337593543950335", '/', u"1.000", Max},
      // 33.55 would need the coefficient 2^96 at one decimal: it drops to whole units.
      {u"7922816251426433759354395033.5", '+', u"0.05", "7922816251426433759354395034"},
      // Scale 28: the last step is rounded, ties to even.
      {u"0.0000000000000000000000000001", '*', u"0.5", "0.0000000000000000000000000000"},
      {u"0.0000000000000000000000000003", '*', u"0.5", "0.0000000000000000000000000002"},
      {u"0.0000000000000000000000000001", '/', u"3", "0.0000000000000000000000000000"},
      {u"0.0000000000000001", '*', u"0.0000000000000001", "0.0000000000000000000000000000"},
  };
  // Two edge rows meet at the same tie: the maximum minus 0.5 and ...334 plus 0.5 are both
  // ...334.5 and go to the even ...334. At the smallest scale, 3 units times 0.5 is 1.5 units and
  // becomes 2, while 1 unit times 0.5 becomes 0.
  for (const auto& c : cases) {
    const Decimal a = D(c.a), b = D(c.b);
    Decimal r;
    switch (c.op) {
      case '+': r = a + b; break;
      case '-': r = a - b; break;
      case '*': r = a * b; break;
      case '/': r = a / b; break;
      // The remainder takes the sign of the left operand, so -7.5 % -2 is -1.5 and -7 % 3 is -1.
      default: r = a % b; break;
    }
    EXPECT_EQ(Text(r), c.result) << Narrow(c.a) << ' ' << c.op << ' ' << Narrow(c.b);
  }
}

TEST(Decimal, ArithmeticErrors) {
  const Decimal max = Decimal::MaxValue();
  EXPECT_THROW(max + Decimal(1), OverflowException);
  EXPECT_THROW(max + D(u"0.5"), OverflowException);  // 335.5 rounds up to 336
  EXPECT_THROW(Decimal::MinValue() - Decimal(1), OverflowException);
  EXPECT_THROW(max * Decimal(2), OverflowException);
  EXPECT_THROW(max / D(u"0.1"), OverflowException);
  EXPECT_THROW(Decimal(1) / Decimal(), DivideByZeroException);
  // A zero with decimals is still a zero divisor, so the check must look at the coefficient and
  // not at the scale.
  EXPECT_THROW(Decimal(1) % D(u"0.00"), DivideByZeroException);
  EXPECT_EQ(Text(max / max), "1");
  EXPECT_EQ(Text(Decimal::MinValue() % max), "0");
  // The sign is stored apart from the coefficient, so the range is symmetric and negating the
  // minimum cannot overflow.
  EXPECT_EQ(Text(-Decimal::MinValue()), Max);

  Decimal counter = 9;
  EXPECT_EQ(Text(++counter), "10");
  // The old value 10 is returned and 9 is left behind, which the next step halves to 4.5.
  EXPECT_EQ(Text(counter--), "10");
  counter *= D(u"0.5");
  EXPECT_EQ(Text(counter), "4.5");
}

TEST(Decimal, RoundingFunctions) {
  using M = MidpointRounding;
  // Only an exact half is a tie: 2.5 goes to the even 2, but one unit more in the 28th place gives
  // 3. Asking for more decimals than the value has adds no zeros, and a negative value that rounds
  // to zero prints without a minus.
  const struct {
    const char16_t* value;
    int decimals;
    M mode;
    const char* result;
  } cases[] = {
      {u"2.5", 0, M::ToEven, "2"},
      {u"3.5", 0, M::ToEven, "4"},
      {u"-2.5", 0, M::ToEven, "-2"},
      {u"2.5000000000000000000000000001", 0, M::ToEven, "3"},
      {u"-2.5", 0, M::AwayFromZero, "-3"},
      {u"2.4999", 0, M::AwayFromZero, "2"},
      {u"1.2345", 2, M::ToEven, "1.23"},
      {u"1.235", 2, M::ToEven, "1.24"},
      {u"1.225", 2, M::ToEven, "1.22"},
      {u"1.5", 3, M::ToEven, "1.5"},
      {u"-1.21", 1, M::ToNegativeInfinity, "-1.3"},
      {u"1.21", 1, M::ToPositiveInfinity, "1.3"},
      {u"-1.29", 1, M::ToZero, "-1.2"},
      {u"-0.4", 0, M::ToEven, "0"},
      {u"79228162514264337593543950335", 0, M::AwayFromZero, Max},
      {u"7.9228162514264337593543950335", 27, M::ToEven, "7.922816251426433759354395034"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(Decimal::Round(D(c.value), c.decimals, c.mode)), c.result) << Narrow(c.value);

  // Floor goes toward negative infinity and Truncate toward zero, so they differ only for negative
  // values with a fraction.
  EXPECT_EQ(Text(Decimal::Floor(D(u"-1.1"))), "-2");
  EXPECT_EQ(Text(Decimal::Floor(D(u"1.9"))), "1");
  EXPECT_EQ(Text(Decimal::Floor(D(u"-2.00"))), "-2");
  EXPECT_EQ(Text(Decimal::Ceiling(D(u"1.1"))), "2");
  EXPECT_EQ(Text(Decimal::Ceiling(D(u"-1.9"))), "-1");
  EXPECT_EQ(Text(Decimal::Truncate(D(u"-1.9"))), "-1");
  EXPECT_EQ(Text(Decimal::Truncate(D(u"-0.9"))), "0");
  EXPECT_EQ(Text(Decimal::Abs(D(u"-3.20"))), "3.20");
  EXPECT_THROW(Decimal::Round(Decimal(1), 29), ArgumentOutOfRangeException);
  EXPECT_THROW(Decimal::Round(Decimal(1), -1), ArgumentOutOfRangeException);
}

TEST(Decimal, ComparisonIgnoresTrailingZerosAndSignOfZero) {
  EXPECT_EQ(D(u"1.0"), D(u"1.00"));
  EXPECT_EQ(D(u"-0.00"), Decimal());
  EXPECT_EQ(Decimal::Negate(Decimal()), Decimal());
  // Equal values can have very different coefficients, so the scales must be aligned before
  // comparing.
  EXPECT_EQ(D(u"100"), D(u"100.0000000000000000000000000"));
  EXPECT_LT(D(u"0.1"), D(u"0.10000000001"));
  EXPECT_LT(D(u"-2"), D(u"-1.99"));
  EXPECT_LT(Decimal::MinValue(), Decimal::MaxValue());
  // Bringing the left value to one decimal would need ten times the largest coefficient, so the
  // comparison has to work with more than 96 bits.
  EXPECT_GT(D(u"79228162514264337593543950335"), D(u"7922816251426433759354395033.5"));
  EXPECT_EQ(Decimal(5), 5);
  EXPECT_LT(3, Decimal(5));

  // Values that compare equal must hash equally whatever their scale or the sign of a zero.
  // Otherwise the set below would keep 2.0, 2 and 2.000 as separate entries.
  const std::hash<Decimal> h;
  EXPECT_EQ(h(D(u"1.5")), h(D(u"1.50000")));
  EXPECT_EQ(h(D(u"-0.0")), h(Decimal()));
  EXPECT_EQ(h(D(u"1000")), h(D(u"1000.000")));
  const std::unordered_set<Decimal> set{D(u"2.0"), D(u"2"), D(u"2.000"), D(u"-2")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(Decimal, ParseKeepsScaleAndRounds) {
  // Digits beyond the 28th decimal are rounded once, from the whole remainder: 5e-29 is a tie and
  // goes to 0, while 5.1e-29 goes up to one unit. Huge negative exponents must also end in zero.
  const struct {
    const char16_t* text;
    const char* result;
  } cases[] = {
      {u"1.50", "1.50"},
      {u"  -12.5  ", "-12.5"},
      {u"+7", "7"},
      {u"1,234.5", "1234.5"},
      {u"1e3", "1000"},
      {u"1.5E-2", "0.015"},
      {u"0.00", "0.00"},
      {u"-0", "0"},
      {u"000123.4500", "123.4500"},
      {u"79228162514264337593543950335", Max},
      {u"79228162514264337593543950335.4", Max},
      {u"1.23456789012345678901234567895", "1.2345678901234567890123456790"},
      {u"0.00000000000000000000000000005", "0.0000000000000000000000000000"},
      {u"0.000000000000000000000000000051", "0.0000000000000000000000000001"},
      {u"0.0000000000000000000000000000000000000000000000000001", "0.0000000000000000000000000000"},
      {u"1e-1000000000", "0.0000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(D(c.text)), c.result) << Narrow(c.text);
  EXPECT_EQ(D(u"1.50").Scale(), 2);

  for (const char16_t* bad : {u"", u"  ", u"abc", u"1.2.3", u"--1", u"1e", u"0x10", u"1 2"})
    EXPECT_THROW(D(bad), FormatException) << Narrow(bad);
  // The maximum plus .5 is a tie whose even neighbour is 2^96, which no longer fits. The same text
  // ending in .4 rounds down and is accepted above.
  for (const char16_t* big :
       {u"79228162514264337593543950336", u"79228162514264337593543950335.5", u"1e29",
        u"-100000000000000000000000000000", u"1e1000000000"})
    EXPECT_THROW(D(big), OverflowException) << Narrow(big);
  EXPECT_FALSE(Decimal::TryParse(u"1e29").has_value());
  EXPECT_FALSE(Decimal::TryParse(u"x").has_value());
  EXPECT_EQ(Decimal::TryParse(u"2.50"), D(u"2.5"));

  const CultureInfo german = CultureInfo::Get(u"de-DE");
  // In this culture the dot separates groups and the comma starts the decimals.
  EXPECT_EQ(Text(Decimal::Parse(u"-1.234,50", german)), "-1234.50");
}

TEST(Decimal, FormatsThroughTheNumberFormatter) {
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  const CultureInfo german = CultureInfo::Get(u"de-DE");
  // The stored scale of 2 matters below: G shows both decimals, N1 cuts them to one and F3 pads
  // them to three.
  const Decimal d = D(u"-1234.50");
  EXPECT_EQ(d.ToString(u"", invariant), u"-1234.50");
  EXPECT_EQ(d.ToString(u"G", german), u"-1234,50");
  EXPECT_EQ(d.ToString(u"N1", invariant), u"-1,234.5");
  EXPECT_EQ(d.ToString(u"F3", german), u"-1234,500");
  EXPECT_EQ(D(u"0.125").ToString(u"P1", invariant), u"12.5 %");
  // All 29 digits must appear, so the formatter cannot pass the value through a double.
  EXPECT_EQ(Decimal::MaxValue().ToString(u"#,0", invariant),
            u"79,228,162,514,264,337,593,543,950,335");
  // The minus of a zero is dropped, but its two decimals remain.
  EXPECT_EQ(D(u"-0.00").ToString(u"G", invariant), u"0.00");
  EXPECT_THROW(d.ToString(u"X", invariant), FormatException);
}
