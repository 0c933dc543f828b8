/*
 * Shows that a bag finds objects by exact type, gives a default instead of an error when nothing
 * fits, and hands out sequences that follow later changes.
 */
#include <calvaron/collections/objectbag.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

class Options : public Object {
 public:
  explicit Options(int level = 0) : level_(level) {}
  int Level() const { return level_; }

 private:
  int level_;
};
class PrintOptions : public Options {
 public:
  using Options::Options;
};

}  // namespace

TEST(ObjectBag, FindsByExactTypeOnly) {
  ObjectBag bag;
  bag.AddObject(std::make_shared<PrintOptions>(1));
  bag.AddObject(std::shared_ptr<Options>());
  bag.AddObject(std::optional<int>());
  bag.AddObject(42);
  EXPECT_EQ(bag.Count(), 2);  // nulls are not added
  // PrintOptions derives from Options, yet asking for the base finds nothing.
  EXPECT_EQ(bag.GetObject<Options>(), nullptr);
  EXPECT_EQ(bag.GetObject<PrintOptions>()->Level(), 1);
  EXPECT_EQ(bag.GetObject<int>(), 42);
  // The int 42 is not converted to long, so the default 0 comes back.
  EXPECT_EQ(bag.GetObject<long>(), 0L);
  EXPECT_EQ(bag.GetObject<std::u16string>(), u"");
}

TEST(ObjectBag, TakesAndEnumerates) {
  ObjectBag bag;
  bag.AddObject(std::make_shared<Options>(1));
  bag.AddObject(std::make_shared<Options>(2));
  bag.AddObject(std::make_shared<PrintOptions>(3));
  auto all = bag.GetObjects<Options>();
  EXPECT_EQ(all.ToVector().size(), 2u);
  // Taking removes just the match; level 1 stays in the bag.
  auto second = bag.TakeObject<Options>([](const auto& o) { return o->Level() == 2; });
  EXPECT_EQ(second->Level(), 2);
  EXPECT_EQ(bag.Count(), 2);
  EXPECT_EQ(all.ToVector().size(), 1u);  // the sequence reads the bag again
  // Without a match the result is null and the bag keeps its count.
  EXPECT_EQ(bag.TakeObject<Options>([](const auto&) { return false; }), nullptr);
  EXPECT_EQ(bag.Count(), 2);
}
