/*
 * Runs `HttpUtility`'s URL encoders and decoders over literal inputs and compares the results with
 * exact expected text or bytes. Text rows are often sent through the byte overloads as well, so
 * the two routes are held to one answer. Later tests cover other encodings, ranges inside a larger
 * buffer, and the exceptions for bad ranges; the last one sends texts through the encoders and
 * back. The tests share two conversion helpers and no mutable state, so their order does not
 * matter.
 */
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/web/httputility.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::ArgumentOutOfRangeException;
using Calvaron::Framework::IO::Encoding;
using Calvaron::Web::HttpUtility;

// Copies chars to bytes unchanged, so "\xE9" becomes the single byte 0xE9 and not its UTF-8 form.
// A plain literal stops at its first NUL; inputs with zero bytes need a view with an explicit
// length.
std::vector<std::uint8_t> Bytes(std::string_view ascii) {
  return std::vector<std::uint8_t>(ascii.begin(), ascii.end());
}

// Widens each byte to the code unit of the same number without decoding, so a byte result can be
// compared with the UTF-16 expectation of the text overload.
std::u16string Text(const std::vector<std::uint8_t>& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Both members are views and own nothing, which works because the rows point at literals and
// constants that live as long as the program.
struct Case {
  std::u16string_view Input;
  std::u16string_view Expected;
};

// A character outside the Basic Multilingual Plane: U+1F600.
constexpr std::u16string_view Emoji = u"\U0001F600";

// Characters are turned into UTF-8 first and escaped byte by byte: U+20AC is E2 82 AC and so gives
// three escapes. A space becomes `+`, which is why a literal `+` has to become %2B.
TEST(HttpUtility, EncodeUrlEscapesUtf8BytesOfTheForm) {
  const Case cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"AZaz09", u"AZaz09"},
      {u"a b&c", u"a+b%26c"},
      {u"!'()*-._", u"!'()*-._"},
      {u"~", u"%7E"},
      {u"a/b?c=d#e", u"a%2Fb%3Fc%3Dd%23e"},
      {u"%+", u"%25%2B"},
      {u"\n\t\x7F", u"%0A%09%7F"},
      {std::u16string_view(u"\0x", 2), u"%00x"},
      {u"\u00E9", u"%C3%A9"},
      {u"\u20AC", u"%E2%82%AC"},
      {Emoji, u"%F0%9F%98%80"},
      {u"x\U0001F600y", u"x%F0%9F%98%80y"},
      // Unpaired surrogates are written as U+FFFD, as the UTF-8 encoding does.
      {u"\xD83D", u"%EF%BF%BD"},
      {u"\xDE00", u"%EF%BF%BD"},
      {u"\xD83D" u"a", u"%EF%BF%BDa"},
      {u"\xDE00\xD83D", u"%EF%BF%BD%EF%BF%BD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpUtility::EncodeUrl(c.Input), c.Expected) << Calvaron::Framework::ToUtf8(c.Input);
    // The text path and the byte path agree.
    EXPECT_EQ(HttpUtility::EncodeUrl(Encoding::Utf8().GetBytes(c.Input)), c.Expected);
    EXPECT_EQ(Text(HttpUtility::EncodeUrlToBytes(c.Input)), c.Expected);
  }
}

TEST(HttpUtility, EncodeUrlUsesTheGivenEncoding) {
  EXPECT_EQ(HttpUtility::EncodeUrl(u"\u00E9 x", Encoding::Latin1()), u"%E9+x");
  // Latin-1 has no euro sign, so the encoding supplies `?` (0x3F), and that replacement is then
  // escaped like a `?` in the input.
  EXPECT_EQ(HttpUtility::EncodeUrl(u"\u20AC", Encoding::Latin1()), u"%3F");
  // The bytes are 41 00 20 00. Escaping works on bytes, so 41 stays `A`, 20 becomes `+` and both
  // zero bytes are escaped.
  EXPECT_EQ(HttpUtility::EncodeUrl(u"A ", Encoding::Utf16LE()), u"A%00+%00");
  // The pair D83D DE00 is the bytes D8 3D DE 00 in big-endian order; 3D is `=`, which this form
  // escapes too.
  EXPECT_EQ(HttpUtility::EncodeUrl(Emoji, Encoding::Utf16BE()), u"%D8%3D%DE%00");
  // A text of unreserved characters is not converted at all.
  EXPECT_EQ(HttpUtility::EncodeUrl(u"abc", Encoding::Utf16LE()), u"abc");
  // ...but the byte forms always convert.
  EXPECT_EQ(Text(HttpUtility::EncodeUrlToBytes(u"A", Encoding::Utf16LE())), u"A%00");
}

