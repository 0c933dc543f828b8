/*
 * Checks readers that turn a byte stream back into values: one little-endian, one that takes
 * integers most significant byte first, and one that reads bit fields, along with the protected
 * strings read through them. The tests feed in hand-written bytes, or bytes that an
 * EndianDataWriter has just produced, and compare values, stream positions and the errors raised
 * for short or malformed input. After writing, the stream has to be set back to position 0 before
 * it is read. The protected-string password is shared by the whole process, so the test that
 * changes it must also restore it.
 */
#include <calvaron/io/binarydatareader.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/io/protectedstring.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/text/protection.h>

#include "teststreams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using CalvaronTest::Bytes;
using CalvaronTest::TrickleStream;
using ByteVector = std::vector<std::uint8_t>;

TEST(BinaryDataReader, ReadsLittleEndianValues) {
  BinaryDataReader r(Bytes({1, 0xFE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1,
                            0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xFF}));
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadSByte(), -2);
  EXPECT_EQ(r.ReadUInt16(), 0x1234);
  EXPECT_EQ(r.ReadInt32(), 0x12345678);
  EXPECT_EQ(r.ReadUInt64(), 0x0102030405060708u);
  EXPECT_EQ(r.ReadSingle(), 1.0f);
  EXPECT_EQ(r.ReadDouble(), 1.0);
  EXPECT_EQ(r.Remaining(), 1);
  // Two bytes are needed and one is left. The failed read still uses that byte up, hence the 0
  // below.
  EXPECT_THROW(r.ReadInt16(), EndOfStreamException);
  EXPECT_EQ(r.Remaining(), 0);

  ByteVector decimal(16, 0);
  // Coefficient 15 with scale 1 in byte 14 and the sign in the top bit of byte 15 makes -15 / 10 =
  // -1.5.
  decimal[0] = 15;
  decimal[14] = 1;
  decimal[15] = 0x80;
  EXPECT_EQ(BinaryDataReader(Bytes(decimal)).ReadDecimal(), Decimal::Parse(u"-1.5"));
  // 0x40 sets a flag bit that belongs to neither sign nor scale, so the whole value is refused.
  decimal[15] = 0x40;
  EXPECT_THROW(BinaryDataReader(Bytes(decimal)).ReadDecimal(), ArgumentException);
}

TEST(BinaryDataReader, ReadsWhatTheLittleEndianWriterWrites) {
  auto memory = std::make_shared<MemoryStream>();
  {
    EndianDataWriter w(Conversion::EndianConverter::Little(), memory, Encoding::Utf8(), true);
    w.Write(std::int64_t{-5});
    // These four characters take 1, 2, 3 and 4 bytes in UTF-8, and the last one is a surrogate
    // pair in UTF-16.
    w.Write(u"a\u00E9\u20AC\U0001F600");
    w.Write(Decimal::MaxValue());
  }
  memory->SetPosition(0);
  BinaryDataReader r(memory);
  EXPECT_EQ(r.ReadInt64(), -5);
  EXPECT_EQ(r.ReadString(), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(r.ReadDecimal(), Decimal::MaxValue());
}

TEST(BinaryDataReader, StringLengthErrors) {
  // The length prefix holds seven bits per byte, lowest group first. These five bytes give 32 set
  // bits, which is -1 as an int.
  EXPECT_THROW(BinaryDataReader(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})).ReadString(), IOException);
  // The fifth byte still announces another one, but a 32-bit length never needs more than five.
  EXPECT_THROW(BinaryDataReader(Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01})).ReadString(),
               FormatException);
  EXPECT_THROW(BinaryDataReader(Bytes({0x05, 'a', 'b'})).ReadString(), EndOfStreamException);
  // This prefix decodes to 2147483647, a valid length, so the error comes from the stream ending
  // after one byte of text.
  EXPECT_THROW(BinaryDataReader(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a'})).ReadString(),
               EndOfStreamException);
  EXPECT_EQ(BinaryDataReader(Bytes({0x00})).ReadString(), u"");
}

