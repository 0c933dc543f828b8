/// @file
/// `Numeric`: clamping, wrapping, rounding, interpolation and the extremes of number
/// arrays.
///
/// @code
/// int page = Numeric::Clamp(requested, 0, lastPage);
/// int next = Numeric::IncrementWrap(index, 0, count - 1);   // back to 0 after the last
/// double cents = Numeric::Round(2.675, 2, false);            // halves away from zero
/// int x = Numeric::Lerp(0, 200, 0.25f);                      // 50
/// @endcode
///
/// Every operation is computed without undefined behaviour: wrapping never adds past the
/// limits of the integer type, and conversions of floating-point results to integers
/// raise `OverflowException` when the result (or NaN) has no integer value.
#pragma once

#include <calvaron/collections/sequence.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace Calvaron::Framework::Detail {

/// Integer types that the numeric operations accept (not `bool` or characters).
template <class T>
concept NumericInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                         !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                         !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

[[noreturn]] CALVARON_API void ThrowEmptyNumbers();

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// Numeric helpers (see the file overview). Stateless and thread-safe.
class CALVARON_API Numeric final {
 public:
  Numeric() = delete;

  /// 2π in single precision (6.283185005187988).
  static constexpr float TwoPi = 6.283185005187988f;
  /// Degrees per radian in single precision (57.295780181884766).
  static constexpr float DegreesPerRadian = 57.295780181884766f;

  /// `max(min(value, max), min)`: `value` limited to `min`..`max`, where `min` wins
  /// when `min` > `max`.
  template <Detail::NumericInteger T>
  static constexpr T Clamp(T value, T min, T max) noexcept {
    const T upper = value < max ? value : max;
    return upper > min ? upper : min;
  }
  /// As above for floating-point numbers; NaN in any argument gives NaN.
  template <std::floating_point T>
  static T Clamp(T value, T min, T max) noexcept {
    if (std::isnan(value) || std::isnan(min) || std::isnan(max)) {
      return std::numeric_limits<T>::quiet_NaN();
    }
    const T upper = value < max ? value : max;
    return upper > min ? upper : min;
  }
  /// As above for decimal numbers.
  static Decimal Clamp(const Decimal& value, const Decimal& min, const Decimal& max) noexcept {
    const Decimal& upper = value < max ? value : max;
    return upper > min ? upper : min;
  }
  /// For any other type with an ordering (`<`): `min` when `value` < `min`, `max` when
  /// `value` > `max`, otherwise `value`.
  template <class T>
    requires(!std::is_arithmetic_v<T> && !std::same_as<T, Decimal> &&
             requires(const T& a, const T& b) {
               { a < b } -> std::convertible_to<bool>;
             })
  static T Clamp(const T& value, const T& min, const T& max) {
    if (value < min) return min;
    if (max < value) return max;
    return value;
  }

  /// `value + 1`, or `min` when that would exceed `max` (also when `value` is the
  /// largest value of its type).
  template <Detail::NumericInteger T>
  static constexpr T IncrementWrap(T value, T min, T max) noexcept {
    return value >= max ? min : static_cast<T>(value + 1);
  }
  /// `value - 1`, or `max` when that would fall below `min` (also when `value` is the
  /// smallest value of its type).
  template <Detail::NumericInteger T>
  static constexpr T DecrementWrap(T value, T min, T max) noexcept {
    return value <= min ? max : static_cast<T>(value - 1);
  }

  /// The greatest element, starting from element 0.
  /// @throws IndexOutOfRangeException for an empty array.
  static int Max(std::span<const int> values);
  /// The greatest element, starting from element 0 (a NaN there stays unless a later
  /// element is greater, which none is).
  /// @throws IndexOutOfRangeException for an empty array.
  static float Max(std::span<const float> values);
  /// The least element; the largest single-precision value (3.4028234663852886e+38) for
  /// an empty sequence.
  template <Detail::SequenceSource S>
    requires std::same_as<Detail::SourceElement<S>, float>
  static float Min(const S& values) {
    float least = 3.4028234663852886e+38f;
    if (const auto* range = Detail::RangeOf(values)) {
      for (float value : *range) {
        if (value < least) least = value;
      }
    }
    return least;
  }
  /// `Min` for a list of floats.
  static float Min(std::span<const float> values) { return Min<std::span<const float>>(values); }

  /// The ceiling of `value` as a 32-bit integer, plus one when that integer converted
  /// back to single precision is still below `value`.
  /// @throws OverflowException for NaN and for results outside `int`.
  static int CeilingToInt(float value);

  /// `Round(value, 0, true)`.
  static double Round(double value) { return Round(value, 0, true); }
  /// `Round(value, 0, toEven)`.
  static double Round(double value, bool toEven) { return Round(value, 0, toEven); }
  /// `Round(value, digits, true)`.
  static double Round(double value, int digits) { return Round(value, digits, true); }
  /// `value` rounded to `digits` decimal digits. With `toEven`, to the nearest such
  /// value, halves to the even neighbour. Otherwise halves go away from zero, computed
  /// in double arithmetic as t = value × 10^digits ± 0.5, cut towards zero, divided by
  /// 10^digits (so `Round(1.005, 2, false)` is 1, since 1.005 × 100 is just below 100.5).
  /// NaN and infinities are returned unchanged.
  /// @throws ArgumentOutOfRangeException when `digits` is outside 0..15.
  static double Round(double value, int digits, bool toEven);

  /// `ceiling(value / step) × step`.
  /// @throws ArgumentOutOfRangeException when `step` is 0, NaN or infinite.
  static float RoundUpToMultiple(float value, float step);
  /// `round(value / step) × step`, halves to even.
  /// @throws ArgumentOutOfRangeException when `step` is 0, NaN or infinite.
  static float RoundToMultiple(float value, float step);

  /// `from + t × (to − from)` in single precision, cut towards zero. The difference is
  /// taken without integer overflow.
  /// @throws OverflowException when the result (or NaN) lies outside `int`.
  static int Lerp(int from, int to, float t);
};

}  // namespace Calvaron::Framework::Collections
