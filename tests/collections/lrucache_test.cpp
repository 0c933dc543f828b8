/*
 * Checks a cache of fixed capacity that drops the least recently used entry when a new key would
 * exceed the limit, and an ordered list of distinct items. Setting a key, Item and TryItem count
 * as a use and move the key to the back of KeysByUse, while TryGetValue does not. Small tables pin
 * down what gets evicted, two tests look at the cache's state when a copy throws or a value is
 * destroyed during SetItem, and a long random run compares the cache with a plain vector kept in
 * order of use.
 */
#include <calvaron/collections/lrucache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using Calvaron::ObjectModel::IndexedLinkedList;
using Calvaron::ObjectModel::LRUCache;

namespace {

// The tables care about which keys remain and not about the order Keys returns them in, so both
// sides are compared in sorted order.
std::vector<char> SortedKeys(const LRUCache<char, int>& cache) {
  auto keys = cache.Keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Each step: 's' sets the key (value 1), 'S' sets it again (value 2), 'r' reads it, 't'
// looks it up without a use.
struct Step {
  // Besides the operations listed above, 'u' reads through TryItem and expects the key to be
  // present.
  char op;
  char key;
};

}  // namespace

TEST(LRUCache, EvictionTable) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<char> remaining;
  };
  // The capacity is 2, so the third distinct key pushes one entry out. In the first case reading A
  // leaves B as the oldest, and storing C drops B. In the last case the lookup of A does not count
  // as a use, so A is still the oldest and is the one to go.
  const Case cases[] = {
      {"read refreshes", {{'s', 'A'}, {'s', 'B'}, {'r', 'A'}, {'s', 'C'}}, {'A', 'C'}},
      {"replace refreshes", {{'s', 'A'}, {'s', 'B'}, {'S', 'A'}, {'s', 'C'}}, {'A', 'C'}},
      {"TryItem refreshes", {{'s', 'A'}, {'s', 'B'}, {'u', 'A'}, {'s', 'C'}}, {'A', 'C'}},
      {"one per insertion", {{'s', 'A'}, {'s', 'B'}, {'s', 'C'}, {'s', 'D'}}, {'C', 'D'}},
      {"TryGetValue is no use", {{'s', 'A'}, {'s', 'B'}, {'t', 'A'}, {'s', 'C'}}, {'B', 'C'}},
  };
  for (const auto& c : cases) {
    LRUCache<char, int> cache(2);
    for (const Step& step : c.steps) {
      int value = 0;
      switch (step.op) {
        case 's': cache.SetItem(step.key, 1); break;
        case 'S': cache.SetItem(step.key, 2); break;
        case 'r': static_cast<void>(cache.Item(step.key)); break;
        case 'u': EXPECT_NE(cache.TryItem(step.key), nullptr); break;
        case 't': EXPECT_TRUE(cache.TryGetValue(step.key, value)); break;
      }
      EXPECT_LE(cache.Count(), 2);
    }
    EXPECT_EQ(SortedKeys(cache), c.remaining) << c.name;
  }
}