TEST(HttpUtility, EncodeUrlOfAByteRange) {
  // Five bytes at indexes 0 to 4, so offset 1 with count 3 covers "a b" and offset 4 with count 1
  // covers the tilde.
  const auto bytes = Bytes("xa b~");
  EXPECT_EQ(HttpUtility::EncodeUrl(bytes, 1, 3), u"a+b");
  EXPECT_EQ(HttpUtility::EncodeUrl(bytes, 4, 1), u"%7E");
  EXPECT_EQ(HttpUtility::EncodeUrl(bytes, 2, 0), u"");
  EXPECT_EQ(Text(HttpUtility::EncodeUrlToBytes(bytes, 0, 5)), u"xa+b%7E");
  EXPECT_EQ(HttpUtility::EncodeUrl(std::vector<std::uint8_t>{0xFF, 0x00}), u"%FF%00");
  // An empty array gives an empty result whatever the range says.
  EXPECT_EQ(HttpUtility::EncodeUrl(std::span<const std::uint8_t>{}, 3, 7), u"");
  EXPECT_TRUE(HttpUtility::EncodeUrlToBytes(std::span<const std::uint8_t>{}, -1, -1).empty());

  // An offset equal to the size is refused here even with count 0, while `DecodeUrl` accepts that
  // range. {4, 2} would end at 6, one past the five bytes. {1, INT32_MAX} has a sum that does not
  // fit an int, so a range check that adds the two in int would overflow.
  const struct {
    int Offset, Count;
  } bad[] = {{-1, 1}, {5, 0}, {6, 0}, {0, -1}, {0, 6}, {4, 2}, {1, INT32_MAX}};
  for (const auto& b : bad) {
    EXPECT_THROW(HttpUtility::EncodeUrl(bytes, b.Offset, b.Count), ArgumentOutOfRangeException)
        << b.Offset << "," << b.Count;
    EXPECT_THROW(HttpUtility::EncodeUrlToBytes(bytes, b.Offset, b.Count),
                 ArgumentOutOfRangeException);
  }
}

