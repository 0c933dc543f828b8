/*
 * Checks the two ways to look up a map entry and insert it when missing: GetOrCreate makes the
 * value itself, GetOrAdd takes it from a factory or an argument. Both return a reference to the
 * element inside the map, so the tests change entries through the result and read them back from
 * the container. Ordered and unordered maps are both used, because a rehash in the latter is what
 * could upset an insertion in progress.
 */
#include <calvaron/reflection/dictionaryextensions.h>

#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Calvaron::Framework::DictionaryExtensions;
using Calvaron::Framework::InvalidOperationException;

struct Group {
  std::vector<int> Members;
};

TEST(DictionaryExtensions, GetOrCreateMakesObjectsForPointersAndDefaultsForValues) {
  std::map<std::u16string, std::shared_ptr<Group>> groups;
  auto& staff = DictionaryExtensions::GetOrCreate(groups, u"staff");
  ASSERT_NE(staff, nullptr);
  staff->Members.push_back(1);
  EXPECT_EQ(DictionaryExtensions::GetOrCreate(groups, u"staff"), staff);
  EXPECT_EQ(groups.size(), 1u);

  std::unordered_map<int, std::vector<int>> buckets;
  DictionaryExtensions::GetOrCreate(buckets, 7).push_back(1);
  DictionaryExtensions::GetOrCreate(buckets, 7).push_back(2);
  EXPECT_EQ(buckets[7], (std::vector<int>{1, 2}));

  std::map<int, int> counts;
  // The post-increment yields the fresh 0 and then writes 1 into the map through the returned
  // reference.
  EXPECT_EQ(DictionaryExtensions::GetOrCreate(counts, 1)++, 0);
  EXPECT_EQ(counts[1], 1);

  std::map<int, std::unique_ptr<Group>> owned;
  EXPECT_NE(DictionaryExtensions::GetOrCreate(owned, 1), nullptr);
  std::map<int, std::optional<Group>> optional;
  EXPECT_TRUE(DictionaryExtensions::GetOrCreate(optional, 1).has_value());
}

TEST(DictionaryExtensions, GetOrAddCallsTheFactoryOnlyForAMissingKey) {
  std::map<int, std::u16string> names{{1, u"one"}};
  int calls = 0;
  auto factory = [&] {
    ++calls;
    return std::u16string(u"made");
  };
  EXPECT_EQ(DictionaryExtensions::GetOrAdd(names, 1, factory), u"one");
  EXPECT_EQ(DictionaryExtensions::GetOrAdd(names, 2, factory), u"made");
  EXPECT_EQ(DictionaryExtensions::GetOrAdd(names, 2, factory), u"made");
  // Key 1 was present and the second request for key 2 found the stored text, so one call is left.
  EXPECT_EQ(calls, 1);

  EXPECT_EQ(DictionaryExtensions::GetOrAdd(names, 3, std::u16string(u"given")), u"given");
  EXPECT_EQ(DictionaryExtensions::GetOrAdd(names, 3, std::u16string(u"other")), u"given");
}

TEST(DictionaryExtensions, FactoryThatChangesTheMapOrFailsLeavesItConsistent) {
  std::unordered_map<int, int> values;
  // The factory grows the map (forcing rehashes) and even stores the key itself.
  auto& kept = DictionaryExtensions::GetOrAdd(values, 0, [&] {
    for (int i = 1; i < 100; ++i) values[i] = i;
    // The factory's own entry wins: key 0 already holds 42 when the factory returns, so its 7 is
    // dropped.
    values[0] = 42;
    return 7;
  });
  EXPECT_EQ(kept, 42);
  EXPECT_EQ(&kept, &values.at(0));

  std::map<int, int> untouched;
  EXPECT_THROW(DictionaryExtensions::GetOrAdd(
                   untouched, 1, []() -> int { throw InvalidOperationException(u"no"); }),
               InvalidOperationException);
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
