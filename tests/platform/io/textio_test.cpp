/*
 * Checks reading and writing text over byte streams, strings and files: which encoding is chosen,
 * where lines end, when characters reach the stream and who closes it. Several reader tests run
 * one input through different read and buffer sizes, so that marks, multi-byte characters and CR
 * LF pairs are cut at different places while the result must stay the same. The writer tests
 * compare exact bytes, or feed what was written back to a reader.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>
#include <calvaron/platform/textwriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace Calvaron::Framework::IO {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(std::string_view text) { return {text.begin(), text.end()}; }

// Hands out at most `piece` bytes per read, as a pipe does.
class TrickleStream : public MemoryStream {
 public:
  TrickleStream(Bytes bytes, std::size_t piece) : MemoryStream(std::move(bytes)), piece_(piece) {}

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override {
    // Shrinks the request and not the result, so the base class moves its position by just what
    // was handed out. A piece of 0 would look like the end of the stream.
    return MemoryStream::ReadCore(buffer.first(std::min(buffer.size(), piece_)));
  }

 private:
  std::size_t piece_;
};

// A missing optional ends the loop, while a blank line is a present but empty string, so blank
// lines are collected as well.
std::vector<std::u16string> AllLines(TextReader& reader) {
  std::vector<std::u16string> lines;
  while (auto line = reader.ReadLine()) lines.push_back(*line);
  return lines;
}

TEST(StreamReader, HonoursByteOrderMarks) {
  // `given` goes to the reader and `current` is what it must report afterwards. FF FE alone marks
  // UTF-16LE, but followed by 00 00 it marks UTF-32LE, so the reader cannot settle after two bytes
  // unless the stream ends there.
  const struct {
    Bytes bytes;
    const Encoding* given;
    bool detect;
    std::u16string text;
    const Encoding* current;
  } cases[] = {
      {{0xEF, 0xBB, 0xBF, 'a', 'b'}, &Encoding::Utf8(), true, u"ab", &Encoding::Utf8WithBom()},
      {{0xFF, 0xFE, 'a', 0}, &Encoding::Utf8(), true, u"a", &Encoding::Utf16LE()},
      {{0xFE, 0xFF, 0, 'a'}, &Encoding::Utf8(), true, u"a", &Encoding::Utf16BE()},
      {{0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}, &Encoding::Utf8(), true, u"a", &Encoding::Utf32LE()},
      {{0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}, &Encoding::Utf8(), true, u"a", &Encoding::Utf32BE()},
      {{0xFF, 0xFE}, &Encoding::Utf8(), true, u"", &Encoding::Utf16LE()},
      {{'a', 'b'}, &Encoding::Utf8(), true, u"ab", &Encoding::Utf8()},
      {{0xEF, 0xBB}, &Encoding::Utf8(), true, u"\uFFFD", &Encoding::Utf8()},  // half a mark
      {{0xE9}, &Encoding::Latin1(), true, u"\u00E9", &Encoding::Latin1()},
      // Without detection a mark is text, unless it is the given encoding's preamble.
      {{0xEF, 0xBB, 0xBF, 'a'}, &Encoding::Utf8(), false, u"\uFEFFa", &Encoding::Utf8()},
      {{0xEF, 0xBB, 0xBF, 'a'}, &Encoding::Utf8WithBom(), false, u"a", &Encoding::Utf8WithBom()},
      {{0xFE, 0xFF, 0, 'a'}, &Encoding::Utf16BE(), false, u"a", &Encoding::Utf16BE()},
      {{0xFF, 0xFE, 'a', 0}, &Encoding::Utf16BE(), false, u"\uFFFE\u6100", &Encoding::Utf16BE()},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {1u, 4096u}) {
      for (const int bufferSize : {1, 3, -1}) {
        auto stream = std::make_shared<TrickleStream>(c.bytes, piece);
        StreamReader reader(stream, *c.given, c.detect, bufferSize);
        EXPECT_EQ(reader.ReadToEnd(), c.text) << piece << ' ' << bufferSize;
        // Compared by address, so Utf8 and Utf8WithBom count as different answers although they
        // decode the same characters.
        EXPECT_EQ(&reader.CurrentEncoding(), c.current);
      }
    }
  }
}

TEST(StreamReader, SequencesSplitAcrossBuffersDecodeWhole) {
  std::u16string text;
  // In UTF-8 one round takes 1 + 2 + 3 + 4 + 2 = 12 bytes. Pieces of 5 do not divide that, so the
  // cuts move through the characters. In UTF-16 the fourth character is a surrogate pair, which
  // can be cut as well.
  for (int i = 0; i < 200; ++i) text += u"a\u00E9\u20AC\U0001F600\r\n";
  for (const Encoding* e : {&Encoding::Utf8(), &Encoding::Utf16BE(), &Encoding::Utf32LE()}) {
    const Bytes bytes = e->GetBytes(text);
    for (const std::size_t piece : {1u, 2u, 5u, 4096u}) {
      for (const int bufferSize : {1, 2, 7, 4096}) {
        StreamReader reader(std::make_shared<TrickleStream>(bytes, piece), *e, false, bufferSize);
        EXPECT_EQ(reader.ReadToEnd(), text) << ToUtf8(e->WebName()) << piece << ' ' << bufferSize;
      }
    }
  }
}

TEST(TextReader, ReadLineHandlesEveryLineEnd) {
  // In "\r\r\n\n" the line ends are CR, CR LF and LF, hence three empty lines; counting CR and LF
  // separately would give four.
  const struct {
    std::u16string text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"a\nb\r\nc\rd\r\n\r\ne", {u"a", u"b", u"c", u"d", u"", u"e"}},
      {u"last line without end", {u"last line without end"}},
      {u"x\n", {u"x"}},  // an end at the very end makes no further empty line
      {u"\n", {u""}},
      {u"\r\r\n\n", {u"", u"", u""}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    StringReader strings(c.text);
    EXPECT_EQ(AllLines(strings), c.lines);
    // A CR LF split between two buffers (buffer size 1) is still one line end.
    for (const int bufferSize : {1, 2, -1}) {
      StreamReader reader(std::make_shared<TrickleStream>(Encoding::Utf8().GetBytes(c.text), 1),
                          Encoding::Utf8(), true, bufferSize);
      EXPECT_EQ(AllLines(reader), c.lines) << bufferSize;
      EXPECT_TRUE(reader.EndOfStream());
    }
  }
}

TEST(TextReader, PeekReadAndBlocksAgree) {
  const std::u16string text = u"h\u00E9llo world";
  StringReader strings(text);
  // The buffer of 2 is smaller than the block of 4 asked for below, so ReadBlock has to refill
  // until the block is full.
  StreamReader stream(std::make_shared<MemoryStream>(Encoding::Utf8().GetBytes(text)),
                      Encoding::Utf8(), true, 2);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (TextReader* reader :
       {static_cast<TextReader*>(&strings), static_cast<TextReader*>(&stream)}) {
    // Peek leaves the character in place, so the Read after it returns the same one.
    EXPECT_EQ(reader->Peek(), u'h');
    EXPECT_EQ(reader->Read(), u'h');
    char16_t block[4] = {};
    EXPECT_EQ(reader->ReadBlock(block), 4);
    EXPECT_EQ(std::u16string(block, 4), u"\u00E9llo");
    EXPECT_EQ(reader->ReadToEnd(), u" world");
    // The end shows differently by call: -1 for one character, 0 for a block, no value for a line.
    // Only a closed reader throws.
    EXPECT_EQ(reader->Read(), -1);
    EXPECT_EQ(reader->Peek(), -1);
    EXPECT_EQ(reader->Read(block), 0);
    EXPECT_EQ(reader->ReadLine(), std::nullopt);
    reader->Close();
    EXPECT_THROW(reader->Read(), ObjectDisposedException);
    EXPECT_THROW(reader->ReadLine(), ObjectDisposedException);
  }
}

TEST(StreamReader, OwnershipAndArguments) {
  auto owned = std::make_shared<MemoryStream>(Of("x"));
  // A reader given a shared pointer closes the stream with itself, unless its last argument is
  // true, as for `kept`. A stream passed by reference stays open without being asked.
  StreamReader(owned).Close();
  EXPECT_FALSE(owned->CanRead());
  auto kept = std::make_shared<MemoryStream>(Of("x"));
  { StreamReader reader(kept, Encoding::Utf8(), true, -1, true); }
  EXPECT_TRUE(kept->CanRead());
  MemoryStream borrowed(Of("x"));
  { StreamReader reader(borrowed); }
  EXPECT_TRUE(borrowed.CanRead());

  EXPECT_THROW(StreamReader(std::shared_ptr<Stream>()), ArgumentNullException);
  auto closed = std::make_shared<MemoryStream>();
  closed->Close();
  // The braces matter: as a statement, StreamReader(closed) with parentheses would declare a new
  // variable called closed instead of passing the stream.
  EXPECT_THROW(StreamReader{closed}, ArgumentException);  // cannot be read
  EXPECT_THROW(StreamReader(borrowed, Encoding::Utf8(), true, 0), ArgumentOutOfRangeException);
}

TEST(StreamWriter, WritesPreambleOnlyAtTheStart) {
  const auto written = [](const Encoding& encoding, const Bytes& before) {
    auto memory = std::make_shared<MemoryStream>(before);
    // The writer leaves out its mark when the stream is not at its start, so the position has to
    // be behind the `before` bytes. With none, the end is still position 0 and the mark is
    // written.
    memory->Seek(0, SeekOrigin::End);
    StreamWriter writer(memory, encoding);
    writer.Write(u"a\u20AC");
    writer.Close();
    // The writer has closed the stream by now, but ToArray still returns its bytes.
    return memory->ToArray();
  };
  EXPECT_EQ(written(Encoding::Utf8(), {}), (Bytes{'a', 0xE2, 0x82, 0xAC}));  // no mark
  EXPECT_EQ(written(Encoding::Utf8WithBom(), {}), (Bytes{0xEF, 0xBB, 0xBF, 'a', 0xE2, 0x82, 0xAC}));
  EXPECT_EQ(written(Encoding::Utf16BE(), {}), (Bytes{0xFE, 0xFF, 0, 'a', 0x20, 0xAC}));
  EXPECT_EQ(written(Encoding::Utf16LE(), {'x', 0}), (Bytes{'x', 0, 'a', 0, 0xAC, 0x20}));
  EXPECT_EQ(written(Encoding::Utf8WithBom(), {}).size(), 7u);
  // An empty text still gets its mark, so the file announces its encoding.
  auto memory = std::make_shared<MemoryStream>();
  StreamWriter(memory, Encoding::Utf16LE()).Close();
  EXPECT_EQ(memory->ToArray(), (Bytes{0xFF, 0xFE}));
}

TEST(StreamWriter, SurrogatesSplitBetweenWritesAndLoneOnes) {
  MemoryStream memory;
  // With room for one character, the two halves of a pair never sit in the buffer together, so the
  // writer has to remember the first half across writes.
  StreamWriter writer(memory, Encoding::Utf8(), 1);  // a buffer of one character
  writer.Write(u'\xD83D');
  writer.Flush();  // the high surrogate waits for its partner
  writer.Write(u'\xDE00');
  writer.Write(u'\xD800');
  writer.Close();  // a high surrogate left at the end becomes U+FFFD
  // The first four bytes are U+1F600, joined from D83D and DE00 despite the flush between them;
  // the last three are U+FFFD, standing in for the lone D800.
  EXPECT_EQ(memory.ToArray(), (Bytes{0xF0, 0x9F, 0x98, 0x80, 0xEF, 0xBF, 0xBD}));
  EXPECT_TRUE(memory.CanWrite());  // borrowed, not closed
}

TEST(StreamWriter, FlushesWhenAskedOrAutomatically) {
  auto memory = std::make_shared<MemoryStream>();
  StreamWriter writer(memory);
  writer.WriteLine(u"one");
  EXPECT_EQ(memory->Length(), 0);  // still in the writer's buffer
  writer.Flush();
  EXPECT_EQ(memory->ToArray(), Of("one\n"));
  writer.SetNewLine(u"\r\n");
  writer.SetAutoFlush(true);
  writer.WriteLine(u'2');
  // The new line end counts only for later lines, so the first keeps its plain LF. No Flush call
  // was needed for the second line to arrive.
  EXPECT_EQ(memory->ToArray(), Of("one\n2\r\n"));
  const std::u16string longText(5000, u'\u00E9');  // several buffers full
  writer.Write(longText);
  writer.Close();
  EXPECT_FALSE(memory->CanWrite());  // owned: closed with the writer
  EXPECT_EQ(Encoding::Utf8().GetString(memory->ToArray()), u"one\n2\r\n" + longText);
  EXPECT_THROW(writer.Write(u'x'), ObjectDisposedException);
  EXPECT_THROW(writer.Flush(), ObjectDisposedException);
  EXPECT_THROW(StreamWriter(std::shared_ptr<Stream>()), ArgumentNullException);
  const Bytes constant = {1};
  // A span of const bytes gives a stream that cannot be written, which the writer refuses when it
  // is built and not at the first write.
  MemoryStream readOnly{std::span<const std::uint8_t>(constant)};
  EXPECT_THROW(StreamWriter{readOnly}, ArgumentException);
}

TEST(StreamWriter, RoundTripsThroughReaderInEveryEncoding) {
  const std::u16string text = u"first\nzweite Zeile \u00E4\u00F6\u00FC\n\U0001F600 third";
  for (const Encoding* e : {&Encoding::Utf8(), &Encoding::Utf8WithBom(), &Encoding::Utf16LE(),
                            &Encoding::Utf16BE(), &Encoding::Utf32LE(), &Encoding::Utf32BE()}) {
    auto memory = std::make_shared<MemoryStream>();
    {
      // The last argument keeps the stream open when the writer ends with this block, because the
      // same stream is read below.
      StreamWriter writer(memory, *e, 3, true);
      writer.Write(text);
    }
    // Writing left the position at the end, where a reader would find nothing.
    memory->SetPosition(0);
    StreamReader reader(memory);  // byte-order mark or UTF-8 by default
    EXPECT_EQ(reader.ReadToEnd(), text) << ToUtf8(e->WebName());
  }
}

TEST(StringWriter, CollectsTextAndReportsItsEncoding) {
  StringWriter writer;
  EXPECT_EQ(&writer.GetEncoding(), &Encoding::Utf16LE());
  writer.Write(u"ab");
  writer.WriteLine(u'c');
  writer.GetStringBuilder().append(u"d");
  // Closing only stops further writing: the collected text, including what was appended directly
  // to the builder, can still be fetched.
  writer.Close();
  EXPECT_EQ(writer.ToString(), u"abc\nd");
  EXPECT_THROW(writer.Write(u'e'), ObjectDisposedException);
  StringWriter declared(u"x", Encoding::Utf8());
  EXPECT_EQ(&declared.GetEncoding(), &Encoding::Utf8());
  EXPECT_EQ(declared.ToString(), u"x");
}

TEST(StreamWriter, WritesAndAppendsFiles) {
  std::random_device random;
  // The process id and a random number keep test runs at the same time out of each other's
  // directory.
  const auto directory =
      std::filesystem::temp_directory_path() /
      ("calvaron-textio-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directory(directory);
  const std::u16string path = FromUtf8((directory / "notes.txt").string());
  {
    StreamWriter writer(path, false, Encoding::Utf16LE());
    writer.WriteLine(u"one");
  }
  {
    StreamWriter writer(path, true, Encoding::Utf16LE());  // appended: no second mark
    writer.WriteLine(u"two");
  }
  {
    StreamReader reader(path);
    // A second mark in the middle of the file would show up as U+FEFF in front of "two".
    EXPECT_EQ(AllLines(reader), (std::vector<std::u16string>{u"one", u"two"}));
    // The reader was given only a path, so it must have learned this encoding from the mark.
    EXPECT_EQ(&reader.CurrentEncoding(), &Encoding::Utf16LE());
  }
  EXPECT_THROW(StreamReader(FromUtf8((directory / "missing").string())), FileNotFoundException);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace Calvaron::Framework::IO
