/// @file
/// The number formatter of the library.
///
/// `FormatNumber` serves integers, floating-point numbers and decimal digit strings (for
/// `Decimal`) alike. Standard format strings are a letter and an optional
/// precision from 0 to 99999: `C` (currency), `D` (integer digits), `E` (scientific),
/// `F` (fixed point), `G` (general, the default), `N` (grouped), `P` (percent), `R`
/// (round-trip), `X` (hexadecimal, integers only). Any other format string is a custom
/// one: `0` (digit or zero), `#` (digit if any), `.` (decimal separator), `,` (grouping
/// between digit placeholders; scaling by 1000 for each one just before the decimal
/// point), `%` and `‰` (percent and per mille), `E+0`/`E-0`/`e+0`/`e-0` (exponent),
/// quoted literals, `\` escapes and up to three sections separated by `;` (positive,
/// negative, zero). Separators and signs come from the culture's `NumberFormatInfo`.
///
/// @code
/// FormatNumber(255, u"X4", CultureInfo::InvariantCulture());        // "00FF"
/// FormatNumber(1234.5, u"N1", CultureInfo::Get(u"de-DE"));         // "1.234,5"
/// @endcode
#pragma once

#include <calvaron/platform/culture.h>
#include <calvaron/platform/export.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Framework {

/// Indexes and alignments of format items and precisions of numeric format strings stay
/// below this bound, so that no format text can ask for a huge allocation.
inline constexpr int MaxFormatWidth = 100'000;

/// A decimal number given by its digits, for the formatter: the value is
/// (-1)^Negative × Digits × 10^Exponent, `Digits` being ASCII decimal digits (leading
/// zeros allowed, none at all meaning zero). Trailing zeros count as precision: the
/// general format writes {"150", -2} as "1.50".
struct DecimalDigits {
  bool Negative = false;
  std::string_view Digits;
  int Exponent = 0;
};

namespace Detail {

/// Formats an integer held as its 64-bit two's complement bit pattern: `bitWidth` (8,
/// 16, 32 or 64) is the width of its type, which `X` uses for negative values.
CALVARON_API std::u16string FormatIntegerBits(std::uint64_t bits, int bitWidth, bool isSigned,
                                              std::u16string_view format,
                                              const CultureInfo& culture);

template <typename T>
concept FormattableInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
    !std::same_as<T, wchar_t> && sizeof(T) <= 8;

}  // namespace Detail

/// Formats an integer with a standard or custom numeric format string in `culture` (the
/// empty format is "G"). Raises `FormatException` for an invalid format string (an
/// unknown standard letter, a precision of `MaxFormatWidth` or more, an unclosed quote).
template <Detail::FormattableInteger T>
std::u16string FormatNumber(T value, std::u16string_view format, const CultureInfo& culture) {
  return Detail::FormatIntegerBits(static_cast<std::uint64_t>(value),
                                   static_cast<int>(sizeof(T) * 8), std::is_signed_v<T>, format,
                                   culture);
}

/// Formats a double. The general format without precision and `R` write the shortest
/// digits that read back as the same value; NaN and the infinities use the culture's
/// texts; negative zero is written as zero. `X` and `D` raise `FormatException`, as
/// do invalid format strings.
CALVARON_API std::u16string FormatNumber(double value, std::u16string_view format,
                                         const CultureInfo& culture);

/// Formats a float; the shortest round-trip digits are those of the float.
CALVARON_API std::u16string FormatNumber(float value, std::u16string_view format,
                                         const CultureInfo& culture);

/// Formats a decimal number given by its digits (used by `Decimal`). The general format
/// without precision writes all given digits, trailing zeros included, in fixed-point
/// notation. Raises `FormatException` for an invalid format string, `D`, `X` and `R`;
/// `ArgumentException` for digits that are not ASCII decimal digits, and
/// `ArgumentOutOfRangeException` when the digit count or the exponent's magnitude reaches
/// `MaxFormatWidth`.
CALVARON_API std::u16string FormatNumber(const DecimalDigits& number, std::u16string_view format,
                                         const CultureInfo& culture);

}  // namespace Calvaron::Framework