TEST(LRUCache, DictionaryOperations) {
  LRUCache<std::u16string, int> cache(3);
  cache.Add(u"a", 1);
  cache.Add({u"b", 2});
  try {
    cache.Add(u"a", 9);
    FAIL();
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), u"An attempt was made to insert a duplicate key in the cache.");
  }
  EXPECT_EQ(cache.Item(u"a"), 1);  // value unchanged by the failed Add
  // The successful Item read moved a behind b. The failed lookup of zz that follows must leave
  // this order alone.
  EXPECT_EQ(cache.KeysByUse(), (std::vector<std::u16string>{u"b", u"a"}));
  EXPECT_THROW(cache.Item(u"zz"), KeyNotFoundException);
  EXPECT_EQ(cache.KeysByUse(), (std::vector<std::u16string>{u"b", u"a"}));
  EXPECT_TRUE(cache.Contains({u"a", 1}));
  EXPECT_FALSE(cache.Contains({u"a", 2}));
  // The pair form removes an entry only if its value matches too, so a with 2 stays and a with 1
  // goes.
  EXPECT_FALSE(cache.Remove(std::pair<std::u16string, int>{u"a", 2}));
  EXPECT_TRUE(cache.Remove(std::pair<std::u16string, int>{u"a", 1}));
  EXPECT_FALSE(cache.ContainsKey(u"a"));
  EXPECT_TRUE(cache.Remove(u"b"));
  EXPECT_FALSE(cache.Remove(u"b"));
  cache.SetItem(u"x", 5);
  std::vector<std::pair<std::u16string, int>> copy(3);
  cache.CopyTo(copy, 2);
  EXPECT_EQ(copy[2], (std::pair<std::u16string, int>{u"x", 5}));
  // The cache holds one entry, and index 3 of a three-element vector leaves no slot for it.
  EXPECT_THROW(cache.CopyTo(copy, 3), ArgumentException);
  int seen = 0;
  for (const auto& [key, value] : cache) seen += value;
  EXPECT_EQ(seen, 5);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_TRUE(cache.KeysByUse().empty());
  EXPECT_FALSE(cache.IsReadOnly());
}

TEST(LRUCache, CapacityMustBePositiveAndHugeIsCheap) {
  for (int capacity : {0, -1, INT_MIN}) {
    try {
      LRUCache<int, int> cache(capacity);
      FAIL();
    } catch (const ArgumentException& e) {
      EXPECT_EQ(e.Message(), u"capacity should always be bigger than 0");
    }
  }
  LRUCache<int, int> unbounded(INT_MAX);  // reserving INT_MAX buckets would exhaust memory
  for (int k = 0; k < 5000; ++k) unbounded.SetItem(k, k);
  EXPECT_EQ(unbounded.Count(), 5000);
}

namespace {

// The copy constructor throws while the flag is raised, which makes storing a value fail at a
// chosen moment. Declaring it also suppresses the implicit move constructor, so temporaries are
// copied as well. The flag is shared by all instances, so a test that raises it has to lower it
// again.
struct Throwing {
  static inline bool fail = false;
  Throwing() = default;
  Throwing(const Throwing&) {
    if (fail) throw std::runtime_error("copy");
  }
  Throwing& operator=(const Throwing&) = default;
};

// A value whose destructor reads the cache it was in.
struct Probe;
using ProbeCache = LRUCache<int, std::shared_ptr<Probe>>;
// The destructor appends the cache's count and then its keys, so seen holds a picture of the cache
// at that instant. Both pointers are borrowed and must outlive the probe. A probe whose cache
// pointer stays null records nothing.
struct Probe {
  ProbeCache* cache = nullptr;
  std::vector<int>* seen = nullptr;
  ~Probe() {
    if (cache != nullptr) {
      seen->push_back(cache->Count());
      for (const auto& [key, value] : *cache) seen->push_back(key);  // walks every entry
    }
  }
};

}  // namespace

TEST(LRUCache, FailedInsertionLeavesCacheConsistent) {
  LRUCache<int, Throwing> cache(2);
  cache.SetItem(1, Throwing{});
  Throwing::fail = true;
  // Default construction does not throw, so the failure comes from copying this object during the
  // call to SetItem.
  const Throwing value;
  EXPECT_THROW(cache.SetItem(2, value), std::runtime_error);
  Throwing::fail = false;
  EXPECT_FALSE(cache.ContainsKey(2));
  EXPECT_EQ(cache.KeysByUse(), std::vector<int>{1});
  cache.SetItem(3, Throwing{});
  cache.SetItem(4, Throwing{});  // evicts 1; had 2 been half-inserted this would break
  EXPECT_EQ(cache.KeysByUse(), (std::vector<int>{3, 4}));
}

