/*
 * Exercises reading whole streams and exact lengths, reading text line by line from either end,
 * and a string writer that carries an encoding. The line tests rest on one rule: a backward pass
 * put in reverse must equal the forward pass over the same bytes, malformed ones included, so
 * Forward serves as the reference for Backward. A sequence built from a factory or a file name
 * opens its source again for each pass. Later tests count closes to show that a pass which ends,
 * is dropped early or fails closes its stream once.
 */
#include <calvaron/io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "teststreams.h"

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using CalvaronTest::Sequence;
using CalvaronTest::TrickleStream;


// ---------------------------------------------------------------------------------------
// StreamOperations

TEST(StreamOperations, ReadAllAndCopyTakeEveryByteThroughEachBufferForm) {
  const auto data = Sequence(20000);
  auto manager = std::make_shared<CachingBufferManager>();
  auto lease = manager->GetBuffer(100);
  // Seven bytes are far fewer than the 20000 to be copied, so Copy needs at least 2858 rounds, and
  // a fault in reusing the buffer between rounds would show in the output.
  std::vector<std::uint8_t> array(7);
  {
    // The source gives short reads, so a count below the buffer size must not be taken for the
    // end. Each block makes a new source because the previous one has been read to its end.
    TrickleStream in(data, 333);
    EXPECT_EQ(StreamOperations::ReadAll(in), data);
  }
  {
    TrickleStream in(data, 333);
    EXPECT_EQ(StreamOperations::ReadAll(in, 5), data);
  }
  {
    TrickleStream in(data, 333);
    EXPECT_EQ(StreamOperations::ReadAll(in, *lease), data);
  }
  {
    TrickleStream in(data, 333);
    MemoryStream out;
    StreamOperations::Copy(in, out, array);
    EXPECT_EQ(out.ToArray(), data);
  }
  MemoryStream empty;
  EXPECT_TRUE(StreamOperations::ReadAll(empty).empty());
  MemoryStream out;
  StreamOperations::Copy(empty, out);
  EXPECT_EQ(out.Length(), 0);
  // A buffer of no bytes could never move the copy forward, so it is refused even for an empty
  // source. A size of 0 and an empty span give different exception types.
  EXPECT_THROW(StreamOperations::ReadAll(empty, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(StreamOperations::Copy(empty, out, std::span<std::uint8_t>()), ArgumentException);
}

TEST(StreamOperations, ReadExactStoresTheRangeOrNamesTheMissingBytes) {
  MemoryStream source(Sequence(8));
  std::vector<std::uint8_t> array(10, 0xEE);
  // The range starts at 2 and holds 5 bytes, so places 2 to 6 are filled and the 0xEE on both
  // sides has to survive.
  StreamOperations::ReadExact(source, array, 2, 5);
  EXPECT_EQ(array, (std::vector<std::uint8_t>{0xEE, 0xEE, 0, 1, 2, 3, 4, 0xEE, 0xEE, 0xEE}));
  // Five of the eight bytes are gone, so 3 remain and a request for 5 lacks 2. The message is
  // searched for the number with a space on each side, so that a 2 inside a longer number does not
  // count.
  try {
    StreamOperations::ReadExact(source, array, 2, 5);
    FAIL() << "no error";
  } catch (const EndOfStreamException& e) {
    EXPECT_NE(e.Message().find(u" 2 "), std::u16string::npos);
  }

  auto manager = std::make_shared<CachingBufferManager>();
  auto lease = manager->GetBuffer(10);
  MemoryStream again(Sequence(8));
  auto bytes = StreamOperations::ReadExact(again, *lease, 2, 5);
  // The result is indexed from the start of the leased buffer, not from the start of the range:
  // the first byte read is at 2, not at 0.
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[6], 4);

  MemoryStream trickle(Sequence(5));
  EXPECT_EQ(StreamOperations::ReadExact(trickle, 5), Sequence(5));
}

TEST(StreamOperations, ReadExactRefusesEmptyAndOutsideRanges) {
  MemoryStream source(Sequence(8));
  std::vector<std::uint8_t> array(4);
  EXPECT_THROW(StreamOperations::ReadExact(source, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(StreamOperations::ReadExact(source, array, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(StreamOperations::ReadExact(source, array, -1, 1), ArgumentOutOfRangeException);
  // Index 4 is the end of the array and leaves no room even for one byte; below, 1 + 4 passes the
  // end by one.
  EXPECT_THROW(StreamOperations::ReadExact(source, array, 4, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(StreamOperations::ReadExact(source, array, 1, 4), ArgumentOutOfRangeException);
  // The position has not moved, so the arguments are checked before the source is touched and a
  // refused call loses no data.
  EXPECT_EQ(source.Position(), 0);
}

TEST(StreamOperations, ReadExactOfAHugeLengthFailsWithoutAllocatingIt) {
  // The length would be 2 GiB; only what arrives is held.
  MemoryStream source(Sequence(100));
  EXPECT_THROW(StreamOperations::ReadExact(source, INT_MAX), EndOfStreamException);
}

// ---------------------------------------------------------------------------------------
// Line sequences

std::vector<std::u16string> Forward(const std::vector<std::uint8_t>& bytes, const Encoding& encoding) {
  // The factory holds its own copy of the bytes and makes a new stream at each call, so a pass
  // never starts where an earlier one stopped.
  LineSequence lines([bytes] { return std::make_shared<MemoryStream>(bytes); }, encoding);
  return {lines.begin(), lines.end()};
}

// Puts the lines back in text order, so that the result can be compared directly with Forward.
std::vector<std::u16string> Backward(const std::vector<std::uint8_t>& bytes, const Encoding& encoding) {
  ReverseLineSequence lines([bytes] { return std::make_shared<MemoryStream>(bytes); }, encoding);
  std::vector<std::u16string> result(lines.begin(), lines.end());
  std::reverse(result.begin(), result.end());
  return result;
}

std::vector<std::uint8_t> Utf8(std::u16string_view text) { return Encoding::Utf8().GetBytes(text); }

TEST(ReverseLineSequence, SmallTextsGiveTheForwardLinesReversed) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> reversed;
  };
  // CR, LF and CR LF each end one line, and a terminator at the very end does not open another. So
  // "a\n\n" has the two lines "a" and an empty one, "\n" has one empty line, and an empty text has
  // none.
  const std::vector<Case> cases = {
      {u"a\nb\n", {u"b", u"a"}},
      {u"a\r\nb", {u"b", u"a"}},
      {u"a\n\n", {u"", u"a"}},
      {u"", {}},
      {u"\n", {u""}},
      {u"\r", {u""}},
      {u"a\rb\r\n\r\nc", {u"c", u"", u"b", u"a"}},
  };
  for (const Case& c : cases) {
    ReverseLineSequence lines([bytes = Utf8(c.text)] { return std::make_shared<MemoryStream>(bytes); });
    EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.end()), c.reversed);
    // The literal lists fix the expected lines; this second check ties the forward reader to the
    // same texts, since later tests use it as the reference.
    EXPECT_EQ(Backward(Utf8(c.text), Encoding::Utf8()), Forward(Utf8(c.text), Encoding::Utf8()));
  }
}

// Builds a text whose `split` character straddles the block edge at 4096 bytes from the
// end, and compares with the forward reader for every way the edge can cut it.
TEST(ReverseLineSequence, CharactersSplitAtEveryBlockEdgeDecodeAsForward) {
  // In UTF-8 these take 2, 3 and 4 bytes; in UTF-16 the first two take 2 and the last takes 4, as
  // a surrogate pair.
  const std::vector<std::u16string> characters = {u"é", u"€", u"\U0001F600"};
  const std::vector<const Encoding*> encodings = {&Encoding::Utf8(), &Encoding::Utf16LE(),
                                                  &Encoding::Utf16BE()};
  for (const Encoding* encoding : encodings) {
    for (const std::u16string& character : characters) {
      const std::size_t width = encoding->GetBytes(character).size();
      for (std::size_t cut = 1; cut < width; ++cut) {
        std::u16string tail(u"\n");
        // Example: for the euro sign in UTF-8 with cut 1, two of its three bytes belong to the
        // last block. That leaves 4096 - 2 = 4094 bytes for the tail, one for the line feed and
        // 4093 for the filler, so the edge falls after the character's first byte.
        const std::size_t unit = encoding == &Encoding::Utf8() ? 1 : 2;
        // The bytes after the character up to the end fill the block less `cut` bytes.
        const std::size_t fill = (ReverseLineSequence::BlockSize - (width - cut)) / unit - 1;
        // UTF-16 filler comes in two-byte units, so a cut that leaves an odd number of bytes
        // cannot be built and is passed over. For the surrogate pair that leaves cut 2, between
        // its halves.
        if ((ReverseLineSequence::BlockSize - (width - cut)) % unit != 0) continue;
        tail += std::u16string(fill, u'x');
        const std::u16string text = u"first line\nab" + character + tail;
        const std::vector<std::uint8_t> bytes = encoding->GetBytes(text);
        const auto forward = Forward(bytes, *encoding);
        EXPECT_EQ(Backward(bytes, *encoding), forward)
            << "encoding " << ToUtf8(encoding->WebName()) << " width " << width << " cut " << cut;
        // Two readers could agree on a wrong result, so the reference is checked against the known
        // line too.
        EXPECT_EQ(forward[1], u"ab" + character);
      }
    }
  }
}

TEST(ReverseLineSequence, LongTextsAndMalformedBytesMatchTheForwardReader) {
  // Lines of every length around the block size, CR LF pairs split at edges, a line far
  // longer than a block, stray continuation bytes, a lone surrogate, a BOM.
  std::u16string text = u"\uFEFFstart\r\n";
  // The lengths run through 0 to 96 in a scattered order (i = 13 gives 91, i = 14 gives 1), and
  // each third line ends in CR LF, so block edges meet many different places in a line.
  for (int i = 0; i < 300; ++i) text += std::u16string(static_cast<std::size_t>(i * 7 % 97), static_cast<char16_t>(u'a' + i % 26)) + (i % 3 == 0 ? u"\r\n" : u"\n");
  // Each of these letters takes two bytes in UTF-8 and in UTF-16, so the line is 40000 bytes, more
  // than nine blocks, and has to be gathered across many reads. It ends in a lone CR.
  text += std::u16string(20000, u'λ') + u"\r";
  const std::vector<std::uint8_t> utf8 = Encoding::Utf8().GetBytes(text);
  EXPECT_EQ(Backward(utf8, Encoding::Utf8()), Forward(utf8, Encoding::Utf8()));
  EXPECT_EQ(Forward(utf8, Encoding::Utf8()).front(), u"start");

  std::vector<std::uint8_t> broken = utf8;
  // The mark takes three bytes in UTF-8, so the insertion goes just behind it and the mark itself
  // stays intact.
  broken.insert(broken.begin() + 3, {0x80, 0x80, 0x80, 0x80, 0x80});  // before "start"
  broken.insert(broken.begin() + 5000, {0xE2, 0x82});                // a cut-off character
  broken.insert(broken.end() - 4096, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80});  // at an edge
  EXPECT_EQ(Backward(broken, Encoding::Utf8()), Forward(broken, Encoding::Utf8()));

  // The text begins with continuation bytes that have no lead byte, so a search backwards for the
  // start of a character reaches the start of the stream without finding one.
  std::vector<std::uint8_t> leading{0x80, 0xBF, 'a', '\n', 'b'};
  EXPECT_EQ(Backward(leading, Encoding::Utf8()), Forward(leading, Encoding::Utf8()));

  std::vector<std::uint8_t> utf16 = Encoding::Utf16BE().GetBytes(text);
  // Two bytes are inserted at an even distance from the end, which keeps the later code units
  // aligned. An odd count would turn the rest into other characters and no longer test a
  // surrogate.
  utf16.insert(utf16.end() - 4096, {0xDC, 0x00});  // a lone low surrogate at an edge
  utf16.insert(utf16.end(), {0xD8, 0x3D, 0x00, 'z'});  // a lone high surrogate
  EXPECT_EQ(Backward(utf16, Encoding::Utf16BE()), Forward(utf16, Encoding::Utf16BE()));
  std::vector<std::uint8_t> odd = utf16;
  // With an odd length, code units paired from the end would be off by one byte. The pairs must be
  // counted from the start, as a forward reader does.
  odd.push_back(0x41);
  EXPECT_EQ(Backward(odd, Encoding::Utf16BE()), Forward(odd, Encoding::Utf16BE()));
  // A UTF-16 mark in a stream read as UTF-8 switches the encoding, as forwards.
  std::vector<std::uint8_t> marked{0xFF, 0xFE, 'a', 0, '\n', 0, 'b', 0};
  EXPECT_EQ(Backward(marked, Encoding::Utf8()), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(ReverseLineSequence, SingleByteEncodingsReadEveryByteAsACharacter) {
  // 0xE9 is a whole character in Latin-1 but a lead byte in UTF-8, so applying UTF-8 boundary
  // rules here would go wrong. 9000 bytes also span three blocks.
  std::vector<std::uint8_t> bytes(9000, 0xE9);
  bytes[4500] = '\n';
  EXPECT_EQ(Backward(bytes, Encoding::Latin1()), Forward(bytes, Encoding::Latin1()));
}

TEST(ReverseLineSequence, StreamsThatCannotSeekOrReadAreRefusedAndClosed) {
  auto pipe = std::make_shared<TrickleStream>(Sequence(4), 4);
  ReverseLineSequence lines([pipe] { return pipe; });
  // The stream is refused when the pass is opened, since the factory has to run before anything is
  // known of it. By then the sequence is responsible for the stream and must close it, which the
  // count confirms.
  EXPECT_THROW(lines.GetEnumerator(), NotSupportedException);
  EXPECT_EQ(pipe->closes, 1);

  EXPECT_THROW(ReverseLineSequence([] { return std::make_shared<MemoryStream>(); },
                                   Encoding::Utf32LE()),
               ArgumentException);
}

TEST(ReverseLineSequence, TheStreamIsClosedWhenThePassEndsOrIsDisposed) {
  std::vector<std::shared_ptr<CalvaronTest::CountingStream>> made;
  ReverseLineSequence lines([&made] {
    auto stream = std::make_shared<CalvaronTest::CountingStream>();
    stream->Write(Utf8(u"a\nb\nc"));
    made.push_back(stream);
    return stream;
  });
  {
    // The pass is dropped after one of three lines, so the close counted below comes from its
    // destruction and not from reaching the start of the text.
    auto pass = lines.GetEnumerator();
    ASSERT_TRUE(pass->MoveNext());
    EXPECT_EQ(pass->Current(), u"c");
    EXPECT_THROW(pass->Reset(), NotSupportedException);
  }
  EXPECT_EQ(made[0]->closes, 1);
  // The loop asks the factory for a second stream, which is why made holds two entries afterwards.
  for (const auto& line : lines) (void)line;  // a second, complete pass
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1]->closes, 1);
}

// A memory stream whose reads fail inside the early part of the text (the very start,
// where a byte-order mark is looked for, reads).
class FailingStream : public CalvaronTest::CountingStream {
 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override {
    // Position 0 is let through so that the search for a mark succeeds. The text has 10006 bytes,
    // so the last block starts at 5910 and can be read, while the block before it starts at 1814
    // and fails.
    if (const auto at = Position(); at > 0 && at < 5000) throw IOException(u"device gone");
    return CountingStream::ReadCore(buffer);
  }
};

TEST(ReverseLineSequence, AFailingPassClosesItsStreamAndKeepsTheLinesGiven) {
  auto stream = std::make_shared<FailingStream>();
  stream->Write(Utf8(std::u16string(6000, u'a') + u"\nlast\n"));
  stream->Write(std::vector<std::uint8_t>(4000, 'b'));
  ReverseLineSequence lines([stream] { return stream; });
  auto pass = lines.GetEnumerator();
  EXPECT_TRUE(pass->MoveNext());  // the last block holds a whole line
  const std::u16string first = pass->Current();
  // The line "last" is also in the block already read and may still be given before the failure,
  // so the loop runs until the exception instead of expecting it at the next step.
  EXPECT_THROW(while (pass->MoveNext()) {}, IOException);
  EXPECT_EQ(first, std::u16string(4000, u'b'));
  EXPECT_EQ(stream->closes, 1);
  // A failed pass counts as ended: a further step reports no more lines and does not try the
  // closed stream again.
  EXPECT_FALSE(pass->MoveNext());
}

TEST(LineSequence, ReadsFilesAndReadersAnewForEachPass) {
  const auto path = std::filesystem::temp_directory_path() / "calvaron_linesequence_test.txt";
  File::WriteAllBytes(FromUtf8(path.string()), Utf8(u"\uFEFFone\r\ntwo\n"));
  LineSequence file(FromUtf8(path.string()));
  const std::vector<std::u16string> expected{u"one", u"two"};
  EXPECT_EQ(std::vector<std::u16string>(file.begin(), file.end()), expected);
  // The same object is read twice; the second pass must start at the top of the file again and
  // drop the mark again.
  EXPECT_EQ(std::vector<std::u16string>(file.begin(), file.end()), expected);
  ReverseLineSequence back(FromUtf8(path.string()));
  EXPECT_EQ(std::vector<std::u16string>(back.begin(), back.end()),
            (std::vector<std::u16string>{u"two", u"one"}));
  std::filesystem::remove(path);

  int made = 0;
  LineSequence readers([&made]() -> std::unique_ptr<TextReader> {
    ++made;
    return std::make_unique<StringReader>(u"x\ny");
  });
  // Here getting the enumerator opens nothing, unlike ReverseLineSequence, whose GetEnumerator
  // already refuses a stream that cannot seek. Before the first step there is no current line, so
  // Current throws.
  auto pass = readers.GetEnumerator();
  EXPECT_EQ(made, 0);  // opened at the first step
  EXPECT_THROW(pass->Current(), InvalidOperationException);
  ASSERT_TRUE(pass->MoveNext());
  EXPECT_EQ(made, 1);
  EXPECT_THROW(pass->Reset(), NotSupportedException);
  EXPECT_THROW(LineSequence{LineSequence::ReaderFactory{}}, ArgumentNullException);
}

TEST(EncodedStringWriter, ReportsItsEncodingAndKeepsTheText) {
  std::u16string text = u"<";
  // The writer appends to the caller's string, behind the "<" it already holds, so that string
  // must outlive the writer.
  EncodedStringWriter writer(text, Encoding::Utf16LE());
  writer.Write(u"x>");
  writer.WriteLine(u'!');
  EXPECT_EQ(&writer.GetEncoding(), &Encoding::Utf16LE());
  EXPECT_EQ(text, u"<x>!\n");
  EncodedStringWriter own(Encoding::Utf8());
  // The encoding is reported but not applied: the text stays UTF-16 and comes back as the same
  // character.
  own.Write(u"ü");
  EXPECT_EQ(own.ToString(), u"ü");
}

}  // namespace
