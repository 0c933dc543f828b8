/*
 * Covers copying between streams, skipping and block reads, searches and edits on byte arrays, and
 * blocks of native memory. Recording and counting streams show how a copy went about its work: the
 * sizes it asked for, whether it flushed and where it left the output. The array functions report
 * "not found" through -1 or an empty optional and keep exceptions for certain bad arguments. The
 * memory block tests use an allocator that counts releases, to show that each block is given back
 * once however it ends.
 */
#include <calvaron/io.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <any>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "teststreams.h"

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using CalvaronTest::CountingStream;
using CalvaronTest::Sequence;
using CalvaronTest::TrickleStream;
using Bytes = std::vector<std::uint8_t>;


// A non-seekable stream that records the size of every read request.
class RecordingStream : public TrickleStream {
 public:
  using TrickleStream::TrickleStream;
  std::vector<std::size_t> requests;

 protected:
  // The size is noted before the base class serves the read, so the list holds what was asked for,
  // not what arrived, and includes the read that finds the end.
  int ReadCore(std::span<std::uint8_t> buffer) override {
    requests.push_back(buffer.size());
    return TrickleStream::ReadCore(buffer);
  }
};

TEST(StreamTransfer, CopyStoppedByTheCallbackCopiesOneChunkWithoutFlushOrRewind) {
  MemoryStream input(Sequence(1000));
  CountingStream output;
  // The callback refuses to go on after the first chunk of 64 bytes. Rewinding was asked for, but
  // a stopped copy neither rewinds nor flushes, so the output stays at 64.
  StreamTransfer::CopyTo(input, output, true, 64, [] { return false; });
  EXPECT_EQ(output.Length(), 64);
  EXPECT_EQ(output.Position(), 64);
  EXPECT_EQ(output.flushes, 0);

  MemoryStream again(Sequence(1000));
  CountingStream rewound;
  StreamTransfer::CopyTo(again, rewound, true);
  EXPECT_EQ(rewound.ToArray(), Sequence(1000));
  EXPECT_EQ(rewound.Position(), 0);
  EXPECT_EQ(rewound.flushes, 1);
}

TEST(StreamTransfer, NonSeekableInputIsReadInPiecesOfTheBufferSize) {
  RecordingStream input(Sequence(40), 100);
  MemoryStream output;
  StreamTransfer::CopyTo(input, output, false, 16);
  EXPECT_EQ(output.ToArray(), Sequence(40));
  // 16 + 16 + 8 bytes make up the 40; the fourth request is the one that returns 0 and ends the
  // copy.
  EXPECT_EQ(input.requests, (std::vector<std::size_t>{16, 16, 16, 16}));
}

TEST(StreamTransfer, CopyChecksItsArgumentsAndStopsAtTheEndOfAnInputPastIt) {
  MemoryStream input(Sequence(10));
  MemoryStream output;
  EXPECT_THROW(StreamTransfer::CopyTo(input, output, false, 0), ArgumentOutOfRangeException);
  TrickleStream readOnly(Sequence(4), 4);
  EXPECT_THROW(StreamTransfer::CopyTo(input, readOnly), Exception);
  input.Close();
  EXPECT_THROW(StreamTransfer::CopyTo(input, output), Exception);

  MemoryStream past(Sequence(10));
  // The position lies 40 beyond the end, so length minus position is -40 and must be treated as
  // nothing left.
  past.SetPosition(50);
  StreamTransfer::CopyTo(past, output);  // no negative chunk, no endless loop
  EXPECT_EQ(output.Length(), 0);
  EXPECT_EQ(StreamTransfer::ReadToArray(*std::make_shared<MemoryStream>(Sequence(300))),
            Sequence(300));
}