// This form escapes UTF-16 code units without going through UTF-8, so an unpaired surrogate keeps
// its value instead of becoming U+FFFD. The switch lies between 0x7F, written %7F, and 0x80,
// written %u0080.
TEST(HttpUtility, EncodeUrlUnicodeWritesCodeUnits) {
  const Case cases[] = {
      {u"", u""},
      {u"a b~!", u"a+b%7E!"},
      {u"\x7F", u"%7F"},
      {u"\u0080", u"%u0080"},
      {u"\u00E9", u"%u00E9"},
      {u"\u20AC", u"%u20AC"},
      {u"\uFFFF", u"%uFFFF"},
      {Emoji, u"%uD83D%uDE00"},
      {u"\xD83D", u"%uD83D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpUtility::EncodeUrlUnicode(c.Input), c.Expected);
    EXPECT_EQ(Text(HttpUtility::EncodeUrlUnicodeToBytes(c.Input)), c.Expected);
  }
}

// `%` passes through, so escapes already in a path are not escaped twice. A space must be %20
// here, because `+` is left alone and stands for itself.
TEST(HttpUtility, EncodeUrlPathEscapesOnlyWhatCannotStandInAPath) {
  const Case cases[] = {
      {u"", u""},
      {u"a b/c?d=e", u"a%20b/c?d=e"},
      {u"!~%+&#", u"!~%+&#"},
      {u"\x01\x7F", u"%01%7F"},
      {u"\u00E9", u"%C3%A9"},
      {u"\u20AC", u"%E2%82%AC"},
      // A surrogate pair is one character, encoded as its four UTF-8 bytes.
      {Emoji, u"%F0%9F%98%80"},
      {u"\xD83D/", u"%EF%BF%BD/"},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpUtility::EncodeUrlPath(c.Input), c.Expected);
}

// A broken escape stays as literal text and scanning goes on at the next character: in "%%41" the
// first `%` is kept and %41 still gives `A`. A %u surrogate may pair with a literal one that
// follows it. Once a text holds `%` or `+`, its unpaired surrogates are replaced.
TEST(HttpUtility, DecodeUrlOfText) {
  const Case cases[] = {
      {u"", u""},
      {u"%41%42+c", u"AB c"},
      {u"100%", u"100%"},
      {u"%4", u"%4"},
      {u"%%41", u"%A"},
      {u"%u0041", u"A"},
      {u"%U0041", u"%U0041"},
      {u"%uZZZZ", u"%uZZZZ"},
      {u"%u004", u"%u004"},
      {u"%u00e9%C3%a9", u"\u00E9\u00E9"},
      {u"%G1%1G", u"%G1%1G"},
      // Digits beyond ASCII are not hexadecimal digits.
      {u"%\u0661\u0662%\uFF11\uFF12", u"%\u0661\u0662%\uFF11\uFF12"},
      {u"\u00E9", u"\u00E9"},
      {u"\u00E9+x", u"\u00E9 x"},
      {u"%E2%82%AC", u"\u20AC"},
      {u"%F0%9F%98%80", Emoji},
      // Characters outside the BMP survive, written literally or as %u pairs.
      {u"\U0001F600+", u"\U0001F600 "},
      {u"%uD83D%uDE00", Emoji},
      {u"%uD83D\xDE00", Emoji},
      // Malformed bytes and unpaired surrogates become U+FFFD.
      {u"%C3", u"\uFFFD"},
      {u"%C3x", u"\uFFFDx"},
      {u"%E2%82", u"\uFFFD"},
      {u"%FF%41", u"\uFFFDA"},
      {u"%uD83D", u"\uFFFD"},
      {u"%uD83D%41", u"\uFFFDA"},
      {u"%uDE00+", u"\uFFFD "},
      {u"\xD83D+", u"\uFFFD "},
      {u"%u00", u"%u00"},
      {u"%41%u", u"A%u"},
      {u"+%2B+", u" + "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpUtility::DecodeUrl(c.Input), c.Expected) << Calvaron::Framework::ToUtf8(c.Input);
  }
  // A text without `%` and `+` is returned as it is, even with an unpaired surrogate.
  EXPECT_EQ(HttpUtility::DecodeUrl(u"a\xD83D"), u"a\xD83D");
}

TEST(HttpUtility, DecodeUrlOfTextInOtherEncodings) {
  EXPECT_EQ(HttpUtility::DecodeUrl(u"%E9+\u00E9", Encoding::Latin1()), u"\u00E9 \u00E9");
  // The escaped bytes 41 00 form one UTF-16LE character. The `+` must still come out as a whole
  // space, although a lone byte 0x20 would be half a code unit in this encoding.
  EXPECT_EQ(HttpUtility::DecodeUrl(u"%41%00+", Encoding::Utf16LE()), u"A ");
  EXPECT_EQ(HttpUtility::DecodeUrl(u"%uD83D%uDE00+", Encoding::Utf16LE()),
            std::u16string(Emoji) + u" ");
  // The `+` is there to force real decoding, since a text without `%` and `+` is handed back
  // untouched.
  EXPECT_EQ(HttpUtility::DecodeUrl(u"\U0001F600+", Encoding::Utf16BE()),
            std::u16string(Emoji) + u" ");
  // A character the encoding cannot hold takes the encoding's replacement.
  EXPECT_EQ(HttpUtility::DecodeUrl(u"\u20AC+", Encoding::Latin1()), u"? ");
}

TEST(HttpUtility, DecodeUrlOfBytes) {
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("x%41"), 1, 3), u"A");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("%41%42+c")), u"AB c");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("%u0041%u20ac")), u"A\u20AC");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("%uD83D%uDE00")), Emoji);
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("%uZZZZ%C3%A9")), u"%uZZZZ\u00E9");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("100%%4")), u"100%%4");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("%C3x")), u"\uFFFDx");
  // A byte that is not part of an escape is the character with the same code, in every
  // encoding: a raw Latin-1 byte keeps its character.
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("caf\xE9")), u"caf\u00E9");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("\xC3\xA9+%C3%A9")), u"\u00C3\u00A9 \u00E9");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("\xF0\x9F\x98\x80")), u"\u00F0\u009F\u0098\u0080");
  // A raw byte ends a run of escaped ones, so A9 cannot complete the sequence begun by %C3; the
  // lone lead byte becomes U+FFFD and A9 stands for itself.
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("%C3\xA9")), u"\uFFFD\u00A9");
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("\xE9%E9"), Encoding::Latin1()), u"\u00E9\u00E9");
  // The raw FF is a character of its own, but the escaped FE is half a UTF-16 code unit and
  // decodes to U+FFFD.
  EXPECT_EQ(HttpUtility::DecodeUrl(Bytes("\xFF%FE"), Encoding::Utf16LE()), u"\u00FF\uFFFD");

  const auto bytes = Bytes("abc");
  // An offset at the very end is valid with count 0; {3, 1} below shows that the same offset fails
  // as soon as one byte is asked for.
  EXPECT_EQ(HttpUtility::DecodeUrl(bytes, 3, 0), u"");
  EXPECT_EQ(HttpUtility::DecodeUrl(bytes, 0, 0), u"");
  EXPECT_EQ(HttpUtility::DecodeUrl(std::span<const std::uint8_t>{}), u"");
  const struct {
    int Offset, Count;
  } bad[] = {{-1, 1}, {4, 1}, {0, -1}, {0, 4}, {2, 2}, {3, 1}, {1, INT32_MAX}};
  for (const auto& b : bad) {
    EXPECT_THROW(HttpUtility::DecodeUrl(bytes, b.Offset, b.Count), ArgumentOutOfRangeException)
        << b.Offset << "," << b.Count;
  }
}

