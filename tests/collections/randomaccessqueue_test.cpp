/*
 * Exercises a queue in a circular buffer that also allows insertion, removal and assignment at any
 * index. Index 0 is the element Dequeue returns next. Filled and Wrapped build the starting
 * states, the second with contents broken across the buffer's end, where index arithmetic is
 * easiest to get wrong. One long random run is compared with std::deque step by step; the other
 * tests cover capacity, argument errors, release of removed elements, searching, change detection
 * and copying.
 */
#include <calvaron/collections/comparers.h>
#include <calvaron/collections/randomaccessqueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

// Has no IComparable, which the binary search test relies on to provoke an error.
class Plain : public Object {};

std::vector<int> Contents(const RandomAccessQueue<int>& queue) {
  return std::vector<int>(queue.begin(), queue.end());
}

// The range is half open: Filled(0, 5) holds 0 to 4.
RandomAccessQueue<int> Filled(int from, int to) {
  RandomAccessQueue<int> queue;
  for (int k = from; k < to; ++k) queue.Enqueue(k);
  return queue;
}

// A queue whose contents wrap around the end of its buffer: 10..23 with capacity 16.
RandomAccessQueue<int> Wrapped() {
  // Sixteen elements fill the buffer. Ten leave, so 10 to 15 remain at its end and the eight new
  // ones must continue at its start, giving 14 in all.
  RandomAccessQueue<int> queue = Filled(0, 16);
  for (int k = 0; k < 10; ++k) queue.Dequeue();
  for (int k = 16; k < 24; ++k) queue.Enqueue(k);
  return queue;
}