TEST(BinaryDataReader, ReadCharDecodesOneToThreeBytesAndRejectsFour) {
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC";
  auto trickle = std::make_shared<TrickleStream>(ByteVector(utf8.begin(), utf8.end()), 1);
  BinaryDataReader r(trickle);
  EXPECT_EQ(r.ReadChar(), u'a');
  EXPECT_EQ(r.ReadChar(), u'\u00E9');
  EXPECT_EQ(r.ReadChar(), u'\u20AC');
  EXPECT_THROW(r.ReadChar(), EndOfStreamException);

  BinaryDataReader four(Bytes({0xF0, 0x9F, 0x98, 0x80, 'z'}));
  // The four bytes encode U+1F600, which needs two UTF-16 units and so cannot be returned as one
  // char16_t.
  EXPECT_THROW(four.ReadChar(), ArgumentException);
  EXPECT_EQ(four.ReadChar(), u'z');  // the four bytes were consumed, nothing more

  // A malformed sequence gives U+FFFD and the byte that ended it is not lost.
  BinaryDataReader bad(Bytes({0xE2, 'A', 0xFF}));
  EXPECT_EQ(bad.ReadChar(), u'\uFFFD');
  EXPECT_EQ(bad.ReadChar(), u'A');
  EXPECT_EQ(bad.ReadChar(), u'\uFFFD');
}

TEST(BinaryDataReader, ReadCharsGivesUpToCountCharacters) {
  const std::string utf8 = "ab\xE2\x82\xAC\xF0\x9F\x98\x80q";
  for (int chunk : {1, 4, 100}) {
    auto trickle = std::make_shared<TrickleStream>(ByteVector(utf8.begin(), utf8.end()), chunk);
    BinaryDataReader r(trickle);
    EXPECT_EQ(r.ReadChars(3), u"ab\u20AC");
    // "ab" and the euro sign take 1 + 1 + 3 = 5 bytes. Reading ahead would take bytes from the
    // stream that the caller has not asked for yet.
    EXPECT_EQ(trickle->Consumed(), 5u);
    EXPECT_EQ(r.ReadChars(10), u"\U0001F600q");
    // At the end of the stream this gives an empty string, where ReadChar throws.
    EXPECT_EQ(r.ReadChars(2), u"");
  }
  EXPECT_THROW(BinaryDataReader(Bytes({})).ReadChars(-1), ArgumentOutOfRangeException);
  EXPECT_EQ(BinaryDataReader(Bytes({'x'})).ReadBytes(5), (ByteVector{'x'}));
}

TEST(BinaryDataReader, PaddedStringAndAlign) {
  {
    // A padded string is a length byte and the text, plus one zero byte if that makes an odd
    // total: 1 byte grows to 2, 2 stay 2, and 3 grow to 4. The 0x07 marks the first byte that must
    // stay unread.
    auto memory = Bytes({0x00, 0x00, 0x07});
    BinaryDataReader r(memory);
    EXPECT_EQ(r.ReadPaddedString(), u"");
    EXPECT_EQ(memory->Position(), 2);
  }
  {
    auto memory = Bytes({0x01, 0x41, 0x07});
    BinaryDataReader r(memory);
    EXPECT_EQ(r.ReadPaddedString(), u"A");
    EXPECT_EQ(memory->Position(), 2);
  }
  {
    auto memory = Bytes({0x02, 0x41, 0x42, 0x00, 0x07});
    BinaryDataReader r(memory);
    EXPECT_EQ(r.ReadPaddedString(), u"AB");
    EXPECT_EQ(memory->Position(), 4);
  }
  {
    // A BitReader reads the padded string by whole bytes too.
    auto memory = Bytes({0xF0, 0x01, 0x41});
    BitReader r(memory);
    // Takes the upper half of 0xF0. The lower half stays pending and is passed over, as the string
    // starts at the next whole byte.
    EXPECT_EQ(r.ReadBits(4), 15);
    EXPECT_EQ(r.ReadPaddedString(), u"A");
  }
  auto memory = std::make_shared<MemoryStream>(ByteVector(16, 0));
  BinaryDataReader r(memory);
  memory->SetPosition(5);
  // Position 5 moves up to 8, the next multiple of 4. A position that is already a multiple stays
  // where it is.
  r.Align(4);
  EXPECT_EQ(memory->Position(), 8);
  r.Align(4);
  EXPECT_EQ(memory->Position(), 8);
  r.Align(1);
  EXPECT_EQ(memory->Position(), 8);
  EXPECT_THROW(r.Align(0), DivideByZeroException);
  EXPECT_THROW(r.Align(-4), ArgumentOutOfRangeException);
  EXPECT_EQ(r.Remaining(), 8);
  // Closing the reader closes the stream beneath it too, as the CanRead check shows.
  r.Close();
  EXPECT_THROW(r.ReadByte(), ObjectDisposedException);
  EXPECT_FALSE(memory->CanRead());
}

