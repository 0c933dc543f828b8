/*
 * Checks the in-place sorts, the comparison of untyped values, and a sort that follows a given
 * order of keys. The exchange sorts work on a list with an optional index and count, a comparison
 * and a swapper. Here a recording swapper over a read-only view logs the exchanges, so that a test
 * can compare them with a reference implementation, replay them or check their positions. Random
 * inputs come from fixed seeds, which makes a failing round repeatable.
 */
#include <calvaron/collections/comparers.h>
#include <calvaron/collections/dbnull.h>
#include <calvaron/collections/sorting.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/typeregistration.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Algorithms;
using Calvaron::Framework::Collections::TypeHierarchyComparer;

namespace SortingTest {
// Circle and Square share a base but are unrelated to each other, and Label is unrelated to all
// three, so a comparison by hierarchy meets pairs that it can order and pairs that it cannot.
class Shape : public Object {};
class Circle : public Shape {};
class Square : public Shape {};
class Label : public Object {};
CALVARON_TYPE(Shape, u"SortingTest.Shape") {}
CALVARON_TYPE(Circle, u"SortingTest.Circle") { type.Base<Shape>(); }
CALVARON_TYPE(Square, u"SortingTest.Square") { type.Base<Shape>(); }
CALVARON_TYPE(Label, u"SortingTest.Label") {}
}  // namespace SortingTest

namespace {

using Swaps = std::vector<std::pair<int, int>>;

// A list that can only be read: the sorts can change it only through the swapper, which
// records each exchange and carries it out on the data behind the view. Reads outside
// the list fail the test instead of reading past the end.
template <class T>
struct ReadOnlyView {
  // Borrowed, so the vector must outlive the view. The pointer is to a non-const vector, which
  // lets the recorder exchange elements that operator[] hands out as const.
  std::vector<T>* data;
  int Count() const { return static_cast<int>(data->size()); }
  const T& operator[](int index) const {
    // Tested before the cast, because a negative index turned into size_t would become a huge one.
    if (index < 0 || index >= Count()) throw std::out_of_range("read outside the list");
    return (*data)[static_cast<std::size_t>(index)];
  }
};

// The returned lambda refers to swaps, which must therefore outlive the sort. Each pair is stored
// in the order the sort passed it, so (1, 3) and (3, 1) count as different when two sequences are
// compared.
template <class T>
auto Recorder(Swaps& swaps) {
  return [&swaps](ReadOnlyView<T>& view, int i, int j) {
    swaps.emplace_back(i, j);
    std::swap((*view.data)[static_cast<std::size_t>(i)], (*view.data)[static_cast<std::size_t>(j)]);
  };
}

// The difference of the two flags is -1, 0 or 1 and cannot overflow, as a - b could for numbers
// far apart.
int Ascending(const int& a, const int& b) { return (a > b) - (a < b); }

// The quicksort as the library documents it, recursive and with unbounded scans: the
// reference for the exact sequence of exchanges under a valid ordering.
void ReferenceStep(std::vector<int>& list, int left, int right, Swaps& swaps) {
  const auto at = [&](int k) { return list[static_cast<std::size_t>(k)]; };
  const auto swap = [&](int i, int j) {
    swaps.emplace_back(i, j);
    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
  };
  // right is inclusive, so this is the number of elements minus one: 0 means a single element, and
  // a negative value an empty range.
  const int size = right - left;
  if (size <= 0) return;
  if (at(left) > at(right)) swap(left, right);
  if (size <= 1) return;
  // Tests each inner element against both ends, so that afterwards left holds the minimum and
  // right the maximum. With 2, 5, 1, 3 the 5 changes places with the 3, then the 1 with the 2,
  // giving 1, 3, 2, 5.
  for (int i = left + 1; i <= right - 1; ++i) {
    if (at(i) < at(left)) {
      swap(i, left);
    } else if (at(i) > at(right)) {
      swap(i, right);
    }
  }
  // Three elements are in order by now: the minimum, the remaining one and the maximum.
  if (size <= 2) return;
  // Held by value, since the exchanges below may move the element it was read from.
  const int pivot = at((left + right) / 2);
  // The ends already hold the extremes and stay out of the partition. They also stop the scans,
  // which have no bounds check of their own: the one going up halts at right at the latest, the
  // one going down at left.
  int i = left + 1;
  int j = right - 1;
  while (i < j) {
    while (at(i) < pivot) ++i;
    while (at(j) > pivot) --j;
    // Equal elements are left where they are, and no exchange is recorded for them.
    if (i < j && at(j) != at(i)) swap(i, j);
    // If both positions hold the pivot value, neither scan would move again and the loop would not
    // end. Advancing i forces progress.
    if (at(i) == pivot && at(j) == pivot) ++i;
  }
  // Position j is finished, and so are the two ends, so neither call includes them.
  ReferenceStep(list, left + 1, j - 1, swaps);
  ReferenceStep(list, j + 1, right - 1, swaps);
}

TEST(QuickSort, SwapSequenceMatchesTheDocumentedAlgorithm) {
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    const int length = static_cast<int>(random() % 40);
    const int distinct = 1 + static_cast<int>(random() % 12);  // few distinct keys: many ties
    std::vector<int> input(static_cast<std::size_t>(length));
    for (int& value : input) value = static_cast<int>(random() % static_cast<unsigned>(distinct));
    // An empty list gets index 0 directly, since a remainder by zero is undefined.
    const int index = length == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(length));
    // The range reaches the end of the list or stops one short of it: with length 10 and index 4
    // the count is 6 or 5. The shorter form leaves an element behind the range that must not move.
    const int count = length - index - (length - index > 0 ? static_cast<int>(random() % 2) : 0);

