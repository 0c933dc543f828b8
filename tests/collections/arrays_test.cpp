/*
 * Pins down how the Arrays helpers treat awkward input. Comparing and reading accept null
 * pointers, empty arrays and bad indexes and answer with false, zero or a given fallback. Cutting
 * is stricter: negative counts and ranges that leave the array raise ArgumentOutOfRangeException.
 */
#include <calvaron/collections/arrays.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

TEST(Arrays, ContentEqualsHandlesIdentityNullsAndLengths) {
  const std::vector<int> a{1, 2, 3};
  const std::vector<int> b{1, 2, 3};
  const std::vector<int> shorter{1, 2};
  const std::vector<int>* none = nullptr;
  EXPECT_TRUE(Arrays::ContentEquals(a, a));
  EXPECT_TRUE(Arrays::ContentEquals(a, b));
  EXPECT_FALSE(Arrays::ContentEquals(a, shorter));
  EXPECT_FALSE(Arrays::ContentEquals(&a, none));
  EXPECT_TRUE(Arrays::ContentEquals(none, none));
  EXPECT_TRUE(Arrays::ContentEquals(std::vector<Value>{Value(), Value(1)},
                                    std::vector<Value>{Value(), Value(1)}));
  // The number is the same but one Value holds an int and the other a long, so they do not count
  // as equal.
  EXPECT_FALSE(Arrays::ContentEquals(std::vector<Value>{Value(1)}, std::vector<Value>{Value(1L)}));
}

TEST(Arrays, ReadsAreSafeForNullEmptyAndOutOfRange) {
  const std::vector<int> values{4, 5};
  const std::vector<int>* none = nullptr;
  EXPECT_EQ(Arrays::LengthOf(none), 0);
  EXPECT_FALSE(Arrays::IsSingle(none));
  EXPECT_TRUE(Arrays::IsSingle(std::array<int, 1>{7}));
  EXPECT_EQ(Arrays::LastOf(values), 5);
  // An empty array gives the default of the element type, which for int cannot be told from a
  // stored 0.
  EXPECT_EQ(Arrays::LastOf(std::vector<int>{}), 0);
  EXPECT_EQ(Arrays::TryGet(values, 1), 5);
  EXPECT_EQ(Arrays::TryGet(values, 2, -1), -1);
  EXPECT_EQ(Arrays::TryGet(values, -1, -1), -1);
  EXPECT_EQ(Arrays::TryGet(none, 0, -1), -1);
  // A null element is kept as an element, so the size stays 1.
  EXPECT_EQ(Arrays::ToObjectArray(std::vector<std::shared_ptr<Object>>{nullptr}).size(), 1u);
}

TEST(Arrays, MakingArrays) {
  const std::vector<int> values{1, 2, 3, 4};
  EXPECT_EQ(Arrays::Truncate(values, 9), values);
  EXPECT_EQ(Arrays::Truncate(values, 2), (std::vector<int>{1, 2}));
  EXPECT_THROW(Arrays::Truncate(values, -1), ArgumentOutOfRangeException);
  EXPECT_EQ(Arrays::Append(values, 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Arrays::SubArray(values, 1, 2), (std::vector<int>{2, 3}));
  // A start equal to the length is valid when nothing is taken from there.
  EXPECT_EQ(Arrays::SubArray(values, 4, 0), std::vector<int>{});
  // With four elements, {3, 2} would end at 5 and {5, 0} starts past the end. In {1, 2147483647}
  // start plus length exceeds the int range, so a bounds check that simply adds them would
  // overflow.
  for (auto [start, length] : {std::pair{-1, 1}, {0, -1}, {3, 2}, {5, 0}, {1, 2147483647}}) {
    EXPECT_THROW(Arrays::SubArray(values, start, length), ArgumentOutOfRangeException)
        << start << ' ' << length;
  }
}