TEST(BigEndianDataReader, IntegersMostSignificantFirstOthersLittle) {
  BigEndianDataReader r(Bytes({0x12, 0x34, 0x80, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF}));
  EXPECT_EQ(r.ReadUInt16(), 0x1234);
  EXPECT_EQ(r.ReadInt32(), static_cast<std::int32_t>(0x80000001u));
  EXPECT_EQ(r.ReadInt64(), -2);
  // Floats stay little-endian here: 00 00 80 3F is 0x3F800000, or 1.0.
  EXPECT_EQ(r.ReadSingle(), 1.0f);
  // Adds up the last two bytes, 255 + 255.
  EXPECT_EQ(r.ReadByteSum(), 510.0f);

  BigEndianDataReader more(Bytes({0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(more.ReadInt16(), -2);
  EXPECT_EQ(more.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(more.ReadUInt64(), 0x0102030405060708u);
}

TEST(BitReader, ReadsBitFieldsAcrossByteBoundaries) {
  {
    // The bits are 10110101 10000000. The first three, 101, are 5; the next seven, 1010110, cross
    // into the second byte and make 86; the six left are zero.
    BitReader r(Bytes({0xB5, 0x80}));
    EXPECT_EQ(r.ReadBits(3), 5);
    EXPECT_EQ(r.ReadBits(7), 86);
    EXPECT_EQ(r.ReadBits(6), 0);
    EXPECT_THROW(r.ReadBits(1), EndOfStreamException);
  }
  {
    BitReader r(Bytes({0xA7}));
    EXPECT_EQ(r.ReadBits(4), 10);
    EXPECT_EQ(r.ReadBits(4), 7);
  }
  {
    // 1010 1100 0011 0101 1111 0000: fields of 5, 11, 0, 8 bits.
    BitReader r(Bytes({0xAC, 0x35, 0xF0}));
    EXPECT_EQ(r.ReadBits(5), 0b10101);
    EXPECT_EQ(r.ReadBits(11), 0b10000110101);
    EXPECT_EQ(r.ReadBits(0), 0);
    // With sign extension the eight bits 11110000 read as -16 rather than 240.
    EXPECT_EQ(r.ReadBits(8, true), -16);
  }
  {
    // A 32-bit field from the middle of a byte spans five bytes.
    BitReader r(Bytes({0x0F, 0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(r.ReadBits(4), 0);
    EXPECT_EQ(r.ReadBits(32), -1);  // formed in 32 bits: negative even unsigned
    EXPECT_EQ(r.ReadBits(4), 0);
  }
  {
    BitReader r(Bytes({0xE0, 0x40}));
    EXPECT_EQ(r.ReadBits(3, true), -1);
    EXPECT_EQ(r.ReadBits(6, true), 0);
    EXPECT_EQ(r.ReadBits(3, true), -4);  // 100
    // 3 + 6 + 3 = 12 bits are used and four are pending. ResetBits drops those four, so the next
    // read needs a third byte and finds none.
    r.ResetBits();
    EXPECT_THROW(r.ReadBits(1), EndOfStreamException);
  }
  BitReader r(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(r.ReadBits(32), -1);
  EXPECT_THROW(r.ReadBits(33), ArgumentOutOfRangeException);
  EXPECT_THROW(r.ReadBits(-1), ArgumentOutOfRangeException);
}

TEST(BitReader, TypedReadsUseTheBitState) {
  BitReader r(Bytes({0x12, 0x34, 0x12, 0x34, 0xFF, 0x80, 0x9C, 0xAB, 0xCD}));
  EXPECT_EQ(r.ReadUInt16(), 0x3412);
  // Goes through the bit state, most significant bit first. The same bytes 12 34 gave 0x3412
  // above, where ReadUInt16 read whole bytes in little-endian order.
  EXPECT_EQ(r.ReadInt16(), 0x1234);
  // Uses the single byte 0xFF as a signed value, and sign extension turns it into U+FFFF.
  EXPECT_EQ(r.ReadChar(), u'\uFFFF');
  EXPECT_TRUE(r.ReadBoolean());        // 1 from 0x80
  EXPECT_EQ(r.ReadBits(7), 0);
  EXPECT_EQ(r.ReadByte(), 0x9C);
  // Whole-byte reads ignore the bit state.
  EXPECT_EQ(r.ReadBits(4), 0xA);
  // Takes the next whole byte, 0xCD, while the lower half of 0xAB stays pending for the read that
  // follows.
  EXPECT_EQ(r.ReadSByte(), static_cast<std::int8_t>(0xCD));
  EXPECT_EQ(r.ReadBits(4), 0xB);
  EXPECT_EQ(r.ReadBitsArray(0, 3, false), std::vector<std::int64_t>{});
  BitReader a(Bytes({0b10011100}));
  // The pairs 10, 01, 11 and 00 read as signed two-bit values are -2, 1, -1 and 0.
  EXPECT_EQ(a.ReadBitsArray(4, 2, true), (std::vector<std::int64_t>{-2, 1, -1, 0}));
  EXPECT_THROW(a.ReadBitsArray(-1, 2, false), ArgumentOutOfRangeException);
  BitReader b(Bytes({0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(b.ReadUInt32(), 0x12345678u);
}

TEST(ProtectedString, RoundTripsThroughTheStream) {
  auto memory = std::make_shared<MemoryStream>();
  {
    // The writer's byte order and encoding must not show in the stored form, which is checked
    // below as ASCII and read back by a little-endian reader.
    EndianDataWriter w(Conversion::EndianConverter::Big(), memory, Encoding::Utf16LE(), true);
    WriteProtectedString(w, u"Grüße \U0001F600");
    WriteProtectedString(w, u"");
  }
  const ByteVector bytes = memory->ToArray();
  // Base64 of 4 + 16 + 16 bytes is 48 ASCII characters, prefixed by its length.
  ASSERT_EQ(bytes.size(), 1u + 48u + 1u);
  EXPECT_EQ(bytes[0], 48);
  EXPECT_EQ(ByteVector(bytes.begin() + 1, bytes.begin() + 6), (ByteVector{'E', 'A', 'A', 'A', 'A'}));  // 10 00 00 00
  EXPECT_EQ(bytes.back(), 0);
  memory->SetPosition(0);
  BinaryDataReader r(memory);
  EXPECT_EQ(ReadProtectedString(r), u"Grüße \U0001F600");
  EXPECT_EQ(ReadProtectedString(r), u"");
}

TEST(ProtectedString, PasswordIsAProcessWideSetting) {
  // Stops here if an earlier test in the process left another password in place.
  ASSERT_EQ(ProtectedStringPassword(), BuiltInProtectedStringPassword());
  auto memory = std::make_shared<MemoryStream>();
  {
    EndianDataWriter w(Conversion::EndianConverter::Little(), memory, Encoding::Utf8(), true);
    WriteProtectedString(w, u"secret");
  }
  SetProtectedStringPassword(u"another password");
  memory->SetPosition(0);
  BinaryDataReader r(memory, true);
  // EXPECT rather than ASSERT lets the test carry on after a failure and reach the line that
  // restores the password.
  EXPECT_THROW(ReadProtectedString(r), CryptographicException);
  SetProtectedStringPassword(BuiltInProtectedStringPassword());
  memory->SetPosition(0);
  EXPECT_EQ(ReadProtectedString(r), u"secret");
  EXPECT_THROW(SetProtectedStringPassword(u""), ArgumentNullException);
  // The stored text is the cipher's message under the protected-string password.
  memory->SetPosition(0);
  const std::u16string stored = r.ReadString();
  EXPECT_EQ(Calvaron::Text::StringCipher::Decrypt(stored, BuiltInProtectedStringPassword()),
            u"secret");
}

}  // namespace
