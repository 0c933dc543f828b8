/*
 * Tests a pool that keeps byte buffers in bands of growing size. A request is served from the
 * smallest band that fits, and the configured action decides what happens when that band is full.
 * The caller holds a buffer through a lease, and disposing or dropping the lease frees its slot
 * for a later request. Tests that need a full band allow one or two buffers per band, and they
 * compare array addresses to tell a reused buffer from another one.
 */
#include <calvaron/io/cachingbuffermanager.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
using Options = CachingBufferManager::Options;
using Action = Options::BufferUnavailableAction;

// Minimum size and growth factor keep their defaults of 1024 and 2.0, so the bands of these
// managers are 1024, 2048, 4096 and so on up to `maximum`.
std::shared_ptr<CachingBufferManager> Manager(int perBand, Action action, bool clear = true,
                                              int maximum = std::numeric_limits<int>::max()) {
  Options options;
  options.SetBuffersPerBand(perBand);
  options.SetUnavailableAction(action);
  options.SetClearOnRelease(clear);
  options.SetMaximumBufferSize(maximum);
  return std::make_shared<CachingBufferManager>(options);
}

std::size_t SizeOf(const std::shared_ptr<IBuffer>& buffer) { return buffer->Bytes().size(); }

TEST(CachingBufferManager, ServesTheSmallestBandThatFits) {
  auto manager = std::make_shared<CachingBufferManager>();
  // A request equal to a band's size stays in that band, and one byte more moves to the next. A
  // request for zero bytes still gets the smallest buffer.
  const std::pair<int, std::size_t> cases[] = {{0, 1024},    {1, 1024},    {1024, 1024},
                                               {1025, 2048}, {3000, 4096}, {65536, 65536}};
  for (const auto& [request, expected] : cases) {
    auto buffer = manager->GetBuffer(request);
    EXPECT_EQ(SizeOf(buffer), expected) << request;
  }
}

TEST(CachingBufferManager, BandSizesGrowByTheFactorRoundedUpToTheMaximum) {
  Options options;
  options.SetMinimumBufferSize(100);
  options.SetGrowthFactor(1.5);
  options.SetMaximumBufferSize(400);
  CachingBufferManager manager(options);
  // 100 grows to 150, 225 and then 337.5, which is rounded up to 338. The next product passes 400
  // and is cut to it, as are all later ones.
  EXPECT_EQ((std::vector<int>{manager.BandSize(0), manager.BandSize(1), manager.BandSize(2),
                              manager.BandSize(3), manager.BandSize(4), manager.BandSize(9)}),
            (std::vector<int>{100, 150, 225, 338, 400, 400}));
  // 339 is one byte too many for the 338 band.
  EXPECT_EQ(SizeOf(manager.GetBuffer(339)), 400u);
  EXPECT_THROW((void)manager.BandSize(-1), ArgumentOutOfRangeException);

  // Near the top of the int range the product leaves int; the sizes still end exactly at
  // the maximum.
  CachingBufferManager large;
  // 1024 doubled 20 times is 2^30. One more doubling gives 2^31, which is one more than an int can
  // hold.
  EXPECT_EQ(large.BandSize(20), 1 << 30);
  EXPECT_EQ(large.BandSize(21), std::numeric_limits<int>::max());
  EXPECT_EQ(large.BandSize(40), std::numeric_limits<int>::max());
}

TEST(CachingBufferManager, ReturnUncachedThenReusesTheDisposedBuffer) {
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "clear on release" : "keep bytes");
    auto manager = Manager(2, Action::ReturnUncached, clear);
    auto first = manager->GetBuffer(10);
    auto second = manager->GetBuffer(10);
    // Both slots are taken, so this buffer lies outside the band and has exactly the requested
    // size.
    auto uncached = manager->GetBuffer(10);
    EXPECT_EQ(SizeOf(first), 1024u);
    EXPECT_EQ(SizeOf(uncached), 10u);
    EXPECT_NE(first->Bytes().data(), second->Bytes().data());

    std::uint8_t* array = first->Bytes().data();
    std::fill_n(array, 1024, std::uint8_t{0xAB});
    first->Dispose();
    uncached->Dispose();

    auto again = manager->GetBuffer(1000);
    // `second` still holds its slot and the uncached buffer does not join the band, so the array
    // that `first` gave back is the one to be reused.
    ASSERT_EQ(again->Bytes().data(), array);
    const auto bytes = again->Bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                            [&](std::uint8_t b) { return b == (clear ? 0 : 0xAB); }));
  }
}