TEST(StreamTransfer, CopyToFileLeavesNoTailOfALongerFile) {
  const auto path = std::filesystem::temp_directory_path() / "calvaron_copytofile_test.bin";
  const std::u16string name = FromUtf8(path.string());
  // The old file is longer than the new content. Opening it without cutting it would leave 4900
  // old bytes behind the 100 new ones.
  File::WriteAllBytes(name, Bytes(5000, 0xAA));
  MemoryStream input(Sequence(100));
  StreamTransfer::CopyToFile(input, name);
  EXPECT_EQ(File::ReadAllBytes(name), Sequence(100));
  std::filesystem::remove(path);
}

TEST(StreamTransfer, ReadBlockAndSkipRangeContinueShortReads) {
  TrickleStream input(Sequence(3100), 7);
  // With 7 bytes at most per read the block takes several reads, and the short ones must be
  // joined.
  EXPECT_EQ(StreamTransfer::ReadBlock(input, 20), Sequence(20));
  EXPECT_THROW(StreamTransfer::ReadBlock(input, -1), OverflowException);
  EXPECT_TRUE(StreamTransfer::ReadBlock(input, 0).empty());

  RecordingStream pipe(Sequence(3100), 5000);
  StreamTransfer::SkipRange(pipe, 0, 3000);
  EXPECT_EQ(pipe.Consumed(), 3000u);
  // This input cannot seek, so skipping means reading and dropping: 1024 + 1024 + 952 = 3000, with
  // the last request cut so that no byte after the range is lost.
  EXPECT_EQ(pipe.requests, (std::vector<std::size_t>{1024, 1024, 952}));
  // Equal bounds skip nothing, while an end below the start is an error. The range sets the number
  // of bytes to skip from the current position, not a place in the stream.
  StreamTransfer::SkipRange(pipe, 5, 5);
  EXPECT_THROW(StreamTransfer::SkipRange(pipe, 10, 5), FormatException);
  EXPECT_THROW(StreamTransfer::SkipRange(pipe, 0, 101), FormatException);  // 100 left
  EXPECT_THROW(StreamTransfer::ReadBlock(*std::make_shared<MemoryStream>(Sequence(3)), 4),
               Exception);

  MemoryStream seekable(Sequence(100));
  seekable.SetPosition(10);
  // Skip counts from the current position, 10 + 30 = 40, which is also 40 percent of the 100
  // bytes.
  StreamTransfer::Skip(seekable, 30);
  EXPECT_EQ(seekable.Position(), 40);
  EXPECT_EQ(StreamTransfer::PercentRead(seekable), 40);
  MemoryStream empty;
  EXPECT_THROW(StreamTransfer::PercentRead(empty), DivideByZeroException);
}

TEST(StreamTransfer, WriteRepeatedWritesTheCount) {
  MemoryStream output;
  StreamTransfer::WriteRepeated(output, 7, 10000);
  // A negative count writes nothing and does not fail, so the output still holds the first 10000
  // bytes.
  StreamTransfer::WriteRepeated(output, 7, -3);
  EXPECT_EQ(output.ToArray(), Bytes(10000, 7));
}