TEST(RandomAccessQueue, CapacityGrowthAndTrim) {
  EXPECT_EQ(RandomAccessQueue<int>().Capacity(), 16);
  // Requests below 16, even a negative one, are raised to 16 instead of being refused.
  EXPECT_EQ(RandomAccessQueue<int>(4).Capacity(), 16);
  EXPECT_EQ(RandomAccessQueue<int>(-1).Capacity(), 16);
  RandomAccessQueue<int> queue = Filled(0, 16);
  EXPECT_EQ(queue.Capacity(), 16);
  queue.Enqueue(16);
  EXPECT_EQ(queue.Capacity(), 32);
  EXPECT_EQ(Contents(queue), Contents(Filled(0, 17)));

  RandomAccessQueue<int> big = Filled(0, 40);
  // Trimming goes to the exact count, 40, but not below 16, as the queue of three shows.
  big.TrimToSize();
  EXPECT_EQ(big.Capacity(), 40);
  EXPECT_EQ(Contents(big), Contents(Filled(0, 40)));
  RandomAccessQueue<int> small = Filled(0, 3);
  small.TrimToSize();
  EXPECT_EQ(small.Capacity(), 16);

  RandomAccessQueue<int> wrapped = Wrapped();
  wrapped.Enqueue(24);
  wrapped.Enqueue(25);  // full and wrapped: grows, keeping the order
  // The count is now 16, so this insertion needs more room and also opens a gap at index 3.
  wrapped.Enqueue(-1, 3);
  EXPECT_EQ(Contents(wrapped),
            (std::vector<int>{10, 11, 12, -1, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
}

TEST(RandomAccessQueue, InsertAndRemoveAnywhereAgainstADeque) {
  // Random operations on wrapped contents, checked against std::deque.
  std::mt19937 random(5);
  RandomAccessQueue<int> queue(0);
  std::deque<int> model;
  for (int step = 0; step < 20000; ++step) {
    // Three actions in six add and two remove, so the queue tends to grow by one element every six
    // steps, to some 3300 at the end. An empty queue turns any action into an insertion.
    const unsigned action = random() % 6;
    const int size = static_cast<int>(model.size());
    if (action <= 1 || size == 0) {
      // Inserting at the end is allowed, hence size + 1 choices; that also keeps the divisor above
      // zero for an empty queue.
      const int index = static_cast<int>(random() % static_cast<unsigned>(size + 1));
      queue.Enqueue(step, index);
      model.insert(model.begin() + index, step);
    } else if (action == 2) {
      queue.Enqueue(step);
      model.push_back(step);
    } else if (action == 3) {
      ASSERT_EQ(queue.Dequeue(), model.front());
      model.pop_front();
    } else if (action == 4) {
      const int index = static_cast<int>(random() % static_cast<unsigned>(size));
      ASSERT_EQ(queue.RemoveAt(index), model[static_cast<std::size_t>(index)]);
      model.erase(model.begin() + index);
    } else {
      const int index = static_cast<int>(random() % static_cast<unsigned>(size));
      queue.SetItem(index, -step);
      model[static_cast<std::size_t>(index)] = -step;
    }
    ASSERT_EQ(queue.Count(), static_cast<int>(model.size()));
  }
  EXPECT_TRUE(std::equal(queue.begin(), queue.end(), model.begin(), model.end()));

  RandomAccessQueue<int> wrapped = Wrapped();
  // Indexes 0 to 5 hold 10 to 15 at the end of the buffer and indexes 6 to 13 hold 16 to 23 at its
  // start, so 8 and 2 fall on different sides of the break.
  EXPECT_EQ(wrapped.RemoveAt(8), 18);  // in the wrapped part
  EXPECT_EQ(wrapped.RemoveAt(2), 12);  // in the unwrapped part
  EXPECT_EQ(Contents(wrapped), (std::vector<int>{10, 11, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23}));
  wrapped.Enqueue(99, 0);
  EXPECT_EQ(wrapped[0], 99);
}

TEST(RandomAccessQueue, ArgumentErrorsChangeNothing) {
  RandomAccessQueue<int> queue = Filled(0, 5);
  // Enqueue accepts an index up to the count, so 6 is the first one refused here; the calls below
  // already refuse 5.
  EXPECT_THROW(queue.Enqueue(1, 6), ArgumentOutOfRangeException);
  EXPECT_THROW(queue.Enqueue(1, -1), ArgumentOutOfRangeException);
  EXPECT_THROW(queue.RemoveAt(5), ArgumentOutOfRangeException);
  EXPECT_THROW(static_cast<void>(queue[-1]), ArgumentOutOfRangeException);
  EXPECT_THROW(queue.SetItem(5, 0), ArgumentOutOfRangeException);
  EXPECT_EQ(Contents(queue), Contents(Filled(0, 5)));
  RandomAccessQueue<int> empty;
  try {
    empty.Dequeue();
    FAIL() << "no error";
  } catch (const InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), u"Dequeue called on an empty queue.");
  }
  EXPECT_EQ(empty.Count(), 0);

  std::vector<int> target(7, -1);
  queue.CopyTo(target, 2);
  EXPECT_EQ(target, (std::vector<int>{-1, -1, 0, 1, 2, 3, 4}));
  // Five elements from position 3 would need 8 places, and the target has 7.
  EXPECT_THROW(queue.CopyTo(target, 3), ArgumentException);
  EXPECT_THROW(queue.CopyTo(target, 9), ArgumentException);
  EXPECT_THROW(queue.CopyTo(target, -1), ArgumentOutOfRangeException);
}

TEST(RandomAccessQueue, RemovedSlotsReleaseTheirElements) {
  RandomAccessQueue<std::shared_ptr<int>> queue;
  const auto tracked = std::make_shared<int>(1);
  // A weak pointer is no owner, so its use_count shows whether the queue still holds a copy
  // besides tracked.
  const std::weak_ptr<int> watch = tracked;
  queue.Enqueue(std::make_shared<int>(0));
  queue.Enqueue(tracked);
  queue.Enqueue(nullptr);
  EXPECT_TRUE(queue.Contains(nullptr));
  EXPECT_TRUE(queue.Remove(nullptr));
  EXPECT_FALSE(queue.Contains(nullptr));
  EXPECT_FALSE(queue.Remove(std::make_shared<int>(1)));  // another object: not equal
  EXPECT_TRUE(queue.Remove(tracked));
  EXPECT_EQ(watch.use_count(), 1);  // only our handle: the queue kept no copy
  queue.Enqueue(tracked);
  queue.Clear();
  EXPECT_EQ(watch.use_count(), 1);
}

TEST(RandomAccessQueue, BinarySearch) {
  RandomAccessQueue<int> queue;
  EXPECT_EQ(queue.BinarySearch(5), -1);
  for (int value : {1, 3, 7}) queue.Enqueue(value);
  // A miss gives the complement of the insertion point: 5 belongs in front of 7 at index 2, so the
  // result is ~2, or -3. The complement keeps even insertion point 0 negative, as ~0 is -1.
  EXPECT_EQ(queue.BinarySearch(5), ~2);
  EXPECT_EQ(queue.BinarySearch(7), 2);
  EXPECT_EQ(queue.BinarySearch(0), ~0);
  EXPECT_EQ(queue.BinarySearch(9), ~3);

  // A comparison that never reports equality finds the insertion point in front of
  // the first element that is not greater (the thread pool's priority insertion).
  RandomAccessQueue<int> priorities;
  for (int p : {5, 3, 3, 1}) priorities.Enqueue(p);
  const auto beforeLowerOrEqual = [](const int& item, const int& queued) {
    return item >= queued ? -1 : 1;
  };
  // 3 against 5 gives 1 and moves right, 3 against 3 gives -1 and moves left, so the search closes
  // on index 1, ahead of the equal ones.
  EXPECT_EQ(~priorities.BinarySearch(3, beforeLowerOrEqual), 1);
  EXPECT_EQ(~priorities.BinarySearch(7, beforeLowerOrEqual), 0);
  EXPECT_THROW(priorities.BinarySearch(1, std::shared_ptr<const IComparer<int>>()),
               ArgumentNullException);
  EXPECT_THROW(priorities.BinarySearch(1, Comparison<int>()), ArgumentNullException);
  EXPECT_EQ(priorities.BinarySearch(1, ConvertComparers::DefaultInt32Comparer()) < 0, true);

  RandomAccessQueue<std::shared_ptr<Object>> objects;
  EXPECT_EQ(objects.BinarySearch(nullptr), -1);
  objects.Enqueue(nullptr);
  EXPECT_EQ(objects.BinarySearch(nullptr), 0);
  try {
    // Null matched null without IComparable, but a Plain compared with the queued null needs it.
    objects.BinarySearch(std::make_shared<Plain>());
    FAIL() << "no error";
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), u"obj does not implement IComparable");
  }
}

