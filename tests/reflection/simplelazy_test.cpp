/*
 * Checks a small holder that tracks whether a value still has to be loaded, combining a loaded
 * flag with the value itself. BeginLoad answers and sets the flag in one step.
 */
#include <calvaron/reflection/simplelazy.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Calvaron::Framework::SimpleLazy;

TEST(SimpleLazy, BeginLoadSaysYesOnlyOnce) {
  SimpleLazy<std::shared_ptr<int>> lazy;
  EXPECT_TRUE(lazy.NeedLoad());
  EXPECT_FALSE(lazy.HasValue());
  EXPECT_TRUE(lazy.BeginLoad());
  EXPECT_TRUE(lazy.IsLoaded());
  // The load yielded the default value: it is not started again.
  EXPECT_FALSE(lazy.BeginLoad());
  EXPECT_FALSE(lazy.NeedLoad());
}

TEST(SimpleLazy, ValueCountsAsLoadedEvenWhenTheFlagIsReset) {
  SimpleLazy<std::u16string> lazy;
  lazy.SetValue(u"ready");
  // With the flag cleared, the stored value alone must keep NeedLoad false.
  lazy.SetIsLoaded(false);
  EXPECT_TRUE(lazy.HasValue());
  EXPECT_FALSE(lazy.NeedLoad());
  EXPECT_FALSE(lazy.BeginLoad());

  lazy.SetValue(u"");
  EXPECT_FALSE(lazy.HasValue());
  EXPECT_TRUE(lazy.BeginLoad());
}

}  // namespace
