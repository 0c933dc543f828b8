/*
 * Drives the binary writer and reader over small streams and compares exact bytes, values, stream
 * positions and exceptions. Written runs an action against a writer and returns the bytes it
 * produced; ReaderOf puts a reader over given bytes, so the two together make a round trip. The
 * byte order of the converter affects the fixed-width numbers but not compact lengths or text,
 * which is why several tests write with one converter and read with the other. The later tests
 * turn to data that ends early, characters split between reads, and who closes the stream.
 */
#include <calvaron/io/endiandatareader.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include "teststreams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using Conversion::EndianConverter;
using CalvaronTest::TrickleStream;
using Bytes = std::vector<std::uint8_t>;

template <typename Action>
Bytes Written(const EndianConverter& converter, Action action) {
  // This pointer is kept beside the writer's own, so the stream object outlives the writer's Close
  // and its bytes can still be fetched.
  auto memory = std::make_shared<MemoryStream>();
  EndianDataWriter writer(converter, memory);
  action(writer);
  // Close flushes and then closes the memory stream, so ToArray has to work on a closed stream.
  writer.Close();
  return memory->ToArray();
}

EndianDataReader ReaderOf(const EndianConverter& converter, Bytes bytes) {
  return EndianDataReader(converter, std::make_shared<MemoryStream>(std::move(bytes)));
}

// The format has no tags: the argument's type picks the Write overload and with it the number of
// bytes. A changed type or order here must be matched in both expected arrays and in the reads
// below.
void WriteRecord(EndianDataWriter& w) {
  w.Write(true);
  w.Write(std::uint8_t{0xAB});
  w.Write(std::int8_t{-2});
  w.Write(std::int16_t{-2});
  w.Write(std::uint16_t{0x1234});
  w.Write(std::int32_t{1});
  w.Write(std::uint32_t{0xDEADBEEF});
  w.Write(std::int64_t{-3});
  w.Write(std::uint64_t{0x0102030405060708});
  w.Write(1.0f);
  w.Write(-2.0);
  // Stored as four 32-bit words, low word first: 15, 0, 0 and a flags word 0x80010000 holding the
  // sign and a scale of 1. The converter turns the bytes within each word, not the order of the
  // words.
  w.Write(Decimal::Parse(u"-1.5"));
  // A single character goes out as bare UTF-8, here three bytes, while the text after it is
  // preceded by its byte count, 3.
  w.Write(u'\u20AC');
  w.Write(u"abc");
}

TEST(EndianDataWriter, RecordLayoutInBothOrders) {
  const Bytes big = Written(EndianConverter::Big(), WriteRecord);
  const Bytes expectedBig = {
      0x01, 0xAB, 0xFE, 0xFF, 0xFE, 0x12, 0x34, 0x00, 0x00, 0x00, 0x01,  // bool..int32
      0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD,  // uint32, int64
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,                    // uint64
      0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // float, double
      0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0, 0,             // decimal -1.5
      0xE2, 0x82, 0xAC,                                                  // one character
      0x03, 0x61, 0x62, 0x63};                                           // text
  EXPECT_EQ(big, expectedBig);

  const Bytes little = Written(EndianConverter::Little(), WriteRecord);
  const Bytes expectedLittle = {
      0x01, 0xAB, 0xFE, 0xFE, 0xFF, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00,
      0xEF, 0xBE, 0xAD, 0xDE, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
      15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x80,
      0xE2, 0x82, 0xAC,
      0x03, 0x61, 0x62, 0x63};
  EXPECT_EQ(little, expectedLittle);

  // Each array is decoded with the converter that produced it, and the reads follow the order of
  // WriteRecord.
  for (const EndianConverter* c : {&EndianConverter::Big(), &EndianConverter::Little()}) {
    EndianDataReader r = ReaderOf(*c, c->IsLittleEndian() ? little : big);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_EQ(r.ReadByte(), 0xAB);
    EXPECT_EQ(r.ReadSByte(), -2);
    EXPECT_EQ(r.ReadInt16(), -2);
    EXPECT_EQ(r.ReadUInt16(), 0x1234);
    EXPECT_EQ(r.ReadInt32(), 1);
    EXPECT_EQ(r.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadInt64(), -3);
    EXPECT_EQ(r.ReadUInt64(), 0x0102030405060708u);
    EXPECT_EQ(r.ReadSingle(), 1.0f);
    EXPECT_EQ(r.ReadDouble(), -2.0);
    // Compares the raw words, because decimals of equal value can differ in scale: -1.5 and -1.50
    // are equal but have different bits.
    EXPECT_EQ(r.ReadDecimal().GetBits(), Decimal::Parse(u"-1.5").GetBits());
    EXPECT_EQ(r.Read(), 0x20AC);
    EXPECT_EQ(r.ReadString(), u"abc");
    // The end here shows that the reads above used up exactly the bytes written.
    EXPECT_EQ(r.Read(), -1);
  }
}