    std::vector<int> expected = input;
    Swaps expectedSwaps;
    // The reference takes an inclusive last position, hence the - 1, and it is skipped for an
    // empty range.
    if (count > 0) ReferenceStep(expected, index, index + count - 1, expectedSwaps);

    std::vector<int> actual = input;
    Swaps actualSwaps;
    ReadOnlyView<int> view{&actual};
    QuickSort::Sort(view, index, count, Ascending, Recorder<int>(actualSwaps));

    ASSERT_EQ(actualSwaps, expectedSwaps) << "round " << round;
    ASSERT_EQ(actual, expected);
    ASSERT_TRUE(std::is_sorted(actual.begin() + index, actual.begin() + index + count));
    // Elements in front of the range, and below those behind it, must be exactly as they were.
    ASSERT_TRUE(std::equal(actual.begin(), actual.begin() + index, input.begin()));
    ASSERT_TRUE(std::equal(actual.begin() + index + count, actual.end(),
                           input.begin() + index + count));
  }
}

TEST(QuickSort, ShortListsAndForms) {
  const std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {3, 1, 2}, {2, 3, 1}, {1, 1, 1}};
  for (const auto& input : inputs) {
    std::vector<int> list = input;
    QuickSort::Sort(list);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  }
  std::vector<int> list{9, 8, 7, 6, 5, 4, 3};
  // Index 2 and count 3 select 7, 6 and 5; the values on either side keep their places.
  QuickSort::Sort(list, 2, 3);  // positions 2 to 4 only
  EXPECT_EQ(list, (std::vector<int>{9, 8, 5, 6, 7, 4, 3}));
  // Reversed operands give descending order. The difference cannot overflow for values from 3 to
  // 9.
  QuickSort::Sort(list, [](int a, int b) { return b - a; });
  EXPECT_EQ(list, (std::vector<int>{9, 8, 7, 6, 5, 4, 3}));
  // Held as a ListSwapper, the argument selects the form that takes a swapper and uses the default
  // ordering, so the list ends up ascending again.
  ListSwapper<std::vector<int>> swapper = DefaultSwapper{};
  QuickSort::Sort(list, swapper);
  EXPECT_EQ(list, (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));

  std::vector<Value> values{Value(3), Value(), Value(1)};  // the default ordering of Value
  QuickSort::Sort(values);
  // An empty value orders before the numbers.
  EXPECT_TRUE(values[0].IsEmpty());
  EXPECT_EQ(values[2], Value(3));
  int array[] = {3, 1, 2};
  CocktailSort::Sort(array);
  EXPECT_EQ(array[0], 1);
}

