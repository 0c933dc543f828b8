// Character and name rules of XML 1.0, shared by the writer and the serializer.
#pragma once

#include <cstddef>
#include <string_view>

namespace Calvaron::Framework::Detail {

/// Whether `c` may start an XML name (letters, '_', and the wide ranges of XML 1.0).
bool IsXmlNameStartChar(char32_t c) noexcept;
/// Whether `c` may appear inside an XML name.
bool IsXmlNameChar(char32_t c) noexcept;
/// Whether `name` is a name without colon (an element, attribute or prefix name).
bool IsXmlNCName(std::u16string_view name) noexcept;
/// The position of the first character XML 1.0 cannot carry (control characters other
/// than TAB, LF and CR, unpaired surrogates, U+FFFE, U+FFFF), or -1.
std::ptrdiff_t FindInvalidXmlChar(std::u16string_view text) noexcept;
/// Raises `ArgumentException` (parameter `paramName`) for such a character.
void CheckXmlChars(std::u16string_view text, std::u16string_view paramName);

}  // namespace Calvaron::Framework::Detail
