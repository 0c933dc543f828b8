/*
 * Converts between bytes and padded Base64 text by way of 24-bit groups: three bytes become four
 * 6-bit indices, and back. The encoder reads the alphabet directly, while the decoder uses a
 * reverse table built from that alphabet at compile time. Every rejected input ends in the same
 * FormatException.
 */
#include "base64.h"

#include <calvaron/platform/exceptions.h>

#include <array>

namespace Calvaron::Text::Detail {

namespace {

constexpr char16_t Alphabet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 128> MakeDecodeTable() {
  std::array<std::int8_t, 128> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<std::size_t>(Alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr std::array<std::int8_t, 128> DecodeTable = MakeDecodeTable();

[[noreturn]] void ThrowNotBase64() {
  throw Framework::FormatException(u"The text is not valid Base64.");
}

// The range check comes before the lookup because the table has only 128 entries. The padding sign
// is not in the alphabet, so a misplaced one is rejected here too.
int Sextet(char16_t c) {
  const int value = c < 128 ? DecodeTable[c] : -1;
  if (value < 0) ThrowNotBase64();
  return value;
}

}  // namespace

std::u16string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text += Alphabet[group >> 18];
    text += Alphabet[(group >> 12) & 63];
    text += Alphabet[(group >> 6) & 63];
    text += Alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero. The single byte 0x4D gives the group 0x4D0000, hence the
    // indices 19 and 16 and the text "TQ==".
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text += Alphabet[group >> 18];
    text += Alphabet[(group >> 12) & 63];
    text += rest == 2 ? Alphabet[(group >> 6) & 63] : u'=';
    text += u'=';
  }
  return text;
}

std::vector<std::uint8_t> Base64Decode(std::u16string_view text) {
  if (text.size() % 4 != 0) ThrowNotBase64();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    // Padding is recognised only in the last group. "TQ==" gives 0x4D0000 and passes, while "TR=="
    // gives 0x4D1000, whose low 16 bits are not zero, and is refused.
    if (last && text[i + 3] == u'=') padding = text[i + 2] == u'=' ? 2 : 1;
    const std::uint32_t group = (std::uint32_t(Sextet(text[i])) << 18) |
                                (std::uint32_t(Sextet(text[i + 1])) << 12) |
                                (padding >= 2 ? 0u : std::uint32_t(Sextet(text[i + 2])) << 6) |
                                (padding >= 1 ? 0u : std::uint32_t(Sextet(text[i + 3])));
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    // Canonical form only: the bits below the last whole byte must be zero.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
      ThrowNotBase64();
  }
  return bytes;
}

}  // namespace Calvaron::Text::Detail
