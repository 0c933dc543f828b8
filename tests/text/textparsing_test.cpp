#include <calvaron/platform/exceptions.h>
#include <calvaron/text/textparsing.h>

#include "culturescope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace Calvaron::Text {
namespace {

using Framework::FormatException;
using Framework::OverflowException;
using Testing::CultureScope;
using Testing::InEachCulture;

TEST(TextParsing, IntegersFallBackInsteadOfRaising) {
  InEachCulture([] {
    EXPECT_EQ(TextParsing::ParseOrDefault(u"", 7), 7);
    EXPECT_EQ(TextParsing::ParseOrDefault(u" 42 ", 7), 42);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"-17", 7), -17);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"+5", 7), 5);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"-2147483648", 7), INT_MIN);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"2147483647", 7), INT_MAX);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"2147483648", 7), 7);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"99999999999999999999999", 7), 7);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"4.5", 7), 7);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1,000", 7), 7);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"0x10", 7), 7);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"abc", 7), 7);
  });
}

TEST(TextParsing, FloatsRoundOnceFromTheDigits) {
  const float above = std::nextafter(1.0f, 2.0f);
  {
    // 1 + 2^-24 is the midpoint between 1 and the next float; anything above it rounds
    // up. Through double the tail is lost first and the tie then goes to even (1).
    const CultureScope en(u"en-US");
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1.000000059604644775390625000000001", 0.0f), above);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1.000000059604644775390625", 0.0f), 1.0f);
    EXPECT_EQ(TextParsing::ParseOrDefault(u" 1,234.5 ", 0.0f), 1234.5f);
  }
  {
    const CultureScope de(u"de-DE");
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1,000000059604644775390625000000001", 0.0f), above);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1.234,5", 0.0f), 1234.5f);
  }
  std::mt19937 random(17);
  InEachCulture([&] {
    const std::u16string point = Framework::CultureInfo::CurrentCulture().NumberFormat().NumberDecimalSeparator;
    EXPECT_EQ(TextParsing::ParseOrDefault(u"", 7.0f), 7.0f);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"x", 7.0f), 7.0f);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"3" + point + u"4028235e38", 7.0f), FLT_MAX);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"3" + point + u"5e38", 7.0f), 7.0f);  // overflow
    EXPECT_EQ(TextParsing::ParseOrDefault(u"-1e39", 7.0f), 7.0f);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1e99999999999999", 7.0f), 7.0f);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"1" + point + u"4e-45", 7.0f),
              std::numeric_limits<float>::denorm_min());
    // Underflow gives a zero of the value's sign.
    for (const std::u16string_view tiny : {u"1e-50", u"1e-99999999999999"}) {
      const float positive = TextParsing::ParseOrDefault(tiny, 7.0f);
      EXPECT_EQ(positive, 0.0f);
      EXPECT_FALSE(std::signbit(positive));
      const float negative = TextParsing::ParseOrDefault(u"-" + std::u16string(tiny), 7.0f);
      EXPECT_EQ(negative, 0.0f);
      EXPECT_TRUE(std::signbit(negative));
    }
    EXPECT_TRUE(std::isnan(TextParsing::ParseOrDefault(u"NaN", 7.0f)));
    EXPECT_EQ(TextParsing::ParseOrDefault(u"Infinity", 7.0f), INFINITY);
    EXPECT_EQ(TextParsing::ParseOrDefault(u"-Infinity", 7.0f), -INFINITY);
    // Shortest texts of random floats read back exactly.
    for (int i = 0; i < 200; ++i) {
      const float f = std::uniform_real_distribution<float>(-1e6f, 1e6f)(random);
      char buffer[64];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, f).ptr;
      std::u16string text = Framework::FromUtf8(std::string(buffer, end));
      if (const auto dot = text.find(u'.'); dot != std::u16string::npos) text.replace(dot, 1, point);
      EXPECT_EQ(TextParsing::ParseOrDefault(text, 7.0f), f) << Framework::ToUtf8(text);
    }
  });
}