TEST(CachingBufferManager, UseBiggerMovesUpThenFallsBackToUncached) {
  // With one buffer per band and a limit of 4096 there are three slots in all. Each held lease
  // pushes the next request up one band, and the fourth finds nothing left.
  auto manager = Manager(1, Action::UseBigger, true, 4096);
  auto band0 = manager->GetBuffer(10);
  auto band1 = manager->GetBuffer(10);
  auto band2 = manager->GetBuffer(10);
  auto uncached = manager->GetBuffer(10);
  EXPECT_EQ(SizeOf(band0), 1024u);
  EXPECT_EQ(SizeOf(band1), 2048u);
  EXPECT_EQ(SizeOf(band2), 4096u);
  EXPECT_EQ(SizeOf(uncached), 10u);
}

TEST(CachingBufferManager, ThrowExceptionWhenTheBandIsFull) {
  auto manager = Manager(1, Action::ThrowException);
  auto held = manager->GetBuffer(10);
  // 500 bytes belong to the same 1024 band as the 10 bytes already held.
  EXPECT_THROW((void)manager->GetBuffer(500), BufferAcquisitionException);
  EXPECT_EQ(SizeOf(manager->GetBuffer(2000)), 2048u);  // another band still has room
  held->Dispose();
  EXPECT_EQ(SizeOf(manager->GetBuffer(500)), 1024u);
}

TEST(CachingBufferManager, RejectsBadRequestsAndOptions) {
  auto manager = Manager(4, Action::ReturnUncached, true, 4096);
  EXPECT_THROW((void)manager->GetBuffer(-1), ArgumentOutOfRangeException);
  try {
    (void)manager->GetBuffer(4097);
    ADD_FAILURE() << "no error";
  } catch (const BufferAcquisitionException& e) {
    // The message has to name both the requested size and the limit.
    EXPECT_NE(e.Message().find(u"4097"), std::u16string::npos);
    EXPECT_NE(e.Message().find(u"4096"), std::u16string::npos);
  }
  EXPECT_EQ(SizeOf(manager->GetBuffer(4096)), 4096u);

  Options options;
  options.SetMinimumBufferSize(2048);
  options.SetMaximumBufferSize(1024);
  // Each setter accepted its own value. That the minimum exceeds the maximum is found when a
  // manager is built from the two.
  EXPECT_THROW(CachingBufferManager{options}, ArgumentException);

  EXPECT_THROW(options.SetGrowthFactor(1.2), ArgumentOutOfRangeException);
  // NaN compares false with every number, so a plain less-than test would let it through.
  EXPECT_THROW(options.SetGrowthFactor(std::nan("")), ArgumentOutOfRangeException);
  EXPECT_EQ(options.GrowthFactor(), 2.0);
  options.SetGrowthFactor(1.25);
  EXPECT_EQ(options.GrowthFactor(), 1.25);
  EXPECT_THROW(options.SetBuffersPerBand(0), ArgumentOutOfRangeException);
  EXPECT_THROW(options.SetMinimumBufferSize(0), ArgumentOutOfRangeException);
  EXPECT_THROW(options.SetMaximumBufferSize(0), ArgumentOutOfRangeException);
  EXPECT_THROW(options.SetUnavailableAction(static_cast<Action>(3)), ArgumentOutOfRangeException);
  // The refused values above must have changed nothing: 16 is still the default, and 2048 and 1024
  // are the sizes set earlier.
  EXPECT_EQ(options.BuffersPerBand(), 16);
  EXPECT_EQ(options.MinimumBufferSize(), 2048);
  EXPECT_EQ(options.MaximumBufferSize(), 1024);
  EXPECT_EQ(options.UnavailableAction(), Action::ReturnUncached);
}

