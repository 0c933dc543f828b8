/*
 * Checks a 128-bit identifier in its two shapes, sixteen bytes and hexadecimal text, and the
 * generation of random ones. A sample whose bytes count from 00 to 0F serves several tests, since
 * any two swapped bytes would show in its text. The first three fields are little-endian in the
 * byte form but printed highest digit first, so constructing, formatting, parsing and comparing
 * all have to agree on that reordering.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/guid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

using namespace Calvaron::Framework;

namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The bytes 00 01 02 ... 0F in the 16-byte form.
Guid Counting() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return Guid(bytes);
}

}  // namespace

TEST(Guid, ByteOrderOfTheFirstThreeFieldsIsLittleEndian) {
  const Guid g = Counting();
  // Bytes 00 01 02 03 form the number 0x03020100, and the two 16-bit fields are reversed likewise.
  // The last eight bytes keep their order.
  EXPECT_EQ(g.ToString(), u"03020100-0504-0706-0809-0a0b0c0d0e0f");
  EXPECT_EQ(g, Guid(0x03020100u, 0x0504, 0x0706, 8, 9, 10, 11, 12, 13, 14, 15));
  const std::array<std::uint8_t, 8> tail{8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(g, Guid(0x03020100u, 0x0504, 0x0706, tail));
  const auto bytes = g.ToByteArray();
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], i);
  EXPECT_EQ(Guid(bytes), g);

  // Each buffer is one byte short of what its constructor requires, 16 for the whole value and 8
  // for the tail.
  const std::vector<std::uint8_t> fifteen(15), seven(7);
  EXPECT_THROW(Guid{std::span<const std::uint8_t>(fifteen)}, ArgumentException);
  EXPECT_THROW(Guid(1, 2, 3, std::span<const std::uint8_t>(seven)), ArgumentException);
}

TEST(Guid, FormatsAndParsesEveryForm) {
  const Guid g = Counting();
  const struct {
    const char16_t* format;
    const char16_t* text;
  } cases[] = {
      {u"D", u"03020100-0504-0706-0809-0a0b0c0d0e0f"},
      {u"N", u"030201000504070608090a0b0c0d0e0f"},
      {u"B", u"{03020100-0504-0706-0809-0a0b0c0d0e0f}"},
      {u"P", u"(03020100-0504-0706-0809-0a0b0c0d0e0f)"},
      {u"X", u"{0x03020100,0x0504,0x0706,{0x08,0x09,0x0a,0x0b,0x0c,0x0d,0x0e,0x0f}}"},
  };
  for (const auto& c : cases) {
    // Shifts the format letter to lower case, for example D to d, because both cases must select
    // the same form. The output is the same for both.
    const std::u16string lower(1, static_cast<char16_t>(c.format[0] - u'A' + u'a'));
    EXPECT_EQ(g.ToString(c.format), c.text);
    EXPECT_EQ(g.ToString(lower), c.text);
    EXPECT_EQ(Guid::Parse(c.text), g) << Narrow(c.text);
    EXPECT_EQ(Guid::ParseExact(c.text, c.format), g) << Narrow(c.text);
    EXPECT_EQ(Guid::ParseExact(c.text, lower), g) << Narrow(c.text);
  }
  EXPECT_EQ(g.ToString(u""), g.ToString());
  EXPECT_THROW(g.ToString(u"Q"), FormatException);
  EXPECT_THROW(g.ToString(u"DD"), FormatException);

  // Either letter case, white space around, short fields in the X form.
  EXPECT_EQ(Guid::Parse(u"  03020100-0504-0706-0809-0A0B0C0D0E0F\t"), g);
  // In this form a field may have fewer digits than its width and is filled with zeros on the
  // left, so 0x1 is the 32-bit value 1.
  EXPECT_EQ(Guid::Parse(u"{0x1,0x2,0x3,{0x4,0x5,0x6,0x7,0x8,0x9,0xA,0xb}}"),
            Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  EXPECT_EQ(Guid(u"030201000504070608090a0b0c0d0e0f"), g);
}

TEST(Guid, RejectsMalformedText) {
  // The later rows aim at the nested form: seven tail bytes instead of eight, nine digits in a
  // 32-bit field, and a prefix without digits. The final row has the right length but starts with
  // a plus, which a general number parser might accept.
  const char16_t* bad[] = {
      u"",
      u"03020100-0504-0706-0809-0a0b0c0d0e0",     // short
      u"03020100-0504-0706-0809-0a0b0c0d0e0f0",   // long
      u"03020100-0504-0706-08090-a0b0c0d0e0f",    // hyphen misplaced
      u"0302010g-0504-0706-0809-0a0b0c0d0e0f",    // not hexadecimal
      u"{03020100-0504-0706-0809-0a0b0c0d0e0f)",  // brackets do not match
      u"{0x03020100,0x0504,0x0706,{0x08,0x09,0x0a,0x0b,0x0c,0x0d,0x0e}}",
      u"{0x030201000,0x0504,0x0706,{0x08,0x09,0x0a,0x0b,0x0c,0x0d,0x0e,0x0f}}",
      u"{0x,0x0504,0x0706,{0x08,0x09,0x0a,0x0b,0x0c,0x0d,0x0e,0x0f}}",
      u"+3020100-0504-0706-0809-0a0b0c0d0e0f",
  };
  for (const char16_t* text : bad) {
    EXPECT_THROW(Guid::Parse(text), FormatException) << Narrow(text);
    EXPECT_FALSE(Guid::TryParse(text).has_value()) << Narrow(text);
  }
  // The exact form must match the format.
  EXPECT_THROW(Guid::ParseExact(u"030201000504070608090a0b0c0d0e0f", u"D"), FormatException);
  // Well-formed text is not enough: the format letter must be known and the brackets it asks for
  // must be present.
  EXPECT_THROW(Guid::ParseExact(u"03020100-0504-0706-0809-0a0b0c0d0e0f", u"Z"), FormatException);
  EXPECT_FALSE(Guid::TryParseExact(u"03020100-0504-0706-0809-0a0b0c0d0e0f", u"B").has_value());
}

TEST(Guid, OrderingFollowsTheFieldsAndTheText) {
  // The first byte of the 16-byte form is the least significant of the first field.
  std::array<std::uint8_t, 16> lowByte{}, highByte{};
  lowByte[0] = 0xFF;
  highByte[3] = 0x01;
  // The first fields are 0x000000FF and 0x01000000. Comparing the raw bytes from the front would
  // give the opposite order.
  EXPECT_LT(Guid(lowByte), Guid(highByte));

  std::vector<Guid> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(Guid::NewGuid());
  ids.push_back(Guid::Empty());
  ids.push_back(Guid(0xFFFFFFFFu, 0xFFFF, 0xFFFF, 255, 255, 255, 255, 255, 255, 255, 255));
  // Sorting by value must also sort the text, since lower-case hexadecimal of fixed width orders
  // like unsigned numbers. The value with all bits set would land before the empty one if the
  // fields were compared as signed.
  std::sort(ids.begin(), ids.end());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](const Guid& a, const Guid& b) {
    return a.ToString() < b.ToString();
  }));
  EXPECT_EQ(ids.front(), Guid::Empty());
}

TEST(Guid, NewGuidIsRandomVersionFour) {
  // A repeated value would leave the set smaller than the number of draws. With 122 random bits a
  // chance repeat among 1000 is practically impossible.
  std::unordered_set<Guid> seen;
  for (int i = 0; i < 1000; ++i) {
    const Guid g = Guid::NewGuid();
    EXPECT_EQ(g.Version(), 4);
    const auto bytes = g.ToByteArray();
    // The version belongs to the third field, whose high byte comes second in little-endian order.
    // In the text the same digit opens the third group, at index 8 + 1 + 4 + 1 = 14.
    EXPECT_EQ(bytes[7] >> 4, 4);           // version in the high nibble of byte 7
    EXPECT_EQ(bytes[8] & 0xC0, 0x80);      // RFC 4122 variant
    EXPECT_EQ(g.ToString()[14], u'4');
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_TRUE(Guid::Empty().IsEmpty());
  EXPECT_EQ(Guid().ToString(), u"00000000-0000-0000-0000-000000000000");
}