TEST(ByteArrayOperations, SearchesAndReplacements) {
  // The match fails on its second byte at index 0, and the search must resume at index 1, inside
  // the part already compared.
  EXPECT_EQ(ByteArrayOperations::IndexOf(Bytes{1, 1, 2}, Bytes{1, 2}), 1);
  EXPECT_EQ(ByteArrayOperations::IndexOf(Bytes{1, 1, 2}, Bytes{1, 2}, 2), -1);
  // A start past the end is simply "not found", but a negative start and an empty pattern throw.
  EXPECT_EQ(ByteArrayOperations::IndexOf(Bytes{1, 1, 2}, Bytes{1, 2}, 9), -1);
  EXPECT_EQ(ByteArrayOperations::IndexOf(Bytes{1}, Bytes{1, 2}), -1);
  EXPECT_THROW(ByteArrayOperations::IndexOf(Bytes{1, 2}, Bytes{1, 2}, -1), ArgumentOutOfRangeException);
  EXPECT_THROW(ByteArrayOperations::IndexOf(Bytes{1, 2}, Bytes{}), IndexOutOfRangeException);

  EXPECT_EQ(ByteArrayOperations::ReplaceFirst(Bytes{1, 2, 3, 2}, Bytes{2}, Bytes{9, 9}),
            (Bytes{1, 9, 9, 3, 2}));
  EXPECT_EQ(ByteArrayOperations::ReplaceFirst(Bytes{1, 2}, Bytes{5}, Bytes{9}), std::nullopt);
  EXPECT_EQ(ByteArrayOperations::RemoveFirst(Bytes{1, 2, 3}, Bytes{2, 3}), (Bytes{1}));

  // The end index is inclusive: 1 to 2 covers the values 2 and 3. An end one below the start, as
  // in the next check, covers nothing and so inserts before the start.
  EXPECT_EQ(ByteArrayOperations::ReplaceRange(Bytes{1, 2, 3, 4}, 1, 2, Bytes{0xFF}),
            (Bytes{1, 0xFF, 4}));
  EXPECT_EQ(ByteArrayOperations::ReplaceRange(Bytes{1, 2, 3, 4}, 2, 1, Bytes{0xFF}),
            (Bytes{1, 2, 0xFF, 3, 4}));
  EXPECT_EQ(ByteArrayOperations::ReplaceRange(Bytes{1, 2}, -1, 0, Bytes{}), std::nullopt);
  // A start of -1 gives an empty optional, whereas an end or a start equal to the length throws,
  // so callers have to handle both outcomes.
  EXPECT_THROW(ByteArrayOperations::ReplaceRange(Bytes{1, 2}, 1, 2, Bytes{}), ArgumentException);
  EXPECT_THROW(ByteArrayOperations::ReplaceRange(Bytes{1, 2}, 2, 0, Bytes{}), ArgumentException);
  EXPECT_TRUE(ByteArrayOperations::IsNullOrEmpty(Bytes{}));
}

TEST(ByteArrayOperations, LongestCommonSubstringKeepsTheFirstRunFound) {
  std::optional<Bytes> run;
  EXPECT_EQ(ByteArrayOperations::LongestCommonSubstring(Bytes{1, 2, 3, 4}, Bytes{9, 2, 3, 4, 1}, run), 3);
  EXPECT_EQ(run, (Bytes{2, 3, 4}));
  // Both {1} and {2} are common runs of length 1; the one met first in the first array is kept, so
  // a later run must be longer to replace it.
  EXPECT_EQ(ByteArrayOperations::LongestCommonSubstring(Bytes{1, 2}, Bytes{2, 1}, run), 1);
  EXPECT_EQ(run, (Bytes{1}));
  EXPECT_EQ(ByteArrayOperations::LongestCommonSubstring(Bytes{}, Bytes{2, 1}, run), 0);
  // The optional still held {1} from the previous call, so it has to be cleared when nothing
  // matches.
  EXPECT_EQ(run, std::nullopt);

  // 70000 × 70000 cells would not fit a full table; two rows do.
  Bytes a(70000, 5);
  Bytes b(70000, 6);
  a[40000] = 6;
  b[123] = 5;
  // Both 5, 6 and 6, 5 occur in the two spans. The first ends at index 40000 of a and the second
  // at 40001, so 5, 6 is found first and kept.
  EXPECT_EQ(ByteArrayOperations::LongestCommonSubstring(std::span(a).first(70000), std::span(b).first(300), run), 2);
  EXPECT_EQ(run, (Bytes{5, 6}));
}

// ---------------------------------------------------------------------------------------
// Native memory blocks

struct Triple {
  // Three four-byte members need no padding, which is where the 12 bytes per element in the tests
  // below come from.
  std::int32_t a, b, c;
};

// A global, because the allocator takes plain function pointers, which cannot carry state of their
// own.
int releases = 0;
// malloc(0) may return null, which could be mistaken for a failed allocation, so at least one byte
// is requested.
void* CountedAllocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }
void CountedRelease(void* pointer) noexcept {
  ++releases;
  std::free(pointer);
}
constexpr NativeAllocator Counted{&CountedAllocate, &CountedRelease};

