/*
 * Tests the byte encodings in both directions, whole texts first and then streams that arrive in
 * pieces. Encoding objects convert complete input, while the Decoder and Encoder they create hold
 * an unfinished character between calls until more input or a flush ends it. The main rule checked
 * is that splitting the input must not change the result, including for malformed bytes. For UTF-8
 * the library's FromUtf8 and ToUtf8 serve as the reference, so those functions and the encoding
 * have to replace bad input in the same way.
 */
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace Calvaron::Framework::IO {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into a narrow string, the form in which FromUtf8 takes them and ToUtf8 results
// can be compared.
std::string View(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The tests that loop over this table cover an encoding only if it is listed here.
const Encoding* AllEncodings[] = {
    &Encoding::Utf8(),    &Encoding::Utf8WithBom(), &Encoding::Utf16LE(), &Encoding::Utf16BE(),
    &Encoding::Utf32LE(), &Encoding::Utf32BE(),     &Encoding::Ascii(),   &Encoding::Latin1()};

// Decodes in pieces of `piece` bytes through a decoder, flushing at the end.
std::u16string DecodeInPieces(const Encoding& encoding, const Bytes& bytes, std::size_t piece) {
  auto decoder = encoding.GetDecoder();
  std::u16string text;
  // The bound includes bytes.size(), so that the flush happens even when the pieces fit exactly.
  // Four bytes in pieces of two give calls at 0, 2 and 4, the last one empty and flushing; three
  // bytes give calls at 0 and 2, where the short piece flushes.
  for (std::size_t i = 0; i <= bytes.size(); i += piece) {
    const std::span<const std::uint8_t> part =
        std::span(bytes).subspan(i, std::min(piece, bytes.size() - i));
    const bool last = i + piece > bytes.size();
    // Counting must leave the decoder's state alone, because GetChars is then given the same piece
    // and has to produce exactly this many characters.
    std::u16string chars(static_cast<std::size_t>(decoder->GetCharCount(part, last)), u'\0');
    EXPECT_EQ(decoder->GetChars(part, chars, last), static_cast<int>(chars.size()));
    text += chars;
    if (last) break;
  }
  return text;
}

TEST(Encoding, EncodesAndDecodesEachEncoding) {
  // The clef lies above U+FFFF, so it takes two UTF-16 units: 0x1D11E minus 0x10000 is 0xD11E,
  // whose upper and lower ten bits, 0x34 and 0x11E, give D834 and DD1E.
  const std::u16string text = u"a\u00E9\u20AC\U0001D11E";  // a, e acute, euro, G clef
  struct Case {
    const Encoding* encoding;
    Bytes bytes;
    // Kept apart from the source text because ASCII and Latin-1 lose characters: what they cannot
    // hold comes back as '?'.
    std::u16string decoded;
  } cases[] = {
      {&Encoding::Utf8(), {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9D, 0x84, 0x9E}, text},
      {&Encoding::Utf16LE(), {0x61, 0, 0xE9, 0, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD}, text},
      {&Encoding::Utf16BE(), {0, 0x61, 0, 0xE9, 0x20, 0xAC, 0xD8, 0x34, 0xDD, 0x1E}, text},
      {&Encoding::Utf32LE(),
       {0x61, 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0, 0x1E, 0xD1, 0x01, 0},
       text},
      {&Encoding::Utf32BE(),
       {0, 0, 0, 0x61, 0, 0, 0, 0xE9, 0, 0, 0x20, 0xAC, 0, 0x01, 0xD1, 0x1E},
       text},
      // A surrogate pair is one character, so it becomes one '?'.
      {&Encoding::Ascii(), {0x61, '?', '?', '?'}, u"a???"},
      {&Encoding::Latin1(), {0x61, 0xE9, '?', '?'}, u"a\u00E9??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ToUtf8(c.encoding->WebName())));
    EXPECT_EQ(c.encoding->GetBytes(text), c.bytes);
    EXPECT_EQ(c.encoding->GetByteCount(text), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(c.encoding->GetString(c.bytes), c.decoded);
    EXPECT_EQ(c.encoding->GetCharCount(c.bytes), static_cast<int>(c.decoded.size()));
  }
}

TEST(Encoding, UnpairedSurrogatesEncodeAsReplacementCharacter) {
  const std::u16string text = u"\xD800x\xDC00\xD834";  // lone high, lone low, high at end
  EXPECT_EQ(View(Encoding::Utf8().GetBytes(text)), ToUtf8(text));
  EXPECT_EQ(Encoding::Utf8().GetString(Encoding::Utf8().GetBytes(text)), u"\uFFFDx\uFFFD\uFFFD");
  for (const Encoding* e :
       {&Encoding::Utf16LE(), &Encoding::Utf16BE(), &Encoding::Utf32LE(), &Encoding::Utf32BE()})
    EXPECT_EQ(e->GetString(e->GetBytes(text)), u"\uFFFDx\uFFFD\uFFFD") << ToUtf8(e->WebName());
  // ASCII has no U+FFFD, so each lone surrogate becomes one '?'.
  EXPECT_EQ(Encoding::Ascii().GetBytes(text), (Bytes{'?', 'x', '?', '?'}));
}

TEST(Encoding, MalformedUtf8DecodesAsFromUtf8Does) {
  // In the row with two F0 9D starts, the second F0 breaks off the first sequence and must begin a
  // character of its own instead of being swallowed with the bad bytes.
  const Bytes cases[] = {
      {0xC0, 0x80},              // overlong
      {0xE0, 0x80, 0x80},        // overlong three-byte form
      {0xED, 0xA0, 0x80},        // encoded surrogate
      {0xF4, 0x90, 0x80, 0x80},  // above U+10FFFF
      {0xF0, 0x9D, 0x84},        // truncated at the end
      {0xE2, 0x82, 0x61},        // truncated by an ASCII byte
      {0x80, 0xBF, 0xFF, 0xFE},  // stray continuation and invalid bytes
      {0x61, 0xC3},              // lead byte at the end
      {0xF0, 0x9D, 0xF0, 0x9D, 0x84, 0x9E, 0xC3, 0xA9},
      {0xEF, 0xBB, 0xBF, 0x61},  // a byte-order mark is text for GetString
  };
  for (const Bytes& bytes : cases) {
    // The number of replacement characters per bad sequence is not spelled out; it is whatever
    // FromUtf8 yields.
    const std::u16string expected = FromUtf8(View(bytes));
    EXPECT_EQ(Encoding::Utf8().GetString(bytes), expected);
    EXPECT_EQ(Encoding::Utf8().GetCharCount(bytes), static_cast<int>(expected.size()));
    // Pieces of one to three bytes are shorter than a four-byte sequence, so the decoder has to
    // carry partial input across calls.
    for (std::size_t piece = 1; piece <= 3; ++piece)
      EXPECT_EQ(DecodeInPieces(Encoding::Utf8(), bytes, piece), expected) << piece;
  }
}

TEST(Encoding, MalformedInputOfOtherEncodingsDecodesAsReplacementCharacter) {
  // A high surrogate is dropped only when its successor does not complete it: in D800 D800 DC00
  // the first becomes U+FFFD and the second still pairs up as U+10000. A high surrogate followed
  // by an odd byte gives two replacements, one for each.
  const struct {
    const Encoding* encoding;
    Bytes bytes;
    std::u16string expected;
  } cases[] = {
      {&Encoding::Utf16LE(), {0x61, 0x00, 0x62}, u"a\uFFFD"},        // odd byte at end
      {&Encoding::Utf16LE(), {0x00, 0xD8, 0x61, 0x00}, u"\uFFFDa"},  // lone high
      {&Encoding::Utf16LE(), {0x00, 0xDC}, u"\uFFFD"},               // lone low
      {&Encoding::Utf16LE(), {0x00, 0xD8, 0x00, 0xD8, 0x00, 0xDC}, u"\uFFFD\U00010000"},
      {&Encoding::Utf16BE(), {0xD8, 0x00}, u"\uFFFD"},                     // high at end
      {&Encoding::Utf16BE(), {0xD8, 0x00, 0x00}, u"\uFFFD\uFFFD"},         // and odd byte
      {&Encoding::Utf32LE(), {0x00, 0x00, 0x11, 0x00}, u"\uFFFD"},         // above U+10FFFF
      {&Encoding::Utf32LE(), {0x00, 0xD8, 0x00, 0x00}, u"\uFFFD"},         // surrogate value
      {&Encoding::Utf32BE(), {0x00, 0x00, 0x00, 0x61, 0x00}, u"a\uFFFD"},  // truncated
      {&Encoding::Ascii(), {0x61, 0x80, 0xFF}, u"a\uFFFD\uFFFD"},
      {&Encoding::Latin1(), {0x80, 0xFF}, u"\u0080\u00FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.encoding->GetString(c.bytes), c.expected) << ToUtf8(c.encoding->WebName());
    // One byte at a time splits each UTF-16 and UTF-32 unit, so even single units have to be put
    // together from carried bytes.
    EXPECT_EQ(DecodeInPieces(*c.encoding, c.bytes, 1), c.expected) << ToUtf8(c.encoding->WebName());
  }
}

TEST(Decoder, SequencesSplitAcrossPiecesDecodeAsWhole) {
  // Mixes characters of one to four UTF-8 bytes and includes the limits U+0080, the first that
  // needs two, and U+10FFFF, the last code point.
  const std::u16string text = u"x\u00E9\u20AC\U0001D11Ey\U0010FFFF\u0080z";
  for (const Encoding* e : AllEncodings) {
    const Bytes bytes = e->GetBytes(text);
    // The reference is the encoding's own decoding and not the text, since ASCII and Latin-1
    // cannot return the text unchanged.
    const std::u16string whole = e->GetString(bytes);
    for (std::size_t piece = 1; piece <= 5; ++piece)
      EXPECT_EQ(DecodeInPieces(*e, bytes, piece), whole) << ToUtf8(e->WebName()) << piece;
  }
  // Every two-piece split of malformed UTF-8 agrees with FromUtf8.
  const Bytes bytes = {0xF0, 0x9D, 0x84, 0x9E, 0xE2, 0x82, 0xF0,
                       0x80, 0xC3, 0xA9, 0xED, 0xBF, 0xBF};
  const std::u16string expected = FromUtf8(View(bytes));
  // Cuts at 0 and at the full length are included, so either call may get no bytes at all.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    auto decoder = Encoding::Utf8().GetDecoder();
    std::u16string out(32, u'\0');
    const int first = decoder->GetChars(std::span(bytes).first(cut), out, false);
    // Writes directly behind the first call's output; the flush turns an unfinished ending into
    // replacement characters.
    const int second =
        decoder->GetChars(std::span(bytes).subspan(cut),
                          std::span(out).subspan(static_cast<std::size_t>(first)), true);
    out.resize(static_cast<std::size_t>(first + second));
    EXPECT_EQ(out, expected) << cut;
  }
}

TEST(Decoder, TooSmallDestinationFailsWithoutLosingState) {
  auto decoder = Encoding::Utf8().GetDecoder();
  const Bytes start = {0xF0, 0x9D};
  const Bytes rest = {0x84, 0x9E, 0x61};
  char16_t out[4] = {};
  EXPECT_EQ(decoder->GetChars(start, out, false), 0);
  // The bytes complete a surrogate pair and add an a, three units for two places. The failed call
  // must keep the two bytes held from before, or the repeated call below could not finish the
  // pair.
  EXPECT_THROW(decoder->GetChars(rest, std::span(out, 2), false), ArgumentException);
  EXPECT_EQ(decoder->GetChars(rest, out, false), 3);
  EXPECT_EQ(std::u16string(out, 3), u"\U0001D11Ea");

  // Convert takes what fits and reports where it stopped.
  decoder->Reset();
  const Bytes text = {0x61, 0xF0, 0x9D, 0x84, 0x9E, 0x62};
  ConvertResult r = decoder->Convert(text, std::span(out, 2), true);
  EXPECT_EQ(r.CharsUsed, 1);  // the pair does not fit behind 'a'
  EXPECT_EQ(r.BytesUsed, 4);  // its first three bytes wait in the decoder
  EXPECT_FALSE(r.Completed);
  // Carries on at BytesUsed. The last byte of the clef joins the three that are held, and with b
  // that makes three units.
  r = decoder->Convert(std::span(text).subspan(4), out, true);
  EXPECT_EQ(r.CharsUsed, 3);
  EXPECT_TRUE(r.Completed);
  EXPECT_EQ(std::u16string(out, 3), u"\U0001D11Eb");
}

TEST(Decoder, LongAsciiRunsStopWhereTheDestinationIsFull) {
  // Runs of ASCII are copied in bulk: a destination that ends inside a run, at every
  // length, takes exactly what fits and the rest follows in the next call.
  std::u16string text;
  // Each repetition has 37 code units, 1480 in all, so a room of 4096 takes everything in one call
  // while the smaller ones stop many times.
  for (int i = 0; i < 40; ++i) text += u"plain ascii text, then \u00E9\u20AC\U0001D11E and more ";
  const Bytes bytes = Encoding::Utf8().GetBytes(text);
  for (std::size_t room : {2u, 3u, 7u, 8u, 9u, 16u, 61u, 4096u}) {  // a pair needs 2
    auto decoder = Encoding::Utf8().GetDecoder();
    std::u16string out;
    std::vector<char16_t> buffer(room);
    std::span<const std::uint8_t> rest(bytes);
    for (;;) {
      const ConvertResult r = decoder->Convert(rest, buffer, true);
      out.append(buffer.data(), static_cast<std::size_t>(r.CharsUsed));
      rest = rest.subspan(static_cast<std::size_t>(r.BytesUsed));
      if (r.Completed) break;
      // Stops the test if a call neither reads nor writes, which would otherwise loop forever.
      ASSERT_TRUE(r.CharsUsed > 0 || r.BytesUsed > 0) << room;
    }
    EXPECT_EQ(out, text) << room;
  }
  EXPECT_EQ(Encoding::Utf8().GetCharCount(bytes), static_cast<int>(text.size()));
}

TEST(Encoder, HighSurrogateWaitsForItsPartner) {
  auto encoder = Encoding::Utf8().GetEncoder();
  std::uint8_t out[8] = {};
  // Counting must not store the surrogate. If it did, the GetBytes call after it would see two
  // high surrogates in a row and emit a replacement character.
  EXPECT_EQ(encoder->GetByteCount(u"\xD834", false), 0);
  EXPECT_EQ(encoder->GetBytes(u"\xD834", out, false), 0);
  EXPECT_EQ(encoder->GetBytes(u"\xDD1E", out, false), 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xF0, 0x9D, 0x84, 0x9E}));
  EXPECT_EQ(encoder->GetBytes(u"\xD834", out, false), 0);
  EXPECT_EQ(encoder->GetBytes(u"", out, true), 3);  // the flush ends it as U+FFFD
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xEF, 0xBF, 0xBD}));

  auto ascii = Encoding::Ascii().GetEncoder();
  EXPECT_EQ(ascii->GetBytes(u"a\xD834", out, false), 1);
  // The waiting high surrogate and this low one form a single character, so just one byte comes
  // out.
  EXPECT_EQ(ascii->GetBytes(u"\xDD1E", out, true), 1);  // the whole pair is one '?'
  EXPECT_EQ(out[0], '?');
  // The euro sign needs three bytes and only two are offered. The earlier flush left nothing
  // pending, so the size alone causes the failure.
  EXPECT_THROW(encoder->GetBytes(u"\u20AC", std::span(out, 2), true), ArgumentException);
}