TEST(LRUCache, EvictedValueDiesAfterBookkeeping) {
  std::vector<int> seen;
  {
    ProbeCache cache(1);
    auto first = std::make_shared<Probe>();
    first->cache = &cache;
    first->seen = &seen;
    // The move leaves no reference behind in the test, so the probe dies when the cache lets go of
    // it.
    cache.SetItem(1, std::move(first));
    // The picture {1, 2} means a count of one and the key 2. The evicted probe must therefore be
    // destroyed after its own entry is gone and the new one is fully linked, or its walk would
    // meet a half-updated cache.
    cache.SetItem(2, std::make_shared<Probe>());  // evicts 1 while the cache holds only 2
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    seen.clear();
    auto replaced = std::make_shared<Probe>();
    replaced->cache = &cache;
    replaced->seen = &seen;
    // This releases the plain probe stored under key 2, which has no cache pointer and records
    // nothing, so seen stays empty until the next call replaces this one.
    cache.SetItem(2, std::move(replaced));
    cache.SetItem(2, std::make_shared<Probe>());  // the old value sees the new state
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  }
}

TEST(IndexedLinkedList, OrderAndErrors) {
  IndexedLinkedList<std::u16string> list;
  EXPECT_THROW(list.RemoveFirst(), InvalidOperationException);
  EXPECT_THROW(static_cast<void>(list.First()), InvalidOperationException);
  list.Add(u"a");
  list.Add(u"b");
  list.Add(u"c");
  EXPECT_THROW(list.Add(u"b"), ArgumentException);
  EXPECT_EQ(list.ToArray(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_FALSE(list.Remove(u"zz"));
  EXPECT_TRUE(list.Remove(u"b"));
  EXPECT_EQ(list.First(), u"a");
  list.RemoveFirst();
  EXPECT_EQ(list.First(), u"c");
  EXPECT_EQ(list.Count(), 1);
  // RemoveFirst dropped a earlier, so it is no longer a duplicate and joins at the end, behind c.
  list.Add(u"a");
  EXPECT_EQ(list.ToArray(), (std::vector<std::u16string>{u"c", u"a"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Contains(u"c"));
}

TEST(LRUCache, AgreesWithAReferenceModelOverRandomOperations) {
  // Reference: keys from least to most recently used, in a plain vector.
  std::mt19937 random(5);
  // There are 600 possible keys. Capacity 1 makes evictions frequent, while 300 holds up to half
  // of the keys, so that hits and misses both occur often.
  for (int capacity : {1, 7, 300}) {
    LRUCache<int, int> cache(capacity);
    // Pairs of key and value with the oldest use in front, so the front element is the next to be
    // evicted.
    std::vector<std::pair<int, int>> model;
    auto find = [&model](int key) {
      return std::find_if(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
    };
    for (int step = 0; step < 20000; ++step) {
      const int key = static_cast<int>(random() % 600) * 1024;  // strided keys share low bits
      // Two of the four draws set a key, so about half of the steps write, a quarter read and a
      // quarter remove.
      switch (random() % 4) {
        case 0:
        case 1: {
          cache.SetItem(key, step);
          // Erasing before appending turns an update into a move to the back. The size can then
          // exceed the capacity only when the key was new.
          if (auto it = find(key); it != model.end()) model.erase(it);
          model.emplace_back(key, step);
          if (static_cast<int>(model.size()) > capacity) model.erase(model.begin());
          break;
        }
        case 2: {
          int* value = cache.TryItem(key);
          auto it = find(key);
          ASSERT_EQ(value != nullptr, it != model.end());
          if (value != nullptr) {
            EXPECT_EQ(*value, it->second);
            // Copied first, because the erase invalidates the iterator.
            auto entry = *it;
            model.erase(it);
            model.push_back(entry);
          }
          break;
        }
        default: {
          EXPECT_EQ(cache.Remove(key), find(key) != model.end());
          if (auto it = find(key); it != model.end()) model.erase(it);
        }
      }
    }
    std::vector<int> expected;
    for (const auto& e : model) expected.push_back(e.first);
    EXPECT_EQ(cache.KeysByUse(), expected);
    // Walking the entries must meet as many as Count reports; the two would differ if the links
    // and the counter drifted apart.
    EXPECT_EQ(static_cast<int>(std::distance(cache.begin(), cache.end())), cache.Count());
  }
}
