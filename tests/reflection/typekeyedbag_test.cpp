/*
 * Tests a container that uses the static type of a value as its key, so it holds at most one value
 * per type. Add refuses a type already present, whereas Set replaces or inserts.
 */
#include <calvaron/reflection/typekeyedbag.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Calvaron::Framework::ArgumentException;
using Calvaron::Framework::KeyNotFoundException;
using Calvaron::Framework::TypeKeyedBag;

TEST(TypeKeyedBag, KeepsOneValuePerExactType) {
  TypeKeyedBag bag;
  bag.Add(1);
  // long is a key apart from int, even on platforms where both have the same size.
  bag.Add(2L);
  bag.Add(std::u16string(u"text"));
  EXPECT_EQ(bag.Get<int>(), 1);
  EXPECT_EQ(bag.Get<long>(), 2L);
  EXPECT_EQ(bag.Get<std::u16string>(), u"text");
  EXPECT_EQ(bag.Count(), 3);

  bag.Set(5);
  EXPECT_EQ(bag.Get<int>(), 5);
  // The type is spelled out because a plain 3 would replace the int.
  bag.Set<short>(3);
  EXPECT_EQ(bag.Count(), 4);
  EXPECT_TRUE(bag.Remove<short>());
  EXPECT_FALSE(bag.Contains<short>());
}

TEST(TypeKeyedBag, AddOfPresentTypeRaisesAndKeepsTheValue) {
  TypeKeyedBag bag;
  bag.Add(std::make_shared<int>(1));
  EXPECT_THROW(bag.Add(std::make_shared<int>(2)), ArgumentException);
  EXPECT_EQ(*bag.Get<std::shared_ptr<int>>(), 1);
}

TEST(TypeKeyedBag, MissingTypeRaisesOrGivesNothing) {
  TypeKeyedBag bag;
  bag.Add(1);
  EXPECT_THROW(bag.Get<unsigned>(), KeyNotFoundException);
  EXPECT_EQ(bag.TryGet<unsigned>(), std::nullopt);
  EXPECT_EQ(bag.TryGet<int>(), 1);
}

}  // namespace