TEST(HexNumbers, FormatAndParseThe32BitPattern) {
  EXPECT_EQ(HexNumbers::FormatHex(31), u"0x0000001F");
  EXPECT_EQ(HexNumbers::FormatHex(-1), u"0xFFFFFFFF");
  EXPECT_EQ(HexNumbers::FormatHex(INT_MIN), u"0x80000000");
  struct Case {
    const char16_t* text;
    int value;
  };
  for (const Case& k : {Case{u"0x1F", 31}, Case{u"1f", 31}, Case{u"0XfF", 255},
                        Case{u"FFFFFFFF", -1}, Case{u"0x80000000", INT_MIN},
                        Case{u"000000001", 1}, Case{u"0", 0}}) {
    EXPECT_EQ(HexNumbers::ParseHex(k.text), k.value) << Framework::ToUtf8(k.text);
  }
  EXPECT_EQ(HexNumbers::ParseHex(std::nullopt), 0);
  for (const char16_t* bad : {u"", u"0x", u"12G", u" 1F", u"1F ", u"-1", u"+1", u"0x-1"})
    EXPECT_THROW(HexNumbers::ParseHex(bad), FormatException) << Framework::ToUtf8(bad);
  EXPECT_THROW(HexNumbers::ParseHex(u"100000000"), OverflowException);
  EXPECT_THROW(HexNumbers::ParseHex(u"0x1FFFFFFFF"), OverflowException);
  EXPECT_THROW(HexNumbers::ParseHex(u"1FFFFFFFFx"), FormatException);  // a bad digit wins
  InEachCulture([] {
    for (const int v : {0, 1, -1, 0x7FFFFFFF, INT_MIN, 0x12AB34CD})
      EXPECT_EQ(HexNumbers::ParseHex(HexNumbers::FormatHex(v)), v);
  });
}

TEST(UnicodeEscaper, EscapesAndUnescapes) {
  EXPECT_EQ(UnicodeEscaper::EscapeChar(u'\u00E9'), u"\\u00E9");
  EXPECT_EQ(UnicodeEscaper::EscapeChar(u'\uFFFF'), u"\\uFFFF");
  EXPECT_EQ(UnicodeEscaper::EscapeChar(u'\u8000'), u"\\u8000");
  EXPECT_EQ(UnicodeEscaper::EscapeChar(u'A'), u"\\u0041");
  EXPECT_EQ(UnicodeEscaper::EscapeNonAscii(u"Gr\u00FC\u00DFe"), u"Gr\\u00FC\\u00DFe");
  EXPECT_EQ(UnicodeEscaper::EscapeNonAscii(u"plain ASCII \\ text\n"), u"plain ASCII \\ text\n");
  EXPECT_EQ(UnicodeEscaper::EscapeNonAscii(u"\U0001F600"), u"\\uD83D\\uDE00");
  EXPECT_EQ(UnicodeEscaper::Unescape(u"\\u0041\\U0042\\u00e9"), u"AB\u00E9");
  EXPECT_EQ(UnicodeEscaper::Unescape(u"\\u004 \\u00411 \\x0041"), u"\\u004 A1 \\x0041");
  EXPECT_EQ(UnicodeEscaper::Unescape(u"\\u005Cu0041"), u"\\u0041");  // no rescan
  EXPECT_EQ(UnicodeEscaper::Unescape(u"\\uD83D\\uDE00"), u"\U0001F600");
  EXPECT_EQ(UnicodeEscaper::ParseEscape(u"\\u00e9"), u'\u00E9');
  EXPECT_EQ(UnicodeEscaper::ParseHexUnit(u"FFFF"), u'\uFFFF');
  EXPECT_EQ(UnicodeEscaper::ParseHexUnit(u" 41\t"), u'A');
  EXPECT_EQ(UnicodeEscaper::ParseHexUnit(u"00041"), u'A');
  EXPECT_THROW(UnicodeEscaper::ParseHexUnit(u"10000"), OverflowException);
  for (const char16_t* bad : {u"", u" ", u"-1", u"0x41", u"4 1", u"+41", u"g"})
    EXPECT_THROW(UnicodeEscaper::ParseHexUnit(bad), FormatException) << Framework::ToUtf8(bad);
  EXPECT_THROW(UnicodeEscaper::ParseEscape(u"x"), FormatException);
}

TEST(UnicodeEscaper, EscapeNonAsciiRoundTripsThroughUnescape) {
  for (const std::u16string_view text :
       {u"\\u0041", u"\\U0041", u"\\\\u0041", u"\\u00", u"\\", u"a\\u00e9b\u00E9",
        u"\\u005C", u"\\u\\u0041"}) {
    EXPECT_EQ(UnicodeEscaper::Unescape(UnicodeEscaper::EscapeNonAscii(text)), text)
        << Framework::ToUtf8(text);
  }
  // Random texts over the characters that make or break escapes.
  const std::u16string alphabet = u"\\uU0aFg\u00E9\uFFFF";
  std::mt19937 random(5);
  for (int i = 0; i < 2000; ++i) {
    std::u16string text;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(UnicodeEscaper::Unescape(UnicodeEscaper::EscapeNonAscii(text)), text)
        << Framework::ToUtf8(text);
  }
}

}  // namespace
}  // namespace Calvaron::Text
