/*
 * Checks the two bridges between the library's streams and the COM-style IStream interface. The
 * adapter offers a stream as IStream, and the wrapper turns an IStream back into a stream, so
 * stacking them over a memory stream tests the round trip. Byte counts and positions come back
 * through pointers, while failures arrive as exceptions, some carrying a result code. The adapter
 * may hold a position past the end that the underlying stream does not take on until a write.
 */
#include <calvaron/io.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "teststreams.h"

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using CalvaronTest::TrickleStream;

// Turns a thrown ComException into its code and gives 0 when nothing is thrown, so a call that
// wrongly succeeds fails the comparison. Other exception types pass through.
std::uint32_t CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ComException& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(ComStreamAdapter, SeekBeyondTheEndIsAppliedByTheNextWrite) {
  MemoryStream memory(std::vector<std::uint8_t>(10, 7));
  ComStreamAdapter com(memory);
  std::int64_t at = -1;
  // The position 20 is kept as pending; the 10-byte stream is not lengthened yet.
  com.Seek(20, IStream::SeekSet, &at);
  EXPECT_EQ(at, 20);
  EXPECT_EQ(memory.Length(), 10);
  // Moving by 0 from the current position reads the pending position back.
  com.Seek(0, IStream::SeekCur, &at);
  EXPECT_EQ(at, 20);

  const std::vector<std::uint8_t> one{42};
  int written = 0;
  com.Write(one, 1, &written);
  EXPECT_EQ(written, 1);
  // One byte at offset 20 makes 21 bytes, and the gap from 10 to 19 is filled with zeros.
  EXPECT_EQ(memory.Length(), 21);
  EXPECT_EQ(memory.ToArray()[20], 42);
  EXPECT_EQ(memory.ToArray()[15], 0);
}

TEST(ComStreamAdapter, ReadAtAPendingPositionFindsTheEndWithoutLengthening) {
  MemoryStream memory(std::vector<std::uint8_t>(10, 7));
  ComStreamAdapter com(memory);
  // Five past the end of 10 bytes is position 15. The null pointer means the new position is not
  // wanted.
  com.Seek(5, IStream::SeekEnd, nullptr);
  std::vector<std::uint8_t> buffer(4);
  int read = -1;
  com.Read(buffer, 4, &read);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(memory.Length(), 10);
}

TEST(ComStreamAdapter, ReadFillsTheRequestOverShortReads) {
  std::vector<std::uint8_t> data(100);
  std::iota(data.begin(), data.end(), std::uint8_t{0});
  // The source returns less than asked for, so a single Read has to go back to it until 60 bytes
  // are there or the data ends. The second call therefore gets the remaining 40 of 100.
  auto trickle = std::make_shared<TrickleStream>(data, 7);
  ComStreamAdapter com(trickle);
  std::vector<std::uint8_t> buffer(60);
  int read = 0;
  com.Read(buffer, 60, &read);
  EXPECT_EQ(read, 60);
  com.Read(buffer, 60, &read);
  EXPECT_EQ(read, 40);
  com.Read(buffer, 0, &read);
  EXPECT_EQ(read, 0);
  // One more byte than the 60-byte buffer can hold.
  EXPECT_THROW(com.Read(buffer, 61, &read), ArgumentOutOfRangeException);
}

