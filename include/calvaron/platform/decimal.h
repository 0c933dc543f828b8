/// @file
/// `Decimal`: an exact decimal number of up to 28-29 significant digits.
///
/// A value is a 96-bit unsigned coefficient, a scale of 0 to 28 (the power of ten that
/// divides the coefficient) and a sign, so 1.50 is coefficient 150, scale 2. The scale
/// is kept: `ToString()` of 1.50 gives "1.50". Comparison and hashing look at the
/// numeric value only (1.5 == 1.50, -0 == 0). Results that need more digits than the
/// coefficient holds are rounded half to even; results beyond ±79228162514264337593543950335
/// raise `OverflowException`, division by zero raises `DivideByZeroException`.
///
/// The fixed 16-byte form is four 32-bit words lo, mid, hi, flags: lo, mid, hi the
/// coefficient from the least significant word up; flags bits 16-23 the scale and bit 31
/// the sign, every other bit zero (`GetBits`, `FromBits`, `GetBytes`, `FromBytes`).
///
/// @code
/// Decimal price = Decimal::Parse(u"19.99");
/// Decimal total = price * 3;                       // 59.97
/// Decimal share = Decimal(1) / 3;                  // 0.3333333333333333333333333333
/// Decimal::Round(share, 2).ToString();             // u"0.33"
/// static_cast<std::int64_t>(total);                // 59 (truncated)
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Framework {

class CultureInfo;

namespace Detail {
/// The integer types that convert to and from `Decimal` (not bool or character types).
template <typename T>
concept DecimalInteger =
    std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool> &&
    !std::same_as<std::remove_cv_t<T>, char> && !std::same_as<std::remove_cv_t<T>, wchar_t> &&
    !std::same_as<std::remove_cv_t<T>, char8_t> && !std::same_as<std::remove_cv_t<T>, char16_t> &&
    !std::same_as<std::remove_cv_t<T>, char32_t>;
}  // namespace Detail

/// How `Decimal::Round` treats a value exactly halfway between two results, and which
/// way other values go.
enum class MidpointRounding : std::uint8_t {
  ToEven = 0,              ///< to the nearest; halfway to the even neighbour
  AwayFromZero = 1,        ///< to the nearest; halfway away from zero
  ToZero = 2,              ///< toward zero (truncation)
  ToNegativeInfinity = 3,  ///< down (floor)
  ToPositiveInfinity = 4,  ///< up (ceiling)
};

/// A decimal number: 96-bit coefficient, scale 0-28, sign. Regular value type, 16
/// bytes; all members may be used from any thread on distinct objects.
class CALVARON_API Decimal {
 public:
  /// The largest power of ten that divides a coefficient.
  static constexpr int MaxScale = 28;

  /// Zero (scale 0).
  constexpr Decimal() noexcept = default;
  /// The integer's value, exact, scale 0. Implicit, as the conversion loses nothing.
  template <Detail::DecimalInteger T>
  constexpr Decimal(T value) noexcept {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) {
        flags_ = SignMask;
        // Negate in unsigned arithmetic: -INT64_MIN does not fit the signed type.
        SetMagnitude(std::uint64_t{0} - static_cast<std::uint64_t>(value));
        return;
      }
    }
    SetMagnitude(static_cast<std::uint64_t>(value));
  }
  /// The double rounded to 15 significant digits (trailing zeros dropped). Values below
  /// 1e-28 in magnitude give zero. Raises `OverflowException` for NaN, infinities and
  /// magnitudes beyond `MaxValue()`.
  explicit Decimal(double value);
  /// The float rounded to 7 significant digits; otherwise as for double.
  explicit Decimal(float value);
  /// The value of the coefficient lo + mid·2^32 + hi·2^64 (each word taken unsigned),
  /// divided by 10^scale and negated when `isNegative`. Raises
  /// `ArgumentOutOfRangeException` for a scale above 28.
  Decimal(std::int32_t lo, std::int32_t mid, std::int32_t hi, bool isNegative,
          std::uint8_t scale);
  /// The value of the four words lo, mid, hi, flags. Raises `ArgumentException` unless
  /// `bits` holds exactly four words and the flags word is valid (only bits 16-23 and
  /// 31 set, scale at most 28).
  explicit Decimal(std::span<const std::int32_t> bits);

  /// The value of the four words lo, mid, hi, flags; `ArgumentException` for a flags
  /// word that is not valid.
  static Decimal FromBits(std::int32_t lo, std::int32_t mid, std::int32_t hi,
                          std::int32_t flags);
  /// The four words lo, mid, hi, flags.
  constexpr std::array<std::int32_t, 4> GetBits() const noexcept {
    return {static_cast<std::int32_t>(lo_), static_cast<std::int32_t>(mid_),
            static_cast<std::int32_t>(hi_), static_cast<std::int32_t>(flags_)};
  }
  /// The 16-byte form: the words lo, mid, hi, flags at offsets 0, 4, 8 and 12, each
  /// least significant byte first.
  std::array<std::uint8_t, 16> GetBytes() const noexcept;
  /// Reads the 16-byte form of `GetBytes`. Raises `ArgumentException` unless `bytes`
  /// holds exactly 16 bytes with a valid flags word.
  static Decimal FromBytes(std::span<const std::uint8_t> bytes);

  static constexpr Decimal Zero() noexcept { return Decimal(); }
  static constexpr Decimal One() noexcept { return Decimal(1); }
  static constexpr Decimal MinusOne() noexcept { return Decimal(-1); }
  /// 79228162514264337593543950335.
  static constexpr Decimal MaxValue() noexcept {
    return Decimal(RawTag{}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
  }
  /// -79228162514264337593543950335.
  static constexpr Decimal MinValue() noexcept {
    return Decimal(RawTag{}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, SignMask);
  }

  /// The power of ten that divides the coefficient, 0-28.
  constexpr int Scale() const noexcept { return static_cast<int>((flags_ >> 16) & 0xFFu); }
  /// Whether the sign bit is set (also for a negative zero, which equals zero).
  constexpr bool IsNegative() const noexcept { return (flags_ & SignMask) != 0; }
  /// Whether the value is zero (of any scale or sign).
  constexpr bool IsZero() const noexcept { return (lo_ | mid_ | hi_) == 0; }
  /// -1, 0 or 1.
  constexpr int Sign() const noexcept { return IsZero() ? 0 : (IsNegative() ? -1 : 1); }

  /// The exact operations with rounding half to even at 28 decimals or the coefficient's
  /// precision. Raise `OverflowException` when the result exceeds the range and, for
  /// division and remainder, `DivideByZeroException` for a zero divisor. The scale of a
  /// sum or difference is the larger of the two scales; of a product their sum; of a
  /// quotient the smallest that gives the exact result, at least the dividend's scale
  /// less the divisor's, or as many decimals as fit when the quotient is not exact; of a
  /// remainder the larger scale. The remainder has the sign of the dividend.
  static Decimal Add(const Decimal& a, const Decimal& b);
  static Decimal Subtract(const Decimal& a, const Decimal& b);
  static Decimal Multiply(const Decimal& a, const Decimal& b);
  static Decimal Divide(const Decimal& a, const Decimal& b);
  static Decimal Remainder(const Decimal& a, const Decimal& b);
  /// The value with the opposite sign (never overflows).
  static constexpr Decimal Negate(const Decimal& value) noexcept {
    Decimal result = value;
    result.flags_ ^= SignMask;
    return result;
  }
  /// The magnitude.
  static constexpr Decimal Abs(const Decimal& value) noexcept {
    Decimal result = value;
    result.flags_ &= ~SignMask;
    return result;
  }
  /// The integral part (toward zero), scale 0.
  static Decimal Truncate(const Decimal& value);
  /// The largest integer not above the value, scale 0.
  static Decimal Floor(const Decimal& value);
  /// The smallest integer not below the value, scale 0.
  static Decimal Ceiling(const Decimal& value);
  /// The value rounded to `decimals` decimals (0-28; `ArgumentOutOfRangeException`
  /// otherwise) in `mode`. The scale becomes `decimals` when the value had more.
  static Decimal Round(const Decimal& value, int decimals = 0,
                       MidpointRounding mode = MidpointRounding::ToEven);
  static Decimal Round(const Decimal& value, MidpointRounding mode) {
    return Round(value, 0, mode);
  }

  /// Compares values: negative, zero or positive; trailing zeros and the sign of zero
  /// do not count.
  static int Compare(const Decimal& a, const Decimal& b) noexcept;

  /// Truncates toward zero to the integer type. Raises `OverflowException` when the
  /// integral part does not fit `T`.
  template <Detail::DecimalInteger T>
  explicit operator T() const {
    if constexpr (std::is_signed_v<T>) {
      const std::int64_t value = ToInt64(*this);
      if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        ThrowOverflow();
      return static_cast<T>(value);
    } else {
      const std::uint64_t value = ToUInt64(*this);
      if (value > std::numeric_limits<T>::max()) ThrowOverflow();
      return static_cast<T>(value);
    }
  }
  /// The nearest double (correctly rounded).
  explicit operator double() const noexcept { return ToDouble(*this); }
  /// The nearest float.
  explicit operator float() const noexcept { return ToSingle(*this); }

  /// Named forms of the conversions; `OverflowException` as for the operators.
  static std::int64_t ToInt64(const Decimal& value);
  static std::uint64_t ToUInt64(const Decimal& value);
  static std::int32_t ToInt32(const Decimal& value) {
    return static_cast<std::int32_t>(value);
  }
  static double ToDouble(const Decimal& value) noexcept;
  static float ToSingle(const Decimal& value) noexcept;

  /// The invariant text with the scale kept: "-1.50", "0.000", "42". A negative zero
  /// shows no sign.
  std::u16string ToString() const;
  /// The text in `format` with the current culture; see the overload with culture.
  std::u16string ToString(std::u16string_view format) const;
  /// The text in a standard or custom numeric format ("C", "E", "F", "G", "N", "P", "R"
  /// with an optional precision, or a custom pattern such as "#,##0.00"), with the
  /// culture's separators and signs. An empty format or "G" without precision keeps the
  /// scale like `ToString()`. Raises `FormatException` for a malformed format.
  std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const;

  /// Reads `[ws][sign]digits[.digits][(e|E)[sign]digits][ws]` with invariant signs and
  /// separators ('.' and ',' between digit groups of the integral part). The scale of
  /// the text is kept ("1.50" has scale 2); digits beyond 28 decimals or the
  /// coefficient's precision are rounded half to even. Raises `FormatException` for a
  /// malformed text and `OverflowException` for a value beyond the range.
  static Decimal Parse(std::u16string_view text);
  /// `Parse` with the culture's decimal separator, group separator and signs.
  static Decimal Parse(std::u16string_view text, const CultureInfo& culture);
  /// `Parse` that returns no value instead of raising.
  static std::optional<Decimal> TryParse(std::u16string_view text) noexcept;
  static std::optional<Decimal> TryParse(std::u16string_view text,
                                         const CultureInfo& culture) noexcept;

  friend Decimal operator+(const Decimal& a, const Decimal& b) { return Add(a, b); }
  friend Decimal operator-(const Decimal& a, const Decimal& b) { return Subtract(a, b); }
  friend Decimal operator*(const Decimal& a, const Decimal& b) { return Multiply(a, b); }
  friend Decimal operator/(const Decimal& a, const Decimal& b) { return Divide(a, b); }
  friend Decimal operator%(const Decimal& a, const Decimal& b) { return Remainder(a, b); }
  friend constexpr Decimal operator-(const Decimal& a) noexcept { return Negate(a); }
  friend constexpr Decimal operator+(const Decimal& a) noexcept { return a; }
  Decimal& operator+=(const Decimal& b) { return *this = Add(*this, b); }
  Decimal& operator-=(const Decimal& b) { return *this = Subtract(*this, b); }
  Decimal& operator*=(const Decimal& b) { return *this = Multiply(*this, b); }
  Decimal& operator/=(const Decimal& b) { return *this = Divide(*this, b); }
  Decimal& operator%=(const Decimal& b) { return *this = Remainder(*this, b); }
  Decimal& operator++() { return *this = Add(*this, One()); }
  Decimal& operator--() { return *this = Subtract(*this, One()); }
  Decimal operator++(int) {
    Decimal old = *this;
    ++*this;
    return old;
  }
  Decimal operator--(int) {
    Decimal old = *this;
    --*this;
    return old;
  }

  /// Numeric equality: 1.5 == 1.50, -0 == 0.
  friend bool operator==(const Decimal& a, const Decimal& b) noexcept {
    return Compare(a, b) == 0;
  }
  /// Numeric ordering. Equal values of different scales are equivalent, not identical,
  /// so the ordering is weak.
  friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
    return Compare(a, b) <=> 0;
  }

  /// A hash of the numeric value, consistent with `==` (1.5 and 1.50 hash alike).
  std::size_t GetHashCode() const noexcept;

 private:
  static constexpr std::uint32_t SignMask = 0x8000'0000u;
  struct RawTag {};
  constexpr Decimal(RawTag, std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                    std::uint32_t flags) noexcept
      : lo_(lo), mid_(mid), hi_(hi), flags_(flags) {}
  constexpr void SetMagnitude(std::uint64_t magnitude) noexcept {
    lo_ = static_cast<std::uint32_t>(magnitude);
    mid_ = static_cast<std::uint32_t>(magnitude >> 32);
  }
  [[noreturn]] static void ThrowOverflow();
  friend struct DecimalAccess;

  std::uint32_t lo_ = 0;
  std::uint32_t mid_ = 0;
  std::uint32_t hi_ = 0;
  std::uint32_t flags_ = 0;
};

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::Decimal> {
  std::size_t operator()(const Calvaron::Framework::Decimal& value) const noexcept {
    return value.GetHashCode();
  }
};