TEST(EndianDataWriter, FloatNaNPayloadSurvivesTheStream) {
  // A signalling NaN: exponent bits all set, top fraction bit clear, lowest bit set. Passing it
  // through float arithmetic or a wider type could set the top fraction bit and give 0x7FC00001.
  // The checks compare bits because a NaN is unequal to itself.
  const float nan = EndianConverter::Int32BitsToSingle(0x7F800001);
  const Bytes bytes = Written(EndianConverter::Big(), [&](EndianDataWriter& w) { w.Write(nan); });
  EXPECT_EQ(bytes, (Bytes{0x7F, 0x80, 0x00, 0x01}));
  EXPECT_EQ(EndianConverter::SingleToInt32Bits(ReaderOf(EndianConverter::Big(), bytes).ReadSingle()),
            0x7F800001);
}

struct CompactCase {
  int value;
  Bytes bytes;
};

// Seven bits per byte, lowest group first, with the high bit set while more bytes follow. 300 is 2
// * 128 + 44, so it becomes 0x2C | 0x80 = 0xAC, then 0x02. INT_MAX fills four bytes with 28 one
// bits and leaves three for the fifth, 0x07.
const std::vector<CompactCase> CompactCases = {
    {0, {0x00}},
    {1, {0x01}},
    {127, {0x7F}},
    {128, {0x80, 0x01}},
    {300, {0xAC, 0x02}},
    {16383, {0xFF, 0x7F}},
    {16384, {0x80, 0x80, 0x01}},
    {2097151, {0xFF, 0xFF, 0x7F}},
    {2097152, {0x80, 0x80, 0x80, 0x01}},
    {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
    {268435456, {0x80, 0x80, 0x80, 0x80, 0x01}},
    {INT_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
};

TEST(EndianDataWriter, CompactInt32AtEveryGroupBoundary) {
  for (const CompactCase& c : CompactCases) {
    SCOPED_TRACE(c.value);
    const Bytes bytes =
        Written(EndianConverter::Big(), [&](EndianDataWriter& w) { w.WriteCompactInt32(c.value); });
    EXPECT_EQ(bytes, c.bytes);
    // Decoding uses the table's bytes and the opposite converter, so a mistake shared by writer
    // and reader cannot hide.
    EXPECT_EQ(ReaderOf(EndianConverter::Little(), c.bytes).ReadCompactInt32(), c.value);
  }
  auto memory = std::make_shared<MemoryStream>();
  EndianDataWriter writer(EndianConverter::Little(), memory);
  EXPECT_THROW(writer.WriteCompactInt32(-1), ArgumentOutOfRangeException);
  // The negative value is refused before a byte reaches the stream, so a failed call leaves no
  // half-written number.
  EXPECT_EQ(memory->Length(), 0);
}

TEST(EndianDataReader, CompactInt32Errors) {
  // The reader takes negatives although the writer refuses them: four groups give 28 one bits and
  // 0x0F gives the top four, so all 32 bits are set.
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).ReadCompactInt32(), -1);
  // Bits beyond 32 in the fifth byte are dropped.
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}).ReadCompactInt32(), -1);
  // The fifth byte still asks for another. Reading on would give a harmless zero, so the exception
  // comes from the five-byte limit and not from missing data.
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}).ReadCompactInt32(),
               IOException);
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {0x80, 0x80}).ReadCompactInt32(), EndOfStreamException);
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {}).ReadCompactInt32(), EndOfStreamException);

  // Here the highest group comes first. 0x82, 0x2C is 2 * 128 + 44 = 300, and a leading 0x87 puts
  // three one bits above 28 more, which is INT_MAX.
  const std::vector<std::pair<Bytes, int>> bigEndian = {
      {{0x00}, 0}, {{0x7F}, 127}, {{0x82, 0x2C}, 300}, {{0x81, 0x00}, 128},
      {{0x87, 0xFF, 0xFF, 0xFF, 0x7F}, INT_MAX}, {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, -1}};
  for (const auto& [bytes, value] : bigEndian)
    EXPECT_EQ(ReaderOf(EndianConverter::Little(), bytes).ReadCompactInt32BigEndian(), value);
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), Bytes(5, 0x80)).ReadCompactInt32BigEndian(), IOException);
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {0x81}).ReadCompactInt32BigEndian(), EndOfStreamException);
}