TEST(QuickSort, RangeAndNullChecks) {
  std::vector<int> list{3, 2, 1};
  EXPECT_THROW(QuickSort::Sort(list, -1, 2), ArgumentOutOfRangeException);
  // Index 1 is valid by itself, but three elements from there would need position 3 and the last
  // one is 2. This is a different exception from the one for an index that is itself outside the
  // list.
  EXPECT_THROW(QuickSort::Sort(list, 1, 3), ArgumentException);
  EXPECT_THROW(CocktailSort::Sort(list, 4, 1), ArgumentOutOfRangeException);
  // With a count of zero even the index -5 is accepted.
  EXPECT_NO_THROW(QuickSort::Sort(list, -5, 0));  // nothing to sort
  EXPECT_THROW(QuickSort::Sort(list, Collections::Comparison<int>()), ArgumentNullException);
  EXPECT_THROW(QuickSort::Sort(list, ListSwapper<std::vector<int>>()), ArgumentNullException);
  EXPECT_THROW(Sorting::InsertionSort(list, Collections::Comparison<int>()),
               ArgumentNullException);
  // The rejected calls must not have moved anything.
  EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));
}

// A comparer that finds unrelated types equal is no valid ordering; the partition must
// still end and stay inside the range (with the documented scans it ran past the ends
// or never finished).
TEST(QuickSort, EndsAndStaysInRangeWithInvalidOrderings) {
  using namespace SortingTest;
  std::mt19937 random(99);
  // Circle compares equal to Label, and Label to Shape, but a derived type and its base are
  // ordered. Equality therefore does not carry over from pair to pair, which a valid ordering
  // requires.
  const auto& hierarchy = *TypeHierarchyComparer::Default();
  const auto typeComparison = [&](const Value& a, const Value& b) { return hierarchy.Compare(a, b); };
  for (int round = 0; round < 300; ++round) {
    std::vector<Value> items;
    const int length = 3 + static_cast<int>(random() % 30);
    for (int k = 0; k < length; ++k) {
      switch (random() % 4) {
        case 0: items.emplace_back(std::make_shared<Shape>()); break;
        case 1: items.emplace_back(std::make_shared<Circle>()); break;
        case 2: items.emplace_back(std::make_shared<Square>()); break;
        default: items.emplace_back(std::make_shared<Label>()); break;
      }
    }
    Swaps swaps;
    ReadOnlyView<Value> view{&items};
    // The view throws on a read outside the list, so this checks the bounds of the scans as well
    // as that the sort returns. The loop below does the same for the exchanges.
    ASSERT_NO_THROW(QuickSort::Sort(view, typeComparison, Recorder<Value>(swaps)));
    for (const auto& [i, j] : swaps) ASSERT_TRUE(i >= 0 && i < length && j >= 0 && j < length);
  }
  // Comparisons that contradict themselves: arbitrary answers for each pair.
  for (int round = 0; round < 300; ++round) {
    std::vector<int> items(static_cast<std::size_t>(3 + random() % 40));
    for (int& value : items) value = static_cast<int>(random() % 1000);
    const unsigned salt = static_cast<unsigned>(random());
    // Mixes both values with the salt in unsigned arithmetic, where wrapping is well defined, and
    // maps the remainder 0 to 2 onto -1 to 1. The same call gives the same answer, but swapping
    // the operands need not reverse the sign.
    const auto chaos = [salt](const int& a, const int& b) {
      return static_cast<int>((static_cast<unsigned>(a) * 2654435761u ^
                               static_cast<unsigned>(b) * 40503u ^ salt) % 3) - 1;
    };
    Swaps swaps;
    ReadOnlyView<int> view{&items};
    ASSERT_NO_THROW(QuickSort::Sort(view, chaos, Recorder<int>(swaps)));
    // Runs on whatever order the quicksort left behind, which is as good an input as any for a
    // comparison like this.
    ASSERT_NO_THROW(CocktailSort::Sort(view, chaos, Recorder<int>(swaps)));
  }
}

