// Base64 of RFC 4648 (standard alphabet, with padding) for the protected texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Text::Detail {

// The padded Base64 text of `bytes`.
std::u16string Base64Encode(std::span<const std::uint8_t> bytes);

// The bytes of a canonical padded Base64 text. Anything else raises FormatException:
// a length that is not a multiple of 4, a character outside the alphabet (white space
// included), padding anywhere but at the end, or non-zero bits in the last group.
std::vector<std::uint8_t> Base64Decode(std::u16string_view text);

}  // namespace Calvaron::Text::Detail