TEST(Encoding, NamesCodePagesAndPreambles) {
  const struct {
    const Encoding* encoding;
    std::u16string_view webName;
    int codePage;
    Bytes preamble;
  } cases[] = {
      {&Encoding::Utf8(), u"utf-8", 65001, {}},
      {&Encoding::Utf8WithBom(), u"utf-8", 65001, {0xEF, 0xBB, 0xBF}},
      {&Encoding::Utf16LE(), u"utf-16", 1200, {0xFF, 0xFE}},
      {&Encoding::Utf16BE(), u"utf-16BE", 1201, {0xFE, 0xFF}},
      {&Encoding::Utf32LE(), u"utf-32", 12000, {0xFF, 0xFE, 0, 0}},
      {&Encoding::Utf32BE(), u"utf-32BE", 12001, {0, 0, 0xFE, 0xFF}},
      {&Encoding::Ascii(), u"us-ascii", 20127, {}},
      {&Encoding::Latin1(), u"iso-8859-1", 28591, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.encoding->WebName(), c.webName);
    EXPECT_EQ(c.encoding->CodePage(), c.codePage);
    const auto preamble = c.encoding->GetPreamble();
    EXPECT_EQ(Bytes(preamble.begin(), preamble.end()), c.preamble);
    // Compares the two lookups with each other, not with c.encoding: both UTF-8 rows share name
    // and code page, so one lookup result could not match both.
    EXPECT_EQ(&Encoding::GetEncoding(c.codePage), &Encoding::GetEncoding(c.webName));
  }
  EXPECT_EQ(&Encoding::Default(), &Encoding::Utf8());
  EXPECT_EQ(&Encoding::GetEncoding(u"UTF8"), &Encoding::Utf8());
  EXPECT_EQ(&Encoding::GetEncoding(u"Unicode"), &Encoding::Utf16LE());
  EXPECT_EQ(&Encoding::GetEncoding(u"Latin1"), &Encoding::Latin1());
  // FindEncoding reports an unknown name with null, where GetEncoding throws. An unsupported code
  // page number raises a different exception type than an unknown name.
  EXPECT_EQ(Encoding::FindEncoding(u"utf-7"), nullptr);
  EXPECT_THROW(Encoding::GetEncoding(u"klingon"), ArgumentException);
  EXPECT_THROW(Encoding::GetEncoding(437), NotSupportedException);
  // Equality goes by value and not by address, and the byte-order mark setting is part of it.
  EXPECT_TRUE(Encoding::Utf8().Equals(Utf8Encoding(false)));
  EXPECT_FALSE(Encoding::Utf8().Equals(Encoding::Utf8WithBom()));
  EXPECT_FALSE(Encoding::Utf16LE().Equals(Encoding::Utf16BE()));
  EXPECT_TRUE(Encoding::Ascii().IsSingleByte());
  EXPECT_FALSE(Encoding::Utf8().IsSingleByte());
}