// Many equal keys make every partition peel off only the ends, so recursion depth
// would grow with the length. Sorting on a thread with a small stack shows the pending
// ranges live on the heap.
TEST(QuickSort, DeepPartitionsDoNotUseTheCallStack) {
  // The thread receives a single pointer, so the input and the result travel together. The object
  // lives on the stack of the test, so the thread has to be joined before the test returns.
  struct Job {
    std::vector<int> list;
    bool sorted = false;
  } job;
  job.list.assign(3000, 7);
  // Puts values from 0 to 4 at every 97th position, below the 7s around them: 0 at position 0, 2
  // at 97, 4 at 194. The list is then unsorted but still almost entirely ties.
  for (std::size_t k = 0; k < job.list.size(); k += 97) job.list[k] = static_cast<int>(k % 5);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // If each level removed three elements, 3000 of them would need about 1000 nested calls, which
  // leaves some 65 bytes of a 64 KiB stack for each frame.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
  pthread_t thread;
  // Without captures the lambda converts to the plain function pointer that pthread_create
  // expects; its data arrives through argument.
  const auto run = [](void* argument) -> void* {
    auto* work = static_cast<Job*>(argument);
    QuickSort::Sort(work->list);
    work->sorted = std::is_sorted(work->list.begin(), work->list.end());
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  // Only after the join may the test read job.sorted, since the join makes the thread's writes
  // visible here.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(job.sorted);
}

// Long inputs of distinct keys never reach the depth guard: their exchanges are those of
// the documented algorithm.
TEST(QuickSort, DistinctKeysKeepTheDocumentedSwapsOnLongLists) {
  std::mt19937 random(2024);
  for (const int length : {1000, 20000}) {
    std::vector<int> input(static_cast<std::size_t>(length));
    // The numbers 0 to length - 1, once each, so the shuffled list has no ties.
    for (int k = 0; k < length; ++k) input[static_cast<std::size_t>(k)] = k;
    std::shuffle(input.begin(), input.end(), random);
    std::vector<int> expected = input;
    Swaps expectedSwaps;
    ReferenceStep(expected, 0, length - 1, expectedSwaps);
    std::vector<int> actual = input;
    Swaps actualSwaps;
    ReadOnlyView<int> view{&actual};
    QuickSort::Sort(view, Ascending, Recorder<int>(actualSwaps));
    ASSERT_EQ(actualSwaps, expectedSwaps) << length;
    ASSERT_EQ(actual, expected);
  }
}

// Equal keys make the documented partition peel off a few elements per level, which is
// quadratic (about n * n comparisons). Past the depth limit the rest is heap-sorted, so
// the count stays within a small multiple of n log n; every exchange still goes through
// the swapper, which is the only writer of the read-only view.
TEST(QuickSort, ManyEqualKeysSortInNLogNThroughTheSwapper) {
  struct Case {
    int length;
    int distinct;
  };
  // With one distinct key every draw is 0 and the whole list is a single tie. Two and three keys
  // leave long runs of ties on each side of a partition.
  for (const Case c : {Case{10000, 1}, Case{10000, 2}, Case{3001, 3}}) {
    std::mt19937 random(static_cast<unsigned>(c.length + c.distinct));
    std::vector<int> input(static_cast<std::size_t>(c.length));
    for (int& value : input) value = static_cast<int>(random() % static_cast<unsigned>(c.distinct));
    std::vector<int> actual = input;
    Swaps swaps;
    ReadOnlyView<int> view{&actual};
    // Counted through a reference in the lambda, so the total is right however often the sort
    // copies its comparison.
    std::int64_t comparisons = 0;
    QuickSort::Sort(
        view,
        [&comparisons](const int& a, const int& b) {
          ++comparisons;
          return Ascending(a, b);
        },
        Recorder<int>(swaps));
    std::vector<int> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected) << c.length << " keys, " << c.distinct << " distinct";
    // Ends as the base-2 logarithm rounded down: 13 for 10000, because 8192 <= 10000 < 16384, and
    // 11 for 3001.
    int log2 = 0;
    while ((1 << (log2 + 1)) <= c.length) ++log2;
    // For 10000 keys the limit is 10 * 10000 * (4 * 13 + 16) = 6,800,000, against about
    // 100,000,000 for quadratic growth. The 64-bit first factor keeps the whole product in 64
    // bits.
    EXPECT_LT(comparisons, std::int64_t{10} * c.length * (4 * log2 + 16))
        << c.length << " keys, " << c.distinct << " distinct";
    // Replaying the recorded exchanges on the input gives the same order.
    std::vector<int> replay = input;
    // A write that bypassed the swapper would be missing from swaps, and replay would then differ
    // from actual.
    for (const auto& [i, j] : swaps)
      std::swap(replay[static_cast<std::size_t>(i)], replay[static_cast<std::size_t>(j)]);
    EXPECT_EQ(replay, actual);
  }
}

