/*
 * Pins down how the memory stream treats position, length and capacity, for growing streams as
 * well as for those laid over a caller's buffer. Position may lie beyond the length, and only a
 * write there extends the stream. Several tests run one stream through a chain of calls, so each
 * expectation depends on the position and length left by the steps before it.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Calvaron::Framework::IO {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryStream, WritesReadsAndSeeks) {
  MemoryStream stream;
  const Bytes data = {1, 2, 3, 4, 5};
  stream.Write(data);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Length(), 5);
  // Traced with length 5: the end minus 2 is 3, reading the 4 moves to position 4, and going back
  // 3 gives 1. The 9 therefore replaces the 2.
  EXPECT_EQ(stream.Seek(-2, SeekOrigin::End), 3);
  EXPECT_EQ(stream.ReadByte(), 4);
  EXPECT_EQ(stream.Seek(-3, SeekOrigin::Current), 1);
  stream.WriteByte(9);
  std::uint8_t buffer[8] = {};
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer), 5);
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 9, 3, 4, 5}));
  EXPECT_EQ(stream.Read(buffer), 0);
  EXPECT_EQ(stream.ReadByte(), -1);
  EXPECT_THROW(stream.Seek(-6, SeekOrigin::End), IOException);
  // Adding the current position 5 to INT64_MAX would overflow, so the range has to be checked
  // without forming the sum. A failed seek leaves the position where it was.
  EXPECT_THROW(stream.Seek(INT64_MAX, SeekOrigin::Current), ArgumentOutOfRangeException);
  EXPECT_EQ(stream.Position(), 5);
}

TEST(MemoryStream, WritingBeyondTheEndFillsTheGapWithZeros) {
  MemoryStream stream;
  EXPECT_EQ(stream.Seek(10, SeekOrigin::Begin), 10);  // beyond the end is allowed
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer), 0);
  EXPECT_EQ(stream.Length(), 0);
  stream.WriteByte(7);
  Bytes expected(11, 0);
  expected[10] = 7;
  EXPECT_EQ(stream.ToArray(), expected);

  // Bytes cut off by SetLength do not come back when the stream grows again.
  stream.SetPosition(0);
  stream.Write(Bytes{1, 2, 3, 4});
  // The length was 11 and the position 4, so this cuts the 3 and 4 and pulls the position back.
  // Growing to 4 must then show zeros in their place.
  stream.SetLength(2);
  EXPECT_EQ(stream.Position(), 2);  // moved to the new end
  stream.SetLength(4);
  EXPECT_EQ(stream.ToArray(), (Bytes{1, 2, 0, 0}));
  stream.SetLength(1);
  // Position 3 leaves a gap at 1 and 2 that once held other bytes; the write has to clear them.
  stream.SetPosition(3);
  stream.WriteByte(5);
  EXPECT_EQ(stream.ToArray(), (Bytes{1, 0, 0, 5}));
}

TEST(MemoryStream, FixedBufferIsWrittenInPlaceAndNeverGrows) {
  Bytes storage = {1, 2, 3};
  MemoryStream stream(std::span<std::uint8_t>(storage), true);
  EXPECT_EQ(stream.Length(), 3);
  stream.WriteByte(8);
  EXPECT_EQ(storage[0], 8);
  // One byte is already written, so three more would need 1 + 3 = 4 bytes in a buffer of 3.
  EXPECT_THROW(stream.Write(Bytes{1, 2, 3}), NotSupportedException);
  EXPECT_THROW(stream.SetLength(4), NotSupportedException);
  EXPECT_THROW(stream.SetCapacity(10), NotSupportedException);
  stream.SetLength(1);
  stream.SetLength(3);  // within the buffer: the cut part reads as zeros
  EXPECT_EQ(storage, (Bytes{8, 0, 0}));

  const Bytes constant = {4, 5};
  MemoryStream readOnly{std::span<const std::uint8_t>(constant)};
  EXPECT_FALSE(readOnly.CanWrite());
  EXPECT_THROW(readOnly.WriteByte(1), NotSupportedException);
  EXPECT_THROW(readOnly.SetLength(1), NotSupportedException);
  EXPECT_EQ(readOnly.ReadByte(), 4);
}

TEST(MemoryStream, LengthIsBoundedWithoutOverflow) {
  MemoryStream stream;
  EXPECT_THROW(
      stream.Seek(static_cast<std::int64_t>(MemoryStream::MaxLength) + 1, SeekOrigin::Begin),
      ArgumentOutOfRangeException);
  EXPECT_THROW(stream.SetLength(static_cast<std::int64_t>(MemoryStream::MaxLength) + 1),
               ArgumentOutOfRangeException);
  // MaxLength itself is a valid position, but a byte written there would make the length MaxLength
  // + 1.
  stream.SetPosition(MemoryStream::MaxLength);
  EXPECT_THROW(stream.WriteByte(1), IOException);  // raised before any allocation
  EXPECT_EQ(stream.Length(), 0);
  EXPECT_THROW(MemoryStream(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(stream.SetCapacity(-1), ArgumentOutOfRangeException);
}

TEST(MemoryStream, CapacityAndSelfCopy) {
  MemoryStream stream(Bytes{'a', 'b', 'c', 'd'});
  EXPECT_EQ(stream.Capacity(), 4);
  EXPECT_THROW(stream.SetCapacity(3), ArgumentOutOfRangeException);
  // Without this the write would start at 0 and replace the bytes instead of appending. From the
  // end it needs 4 + 4 = 8 bytes, more than the capacity of 4, which forces the buffer to grow.
  stream.Seek(0, SeekOrigin::End);
  // Writing the stream's own bytes while it grows must not read freed memory.
  stream.Write(stream.GetBuffer());
  EXPECT_EQ(stream.ToArray(), (Bytes{'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}));
  stream.SetCapacity(100);
  EXPECT_EQ(stream.Capacity(), 100);
  EXPECT_EQ(stream.Length(), 8);
  MemoryStream copy;
  // The position is at the end here, so WriteTo has to copy the whole content regardless of it.
  stream.WriteTo(copy);
  EXPECT_EQ(copy.ToArray(), stream.ToArray());
}

TEST(MemoryStream, BytesStayAvailableAfterClose) {
  MemoryStream stream;
  stream.Write(Bytes{1, 2});
  stream.Close();
  EXPECT_EQ(stream.ToArray(), (Bytes{1, 2}));
  EXPECT_EQ(stream.GetBuffer().size(), 2u);
  EXPECT_THROW(stream.SetCapacity(10), ObjectDisposedException);
}

}  // namespace
}  // namespace Calvaron::Framework::IO
