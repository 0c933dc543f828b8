/*
 * Covers the forgiving lookups and removals that ExDictionary offers besides the ordinary map
 * operations. Lookups answer null or absent keys with a default, and entries can be found or
 * removed by value. Several cases use a default key or value that is really stored, since a
 * default result then looks the same as a miss.
 */
#include <calvaron/collections/exdictionary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

TEST(ExDictionary, LookupsGiveDefaultsForNullAndAbsentKeys) {
  ExDictionary<std::optional<std::u16string>, int> map;
  map.Add(u"a", 1);
  EXPECT_EQ(map.TryGetValue(std::nullopt, 5), 5);
  EXPECT_EQ(map.TryGetValue(u"b", 5), 5);
  EXPECT_EQ(map.TryGetValue(u"a", 5), 1);
  EXPECT_EQ(map.TryGetValue(u"b"), 0);
  // A failed TryAdd leaves the stored value alone, as the next lookup shows.
  EXPECT_FALSE(map.TryAdd(u"a", 2));
  EXPECT_EQ(map.TryGetValue(u"a"), 1);
  EXPECT_FALSE(map.TryRemove(std::nullopt));
  EXPECT_TRUE(map.TryRemove(u"a"));
  EXPECT_FALSE(map.TryRemove(u"a"));
}

TEST(ExDictionary, TryGetRemoveKeepsEntriesWithDefaultValues) {
  ExDictionary<int, std::shared_ptr<Object>> map;
  class Item : public Object {};
  auto item = std::make_shared<Item>();
  map.Add(1, nullptr);
  map.Add(2, item);
  // The stored null equals the default value, so the entry is treated as nothing to remove and
  // stays. The result alone does not tell this from an absent key.
  EXPECT_EQ(map.TryGetRemove(1), nullptr);
  EXPECT_TRUE(map.ContainsKey(1));
  EXPECT_EQ(map.TryGetRemove(2), item);
  EXPECT_FALSE(map.ContainsKey(2));
}

TEST(ExDictionary, ReverseLookups) {
  ExDictionary<int, std::u16string> map;
  map.Add(0, u"zero");
  map.Add(1, u"one");
  map.Add(2, u"one");
  // The order of keys is not relied on, so they are sorted before comparing.
  auto keys = map.ForEachKeysByValue(u"one").ToVector();
  std::ranges::sort(keys);
  EXPECT_EQ(keys, (std::vector<int>{1, 2}));
  EXPECT_EQ(map.GetKeyByValue(u"zero"), 0);
  // The miss returns 0, the same as the real key just above. RemoveByValue therefore cannot trust
  // this result to decide what to remove.
  EXPECT_EQ(map.GetKeyByValue(u"none"), 0);

  map.RemoveByValue(u"none");  // must not remove key 0, the default key
  EXPECT_EQ(map.Count(), 3);
  EXPECT_FALSE(map.TryRemoveByValue(u"none"));
  EXPECT_TRUE(map.TryRemoveByValue(u"zero"));
  EXPECT_FALSE(map.ContainsKey(0));
  map.RemoveByValue(u"one");
  EXPECT_EQ(map.Count(), 1);
}

TEST(ExDictionary, KeyArrays) {
  ExDictionary<int, int> map;
  map.Add(4, 40);
  map.Add(5, 50);
  auto keys = map.GetKeyArray();
  std::ranges::sort(keys);
  EXPECT_EQ(keys, (std::vector<int>{4, 5}));
  // The argument reserves leading slots: 2 free ones plus 2 keys give size 4, with the free slots
  // holding 0.
  auto shifted = map.GetKeyArray(2);
  ASSERT_EQ(shifted.size(), 4u);
  EXPECT_EQ(shifted[0], 0);
  EXPECT_EQ(shifted[1], 0);
  EXPECT_THROW(map.GetKeyArray(-1), ArgumentOutOfRangeException);
}
