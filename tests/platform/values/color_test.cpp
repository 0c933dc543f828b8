/*
 * Exercises a colour made of four 8-bit channels and an optional name, by sending it through its
 * packed 32-bit form, name lookup and text and expecting an equal value back. Two kinds of
 * equality run through the tests: the operator also compares identity, so a named colour differs
 * from an unnamed one with the same channels, while ArgbEquals looks at the channels alone.
 */
#include <calvaron/platform/color.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using namespace Calvaron::Framework;

TEST(Color, ComponentsAndArgb) {
  const Color c = Color::FromArgb(0x80, 0x10, 0x20, 0x30);
  EXPECT_EQ(c.A(), 0x80);
  EXPECT_EQ(c.R(), 0x10);
  EXPECT_EQ(c.G(), 0x20);
  EXPECT_EQ(c.B(), 0x30);
  // Alpha takes the top byte, followed by red, green and blue. The cast to unsigned is needed
  // because the packed value is a signed integer.
  EXPECT_EQ(static_cast<std::uint32_t>(c.ToArgb()), 0x80102030u);
  EXPECT_LT(c.ToArgb(), 0);  // alpha above 127 sets the sign bit
  EXPECT_EQ(Color::FromArgb(c.ToArgb()), c);
  EXPECT_EQ(Color::FromArgb(1, 2, 3).A(), 255);
  EXPECT_EQ(Color::FromArgb(0x40, Color::Red()), Color::FromArgb(0x40, 255, 0, 0));
  EXPECT_TRUE(Color::FromArgb(0x40, Color::Red()).Name().empty());
}

TEST(Color, ComponentRangeIsChecked) {
  const struct {
    int a, r, g, b;
    const char16_t* param;
  } cases[] = {
      {256, 0, 0, 0, u"alpha"}, {0, -1, 0, 0, u"red"}, {0, 0, 300, 0, u"green"},
      {0, 0, 0, -5, u"blue"},
  };
  for (const auto& c : cases) {
    // The exception is caught by hand because its parameter name must be inspected. ADD_FAILURE
    // does not end the test, so the remaining rows still run.
    try {
      Color::FromArgb(c.a, c.r, c.g, c.b);
      ADD_FAILURE() << "no error";
    } catch (const ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), c.param);
    }
  }
  EXPECT_THROW(Color::FromArgb(-1, Color::Black()), ArgumentOutOfRangeException);
}

TEST(Color, NamedColorsAndIdentity) {
  EXPECT_EQ(Color::FromName(u"red"), Color::Red());
  EXPECT_EQ(Color::FromName(u"TRANSPARENT"), Color::Transparent());
  EXPECT_EQ(Color::Red().Name(), u"Red");
  EXPECT_EQ(Color::Transparent().ToArgb(), 0x00FFFFFF);
  EXPECT_EQ(Color::Green().ToArgb(), static_cast<std::int32_t>(0xFF008000u));
  EXPECT_TRUE(Color::Red().IsNamedColor());
  EXPECT_THROW(Color::FromName(u"Reddish"), ArgumentException);
  EXPECT_FALSE(Color::TryFromName(u"").has_value());

  // Value identity counts the name; painting equality does not.
  const Color plainRed = Color::FromArgb(255, 255, 0, 0);
  EXPECT_NE(Color::Red(), plainRed);
  EXPECT_TRUE(Color::ArgbEquals(Color::Red(), plainRed));
  EXPECT_TRUE(plainRed.Name().empty());
  EXPECT_NE(Color::Empty(), Color::FromArgb(0));
  EXPECT_TRUE(Color::ArgbEquals(Color::Empty(), Color::FromArgb(0)));
  EXPECT_TRUE(Color().IsEmpty());
  EXPECT_FALSE(Color::FromArgb(0).IsEmpty());

  // Five entries leave four: only the second Red is a duplicate. Equal colours must also hash
  // equally for this to hold.
  const std::unordered_set<Color> set{Color::Red(), plainRed, Color::Red(), Color::Empty(),
                                      Color::FromArgb(0)};
  EXPECT_EQ(set.size(), 4u);
}

TEST(Color, TextRoundTrip) {
  const struct {
    Color color;
    const char16_t* text;
  } cases[] = {
      {Color::Red(), u"Red"},
      {Color::Empty(), u"Empty"},
      {Color::FromArgb(0x80, 0x10, 0x20, 0xAB), u"#801020AB"},
      {Color::FromArgb(0), u"#00000000"},
  };
  // Unnamed colours are written with alpha first and all eight digits, which keeps a zero value
  // apart from "Empty".
  for (const auto& c : cases) {
    EXPECT_EQ(c.color.ToString(), c.text);
    EXPECT_EQ(Color::Parse(c.text), c.color);
  }
  // Six digits carry no alpha, so the colour becomes opaque.
  EXPECT_EQ(Color::Parse(u"#1020ab"), Color::FromArgb(0x10, 0x20, 0xAB));
  EXPECT_EQ(Color::Parse(u"navy"), Color::Navy());
  for (const char16_t* bad : {u"", u"#", u"#12345", u"#1234567", u"#GG0000", u"ff0000", u"Rot"})
    EXPECT_THROW(Color::Parse(bad), FormatException);
}
