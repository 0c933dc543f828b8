/// @file
/// `ExactDecimalText`: the exact decimal value of a double, every digit, no rounding and
/// no exponent.
///
/// @code
/// ExactDecimalText::FormatExact(0.1);
///     // u"0.1000000000000000055511151231257827021181583404541015625"
/// ExactDecimalText::FormatExact(-2.5);   // u"-2.5"
/// ExactDecimalText::FormatExact(1e21);   // u"1000000000000000000000"
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/text/texts.h>

#include <string>
#include <string_view>

namespace Calvaron::Text {

/// Exact decimal texts of 64-bit floating-point numbers.
class CALVARON_API ExactDecimalText {
 public:
  ExactDecimalText() = delete;

  static constexpr std::u16string_view PositiveInfinityText = u"Infinity";
  static constexpr std::u16string_view NegativeInfinityText = u"-Infinity";
  static constexpr std::u16string_view NaNText = u"NaN";
  /// The text of both zeros (negative zero carries no sign).
  static constexpr std::u16string_view ZeroText = u"0";
  /// Written before a negative value.
  static constexpr std::u16string_view MinusText = u"-";
  /// Written before the digits of a value below one.
  static constexpr std::u16string_view FractionPrefixText = u"0.";
  /// Written between the integer and the fraction digits (the same text as
  /// `InitialsMark`).
  static constexpr std::u16string_view PointText = InitialsMark;

  /// The exact decimal value that the bits of `value` denote: the integer digits, then
  /// `PointText` and the fraction digits without trailing zeros, `FractionPrefixText` and
  /// leading fraction zeros below one, `MinusText` in front of a negative value. The
  /// smallest subnormal has 751 significant digits after 323 zeros; the largest finite
  /// value is a 309-digit integer. Safe from any thread.
  static std::u16string FormatExact(double value);

 private:
  class DigitString;
};

}  // namespace Calvaron::Text
