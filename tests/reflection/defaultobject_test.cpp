/*
 * Exercises the per-type default instance: class types derived from Object come back as a shared
 * pointer, while int, strings and the plain struct Point come back as a const reference to a
 * value. The helper classes count or disturb their own construction, so a test can tell how often
 * a constructor ran. Those counters are static and last for the whole process, so each helper
 * belongs to one test, and using it in another would break the exact counts.
 */
#include <calvaron/reflection/defaultobject.h>
#include <calvaron/reflection/singleton.h>

#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace DefaultObjectTest {

using Calvaron::Framework::DefaultObject;
using Calvaron::Framework::InvalidOperationException;
using Calvaron::Framework::Object;
using Calvaron::Framework::Singleton;

class Registry : public Object, public DefaultObject<Registry> {
 public:
  Registry() { ++made; }
  std::vector<std::u16string> Names;
  static inline std::atomic<int> made{0};
};

struct Point {
  int X = 7;
  int Y = 0;
};

class Raced : public Object {
 public:
  Raced() {
    ++made;
    // Giving up the time slice inside the constructor widens the window in which a second thread
    // could start another construction.
    std::this_thread::yield();
  }
  static inline std::atomic<int> made{0};
};

class FailsOnce : public Object {
 public:
  FailsOnce() {
    // The first construction sees 0 and throws, the second sees 1 and succeeds, which leaves
    // attempts at 2.
    if (attempts++ == 0) throw InvalidOperationException(u"first attempt");
  }
  static inline int attempts = 0;
};

class UsesItself : public Object {
 public:
  UsesItself() { (void)DefaultObject<UsesItself>::Default(); }
};

TEST(DefaultObject, GivesOneInstancePerTypeSeparateFromTheSingleton) {
  const auto& registry = Registry::Default();
  static_assert(std::is_same_v<decltype(Registry::Default()), const std::shared_ptr<Registry>&>);
  ASSERT_NE(registry, nullptr);
  registry->Names.push_back(u"first");
  EXPECT_EQ(DefaultObject<Registry>::Default(), registry);
  EXPECT_EQ(Registry::Default()->Names.size(), 1u);

  const auto& single = Singleton<Registry>::Instance();
  EXPECT_NE(single, registry);
  EXPECT_EQ(Singleton<Registry>::Instance(), single);
  // One Registry was made for the default and one for the singleton; the repeated calls above
  // added none.
  EXPECT_EQ(Registry::made, 2);
}

TEST(DefaultObject, ValueTypeGivesItsValueInitialisedValue) {
  static_assert(std::is_same_v<decltype(DefaultObject<int>::Default()), const int&>);
  EXPECT_EQ(DefaultObject<int>::Default(), 0);
  EXPECT_EQ(DefaultObject<std::u16string>::Default(), u"");
  EXPECT_EQ(DefaultObject<Point>::Default().X, 7);
  EXPECT_EQ(&DefaultObject<Point>::Default(), &DefaultObject<Point>::Default());
  EXPECT_NE(&DefaultObject<Point>::Default(), &Singleton<Point>::Instance());
}

TEST(DefaultObject, ThreadsUsingItFirstTogetherGetOneInstance) {
  constexpr int threadCount = 8;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<const Raced*> seen(threadCount);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = DefaultObject<Raced>::Default().get();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  for (const Raced* one : seen) EXPECT_EQ(one, seen[0]);
  EXPECT_EQ(Raced::made, 1);
}

TEST(DefaultObject, ConstructionErrorPropagatesAndTheNextUseTriesAgain) {
  EXPECT_THROW(DefaultObject<FailsOnce>::Default(), InvalidOperationException);
  EXPECT_NE(DefaultObject<FailsOnce>::Default(), nullptr);
  EXPECT_EQ(FailsOnce::attempts, 2);
}

TEST(DefaultObject, ConstructionUsingItsOwnDefaultRaises) {
  EXPECT_THROW(DefaultObject<UsesItself>::Default(), InvalidOperationException);
}

}  // namespace DefaultObjectTest
