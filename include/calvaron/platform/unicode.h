/// @file
/// Unicode character classes of one UTF-16 code unit, and the line end of this platform.
///
/// Each test looks at one code unit alone, as the library's texts count characters: a
/// surrogate (half of a character beyond U+FFFF) belongs to none of the classes. The
/// classes are those of the Unicode general categories as the system's ICU knows them.
///
/// @code
/// Unicode::IsUpper(u'\u0130');     // true: capital I with dot above (Lu)
/// Unicode::IsLetter(u'\u02B0');    // true: modifier letter (Lm)
/// Unicode::IsNumber(u'\u2167');    // true: Roman numeral eight (Nl)
/// std::u16string line = u"done" + std::u16string(EnvironmentNewLine);
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <string_view>

namespace Calvaron::Framework {

/// The line end that the library writes wherever "the environment's newline" is meant:
/// "\n" on this platform.
inline constexpr std::u16string_view EnvironmentNewLine = u"\n";

/// The character class tests, in a namespace of their own so that they never clash with
/// helpers of the same names elsewhere.
namespace Unicode {

/// True for an upper-case letter (general category Lu).
CALVARON_API bool IsUpper(char16_t c) noexcept;
/// True for a lower-case letter (Ll).
CALVARON_API bool IsLower(char16_t c) noexcept;
/// True for a letter (Lu, Ll, Lt, Lm, Lo).
CALVARON_API bool IsLetter(char16_t c) noexcept;
/// True for a number (Nd, Nl, No): decimal digits of every script, letter-like numbers
/// such as Roman numerals, and other numbers such as superscripts and fractions.
CALVARON_API bool IsNumber(char16_t c) noexcept;
/// True for a decimal digit of any script (Nd).
CALVARON_API bool IsDecimalDigit(char16_t c) noexcept;
/// True for a letter or a number.
CALVARON_API bool IsLetterOrNumber(char16_t c) noexcept;

}  // namespace Unicode

}  // namespace Calvaron::Framework