// sequence is the position at creation and takes no part in the comparisons, so among equal keys
// it shows whether their order was kept.
struct Record {
  int key;
  int sequence;
};

std::vector<Record> ShuffledRecords() {
  std::mt19937 random(7);
  std::vector<Record> records;
  // 200 records share 10 keys, about 20 records each, so stability is tested on many ties.
  for (int k = 0; k < 200; ++k) records.push_back({static_cast<int>(random() % 10), k});
  return records;
}

TEST(CocktailSort, StableAndSwapsExactlyTheInversions) {
  std::vector<Record> records = ShuffledRecords();
  std::int64_t inversions = 0;
  for (std::size_t a = 0; a < records.size(); ++a) {
    // Counts the pairs whose earlier key is greater. Exchanging two misordered neighbours removes
    // exactly one such pair, so a sort that makes no other exchanges needs as many swaps as there
    // are inversions: 3, 1, 2 has two, (3, 1) and (3, 2), and takes two swaps.
    for (std::size_t b = a + 1; b < records.size(); ++b) inversions += records[a].key > records[b].key;
  }
  std::int64_t swaps = 0;
  CocktailSort::Sort(
      records, [](const Record& a, const Record& b) { return a.key - b.key; },
      [&](std::vector<Record>& list, int i, int j) {
        ++swaps;
        // A custom swapper has to carry out the exchange itself; counting alone would leave the
        // list as it was.
        DefaultSwapper{}(list, i, j);
      });
  EXPECT_EQ(swaps, inversions);  // only strictly misordered neighbours are exchanged
  for (std::size_t k = 1; k < records.size(); ++k) {
    // Neighbours have either rising keys, or equal keys with rising sequence numbers, which is
    // what stable means here.
    ASSERT_TRUE(records[k - 1].key < records[k].key ||
                (records[k - 1].key == records[k].key &&
                 records[k - 1].sequence < records[k].sequence));
  }
}

TEST(Sorting, InsertionSortIsStable) {
  std::vector<Record> records = ShuffledRecords();
  Sorting::InsertionSort(records, [](const Record& a, const Record& b) { return a.key - b.key; });
  for (std::size_t k = 1; k < records.size(); ++k) {
    ASSERT_TRUE(records[k - 1].key < records[k].key ||
                (records[k - 1].key == records[k].key &&
                 records[k - 1].sequence < records[k].sequence));
  }
}

// A minimal untyped list over values.
class ValueList final : public IList {
 public:
  explicit ValueList(std::vector<Value> items) : items_(std::move(items)) {}
  // Only Count, GetValue and SetValue do real work. The other members do nothing or return fixed
  // answers, so a sort that relied on enumeration or CopyTo would fail with this list.
  std::unique_ptr<IEnumerator> GetEnumerator() const override { return nullptr; }
  int Count() const override { return static_cast<int>(items_.size()); }
  void CopyTo(std::span<Value>, int) const override {}
  // at throws on a bad index. A negative one becomes a huge size_t in the cast and is caught the
  // same way.
  Value GetValue(int index) const override { return items_.at(static_cast<std::size_t>(index)); }
  void SetValue(int index, const Value& value) override {
    ++writes;
    items_.at(static_cast<std::size_t>(index)) = value;
  }
  int AddValue(const Value&) override { return -1; }
  void InsertValue(int, const Value&) override {}
  void RemoveValue(const Value&) override {}
  void RemoveAt(int) override {}
  void Clear() override {}
  bool ContainsValue(const Value&) const override { return false; }
  int IndexOfValue(const Value&) const override { return -1; }
  bool IsFixedSize() const override { return true; }
  bool IsReadOnly() const override { return false; }

