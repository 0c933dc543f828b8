/*
 * Checks stream wrappers that pass data to an inner stream: one reports progress in blocks and can
 * be aborted, one turns those reports into percentages, and one can be closed without closing what
 * it wraps. Bytes moved are held as pending and reported once more than a block has gathered, or
 * when the direction changes, and many expected numbers follow from that. An abort is a state that
 * later reads and writes check before they reach the inner stream. The inner streams here belong
 * to the tests, which look at their position, flushes and closes afterwards.
 */
#include <calvaron/io.h>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

#include "teststreams.h"

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using CalvaronTest::CountingStream;
using CalvaronTest::Sequence;
using CalvaronTest::TrickleStream;

using Report = std::tuple<IOOperationType, std::int64_t, int>;


// Collects the reports in the order they are raised. The handler keeps a pointer to this object,
// so it must neither move nor be destroyed while the stream can still report.
struct Recorder {
  std::vector<Report> reports;
  void Attach(ProgressStream& stream) {
    stream.Progress.Subscribe([this](Object*, StreamProgressEventArgs& e) {
      reports.emplace_back(e.Operation(), e.Position(), e.Count());
    });
  }
};

TEST(ProgressStream, ReportsWholeBlocksAndFlushesPendingOnDirectionChange) {
  MemoryStream inner(Sequence(100));
  ProgressStream progress(inner, 10);
  Recorder recorder;
  recorder.Attach(progress);

  std::vector<std::uint8_t> buffer(25);
  // Of the 25 bytes two blocks of 10 are reported and 5 stay pending.
  EXPECT_EQ(progress.Read(buffer), 25);
  EXPECT_EQ(recorder.reports,
            (std::vector<Report>{{IOOperationType::Read, 10, 10}, {IOOperationType::Read, 20, 10}}));

  const std::vector<std::uint8_t> three{1, 2, 3};
  progress.Write(three);
  // The write forces out the 5 pending read bytes. The report carries their count and operation,
  // but its position is 28 = 25 + 3, taken after the write has moved the stream. The 3 written
  // bytes are now pending themselves, so there is no fourth report.
  EXPECT_EQ(recorder.reports.back(), (Report{IOOperationType::Read, 28, 5}));
  EXPECT_EQ(recorder.reports.size(), 3u);
}

TEST(ProgressStream, ExactlyOneBlockRaisesNothing) {
  MemoryStream inner(Sequence(10));
  ProgressStream progress(inner, 10);
  Recorder recorder;
  recorder.Attach(progress);
  std::vector<std::uint8_t> buffer(10);
  // A full block stays pending until a byte beyond it moves, so 10 of 10 bytes give no report. A
  // caller that waits for a report of the last block will not get it this way.
  EXPECT_EQ(progress.Read(buffer), 10);
  EXPECT_TRUE(recorder.reports.empty());
}

TEST(ProgressStream, ShortReadsOfTheInnerStreamAreFilledUntilTheEnd) {
  auto inner = std::make_shared<TrickleStream>(Sequence(50), 3);
  ProgressStream progress(inner, 8);
  std::vector<std::uint8_t> buffer(40);
  EXPECT_EQ(progress.Read(buffer), 40);  // a short count would look like the end
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(Sequence(40)));
  // 50 - 40 leaves 10 bytes, so a short count appears just at the real end, and the next read
  // gives 0.
  EXPECT_EQ(progress.Read(buffer), 10);
  EXPECT_EQ(progress.Read(buffer), 0);
}

TEST(ProgressStream, StreamThatCannotSeekIsReportedByCountedPosition) {
  auto inner = std::make_shared<TrickleStream>(Sequence(30), 4);
  ProgressStream progress(inner, 10);
  Recorder recorder;
  recorder.Attach(progress);
  std::vector<std::uint8_t> buffer(30);
  // The inner stream cannot be asked for its position, so the reported ones come from the bytes
  // counted. The third block is exactly full at 30 and stays pending.
  EXPECT_EQ(progress.Read(buffer), 30);
  EXPECT_EQ(recorder.reports,
            (std::vector<Report>{{IOOperationType::Read, 10, 10}, {IOOperationType::Read, 20, 10}}));
}