TEST(EndianDataReader, ExactReadsRaiseEndOfStreamAndConsumeWhatWasThere) {
  auto memory = std::make_shared<MemoryStream>(Bytes{1, 2, 3});
  EndianDataReader reader(EndianConverter::Big(), memory);
  EXPECT_THROW(reader.ReadInt32(), EndOfStreamException);
  // The failed read has used up the three bytes, so a caller cannot simply retry from the same
  // place.
  EXPECT_EQ(memory->Position(), 3);

  // Short reads from the stream are joined: a 1-byte-per-read stream gives whole values.
  auto trickle = std::make_shared<TrickleStream>(Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}, 1);
  EndianDataReader slow(EndianConverter::Big(), trickle);
  EXPECT_EQ(slow.ReadInt32(), 1);
  EXPECT_EQ(slow.ReadInt64(), 2);

  // ReadBytes treats the count as an upper limit and returns what is there; ReadBytesOrThrow needs
  // the full count. They also reject a negative count with different exceptions.
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), {1, 2, 3, 4}).ReadBytes(10), (Bytes{1, 2, 3, 4}));
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {1, 2, 3, 4}).ReadBytesOrThrow(10), EndOfStreamException);
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), {1, 2, 3, 4}).ReadBytesOrThrow(4), (Bytes{1, 2, 3, 4}));
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {1}).ReadBytes(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {1}).ReadBytesOrThrow(-1), OverflowException);

  // The 0xEE filler reveals any write outside the three slots that receive data. Asking for four
  // bytes at offset 2 yields three, so the last slot keeps its filler.
  Bytes buffer(6, 0xEE);
  EndianDataReader r = ReaderOf(EndianConverter::Big(), {1, 2, 3});
  EXPECT_EQ(r.Read(std::span<std::uint8_t>(buffer), 2, 4), 3);
  EXPECT_EQ(buffer, (Bytes{0xEE, 0xEE, 1, 2, 3, 0xEE}));
  EXPECT_THROW(r.Read(std::span<std::uint8_t>(buffer), -1, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(r.Read(std::span<std::uint8_t>(buffer), 0, -1), ArgumentOutOfRangeException);
  // Offset 3 plus count 4 is 7, past the buffer's 6 slots. The arguments are checked even though
  // the stream is already at its end.
  EXPECT_THROW(r.Read(std::span<std::uint8_t>(buffer), 3, 4), ArgumentException);
}

TEST(EndianDataReader, HugeLengthFromTheStreamDoesNotAllocateUpFront) {
  // A length of INT_MAX followed by three bytes: the read fails at the end of the data.
  Bytes bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a', 'b', 'c'};
  // The prefix is data and can claim far more than follows. Reserving the claimed two gigabytes
  // first could fail with another exception than the one expected here.
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), bytes).ReadString(), EndOfStreamException);
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {'a', 'b'}).ReadBytesOrThrow(INT_MAX),
               EndOfStreamException);
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), {'a', 'b'}).ReadBytes(INT_MAX), (Bytes{'a', 'b'}));
  // A length that decodes negative.
  EXPECT_THROW(ReaderOf(EndianConverter::Big(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).ReadString(),
               OverflowException);
  // A long text crosses the growth steps intact.
  std::u16string text(200000, u'x');
  // This letter takes two bytes, making 200001 bytes for 200000 characters, so mixing up the two
  // counts would show.
  text[150000] = u'\u00E9';
  const Bytes written =
      Written(EndianConverter::Big(), [&](EndianDataWriter& w) { w.Write(std::u16string_view(text)); });
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), written).ReadString(), text);
}