class CountedBlock : public NativeMemoryBlock {
 public:
  explicit CountedBlock(int size) : NativeMemoryBlock(Counted, size) {}
};

TEST(NativeMemoryBlock, ArraysOfStructuresAreLaidOutElementByElement) {
  const std::array<Triple, 3> triples{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  GlobalMemoryBlock block = GlobalMemoryBlock::Create(std::span<const Triple>(triples));
  ASSERT_EQ(block.Size(), 36);
  Triple third{};
  // Element 2 starts at 2 * 12 = 24. The bytes are copied out so that the raw memory is not read
  // through a Triple pointer.
  std::memcpy(&third, static_cast<std::uint8_t*>(block.Pointer()) + 24, sizeof third);
  EXPECT_EQ(third.c, 9);
  EXPECT_EQ(GlobalMemoryBlock::Create(std::span<const std::uint8_t>()).Size(), 0);

  TaskMemoryBlock single(Triple{10, 20, 30}, true);
  EXPECT_EQ(single.Size(), 12);
  EXPECT_EQ(single.ReadInt32(), 10);
  // The structure comes back in a std::any, and any_cast succeeds only for the exact type that was
  // stored.
  EXPECT_EQ(std::any_cast<Triple>(single.Structure()).b, 20);
}

TEST(NativeMemoryBlock, ReadsAndWritesAreBoundsChecked) {
  GlobalMemoryBlock block(12);
  block.WriteInt64(5);
  EXPECT_EQ(block.ReadInt64(), 5);
  EXPECT_EQ(block.ReadInt32(), 5);  // little-endian machine
  // 4 + 8 equals the size 12, so this is the last index that fits a 64-bit read.
  EXPECT_NO_THROW(block.ReadInt64(4));
  EXPECT_THROW(block.ReadInt64(5), ArgumentOutOfRangeException);
  EXPECT_THROW(block.ReadInt64(-1), ArgumentOutOfRangeException);
  GlobalMemoryBlock small(3);
  EXPECT_THROW(small.ReadInt32(), ArgumentOutOfRangeException);
  EXPECT_THROW(small.WriteInt64(1), ArgumentOutOfRangeException);
  const std::array<Triple, 1> one{};
  EXPECT_THROW(small.CopyArray(std::span<const Triple>(one)), ArgumentOutOfRangeException);
  EXPECT_THROW(GlobalMemoryBlock(-1), ArgumentOutOfRangeException);
  std::vector<Triple> many(1);
  // 2^30 elements of 12 bytes do not fit an int size. The span claims far more than the vector
  // owns, so the size has to be refused before an element is read.
  EXPECT_THROW(
      GlobalMemoryBlock::Create(std::span<const Triple>(many.data(), std::size_t{1} << 30)),
      OverflowException);
  // After Dispose the pointer is null and a read reports the disposed state, not a range error.
  block.Dispose();
  EXPECT_EQ(block.Pointer(), nullptr);
  EXPECT_THROW(block.ReadInt64(), ObjectDisposedException);
}

TEST(NativeMemoryBlock, ReleasedOnceByDisposeOrDestructorAndMovedNotCopied) {
  // The counter is shared by all counted blocks, so it is set back before this test counts.
  releases = 0;
  {
    CountedBlock block(8);
    block.Dispose();
    // Two Dispose calls and then the destructor must add up to a single release.
    block.Dispose();
  }
  EXPECT_EQ(releases, 1);
  { CountedBlock forgotten(8); }
  EXPECT_EQ(releases, 2);
  {
    GlobalMemoryBlock first(16);
    void* address = first.Pointer();
    // The move takes over the address and leaves the source with null, so there is one owner left
    // to release the memory. Copying is ruled out at compile time because two owners would release
    // it twice.
    GlobalMemoryBlock second(std::move(first));
    EXPECT_EQ(second.Pointer(), address);
    EXPECT_EQ(first.Pointer(), nullptr);  // NOLINT(bugprone-use-after-move)
  }
  static_assert(!std::is_copy_constructible_v<GlobalMemoryBlock>);
}

}  // namespace