TEST(CachingBufferManager, KeepsItsOwnCopyOfTheOptions) {
  Options options;
  options.SetBuffersPerBand(1);
  CachingBufferManager manager(options);
  // If the manager shared these options, the first request would get 10 bytes instead of 1024 and
  // the second would throw.
  options.SetMinimumBufferSize(10);
  options.SetUnavailableAction(Action::ThrowException);
  auto held = manager.GetBuffer(5);
  EXPECT_EQ(SizeOf(held), 1024u);
  EXPECT_EQ(SizeOf(manager.GetBuffer(5)), 5u);  // still ReturnUncached
}

TEST(CachingBufferManager, ALeaseIsReleasedOnlyOnce) {
  auto manager = Manager(1, Action::ReturnUncached);
  auto first = manager->GetBuffer(10);
  std::uint8_t* array = first->Bytes().data();
  first->Dispose();
  auto second = manager->GetBuffer(10);
  // The rest of the test has meaning only if `second` took over the array of `first`.
  ASSERT_EQ(second->Bytes().data(), array);

  // A second dispose of the old lease must not give back the buffer `second` holds.
  first->Dispose();
  auto third = manager->GetBuffer(10);
  EXPECT_NE(third->Bytes().data(), array);
  // The old lease gives no more access, although its former array lives on in `second`.
  EXPECT_THROW((void)first->Bytes(), ObjectDisposedException);
  EXPECT_EQ(second->Bytes().data(), array);
}

TEST(CachingBufferManager, DroppingALeaseGivesTheBufferBack) {
  // ThrowException makes a slot that was not given back show up as an error, and keeping the bytes
  // lets the 7 written below be found again.
  auto manager = Manager(1, Action::ThrowException, false);
  std::uint8_t* array = nullptr;
  {
    auto lease = manager->GetBuffer(10);
    array = lease->Bytes().data();
    array[0] = 7;
  }
  auto again = manager->GetBuffer(10);
  EXPECT_EQ(again->Bytes().data(), array);
  EXPECT_EQ(again->Bytes()[0], 7);
}

TEST(CachingBufferManager, LeasesOutliveTheManager) {
  auto manager = std::make_shared<CachingBufferManager>();
  auto lease = manager->GetBuffer(100);
  manager.reset();
  // Writes the last of the 100 requested bytes. The array must stay valid, and Dispose must work,
  // with the manager gone.
  lease->Bytes()[99] = 1;  // still the caller's array
  lease->Dispose();
}

TEST(CachingBufferManager, NeverHandsOneBufferToTwoHoldersAcrossThreads) {
  // Few slots, so threads keep meeting on the same buffers and on full bands; each holder
  // stamps its buffer and checks the stamp survives until it gives the buffer back.
  for (Action action : {Action::ReturnUncached, Action::UseBigger}) {
    auto manager = Manager(2, action, false, 8192);
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        // Stamps run from 1 to 8, so each thread has its own and none equals the zero of a cleared
        // buffer.
        const auto stamp = static_cast<std::uint8_t>(t + 1);
        for (int i = 0; i < 2000; ++i) {
          // Asks for 100, 1100 or 2100 bytes in turn, which spreads the requests over the 1024,
          // 2048 and 4096 bands.
          auto lease = manager->GetBuffer(100 + (i % 3) * 1000);
          auto bytes = lease->Bytes();
          std::fill(bytes.begin(), bytes.end(), stamp);
          // Gives other threads a chance to run between the write and the check, while the buffer
          // is still held.
          std::this_thread::yield();
          if (std::any_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b != stamp; })) {
            ++clashes;
          }
          if (i % 2 == 0) lease->Dispose();  // otherwise the lease's destructor gives it back
        }
      });
    }
    // The threads use `clashes` and `manager` by reference, so they must end before the count is
    // read and both go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(clashes.load(), 0);
  }
}

}  // namespace