TEST(RandomAccessQueue, EnumerationDetectsChanges) {
  const auto expectModified = [](auto&& action) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
      EXPECT_EQ(e.Message(), u"Collection was modified after the enumerator was created");
    }
  };
  RandomAccessQueue<int> queue = Filled(0, 5);
  expectModified([&] {
    for (int value : queue) {
      if (value == 1) queue.Dequeue();
    }
  });
  expectModified([&] {
    for (int value : queue) {
      // Nothing is left to visit after Clear, yet the next step must raise rather than end the
      // loop quietly.
      if (value == 2) queue.Clear();
    }
  });
  queue = Filled(0, 3);
  auto enumerator = queue.GetEnumerator();
  queue.Enqueue(3);  // before the first step: not reported
  std::vector<int> seen;
  while (enumerator.MoveNext()) seen.push_back(enumerator.Current());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_THROW(enumerator.Current(), InvalidOperationException);
  EXPECT_THROW(enumerator.Reset(), NotSupportedException);
  auto changed = queue.GetEnumerator();
  ASSERT_TRUE(changed.MoveNext());
  // Replacing an element counts as a change although the count stays the same.
  queue.SetItem(0, 9);
  expectModified([&] { changed.MoveNext(); });

  // Capacity changes alone are no change.
  auto it = queue.begin();
  queue.TrimToSize();
  EXPECT_EQ(*++it, 1);
}

TEST(RandomAccessQueue, CloneIsIndependentAndAlgorithmsWork) {
  RandomAccessQueue<int> queue = Wrapped();
  RandomAccessQueue<int> clone = queue.Clone();
  queue.Dequeue();
  EXPECT_EQ(clone.Count(), 14);
  EXPECT_EQ(clone[0], 10);
  // The iterators are random access over logical positions, so 17 is found at 7 even though the
  // buffer is wrapped.
  EXPECT_EQ(std::lower_bound(clone.begin(), clone.end(), 17) - clone.begin(), 7);
  EXPECT_EQ(clone.size(), 14u);
  RandomAccessQueue<int> moved = std::move(clone);
  EXPECT_EQ(moved.Count(), 14);
  EXPECT_EQ(clone.Count(), 0);  // NOLINT(bugprone-use-after-move): left empty and usable
  clone.Enqueue(1);
  EXPECT_EQ(clone[0], 1);
  EXPECT_FALSE(queue.IsReadOnly());
  EXPECT_FALSE(queue.IsSynchronized());
  // The queue does no locking of its own; callers that share it can lock this mutex.
  std::lock_guard<std::mutex> lock(queue.SyncRoot());
}

}  // namespace
