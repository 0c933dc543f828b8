/*
 * Tests a cache that holds one instance per type, made on first request from the type's catalogue
 * entry. Separate caches are used where a test needs a clean start, while the threading and
 * recursion tests go through the process-wide Default cache. Get and Find look without creating,
 * whereas GetOrCreate creates, stores and then converts to the requested type.
 */
#include <calvaron/reflection/instancecache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace InstanceCacheTest {

using Calvaron::Framework::InstanceCache;
using Calvaron::Framework::InvalidCastException;
using Calvaron::Framework::InvalidOperationException;
using Calvaron::Framework::NotSupportedException;
using Calvaron::Framework::Object;
using Calvaron::Framework::Type;
using Calvaron::Framework::TypeOf;
using Calvaron::Framework::Value;

struct IFormatter {
  virtual ~IFormatter() = default;
};

class CsvFormatter : public Object, public IFormatter {
 public:
  CsvFormatter() {
    ++made;
    std::this_thread::yield();
  }
  static inline std::atomic<int> made{0};
};
CALVARON_TYPE(CsvFormatter, u"InstanceCacheTest.CsvFormatter") { type.Interfaces<IFormatter>(); }

class Other : public Object {};
CALVARON_TYPE(Other, u"InstanceCacheTest.Other") {}

class Recursive : public Object {
 public:
  // Asks the same shared cache for the type still under construction, so the error is raised only
  // if the cache notices the nested request.
  Recursive() { (void)InstanceCache::Default()->GetOrCreate<Recursive>(); }
};
CALVARON_TYPE(Recursive, u"InstanceCacheTest.Recursive") {}

TEST(InstanceCache, MakesOneInstancePerTypeAndConvertsIt) {
  InstanceCache cache;
  EXPECT_EQ(cache.Get<CsvFormatter>(), nullptr);
  const auto first = cache.GetOrCreate<CsvFormatter>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.GetOrCreate<CsvFormatter>(), first);
  EXPECT_EQ(cache.Get<CsvFormatter>(), first);

  const auto asInterface = cache.GetOrCreate<IFormatter>(TypeOf<CsvFormatter>());
  // The interface is a second base and may sit at another address than the object's start, so the
  // expected pointer needs the cast too.
  EXPECT_EQ(asInterface.get(), static_cast<IFormatter*>(first.get()));
  EXPECT_EQ(cache.GetOrCreate(TypeOf<CsvFormatter>()).As<std::shared_ptr<CsvFormatter>>(), first);

  // Another cache has instances of its own.
  InstanceCache other;
  EXPECT_NE(other.GetOrCreate<CsvFormatter>(), first);
}

TEST(InstanceCache, ErrorsOfTypeAndConversion) {
  InstanceCache cache;
  EXPECT_THROW(cache.GetOrCreate<Other>(TypeOf<CsvFormatter>()), InvalidCastException);
  EXPECT_NE(cache.Get<CsvFormatter>(), nullptr);  // made and stored all the same
  EXPECT_THROW(cache.GetOrCreate<IFormatter>(), NotSupportedException);
  EXPECT_THROW(InstanceCache::Default()->GetOrCreate<Recursive>(), InvalidOperationException);
}

TEST(InstanceCache, DefaultIsOneSharedCacheSafeForThreads) {
  const auto& cache = InstanceCache::Default();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(InstanceCache::Default(), cache);

  // The counter also includes instances made by the local caches of other tests, so only the
  // difference counts. The shared cache must not hold a CsvFormatter before this point, or the
  // difference would be 0 instead of 1.
  const int before = CsvFormatter::made;
  constexpr int threadCount = 8;
  std::vector<std::shared_ptr<CsvFormatter>> seen(threadCount);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = InstanceCache::Default()->GetOrCreate<CsvFormatter>();
      (void)InstanceCache::Default()->GetOrCreate<Other>();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  for (const auto& one : seen) EXPECT_EQ(one, seen[0]);
  EXPECT_EQ(CsvFormatter::made, before + 1);
}

TEST(InstanceCache, ValueTypesAreCachedAsValues) {
  InstanceCache cache;
  const Value zero = cache.GetOrCreate(TypeOf<int>());
  EXPECT_EQ(zero.As<int>(), 0);
  EXPECT_EQ(cache.Find(TypeOf<int>()).As<int>(), 0);
  // A type never requested gives an empty Value, unlike int, whose stored 0 is a real entry.
  EXPECT_TRUE(cache.Find(TypeOf<double>()).IsEmpty());
}

}  // namespace InstanceCacheTest
