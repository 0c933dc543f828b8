/*
 * Pins numeric helpers at the points where a simple formula would go wrong: crossed or NaN bounds,
 * the limits of the integer types, empty inputs, halves in rounding and floats that do not fit an
 * int. The tests share no state.
 */
#include <calvaron/collections/numeric.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

TEST(Numeric, ClampLetsMinWinForNumbersButNotForOtherTypes) {
  // With min 10 above max 0, both 5 and 15 give 10.
  EXPECT_EQ(Numeric::Clamp(5, 10, 0), 10);
  EXPECT_EQ(Numeric::Clamp(15, 10, 0), 10);
  EXPECT_EQ(Numeric::Clamp(std::int64_t{-4}, std::int64_t{0}, std::int64_t{9}), 0);
  EXPECT_EQ(Numeric::Clamp(2.5, 0.0, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(Numeric::Clamp(0.5f, std::nanf(""), 1.0f)));
  EXPECT_EQ(Numeric::Clamp(Decimal(7), Decimal(1), Decimal(5)), Decimal(5));
  const std::u16string lo = u"b", hi = u"a";
  EXPECT_EQ(Numeric::Clamp(std::u16string(u"c"), lo, hi), u"a");  // max checked second
}

TEST(Numeric, WrapsWithoutOverflowAtTheLimitsOfTheType) {
  EXPECT_EQ(Numeric::IncrementWrap(9, 0, 9), 0);
  EXPECT_EQ(Numeric::IncrementWrap(3, 0, 9), 4);
  EXPECT_EQ(Numeric::DecrementWrap(0, 0, 9), 9);
  // A plain value + 1 would be signed overflow here, which is undefined in C++, so the limit has
  // to be tested before stepping.
  EXPECT_EQ(Numeric::IncrementWrap(INT_MAX, INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(Numeric::DecrementWrap(INT_MIN, INT_MIN, INT_MAX), INT_MAX);
  EXPECT_EQ(Numeric::IncrementWrap(LLONG_MAX, 0LL, LLONG_MAX), 0LL);
}

TEST(Numeric, MaximaAndMinima) {
  // With negative values only, a maximum that started from 0 would wrongly give 0.
  EXPECT_EQ(Numeric::Max(std::vector<int>{-5, -3, -9}), -3);
  EXPECT_EQ(Numeric::Max(std::vector<float>{1.5f, 2.5f}), 2.5f);
  EXPECT_THROW(Numeric::Max(std::vector<int>{}), IndexOutOfRangeException);
  EXPECT_EQ(Numeric::Min(std::vector<float>{3.0f, -1.0f}), -1.0f);
  // An empty list gives the largest finite float here, whereas Max above raises for an empty int
  // list.
  EXPECT_EQ(Numeric::Min(std::vector<float>{}), std::numeric_limits<float>::max());
}

TEST(Numeric, RoundingModes) {
  struct Case {
    double value;
    int digits;
    bool toEven;
    double expected;
  };
  // Halves go to the even neighbour or away from zero. 1.25 is exact in binary and thus a true
  // half at one digit. The last two rows must come back unchanged: adding 0.5 to 2^52 + 1 would
  // round to the next even number, and 1e300 * 1e15 would be infinite.
  for (const Case& c : std::vector<Case>{{2.5, 0, true, 2.0},
                                         {3.5, 0, true, 4.0},
                                         {2.5, 0, false, 3.0},
                                         {-2.5, 0, false, -3.0},
                                         {-2.5, 0, true, -2.0},
                                         {1.005, 2, false, 1.0},  // 1.005 * 100 < 100.5
                                         {1.25, 1, true, 1.2},
                                         {1.25, 1, false, 1.3},
                                         {4503599627370497.0, 0, false, 4503599627370497.0},
                                         {1e300, 15, false, 1e300}}) {
    EXPECT_EQ(Numeric::Round(c.value, c.digits, c.toEven), c.expected)
        << c.value << ' ' << c.digits << ' ' << c.toEven;
  }
  EXPECT_EQ(Numeric::Round(2.5), 2.0);
  EXPECT_EQ(Numeric::Round(2.5, false), 3.0);
  EXPECT_THROW(Numeric::Round(1.0, 16), ArgumentOutOfRangeException);
  EXPECT_TRUE(std::isinf(Numeric::Round(INFINITY, 2, false)));
  EXPECT_EQ(Numeric::RoundUpToMultiple(7.0f, 5.0f), 10.0f);
  // 7.5 / 5 is 1.5, which rounds to 2 multiples.
  EXPECT_EQ(Numeric::RoundToMultiple(7.5f, 5.0f), 10.0f);
  EXPECT_EQ(Numeric::RoundToMultiple(12.5f, 5.0f), 10.0f);  // 2.5 halves to even
  EXPECT_THROW(Numeric::RoundToMultiple(1.0f, 0.0f), ArgumentOutOfRangeException);
}

TEST(Numeric, ConversionsToIntRaiseOutsideTheRange) {
  EXPECT_EQ(Numeric::CeilingToInt(1.2f), 2);
  EXPECT_EQ(Numeric::CeilingToInt(-1.8f), -1);
  // -2^31 is exact as a float and still fits.
  EXPECT_EQ(Numeric::CeilingToInt(-2147483648.0f), INT_MIN);
  EXPECT_THROW(Numeric::CeilingToInt(3e9f), OverflowException);
  EXPECT_THROW(Numeric::CeilingToInt(std::nanf("")), OverflowException);
  EXPECT_EQ(Numeric::Lerp(0, 200, 0.25f), 50);
  EXPECT_EQ(Numeric::Lerp(10, 0, 0.55f), 4);  // 4.5 cut towards zero
  // The exact midpoint is -0.5, which is cut to 0.
  EXPECT_EQ(Numeric::Lerp(INT_MIN, INT_MAX, 0.5f), 0);  // the difference does not overflow
  EXPECT_THROW(Numeric::Lerp(0, INT_MAX, 2.0f), OverflowException);
  EXPECT_THROW(Numeric::Lerp(0, 1, std::nanf("")), OverflowException);
}