TEST(EndianDataWriter, TextsWithOneToFourByteCharactersAndLoneSurrogates) {
  // The text read back has its own field because a lone surrogate has no UTF-8 form: it is written
  // as U+FFFD, bytes EF BF BD, and the original is lost. In the third case the prefix is 1 + 3 + 1
  // = 5.
  struct Case {
    std::u16string text;
    Bytes bytes;
    std::u16string readBack;
  };
  const std::vector<Case> cases = {
      {u"", {0x00}, u""},
      {u"a\u00E9\u20AC\U0001F600",
       {0x0A, 0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
       u"a\u00E9\u20AC\U0001F600"},
      {std::u16string{u'x', char16_t(0xD800), u'y'}, {0x05, 0x78, 0xEF, 0xBF, 0xBD, 0x79}, u"x\uFFFDy"},
      {std::u16string{char16_t(0xDC00)}, {0x03, 0xEF, 0xBF, 0xBD}, u"\uFFFD"},
      {std::u16string{u'z', char16_t(0xD83D)}, {0x04, 0x7A, 0xEF, 0xBF, 0xBD}, u"z\uFFFD"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Written(EndianConverter::Little(),
                                [&](EndianDataWriter& w) { w.Write(std::u16string_view(c.text)); });
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(ReaderOf(EndianConverter::Big(), bytes).ReadString(), c.readBack);
  }
  // A std::u16string and a literal both write a text, never a bool.
  EXPECT_EQ(Written(EndianConverter::Big(), [](EndianDataWriter& w) { w.Write(std::u16string(u"ab")); }),
            (Bytes{2, 'a', 'b'}));
  // UTF-16 big-endian texts count bytes, not characters.
  auto memory = std::make_shared<MemoryStream>();
  {
    // Two characters of two bytes each give the prefix 4. WriteChars adds no prefix, and the text
    // stays big-endian under a little-endian converter because the encoding alone decides its
    // bytes.
    EndianDataWriter w(EndianConverter::Little(), memory, Encoding::Utf16BE());
    w.Write(u"A\u20AC");
    w.WriteChars(std::u16string_view(u"B"));
  }
  EXPECT_EQ(memory->ToArray(), (Bytes{0x04, 0x00, 0x41, 0x20, 0xAC, 0x00, 0x42}));
}

TEST(EndianDataReader, TextsEitherSideOfTheShortTextBuffer) {
  // Encoded lengths around the 7-bit group boundaries and the reader's and writer's
  // on-stack limit, ending in a three-byte character so a split one shows.
  for (int length : {127, 128, 340, 341, 1023, 1024, 1025, 5000}) {
    // The length counts encoded bytes: 127 means 124 letters plus the three bytes of the last
    // character.
    const std::u16string text =
        std::u16string(static_cast<std::size_t>(length - 3), u'a') + u"\u20AC";
    const Bytes bytes =
        Written(EndianConverter::Big(), [&](EndianDataWriter& w) { w.Write(text); });
    auto trickle = std::make_shared<TrickleStream>(bytes, 7);
    EndianDataReader reader(EndianConverter::Big(), trickle);
    EXPECT_EQ(reader.ReadString(), text) << length;

    // Drops the last byte of the final character while the prefix still promises it. The reader
    // must report the end of the data, not return a replacement character.
    const Bytes truncated(bytes.begin(), bytes.end() - 1);
    EXPECT_THROW(ReaderOf(EndianConverter::Big(), truncated).ReadString(), EndOfStreamException)
        << length;
  }
}

TEST(EndianDataReader, CharacterReadsDecodeAcrossSplitReads) {
  const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
  // Each hex escape takes in every hex digit that follows, so the letter after one must not be a
  // to f; z ends it.
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // The text is 11 bytes long. Chunks of 1 to 3 cut the four-byte character, while 64 delivers
  // everything at once.
  for (int chunk : {1, 2, 3, 64}) {
    SCOPED_TRACE(chunk);
    auto stream = std::make_shared<TrickleStream>(Bytes(utf8.begin(), utf8.end()), chunk);
    EndianDataReader reader(EndianConverter::Big(), stream);
    std::u16string got;
    for (int c; (c = reader.Read()) >= 0;) got += static_cast<char16_t>(c);
    EXPECT_EQ(got, text);  // the surrogate pair comes as two reads, high first
  }
  // Into an array one slot short of the pair: the low surrogate waits for the next read.
  EndianDataReader reader = ReaderOf(EndianConverter::Big(), Bytes(utf8.begin(), utf8.end()));
  std::u16string buffer(5, u'-');
  // The four slots take three letters and the high surrogate. The reader must hold the low one
  // between calls, and the next read returns it together with the final z.
  EXPECT_EQ(reader.Read(std::span<char16_t>(buffer), 1, 4), 4);
  EXPECT_EQ(buffer, u"-a\u00E9\u20AC\xD83D");
  EXPECT_EQ(reader.Read(std::span<char16_t>(buffer), 0, 5), 2);
  EXPECT_EQ(buffer.substr(0, 2), u"\xDE00z");
  EXPECT_THROW(reader.Read(std::span<char16_t>(buffer), 2, 4), ArgumentException);
  EXPECT_THROW(reader.Read(std::span<char16_t>(buffer), -1, 1), ArgumentOutOfRangeException);
}

TEST(EndianDataReader, CharacterReadTakesNoByteBeyondTheLastCharacter) {
  // 17 letters, a two-byte letter and the first byte of a three-byte one make the
  // first 20 bytes (18 characters and a pending byte); then 2 more bytes, then 1.
  std::string utf8(17, 'a');
  utf8 += "\xC3\xA9\xE2\x82\xACZQQ";
  auto memory = std::make_shared<MemoryStream>(Bytes(utf8.begin(), utf8.end()));
  EndianDataReader reader(EndianConverter::Big(), memory);
  std::u16string buffer(20, u'\0');
  // With n characters still wanted, at most n bytes can be requested, since each needs at least
  // one. Here that is 20 bytes for 18 characters, then 2 for the pending one, then 1 for Z: 23 in
  // all.
  EXPECT_EQ(reader.Read(std::span<char16_t>(buffer), 0, 20), 20);
  EXPECT_EQ(buffer, std::u16string(17, u'a') + u"\u00E9\u20ACZ");
  // Both Q bytes are still in the stream, so other data placed after the text could be read from
  // it directly.
  EXPECT_EQ(memory->Position(), 23);
  EXPECT_EQ(reader.Read(), 'Q');
}

TEST(EndianDataReader, EndOfStreamInsideACharacter) {
  EXPECT_EQ(ReaderOf(EndianConverter::Big(), {}).Read(), -1);
  EndianDataReader utf16(EndianConverter::Big(), std::make_shared<MemoryStream>(Bytes{0x41}),
                         Encoding::Utf16LE());
  // Half of a two-byte unit counts as the end, not as a damaged character.
  EXPECT_EQ(utf16.Read(), -1);
  EndianDataReader utf16be(EndianConverter::Big(),
                           std::make_shared<MemoryStream>(Bytes{0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}),
                           Encoding::Utf16BE());
  EXPECT_EQ(utf16be.Read(), 'A');
  EXPECT_EQ(utf16be.Read(), 0xD83D);
  EXPECT_EQ(utf16be.Read(), 0xDE00);
  EXPECT_EQ(utf16be.Read(), -1);
}

TEST(EndianDataWriter, CloseFlushesAndClosesAnOwnedStreamOnce) {
  auto stream = std::make_shared<CalvaronTest::CountingStream>();
  EndianDataWriter writer(EndianConverter::Big(), stream);
  writer.Write(std::int32_t{7});
  writer.Close();
  // Dispose after Close must do nothing more, or the counts below would be 2.
  writer.Dispose();
  EXPECT_EQ(stream->flushes, 1);
  EXPECT_EQ(stream->closes, 1);
  EXPECT_THROW(writer.Write(std::int32_t{1}), ObjectDisposedException);
  EXPECT_THROW(writer.Flush(), ObjectDisposedException);
  // The stream and converter stay reachable after closing, unlike the calls that touch data.
  EXPECT_EQ(&writer.BaseStream(), stream.get());
  EXPECT_EQ(&writer.Converter(), &EndianConverter::Big());
  EXPECT_EQ(stream->ToArray(), (Bytes{0, 0, 0, 7}));

  // Borrowed and leaveOpen streams are flushed, not closed.
  CalvaronTest::CountingStream borrowed;
  { EndianDataWriter w(EndianConverter::Big(), borrowed); }
  // The counts are read after the braces have destroyed the writer, so its destructor did the
  // flush.
  EXPECT_EQ(borrowed.closes, 0);
  EXPECT_EQ(borrowed.flushes, 1);
  auto kept = std::make_shared<CalvaronTest::CountingStream>();
  { EndianDataWriter w(EndianConverter::Big(), kept, Encoding::Utf8(), true); }
  EXPECT_EQ(kept->closes, 0);
  EXPECT_TRUE(kept->CanWrite());
}

TEST(EndianDataReader, OwnershipAndArgumentChecks) {
  auto trickle = std::make_shared<TrickleStream>(Bytes{1, 2}, 8);
  {
    EndianDataReader reader(EndianConverter::Little(), trickle);
    reader.Close();
    EXPECT_THROW(reader.ReadByte(), ObjectDisposedException);
    EXPECT_THROW(reader.Read(), ObjectDisposedException);
    EXPECT_EQ(&reader.BaseStream(), trickle.get());
  }
  // Close and then the destructor both ran, yet the stream was closed once.
  EXPECT_EQ(trickle->closes, 1);

  TrickleStream borrowed(Bytes{1}, 1);
  { EndianDataReader reader(EndianConverter::Little(), borrowed); }
  EXPECT_EQ(borrowed.closes, 0);

  // The empty pointer is given its type so that the constructor taking a shared stream is chosen.
  EXPECT_THROW(EndianDataReader(EndianConverter::Big(), std::shared_ptr<Stream>()), ArgumentNullException);
  EXPECT_THROW(EndianDataWriter(EndianConverter::Big(), std::shared_ptr<Stream>()), ArgumentNullException);
  // A read-only stream cannot take a writer; a closed one cannot take a reader.
  try {
    // A try block instead of EXPECT_THROW, because the parameter name has to be checked too. FAIL
    // is reached if the constructor accepts the stream.
    EndianDataWriter writer(EndianConverter::Big(), std::make_shared<TrickleStream>(Bytes{}, 1));
    FAIL();
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), u"stream");
  }
  auto closed = std::make_shared<MemoryStream>();
  closed->Close();
  EXPECT_THROW(EndianDataReader(EndianConverter::Big(), closed), ArgumentException);
}

TEST(EndianDataWriter, WriteRangeAndSeek) {
  auto memory = std::make_shared<MemoryStream>();
  EndianDataWriter writer(EndianConverter::Big(), memory);
  const Bytes bytes{1, 2, 3, 4, 5};
  // Copies 2, 3, 4. Seeking back and writing 9 replaces the first byte and keeps the rest, giving
  // 9, 3, 4.
  writer.Write(std::span<const std::uint8_t>(bytes), 1, 3);
  writer.Seek(0, SeekOrigin::Begin);
  writer.Write(std::uint8_t{9});
  // Offset 3 plus count 3 passes the five bytes. The refusal comes before any output, so the
  // stream still holds three bytes.
  EXPECT_THROW(writer.Write(std::span<const std::uint8_t>(bytes), 3, 3), ArgumentException);
  EXPECT_EQ(memory->ToArray(), (Bytes{9, 3, 4}));
}

}  // namespace