TEST(Encoding, DetectsByteOrderMarks) {
  // FF FE opens both the UTF-16LE and the UTF-32LE mark, so the four-byte mark has to win when two
  // zero bytes follow.
  const struct {
    Bytes bytes;
    const Encoding* expected;
    int length;
  } cases[] = {
      {{0xEF, 0xBB, 0xBF, 0x61}, &Encoding::Utf8WithBom(), 3},
      {{0xFF, 0xFE, 0x61, 0x00}, &Encoding::Utf16LE(), 2},
      {{0xFE, 0xFF}, &Encoding::Utf16BE(), 2},
      {{0xFF, 0xFE, 0x00, 0x00}, &Encoding::Utf32LE(), 4},
      {{0x00, 0x00, 0xFE, 0xFF, 0x00}, &Encoding::Utf32BE(), 4},
      {{0xEF, 0xBB}, nullptr, 0},
      {{0x61}, nullptr, 0},
      {{}, nullptr, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that the rows without a mark prove that the function sets the length to 0.
    int length = -1;
    EXPECT_EQ(Encoding::DetectByteOrderMark(c.bytes, length), c.expected);
    EXPECT_EQ(length, c.length);
  }
}

TEST(Encoding, BufferSizesAreBoundedAndChecked) {
  // Two lone high surrogates, one right before a valid pair and one at the end, grow to three
  // bytes each in UTF-8 and so press on the bounds.
  const std::u16string text = u"\xDBFF\U0001F600\u20ACa\xD800";
  for (const Encoding* e : AllEncodings) {
    const Bytes bytes = e->GetBytes(text);
    EXPECT_LE(static_cast<int>(bytes.size()), e->GetMaxByteCount(static_cast<int>(text.size())));
    EXPECT_LE(e->GetCharCount(bytes), e->GetMaxCharCount(static_cast<int>(bytes.size())));
    EXPECT_THROW(e->GetMaxByteCount(-1), ArgumentOutOfRangeException);
    EXPECT_THROW(e->GetMaxCharCount(-1), ArgumentOutOfRangeException);
    // The text holds five characters, so even the single-byte encodings need more than one byte.
    std::uint8_t small[1];
    EXPECT_THROW(e->GetBytes(text, small), ArgumentException);
  }
  // The bound for this many characters does not fit an int, and it has to throw rather than wrap
  // to a small or negative size.
  EXPECT_THROW(Encoding::Utf8().GetMaxByteCount(INT_MAX), ArgumentOutOfRangeException);
  // A decoder that holds three bytes of a four-byte character gives two characters for
  // one more byte: the bound must allow for it.
  auto decoder = Encoding::Utf8().GetDecoder();
  const Bytes head = {0xF0, 0x9F, 0x98};
  // An empty destination is enough because an unfinished character produces no output yet.
  decoder->GetChars(head, std::span<char16_t>(), false);
  EXPECT_LE(decoder->GetCharCount(Bytes{0x80}, true), Encoding::Utf8().GetMaxCharCount(1));
}

}  // namespace
}  // namespace Calvaron::Framework::IO