// The result is bytes, which have no place for a UTF-16 code unit, so "%u0041" stays as written,
// like the other malformed escapes.
TEST(HttpUtility, DecodeUrlToBytesHasNoUnicodeEscapes) {
  const struct {
    std::string_view Input, Expected;
  } cases[] = {
      {"", ""},
      {"%u0041", "%u0041"},
      {"%41+%zz", "A %zz"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"%FF%00", std::string_view("\xFF\0", 2)},
      {"a%2", "a%2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HttpUtility::DecodeUrlToBytes(Bytes(c.Input)), Bytes(c.Expected)) << c.Input;
    // The inputs in this table are ASCII, so widening them is exact and the text overload must
    // return the same bytes as the byte overload.
    const std::u16string text(c.Input.begin(), c.Input.end());
    EXPECT_EQ(HttpUtility::DecodeUrlToBytes(text), Bytes(c.Expected)) << c.Input;
  }
  // Literal characters are converted to bytes in the encoding, here C3 A9. The expected literal is
  // split because `A` would otherwise be read as another hex digit of \xA9.
  EXPECT_EQ(HttpUtility::DecodeUrlToBytes(u"\u00E9%41"), Bytes("\xC3\xA9" "A"));
  EXPECT_EQ(HttpUtility::DecodeUrlToBytes(u"\u00E9", Encoding::Latin1()), Bytes("\xE9"));

  const auto bytes = Bytes("x%41");
  EXPECT_EQ(HttpUtility::DecodeUrlToBytes(bytes, 1, 3), Bytes("A"));
  // With count 0 the offset is not checked: 99 lies far beyond the four bytes, yet the result is
  // empty and nothing is thrown.
  EXPECT_TRUE(HttpUtility::DecodeUrlToBytes(bytes, 99, 0).empty());
  const struct {
    int Offset, Count;
  } bad[] = {{-1, 1}, {4, 1}, {0, -1}, {0, 5}, {3, 2}, {1, INT32_MAX}};
  for (const auto& b : bad) {
    EXPECT_THROW(HttpUtility::DecodeUrlToBytes(bytes, b.Offset, b.Count),
                 ArgumentOutOfRangeException)
        << b.Offset << "," << b.Count;
  }
}

// The texts mix reserved characters, surrogate pairs, the edges of the one-byte range and NULs;
// the last one has an explicit length so that its NULs count.
TEST(HttpUtility, EncodedTextsDecodeBack) {
  const std::u16string_view texts[] = {
      u"plain", u"a b&c=d+e%f", u"\u00E9\u00E8 \u20AC 100% ~!*'()", u"x\U0001F600y\U0010FFFF",
      u"\x01\x7F\u0080\u00FF\u0100\uFFFF", std::u16string_view(u"\0\0", 2)};
  for (const std::u16string_view text : texts) {
    EXPECT_EQ(HttpUtility::DecodeUrl(HttpUtility::EncodeUrl(text)), text);
    EXPECT_EQ(HttpUtility::DecodeUrl(HttpUtility::EncodeUrlToBytes(text)), text);
    // Works beyond the BMP because the decoder joins the two %u escapes of a pair again.
    EXPECT_EQ(HttpUtility::DecodeUrl(HttpUtility::EncodeUrlUnicode(text)), text);
    EXPECT_EQ(HttpUtility::DecodeUrl(HttpUtility::EncodeUrlUnicodeToBytes(text)), text);
    // The path form keeps `%` and `+`, which the form decoder reads as escapes.
    if (text.find_first_of(u"%+") == std::u16string_view::npos) {
      EXPECT_EQ(HttpUtility::DecodeUrl(HttpUtility::EncodeUrlPath(text)), text);
    }
    // Decoding to bytes stops before the characters are rebuilt, so the result has to equal the
    // text's UTF-8 bytes.
    EXPECT_EQ(HttpUtility::DecodeUrlToBytes(HttpUtility::EncodeUrl(text)),
              Encoding::Utf8().GetBytes(text));
  }
}

}  // namespace
