// The byte form of URL decoding in UTF-8 against a plain reference: gather escaped
// bytes and decode them as UTF-8 whenever anything else interrupts them; every other
// byte is the character with its own code (`+` a space). The decoder takes shortcuts (ASCII runs a word at
// a time, whole escaped sequences at once); the results must not change.
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>
#include <calvaron/web/httputility.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Calvaron::Framework::FromUtf8;
using Calvaron::Web::HttpUtility;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int HexRun(std::string_view s, std::size_t at, int digits) {
  int value = 0;
  for (int k = 0; k < digits; ++k) {
    const int v = Hex(s[at + static_cast<std::size_t>(k)]);
    if (v < 0) return -1;
    value = value * 16 + v;
  }
  return value;
}

std::u16string Reference(std::string_view s) {
  std::u16string result;
  std::string gathered;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '%' && i + 2 < n) {
      if (s[i + 1] == 'u' && i + 5 < n) {
        const int value = HexRun(s, i + 2, 4);
        if (value >= 0) {
          result += FromUtf8(gathered);
          gathered.clear();
          result += static_cast<char16_t>(value);
          i += 5;
          continue;
        }
      }
      const int value = HexRun(s, i + 1, 2);
      if (value >= 0) {
        gathered += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    result += FromUtf8(gathered);
    gathered.clear();
    result += s[i] == '+' ? u' ' : static_cast<char16_t>(static_cast<unsigned char>(s[i]));
  }
  return result + FromUtf8(gathered);
}

std::u16string Decode(std::string_view s) {
  return HttpUtility::DecodeUrl(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

TEST(HttpUtility, DecodeUrlBytesEdgeCases) {
  const std::pair<std::string_view, std::u16string_view> cases[] = {
      {"plain+words+longer+than+eight", u"plain words longer than eight"},
      {"caf%C3%A9+%E2%82%AC%F0%9F%98%80", u"caf\u00E9 \u20AC\U0001F600"},
      // Raw bytes are characters of their own code, escaped ones UTF-8.
      {"caf\xE9", u"caf\u00E9"},
      {"caf\xC3\xA9", u"caf\u00C3\u00A9"},
      {"caf\xC3\xA9%C3\xA9\xC3%A9", u"caf\u00C3\u00A9\uFFFD\u00A9\u00C3\uFFFD"},
      {"%C3%A9\xFF%E2%82%AC", u"\u00E9\u00FF\u20AC"},
      {"%E2\x82%AC", u"\uFFFD\u0082\uFFFD"},
      {"%E2%82", u"\uFFFD"},                                    // cut short at the end
      {"%E2%82x", u"\uFFFDx"},
      {"%E2%82%41", u"\uFFFDA"},  // an escaped ASCII byte ends the sequence
      {"%C0%AF%ED%A0%80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong, surrogate
      {"%F4%90%80%80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},           // above U+10FFFF
      {"%E2%u20AC%82%AC", u"\uFFFD\u20AC\uFFFD\uFFFD"},        // %u interrupts
      {"%%41%4%zz%", u"%A%4%zz%"},
      {"%u12", u"%u12"},
      {"%u123", u"%u123"},
      {"%u1234", u"\u1234"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(Decode(input), expected) << input;
    EXPECT_EQ(Reference(input), expected) << input;  // the reference agrees too
  }
}

TEST(HttpUtility, DecodeUrlBytesMatchesTheReference) {
  // Pieces that meet in every order: lead and continuation bytes escaped and raw, broken
  // escapes, `%u` forms, and ASCII runs on both sides of the word-at-a-time copy.
  const std::string_view pieces[] = {
      "a",    "abcdefgh", "+",      "%",      "%4",     "%41",    "%zz", "%C3",      "%A9",
      "\xC3", "\xA9",     "%E2%82", "%AC",    "%F0%9F", "%98%80", "%ED", "%A0%80",   "%u",
      "20AC", "%u00e9",   "%uD83D", "%uDE00", "%%",     "%7F",    "%FF", "\xF0\x9F", "%2B",
  };
  std::mt19937 random(20240601);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    for (int k = length(random); k > 0; --k) input += pieces[pick(random)];
    ASSERT_EQ(Decode(input), Reference(input)) << input;
  }
}

TEST(HttpUtility, DecodeUrlBytesRangeDecodesOnlyTheRange) {
  const std::string_view text = "xx%C3%A9+abcdefghij%E2%82%ACyy";
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::span<const std::uint8_t> bytes(data, text.size());
  EXPECT_EQ(HttpUtility::DecodeUrl(bytes, 2, static_cast<int>(text.size()) - 4,
                                   Calvaron::Framework::IO::Encoding::Utf8()),
            u"\u00E9 abcdefghij\u20AC");
  // A range that cuts an escape: the rest is not read.
  EXPECT_EQ(HttpUtility::DecodeUrl(bytes, 2, 5, Calvaron::Framework::IO::Encoding::Utf8()),
            u"\uFFFD%A");
}

}  // namespace
