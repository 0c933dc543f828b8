/// @file
/// Text of the library: UTF-16 `std::u16string`, one character per code unit.
///
/// Lengths and indexes count UTF-16 code units. The library-wide default text is the
/// empty text. Conversions to and from UTF-8 never throw: malformed UTF-8 and lone
/// surrogates become U+FFFD.
#pragma once

#include <calvaron/platform/export.h>

#include <string>
#include <string_view>

namespace Calvaron::Framework {

/// Converts UTF-16 text to UTF-8. A lone surrogate becomes U+FFFD. Never throws
/// anything but `std::bad_alloc`.
CALVARON_API std::string ToUtf8(std::u16string_view text);

/// Converts UTF-8 bytes to UTF-16 text. Each maximal malformed subsequence (bad lead
/// byte, truncated sequence, overlong form, surrogate code point, value above U+10FFFF)
/// becomes one U+FFFD. Never throws anything but `std::bad_alloc`.
CALVARON_API std::u16string FromUtf8(std::string_view bytes);

}  // namespace Calvaron::Framework
