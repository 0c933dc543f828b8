/*
 * Checks the gzip stream over in-memory streams: its own output must decode again, a standard
 * tool's output must be readable, and damaged input must raise InvalidDataException. Data mostly
 * passes through the Compress and Decompress helpers, which build fresh streams on each call. The
 * later tests drive the stream directly for flushing, closing, ownership and refused operations. A
 * member is complete only once its stream is closed or destroyed, which fixes the order of calls.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/memorystream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Calvaron::Framework::IO {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "hello, gzip\n" as written by a standard gzip tool.
const Bytes HelloGzip = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xCB,
                         0x48, 0xCD, 0xC9, 0xC9, 0xD7, 0x51, 0x48, 0xAF, 0xCA, 0x2C, 0xE0,
                         0x02, 0x00, 0x86, 0x1F, 0x82, 0xA4, 0x0C, 0x00, 0x00, 0x00};

Bytes Of(const std::string& text) { return {text.begin(), text.end()}; }

// Close has to come before ToArray, since closing writes the end of the member. It also closes the
// memory stream, which still gives out its bytes afterwards.
Bytes Compress(const Bytes& data, CompressionLevel level = CompressionLevel::Optimal) {
  auto memory = std::make_shared<MemoryStream>();
  GZipStream zip(memory, level);
  zip.Write(data);
  zip.Close();
  return memory->ToArray();
}

// Decompresses everything, reading `piece` bytes at a time.
Bytes Decompress(const Bytes& gzip, std::size_t piece = 4096) {
  MemoryStream memory(gzip);
  GZipStream zip(memory, CompressionMode::Decompress);
  Bytes out;
  Bytes buffer(piece);
  // The loop takes 0 as the end of the data, so a short read just goes round again. An exception
  // from corrupt input passes through to the caller.
  while (const int n = zip.Read(buffer)) {
    EXPECT_LE(static_cast<std::size_t>(n), piece);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

TEST(GZipStream, RoundTripsAtEveryLevelAndReadSize) {
  Bytes data(300000);
  // The fixed seed gives the same noise on each run. The repeating half changes value every 1000
  // bytes and wraps as a byte: i = 256000 gives 256, stored as 0.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < data.size(); ++i)  // half noise, half repetition
    data[i] =
        i % 2 != 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 1000);
  for (const auto level : {CompressionLevel::Optimal, CompressionLevel::Fastest,
                           CompressionLevel::NoCompression, CompressionLevel::SmallestSize}) {
    const Bytes gzip = Compress(data, level);
    // A gzip member has a 10-byte header and an 8-byte trailer, hence at least 18 bytes.
    ASSERT_GE(gzip.size(), 18u);
    EXPECT_EQ(gzip[0], 0x1F);
    EXPECT_EQ(gzip[1], 0x8B);
    for (const std::size_t piece : {1u, 1000u, 70000u}) EXPECT_EQ(Decompress(gzip, piece), data);
  }
  EXPECT_EQ(Decompress(Compress({})), Bytes{});  // an empty member
  EXPECT_EQ(Decompress({}), Bytes{});            // no member at all
}

TEST(GZipStream, ReadsStandardAndMultiMemberInput) {
  EXPECT_EQ(Decompress(HelloGzip), Of("hello, gzip\n"));
  Bytes joined = HelloGzip;
  const Bytes empty = Compress({});
  const Bytes second = Compress(Of("second"));
  joined.insert(joined.end(), empty.begin(), empty.end());
  joined.insert(joined.end(), second.begin(), second.end());
  // If the reads are full, four of 3 bytes use up the 12 bytes of the first member. The next one
  // then starts at the empty member and must go on to "second" instead of returning 0, which would
  // end the loop.
  EXPECT_EQ(Decompress(joined, 3), Of("hello, gzip\nsecond"));
}

TEST(GZipStream, CorruptInputRaisesInvalidDataException) {
  // The array has 32 bytes and the last 8 are the trailer: checksum from index 24, length from
  // index 28. Index 12 lies in the compressed data behind the header.
  Bytes badData = HelloGzip;
  badData[12] ^= 0xFF;
  Bytes badCrc = HelloGzip;
  badCrc[24] ^= 0x01;
  Bytes badLength = HelloGzip;
  // The text has 12 bytes, so a stored length of 13 disagrees with it.
  badLength[28] = 0x0D;
  const Bytes truncated(HelloGzip.begin(), HelloGzip.end() - 3);
  Bytes trailing = HelloGzip;
  trailing.push_back(0x00);
  const Bytes cases[] = {badData, badCrc, badLength, truncated, trailing, Of("plain text")};
  for (const Bytes& input : cases) EXPECT_THROW(Decompress(input), InvalidDataException);
}

TEST(GZipStream, FlushMakesWrittenDataReadable) {
  auto memory = std::make_shared<MemoryStream>();
  GZipStream zip(memory, CompressionMode::Compress, true);
  zip.Write(Of("abc"));
  zip.Flush();
  // The output so far decodes to everything written, though the member is not complete.
  MemoryStream partial(memory->ToArray());
  GZipStream reader(partial, CompressionMode::Decompress);
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(reader.Read(buffer), 3);
  // The decoded bytes were handed out first; the missing trailer is reported only by this next
  // read.
  EXPECT_THROW(reader.Read(buffer), InvalidDataException);
  zip.Write(Of("def"));
  zip.Close();
  EXPECT_TRUE(memory->CanRead());  // leaveOpen
  EXPECT_EQ(Decompress(memory->ToArray()), Of("abcdef"));
}

TEST(GZipStream, OwnsItsStreamUnlessLeftOpenOrBorrowed) {
  auto owned = std::make_shared<MemoryStream>();
  {
    GZipStream zip(owned, CompressionMode::Compress);
    zip.Write(Of("destructor completes the member"));
  }  // no Close: the destructor writes the trailer and closes the stream
  EXPECT_FALSE(owned->CanRead());
  EXPECT_EQ(Decompress(owned->ToArray()), Of("destructor completes the member"));

  MemoryStream borrowed;
  GZipStream zip(borrowed, CompressionLevel::Fastest);
  // Built from a reference, the stream does not own its target, so closing leaves the target open.
  zip.Close();
  EXPECT_TRUE(borrowed.CanWrite());
  EXPECT_THROW(zip.BaseStream(), ObjectDisposedException);
}

TEST(GZipStream, CapabilitiesAndArguments) {
  MemoryStream memory;
  GZipStream compressor(memory, CompressionMode::Compress);
  std::uint8_t buffer[4] = {};
  EXPECT_FALSE(compressor.CanRead());
  EXPECT_FALSE(compressor.CanSeek());
  EXPECT_THROW(compressor.Read(buffer), NotSupportedException);
  EXPECT_THROW(compressor.Seek(0, SeekOrigin::Begin), NotSupportedException);
  EXPECT_THROW((void)compressor.Length(), NotSupportedException);
  MemoryStream source(Compress(Of("x")));
  GZipStream decompressor(source, CompressionMode::Decompress);
  EXPECT_THROW(decompressor.WriteByte(1), NotSupportedException);

  EXPECT_THROW(GZipStream(std::shared_ptr<Stream>(), CompressionMode::Compress),
               ArgumentNullException);
  const Bytes constant = {1};
  MemoryStream readOnly{std::span<const std::uint8_t>(constant)};
  EXPECT_THROW(GZipStream(readOnly, CompressionMode::Compress), ArgumentException);
  EXPECT_THROW(GZipStream(memory, static_cast<CompressionMode>(5)), ArgumentOutOfRangeException);
}

}  // namespace
}  // namespace Calvaron::Framework::IO
