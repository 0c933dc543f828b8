/*
 * Checks FormatExact, which writes a double as its complete decimal expansion, against literals
 * and against a second conversion made here. IndependentExpansion splits the bits into m and e; a
 * value with e >= 0 goes through ShiftLeft and IntegerDigits, while any other has its low bits
 * written out by FractionDigits. The arithmetic runs on 32-bit limbs because integer parts reach
 * 1024 bits and fractions 1074. IndependentExpansion takes finite values only, so infinities and
 * NaN are compared with literals alone.
 */
#include <calvaron/platform/text.h>
#include <calvaron/text/exactdecimal.h>

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Calvaron::Text {
namespace {

// An independent exact expansion: the value is m × 2^e; its integer part is converted
// by repeated division of a binary big integer by 10^9, and its fraction digits come from
// multiplying the binary remainder by 10 and taking the bits above the point.
using Limbs = std::vector<std::uint32_t>;  // binary, least significant first

bool IsZero(const Limbs& x) {
  for (std::uint32_t limb : x)
    if (limb != 0) return false;
  return true;
}

Limbs ShiftLeft(std::uint64_t m, int shift) {
  // Three limbs from the word offset on: 53 bits of m moved by up to 31 more can spread over 84
  // bits.
  Limbs x(static_cast<std::size_t>(shift / 32 + 3), 0);
  const int word = shift / 32, bit = shift % 32;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case for bit == 0.
  const std::uint64_t low = m << bit, high = bit == 0 ? 0 : m >> (64 - bit);
  x[static_cast<std::size_t>(word)] = static_cast<std::uint32_t>(low);
  x[static_cast<std::size_t>(word + 1)] = static_cast<std::uint32_t>(low >> 32);
  x[static_cast<std::size_t>(word + 2)] = static_cast<std::uint32_t>(high);
  return x;
}

std::string IntegerDigits(Limbs x) {
  std::string digits;
  // Each pass divides x by 10^9 and puts the remainder in front as nine digits, zeros included.
  // 9007199254740992 gives 254740992, then 009007199; the leading zeros are cut after the loop.
  while (!IsZero(x)) {
    std::uint64_t remainder = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | x[i];
      x[i] = static_cast<std::uint32_t>(current / 1000000000u);
      remainder = current % 1000000000u;
    }
    for (int k = 0; k < 9; ++k, remainder /= 10) digits.insert(digits.begin(), char('0' + remainder % 10));
  }
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Fraction digits of r / 2^k, for r < 2^k.
std::string FractionDigits(std::uint64_t r, int k) {
  // The limb above the one with bit k gives room for the product: x stays below 2^k, so ten times
  // x is below 2^(k+4).
  Limbs x(static_cast<std::size_t>(k / 32 + 2), 0);
  x[0] = static_cast<std::uint32_t>(r);
  x[1] = static_cast<std::uint32_t>(r >> 32);
  std::string digits;
  // Each multiplication by 10 takes a factor of 2 out of the denominator, so the loop ends after
  // at most k digits and leaves no trailing zeros. For 1.5, r = 2^51 and k = 52: ten times r is 5
  // × 2^52, which yields the digit 5 and remainder 0.
  while (!IsZero(x)) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : x) {
      const std::uint64_t t = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // The bits from k upwards are the next digit.
    const std::size_t word = static_cast<std::size_t>(k / 32);
    const int bit = k % 32;
    const std::uint64_t high =
        (std::uint64_t{x[word]} >> bit) | (word + 1 < x.size() ? std::uint64_t{x[word + 1]} << (32 - bit) : 0);
    digits += char('0' + (high & 0xF));
    // Removes the digit just taken. With bit == 0 the whole limb lies above the point, and a shift
    // by 32 would be undefined.
    x[word] &= bit == 0 ? 0u : (0xFFFFFFFFu >> (32 - bit));
    for (std::size_t i = word + 1; i < x.size(); ++i) x[i] = 0;
  }
  return digits;
}

std::u16string IndependentExpansion(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  // Field 0 marks zero and the subnormals, which lack the implicit leading bit. For the rest, 1075
  // is the bias 1023 plus the 52 stored fraction bits.
  if (field != 0) {
    m |= std::uint64_t{1} << 52;
    e = field - 1075;
  }
  if (m == 0) return u"0";
  std::string text;
  if (e >= 0) {
    text = IntegerDigits(ShiftLeft(m, e));
  } else {
    const int k = -e;
    // From k = 64 on the shift would be undefined; m is below 2^53, so the integer part is 0 there
    // anyway.
    const std::uint64_t integer = k >= 64 ? 0 : m >> k;
    const std::uint64_t remainder = k >= 64 ? m : m & ((std::uint64_t{1} << k) - 1);
    text = std::to_string(integer);
    const std::string fraction = FractionDigits(remainder, k);
    if (!fraction.empty()) text += "." + fraction;
  }
  return Framework::FromUtf8((negative ? "-" : "") + text);
}

TEST(ExactDecimalText, EdgeValues) {
  EXPECT_EQ(ExactDecimalText::FormatExact(1.0), u"1");
  EXPECT_EQ(ExactDecimalText::FormatExact(100.0), u"100");
  EXPECT_EQ(ExactDecimalText::FormatExact(9007199254740992.0), u"9007199254740992");
  EXPECT_EQ(ExactDecimalText::FormatExact(1.5), u"1.5");
  EXPECT_EQ(ExactDecimalText::FormatExact(-2.5), u"-2.5");
  EXPECT_EQ(ExactDecimalText::FormatExact(0.5), u"0.5");
  EXPECT_EQ(ExactDecimalText::FormatExact(0.75), u"0.75");
  EXPECT_EQ(ExactDecimalText::FormatExact(0.1),
            u"0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(ExactDecimalText::FormatExact(0.0), u"0");
  EXPECT_EQ(ExactDecimalText::FormatExact(-0.0), u"0");
  EXPECT_EQ(ExactDecimalText::FormatExact(INFINITY), u"Infinity");
  EXPECT_EQ(ExactDecimalText::FormatExact(-INFINITY), u"-Infinity");
  EXPECT_EQ(ExactDecimalText::FormatExact(std::nan("")), u"NaN");
  EXPECT_EQ(ExactDecimalText::FormatExact(-std::nan("")), u"NaN");
}

TEST(ExactDecimalText, DigitCountsOfTheExtremes) {
  // 1e-5: four zeros, then 65 significant digits (the exact expansion; not 66).
  const std::u16string small = ExactDecimalText::FormatExact(0.00001);
  EXPECT_EQ(small, u"0.0000" u"10000000000000000818030539140313095458623138256371021270751953125");
  EXPECT_EQ(small.size() - 6, 65u);
  // The smallest subnormal: 323 zeros and 751 digits.
  const std::u16string tiny = ExactDecimalText::FormatExact(std::numeric_limits<double>::denorm_min());
  // 2^-1074 has exactly 1074 decimals, 323 + 751. The assertion stops the test here if the text is
  // too short for the substr calls below.
  ASSERT_EQ(tiny.size(), 2u + 323u + 751u);
  EXPECT_EQ(tiny.substr(0, 2 + 323), u"0." + std::u16string(323, u'0'));
  EXPECT_TRUE(tiny.substr(325).starts_with(u"49406564584124654417656879286822137236505980"));
  EXPECT_TRUE(tiny.ends_with(u"625"));
  // The largest finite value: a 309-digit integer.
  const std::u16string huge = ExactDecimalText::FormatExact(DBL_MAX);
  EXPECT_EQ(huge.size(), 309u);
  EXPECT_TRUE(huge.starts_with(u"17976931348623157081452742373170435679807056752584"));
  EXPECT_EQ(ExactDecimalText::FormatExact(-DBL_MAX), u"-" + huge);
}

TEST(ExactDecimalText, AgreesWithAnIndependentExpansion) {
  std::vector<double> values = {std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                std::nextafter(DBL_MIN, 0.0),  // the largest subnormal
                                DBL_MIN, DBL_MAX, DBL_EPSILON, 1e-5, 1e23, 1e22, 0.3,
                                123456.789, -1e-300, 4503599627370496.5, 5e-324 * 3};
  // 7 and 32 have no common factor, so the powers pass through every bit offset within a limb.
  for (int e = -1074; e <= 1023; e += 7) values.push_back(std::ldexp(1.0, e));
  std::mt19937_64 random(20270103);
  for (int i = 0; i < 3000; ++i) {
    // Random bit patterns spread over all exponents, not just everyday magnitudes.
    const double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) values.push_back(v);
  }
  for (const double v : values) {
    // The bit pattern in the message identifies the failing value exactly.
    ASSERT_EQ(ExactDecimalText::FormatExact(v), IndependentExpansion(v))
        << std::bit_cast<std::uint64_t>(v);
  }
}

}  // namespace
}  // namespace Calvaron::Text