TEST(ComStreamAdapter, InvalidFunctionsCarryTheResultCode) {
  MemoryStream memory(std::vector<std::uint8_t>(10));
  ComStreamAdapter com(memory);
  std::vector<std::uint8_t> fixed(10);
  MemoryStream readOnly(std::span<const std::uint8_t>(fixed.data(), fixed.size()));
  ComStreamAdapter reader(readOnly);
  // Starts out non-null so that the check below can see the failed Clone set it to null.
  std::unique_ptr<IStream> clone = std::make_unique<ComStreamAdapter>(memory);
  // The seeks fail for an unknown origin 3, a negative target, a sum past the 64-bit range (end 10
  // plus the maximum), and a target of 10 - 11 = -1. The other operations are not supported.
  const std::vector<std::function<void()>> calls = {
      [&] { com.Seek(0, 3, nullptr); },
      [&] { com.Seek(-1, IStream::SeekSet, nullptr); },
      [&] { com.Seek(std::numeric_limits<std::int64_t>::max(), IStream::SeekEnd, nullptr); },
      [&] { reader.Seek(-11, IStream::SeekEnd, nullptr); },
      [&] { com.Revert(); },
      [&] { com.LockRegion(0, 1, 0); },
      [&] { com.UnlockRegion(0, 1, 0); },
      [&] { com.Clone(&clone); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(CodeOf(calls[i]), STG_E_INVALIDFUNCTION) << "call " << i;
  EXPECT_EQ(clone, nullptr);
  // None of the refused seeks may have moved the stream.
  EXPECT_EQ(memory.Position(), 0);
}

TEST(ComStreamAdapter, StatReportsTheLengthAndCopyToMovesTheCount) {
  std::vector<std::uint8_t> data(10000);
  std::iota(data.begin(), data.end(), std::uint8_t{0});
  MemoryStream source(data);
  ComStreamAdapter com(source);
  STATSTG stat;
  // A value that Stat must overwrite, so a field left untouched would show.
  stat.type = 9;
  com.Stat(&stat, IStream::StatFlagDefault);
  EXPECT_EQ(stat.cbSize, 10000u);
  EXPECT_EQ(stat.type, 0u);

  MemoryStream target;
  ComStreamAdapter destination(target);
  std::int64_t read = 0, written = 0;
  com.CopyTo(destination, 9000, &read, &written);
  EXPECT_EQ(read, 9000);
  EXPECT_EQ(written, 9000);
  // Just 1000 of the 10000 bytes remain after the first copy, so the count read falls short
  // without an error. Both streams continue where they stood, which makes the target equal to the
  // source.
  com.CopyTo(destination, 9000, &read, nullptr);
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(target.ToArray(), data);
}

TEST(ComStreamWrapper, PresentsTheInterfaceAsAStream) {
  MemoryStream memory;
  ComStreamAdapter com(memory);
  ComStreamWrapper stream(com);
  EXPECT_TRUE(stream.CanRead() && stream.CanWrite() && stream.CanSeek());
  stream.Write(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Length(), 5);
  EXPECT_EQ(stream.Seek(1, SeekOrigin::Begin), 1);
  std::vector<std::uint8_t> buffer(3);
  EXPECT_EQ(stream.Read(buffer, 0, 3), 3);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{2, 3, 4}));
  // The wrapper takes no buffer offset other than 0, for reading or writing.
  EXPECT_THROW(stream.Read(buffer, 1, 2), NotImplementedException);
  EXPECT_THROW(stream.Write(buffer, 1, 2), NotImplementedException);
  stream.SetLength(2);
  EXPECT_EQ(memory.Length(), 2);
  stream.Close();
  EXPECT_TRUE(memory.CanRead());  // the interface's stream stays open
}

// An interface that takes only part of each write.
class HalfWriter final : public IStream {
 public:
  void Read(std::span<std::uint8_t>, int, int* bytesRead) override { *bytesRead = 0; }
  void Write(std::span<const std::uint8_t>, int count, int* bytesWritten) override {
    // Reports half of the request: a write of 4 bytes claims 2.
    if (bytesWritten != nullptr) *bytesWritten = count / 2;
  }
  void Seek(std::int64_t, int, std::int64_t* position) override { *position = 0; }
  void SetSize(std::int64_t) override {}
  void CopyTo(IStream&, std::int64_t, std::int64_t*, std::int64_t*) override {}
  void Commit(int) override {}
  void Revert() override {}
  void LockRegion(std::int64_t, std::int64_t, int) override {}
  void UnlockRegion(std::int64_t, std::int64_t, int) override {}
  void Stat(STATSTG* stat, int) override { *stat = STATSTG(); }
  void Clone(std::unique_ptr<IStream>*) override {}
};

TEST(ComStreamWrapper, ShortWriteIsAnError) {
  HalfWriter half;
  ComStreamWrapper stream(half);
  EXPECT_THROW(stream.Write(std::vector<std::uint8_t>{1, 2, 3, 4}), IOException);

  // The adapter's copy checks the destination's count in the same way.
  MemoryStream source(std::vector<std::uint8_t>(10));
  ComStreamAdapter com(source);
  // No counts are asked for here, yet the short write must be noticed, so the adapter has to fetch
  // the written count for itself.
  EXPECT_THROW(com.CopyTo(half, 10, nullptr, nullptr), IOException);
}

}  // namespace