TEST(ProgressStream, BlockSizeBelowOneIsRefused) {
  MemoryStream inner;
  EXPECT_THROW(ProgressStream(inner, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(ProgressStream(inner, -5), ArgumentOutOfRangeException);
  EXPECT_THROW(ProgressStream{std::shared_ptr<Stream>{}}, ArgumentNullException);
}

TEST(ProgressStream, AbortMakesLaterTransfersFailWithTheError) {
  MemoryStream inner(Sequence(10));
  ProgressStream progress(inner, 4);
  EXPECT_THROW(progress.Abort(nullptr), ArgumentNullException);
  // The error is handed over as an exception pointer and comes back as the inner exception of an
  // IOException, so the caller can still tell why the transfer was stopped.
  progress.Abort(std::make_exception_ptr(TimeoutException(u"gave up")));
  std::vector<std::uint8_t> buffer(4);
  try {
    progress.Read(buffer);
    FAIL() << "no error";
  } catch (const IOException& e) {
    EXPECT_THROW(std::rethrow_exception(e.InnerException()), TimeoutException);
  }
  EXPECT_THROW(progress.Write(buffer), IOException);
  // Neither call reached the inner stream: the abort is tested before any bytes move.
  EXPECT_EQ(inner.Position(), 0);
}

TEST(ProgressStream, AbortFromAnotherThreadStopsACopy) {
  // Run under ThreadSanitizer: the abort state is shared with the copying thread.
  std::vector<std::uint8_t> data(1 << 20);
  MemoryStream inner(data);
  // Blocks of 16 bytes in 1 MiB make some 65000 reports, so the first comes early and leaves time
  // for the abort to land during the copy.
  ProgressStream progress(inner, 16);
  std::atomic<bool> started{false};
  progress.Progress.Subscribe([&](Object*, StreamProgressEventArgs&) { started = true; });
  std::thread aborter([&] {
    while (!started) std::this_thread::yield();
    progress.Abort(std::make_exception_ptr(TimeoutException()));
  });
  std::vector<std::uint8_t> buffer(64);
  bool failed = false;
  try {
    // The loop may also reach the end before the other thread gets to run, so a failure is not
    // certain here.
    while (progress.Read(buffer) > 0) {
    }
  } catch (const IOException&) {
    failed = true;
  }
  // After the join Abort has surely been called, which makes the last check independent of timing.
  aborter.join();
  EXPECT_TRUE(failed || progress.IsAborted());
  EXPECT_TRUE(progress.IsAborted());
}

TEST(ProgressStream, ClosingLeavesTheInnerStreamOpen) {
  auto inner = std::make_shared<CountingStream>();
  {
    // Both the explicit Close and the wrapper's destruction at the end of the block must leave the
    // inner stream alone.
    ProgressStream progress(inner);
    progress.Close();
  }
  EXPECT_EQ(inner->closes, 0);
  EXPECT_TRUE(inner->CanWrite());
}

TEST(PercentProgressStream, PercentagesAreTruncatedAndCapped) {
  MemoryStream inner(std::vector<std::uint8_t>(3 * ProgressStream::DefaultBlockSize + 100));
  PercentProgressStream progress(inner);
  std::vector<int> percents;
  progress.PercentChanged.Subscribe([&](Object*, int& p) { percents.push_back(p); });
  std::vector<std::uint8_t> buffer(inner.Length());
  // The length is 196708. The reports at 65536, 131072 and 196608 give 33.3, 66.6 and 99.9
  // percent, cut to 33, 66 and 99, so 100 is not reached.
  progress.Read(buffer);
  // 3 × 65536 + 100 bytes: three whole blocks are reported, the last 100 bytes are not.
  EXPECT_EQ(percents, (std::vector<int>{33, 66, 99}));
  EXPECT_EQ(progress.TotalReported(), 3 * ProgressStream::DefaultBlockSize);
}

TEST(PercentProgressStream, SmallStreamReportsNothingAndEmptyLengthDivides) {
  MemoryStream inner(Sequence(100));
  PercentProgressStream progress(inner);
  std::vector<int> percents;
  progress.PercentChanged.Subscribe([&](Object*, int& p) { percents.push_back(p); });
  std::vector<std::uint8_t> buffer(100);
  progress.Read(buffer);
  EXPECT_TRUE(percents.empty());

  // The length is asked at the report, after the bytes have moved.
  MemoryStream empty;
  PercentProgressStream writer(empty);
  std::vector<int> seen;
  writer.PercentChanged.Subscribe([&](Object*, int& p) { seen.push_back(p); });
  // The extra byte pushes out the report of the first block. By then the length is 65537, so the
  // result is 99; a length taken before the write would have been 0.
  writer.Write(std::vector<std::uint8_t>(ProgressStream::DefaultBlockSize + 1));
  EXPECT_EQ(seen, std::vector<int>{99});

  // A stream emptied before the report has no percentage.
  MemoryStream shrinking(std::vector<std::uint8_t>(ProgressStream::DefaultBlockSize + 1));
  PercentProgressStream reader(shrinking);
  reader.PercentChanged.Subscribe([](Object*, int&) {});
  // This handler empties the stream during the single report, and the percentage is worked out
  // after it has run. The division by zero then leaves through the Read call.
  reader.Progress.Subscribe([&](Object*, StreamProgressEventArgs&) { shrinking.SetLength(0); });
  std::vector<std::uint8_t> all(ProgressStream::DefaultBlockSize + 1);
  EXPECT_THROW(reader.Read(all), DivideByZeroException);
}

TEST(NonClosingStream, CloseFlushesOnceAndLeavesTheInnerStreamOpen) {
  auto inner = std::make_shared<CountingStream>();
  NonClosingStream wrapper(inner);
  wrapper.Write(Sequence(4));
  EXPECT_EQ(wrapper.Position(), 4);
  wrapper.Close();
  // The second Close must do nothing, so the flush count stays at 1.
  wrapper.Close();
  EXPECT_EQ(inner->flushes, 1);
  EXPECT_EQ(inner->closes, 0);
  EXPECT_FALSE(wrapper.CanRead());
  EXPECT_FALSE(wrapper.CanWrite());
  EXPECT_FALSE(wrapper.CanSeek());
  std::vector<std::uint8_t> buffer(2);
  // Once closed, the wrapper refuses use although the inner stream still works, as the checks
  // below show.
  EXPECT_THROW(wrapper.Read(buffer), InvalidOperationException);
  EXPECT_THROW(wrapper.Flush(), InvalidOperationException);
  EXPECT_TRUE(inner->CanRead());
  EXPECT_EQ(inner->Length(), 4);
  EXPECT_THROW(NonClosingStream{std::shared_ptr<Stream>{}}, ArgumentNullException);
}

TEST(NonClosingStream, WriteAllWritesTheWholeArrayAtThePosition) {
  MemoryStream memory(Sequence(4));
  // Two bytes are overwritten and the third extends the stream from 4 to 5 bytes.
  memory.SetPosition(2);
  WriteAll(memory, std::vector<std::uint8_t>{9, 9, 9});
  EXPECT_EQ(memory.ToArray(), (std::vector<std::uint8_t>{0, 1, 9, 9, 9}));
}

}  // namespace
