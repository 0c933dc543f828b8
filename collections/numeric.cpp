// Numeric helpers and the errors of the array operations.
#include <calvaron/collections/arrays.h>
#include <calvaron/collections/numeric.h>

#include <calvaron/platform/exceptions.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace Calvaron::Framework::Detail {

void ThrowArrayRange(std::u16string_view name) {
  throw ArgumentOutOfRangeException(std::u16string(name));
}

void ThrowArrayTooLong() {
  throw OverflowException(u"An array cannot hold more than 2147483647 elements.");
}

void ThrowEmptyNumbers() {
  throw IndexOutOfRangeException(u"The array of numbers is empty.");
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

namespace {

// Limits of int as exact floating-point values: every int lies in [-2^31, 2^31).
constexpr double kIntLow = -2147483648.0;
constexpr double kIntHigh = 2147483648.0;

// `value` (already an integral floating-point number) as an int.
int ToIntChecked(double value) {
  if (!(value >= kIntLow && value < kIntHigh)) {
    throw OverflowException(u"The value is outside the range of a 32-bit integer.");
  }
  return static_cast<int>(value);
}

// Nearest integer, halves to even, independent of the floating-point rounding mode.
template <class F>
F RoundHalfEven(F value) {
  F rounded = std::round(value);  // halves away from zero
  if (std::fabs(rounded - value) == F(0.5)) rounded = F(2) * std::round(value / F(2));
  return rounded;
}

void CheckStep(float step) {
  if (step == 0.0f || !std::isfinite(step)) throw ArgumentOutOfRangeException(u"step");
}

constexpr std::array<double, 16> kPowersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

int Numeric::Max(std::span<const int> values) {
  if (values.empty()) Detail::ThrowEmptyNumbers();
  int greatest = values[0];
  for (int value : values.subspan(1)) {
    if (value > greatest) greatest = value;
  }
  return greatest;
}

float Numeric::Max(std::span<const float> values) {
  if (values.empty()) Detail::ThrowEmptyNumbers();
  float greatest = values[0];
  for (float value : values.subspan(1)) {
    if (value > greatest) greatest = value;
  }
  return greatest;
}

int Numeric::CeilingToInt(float value) {
  int result = ToIntChecked(std::ceil(static_cast<double>(value)));
  if (static_cast<float>(result) < value) {
    if (result == 2147483647) ToIntChecked(kIntHigh);  // raises
    ++result;
  }
  return result;
}

double Numeric::Round(double value, int digits, bool toEven) {
  if (digits < 0 || digits > 15) throw ArgumentOutOfRangeException(u"digits");
  if (!std::isfinite(value)) return value;
  const double power = kPowersOfTen[static_cast<std::size_t>(digits)];
  double scaled = value * power;
  // From 2^52 on a double has no fractional part left to round; adding 0.5 there would
  // move odd numbers to their even neighbour, and scaling could overflow.
  if (!(std::fabs(scaled) < 4503599627370496.0)) return value;
  if (toEven) return RoundHalfEven(scaled) / power;
  scaled += value < 0 ? -0.5 : 0.5;
  scaled = scaled >= 0 ? std::floor(scaled) : std::ceil(scaled);
  return scaled / power;
}

float Numeric::RoundUpToMultiple(float value, float step) {
  CheckStep(step);
  return std::ceil(value / step) * step;
}

float Numeric::RoundToMultiple(float value, float step) {
  CheckStep(step);
  return RoundHalfEven(value / step) * step;
}

int Numeric::Lerp(int from, int to, float t) {
  const auto difference = static_cast<float>(static_cast<std::int64_t>(to) - from);
  const float result = static_cast<float>(from) + t * difference;
  return ToIntChecked(std::trunc(static_cast<double>(result)));
}

}  // namespace Calvaron::Framework::Collections