  int writes = 0;

 private:
  std::vector<Value> items_;
};

TEST(Sorting, InsertionSortOfUntypedList) {
  ValueList list({Value(3), Value(), Value(1), Value(2)});
  // The empty value comes first and then 1, 2 and 3, which gives the positions checked below.
  Sorting::InsertionSort(list, Collections::DefaultComparer<Value>::Default());
  EXPECT_TRUE(list.GetValue(0).IsEmpty());
  EXPECT_EQ(list.GetValue(1), Value(1));
  EXPECT_EQ(list.GetValue(3), Value(3));
  EXPECT_THROW(Sorting::InsertionSort(list, nullptr), ArgumentNullException);
  // The generic sorts read and write an IList through GetValue and SetValue.
  ValueList other({Value(2), Value(1)});
  QuickSort::Sort(other, [](const Value& a, const Value& b) { return Value::Compare(a, b); });
  EXPECT_EQ(other.GetValue(0), Value(1));
}

TEST(Sorting, CompareValues) {
  // Put back by the last statement, so the culture fixed here for the text cases does not carry
  // over into other tests.
  const CultureInfo saved = CultureInfo::CurrentCulture();
  CultureInfo::SetCurrentCulture(CultureInfo::Get(u"en-US"));
  struct Case {
    Value a, b;
    bool ascending;
    int expected;
  };
  // Empty and DBNull rank as equal and come before 5. Passing false for ascending flips the sign,
  // so empty against 5 gives 1 in place of -1. Letter case does not matter: abc equals ABC.
  const Case cases[] = {
      {Value(), Value(5), true, -1},
      {Value(), Value(5), false, 1},
      {Value(5), Value(), true, 1},
      {Value(), Value(), true, 0},
      {Value(DBNull()), Value(5), true, -1},
      {Value(DBNull()), Value(), true, 0},
      {Value(u"abc"), Value(u"ABC"), true, 0},
      {Value(u"abc"), Value(u"abd"), false, 1},
      {Value(5), Value(3), true, 1},
      {Value(std::vector<std::uint8_t>{1}), Value(3), true, 0},  // no ordering: equal
  };
  for (const Case& c : cases) {
    const int result = Sorting::CompareValues(c.a, c.b, c.ascending);
    // Reduces the result to its sign, because the table fixes the direction and not the size of
    // the number.
    EXPECT_EQ((result > 0) - (result < 0), c.expected) << ToUtf8(c.a.ToString());
  }
  EXPECT_THROW(Sorting::CompareValues(Value(u"a"), Value(5)), InvalidCastException);
  // Both hold the number 1, but one as int and the other as long, and CompareObjects refuses to
  // mix types.
  EXPECT_THROW(Sorting::CompareObjects(Value(1), Value(1L)), ArgumentException);
  CultureInfo::SetCurrentCulture(saved);
}

TEST(Sorting, SortByOrderedArguments) {
  using Key = std::shared_ptr<std::u16string>;
  const Key a = std::make_shared<std::u16string>(u"a");
  const Key b = std::make_shared<std::u16string>(u"b");
  const Key c = std::make_shared<std::u16string>(u"c");
  const Key x = std::make_shared<std::u16string>(u"x");
  struct Item {
    Key key;
  };
  std::vector<Item> items{{nullptr}, {a}, {b}, {c}, {x}};
  const std::vector<Key> order{c, a, b};
  // Keys named in order follow its sequence: c, a, b. An unlisted key such as x goes ahead of
  // them, and an item without a key goes to the end.
  Sorting::Sort(items, order, [](const Item& item) { return item.key; });
  std::vector<Key> keys;
  for (const Item& item : items) keys.push_back(item.key);
  EXPECT_EQ(keys, (std::vector<Key>{x, c, a, b, nullptr}));
}

}  // namespace
