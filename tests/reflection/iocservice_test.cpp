#include <calvaron/reflection/iocservice.h>

#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace IocTest {

using Calvaron::Framework::ArgumentException;
using Calvaron::Framework::ArgumentNullException;
using Calvaron::Framework::InvalidCastException;
using Calvaron::Framework::InvalidOperationException;
using Calvaron::Framework::NotSupportedException;
using Calvaron::Framework::Object;
using Calvaron::Framework::Type;
using Calvaron::Framework::TypeOf;
using Calvaron::Framework::Services::DelegateServiceCreator;
using Calvaron::Framework::Services::IocService;
using Calvaron::Framework::Services::TypeServiceCreator;

// The locator is process-wide and keeps registrations, so every test uses service
// types of its own. Interfaces are abstract classes (the pure destructor makes the
// markers abstract), as the type catalogue expects.
struct IGreeter {
  virtual ~IGreeter() = default;
  virtual std::u16string Greet() const = 0;
};
struct IUnregistered {
  virtual ~IUnregistered() = 0;
};
// Even a pure destructor needs a body, because the destructor of a derived class calls it.
inline IUnregistered::~IUnregistered() = default;
struct IReplaced {
  virtual ~IReplaced() = 0;
};
inline IReplaced::~IReplaced() = default;
struct INullFirst {
  virtual ~INullFirst() = 0;
};
inline INullFirst::~INullFirst() = default;
struct IWrongObject {
  virtual ~IWrongObject() = 0;
};
inline IWrongObject::~IWrongObject() = default;
struct IRejected {
  virtual ~IRejected() = 0;
};
inline IRejected::~IRejected() = default;
struct IKept {
  virtual ~IKept() = 0;
};
inline IKept::~IKept() = default;
struct IRaced {
  virtual ~IRaced() = 0;
};
inline IRaced::~IRaced() = default;

class EnglishGreeter : public Object, public IGreeter, public IReplaced, public IKept {
 public:
  std::u16string Greet() const override { return u"hello"; }
};
CALVARON_TYPE(EnglishGreeter, u"IocTest.EnglishGreeter") {
  type.Interfaces<IGreeter, IReplaced, IKept>();
}

class FrenchGreeter : public Object, public IGreeter, public IReplaced, public IKept {
 public:
  std::u16string Greet() const override { return u"bonjour"; }
};
CALVARON_TYPE(FrenchGreeter, u"IocTest.FrenchGreeter") {
  type.Interfaces<IGreeter, IReplaced, IKept>();
}

// Implements the interface in C++ but does not declare it to the catalogue.
class UndeclaredGreeter : public Object, public IRejected {};
// With no interface listed here, registering this class for IRejected must fail although the C++
// conversion would compile.
CALVARON_TYPE(UndeclaredGreeter, u"IocTest.UndeclaredGreeter") {}

class AbstractGreeter : public Object, public IRejected {
 public:
  virtual void Pure() = 0;
};
CALVARON_TYPE(AbstractGreeter, u"IocTest.AbstractGreeter") { type.Interfaces<IRejected>(); }

class NeedsArgument : public Object, public IRejected {
 public:
  // Without a default constructor the catalogue has no way to make the object, so both registering
  // it and requesting it directly raise.
  explicit NeedsArgument(int) {}
};
CALVARON_TYPE(NeedsArgument, u"IocTest.NeedsArgument") { type.Interfaces<IRejected>(); }

class Counted : public Object {
 public:
  Counted() { ++made; }
  static inline std::atomic<int> made{0};
};
CALVARON_TYPE(Counted, u"IocTest.Counted") {}

class Failing : public Object {
 public:
  Failing() {
    if (fail) throw InvalidOperationException(u"not now");
  }
  // Static, so a test can switch the outcome between requests without touching the locator.
  static inline bool fail = true;
};
CALVARON_TYPE(Failing, u"IocTest.Failing") {}

class AsksForItself : public Object {
 public:
  // The nested request arrives while the outer GetInstance is still constructing, before there is
  // any instance to return.
  AsksForItself() { (void)IocService::GetInstance<AsksForItself>(); }
};
CALVARON_TYPE(AsksForItself, u"IocTest.AsksForItself") {}

class Slow : public Object, public IRaced {
 public:
  Slow() {
    ++made;
    std::this_thread::yield();
  }
  static inline std::atomic<int> made{0};
};
CALVARON_TYPE(Slow, u"IocTest.Slow") { type.Interfaces<IRaced>(); }

// Counts occurrences of the part, not lines. The search resumes one character after each match, so
// overlapping matches count too: "aa" in "aaa" gives 2.
int CountLines(const std::u16string& text, const std::u16string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(IocService, InterfaceWithoutRegistrationGivesNullUntilRegistered) {
  // These requests must come before the registration below. They also show that a null answer is
  // not remembered, since IGreeter gives an object once it is registered.
  EXPECT_EQ(IocService::Get<IUnregistered>(), nullptr);
  EXPECT_EQ(IocService::GetInstance<IUnregistered>(), nullptr);
  EXPECT_EQ(IocService::Get<IGreeter>(), nullptr);
  EXPECT_EQ(IocService::GetInstance<IGreeter>(), nullptr);

  IocService::Register<IGreeter, EnglishGreeter>();
  const auto shared = IocService::GetInstance<IGreeter>();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Greet(), u"hello");
  EXPECT_EQ(IocService::GetInstance<IGreeter>(), shared);
  const auto fresh = IocService::Get<IGreeter>();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, shared);
  EXPECT_NE(IocService::Get<IGreeter>(), fresh);
}

TEST(IocService, ConcreteClassIsMadeThroughTheCatalogue) {
  // Other tests construct Counted as well, so the checks compare with a starting value: two Get
  // calls add 2, and the first GetInstance adds 1 more.
  const int before = Counted::made;
  const auto first = IocService::Get<Counted>();
  const auto second = IocService::Get<Counted>();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(Counted::made, before + 2);

  const auto shared = IocService::GetInstance<Counted>();
  EXPECT_EQ(IocService::GetInstance<Counted>(), shared);
  EXPECT_EQ(Counted::made, before + 3);
}

TEST(IocService, ConcreteClassWithoutFactoryRaises) {
  EXPECT_THROW(IocService::Get<NeedsArgument>(), NotSupportedException);
  EXPECT_THROW(IocService::GetInstance<NeedsArgument>(), NotSupportedException);
}

TEST(IocService, SecondRegistrationReplacesTheFirstAndIsListedOnce) {
  IocService::Register(TypeOf<IReplaced>(), TypeOf<EnglishGreeter>());
  IocService::Register<IReplaced>([] { return std::make_shared<FrenchGreeter>(); });

  const auto made = IocService::Get<IReplaced>();
  EXPECT_NE(std::dynamic_pointer_cast<FrenchGreeter>(made), nullptr);

  const std::u16string description = IocService::Description();
  // One occurrence means the second registration took over the entry of the first rather than
  // adding a line, and the next check shows that the entry describes the function.
  EXPECT_EQ(CountLines(description, u"IocTest.IReplaced"), 1);
  EXPECT_EQ(CountLines(description, u"IocTest.IReplaced => creation function"), 1);
  // The heading is the first line with its line break. If there were no break, npos + 1 wraps to 0
  // and the heading would be empty, which the next check catches. The same line closes the
  // listing, hence the count of 2 below.
  const auto heading = description.substr(0, description.find(u'\n') + 1);
  EXPECT_FALSE(heading.empty());
  EXPECT_TRUE(description.ends_with(heading));
  EXPECT_EQ(CountLines(description, heading), 2);
}

TEST(IocService, NullFromCreatorIsNotRememberedSoTheNextRequestTriesAgain) {
  int calls = 0;
  IocService::Register<INullFirst>([&calls]() -> std::shared_ptr<Object> {
    // The first call returns null and the second an EnglishGreeter, which is no INullFirst, so the
    // second request raises. Reaching the creator twice proves that the null was not kept.
    return ++calls == 1 ? nullptr : std::make_shared<EnglishGreeter>();
  });
  // Not an INullFirst, but fine here: the creator's first answer is null.
  EXPECT_EQ(IocService::GetInstance<INullFirst>(), nullptr);
  EXPECT_THROW(IocService::GetInstance<INullFirst>(), InvalidCastException);
  EXPECT_EQ(calls, 2);
}

TEST(IocService, ObjectOfWrongTypeRaisesAndIsNotRemembered) {
  IocService::Register(TypeOf<IWrongObject>(),
                       [] { return std::static_pointer_cast<Object>(std::make_shared<Counted>()); });
  EXPECT_THROW(IocService::Get<IWrongObject>(), InvalidCastException);
  EXPECT_THROW(IocService::GetInstance<IWrongObject>(), InvalidCastException);
  struct Right : Object, IWrongObject {};
  // This succeeds only because the failed GetInstance above stored nothing; a remembered Counted
  // would keep raising.
  IocService::Register<IWrongObject>([] { return std::make_shared<Right>(); });
  EXPECT_NE(IocService::GetInstance<IWrongObject>(), nullptr);
}

// Registering a type only replaces the creator; what the type cannot make, or makes
// of the wrong type, fails when the service is asked for.
TEST(IocService, TypeRegistrationReplacesTheCreatorAndGetRaisesWhatItCannotMake) {
  const Type& service = TypeOf<IRejected>();
  EXPECT_THROW(IocService::Register(service, DelegateServiceCreator::CreatorFunction()),
               ArgumentNullException);
  EXPECT_EQ(CountLines(IocService::Description(), u"IocTest.IRejected"), 0);

  IocService::Register(service, TypeOf<Counted>());  // not an IRejected
  EXPECT_EQ(CountLines(IocService::Description(), u"IocTest.IRejected => type IocTest.Counted"), 1);
  EXPECT_THROW(IocService::Get<IRejected>(), InvalidCastException);
  EXPECT_THROW(IocService::GetInstance<IRejected>(), InvalidCastException);

  const Type* unmakeable[] = {&TypeOf<AbstractGreeter>(), &TypeOf<NeedsArgument>(),
                              &TypeOf<int>(), &TypeOf<IRejected>()};
  for (const Type* implementation : unmakeable) {
    SCOPED_TRACE(Calvaron::Framework::ToUtf8(implementation->FullName()));
    IocService::Register(service, *implementation);
    EXPECT_THROW(IocService::Get<IRejected>(), NotSupportedException);
  }

  // A class that is an IRejected without declaring it to the catalogue still serves.
  IocService::Register(service, TypeOf<UndeclaredGreeter>());
  EXPECT_NE(std::dynamic_pointer_cast<UndeclaredGreeter>(IocService::GetInstance<IRejected>()),
            nullptr);
  EXPECT_EQ(CountLines(IocService::Description(), u"IocTest.IRejected"), 1);
}

TEST(IocService, ConstructionErrorReachesTheCallerAndNothingIsRemembered) {
  // Set explicitly because the flag is static and this test changes it more than once.
  Failing::fail = true;
  EXPECT_THROW(IocService::GetInstance<Failing>(), InvalidOperationException);
  Failing::fail = false;
  const auto made = IocService::GetInstance<Failing>();
  EXPECT_NE(made, nullptr);
  // Any new construction would now throw, so getting the same object back proves that the
  // constructor did not run again.
  Failing::fail = true;
  EXPECT_EQ(IocService::GetInstance<Failing>(), made);
}

TEST(IocService, ConstructionAskingForItsOwnInstanceRaisesInsteadOfRecursing) {
  EXPECT_THROW(IocService::GetInstance<AsksForItself>(), InvalidOperationException);
}

TEST(IocService, LaterRegistrationKeepsTheRememberedInstance) {
  IocService::Register<IKept, EnglishGreeter>();
  const auto shared = IocService::GetInstance<IKept>();
  IocService::Register<IKept, FrenchGreeter>();
  EXPECT_EQ(IocService::GetInstance<IKept>(), shared);
  // Get follows the newer registration at once, while GetInstance stays with the English object
  // made before it.
  EXPECT_NE(std::dynamic_pointer_cast<FrenchGreeter>(IocService::Get<IKept>()), nullptr);
}

TEST(IocService, ThreadsAskingTogetherShareOneNewInstance) {
  IocService::Register<IRaced, Slow>();
  constexpr int threadCount = 8;
  std::vector<std::shared_ptr<IRaced>> seen(threadCount);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Eight threads are released together, and the yield in the Slow constructor makes
      // overlapping first requests likely.
      seen[i] = IocService::GetInstance<IRaced>();
      // Registration and listing race with the requests too.
      IocService::Register<IRaced, Slow>();
      (void)IocService::Description();
      (void)IocService::Get<IRaced>();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto& one : seen) EXPECT_EQ(one, seen[0]);
  // With 8 threads this is 9. Registering and listing must not construct anything, or the count
  // would be higher.
  EXPECT_EQ(Slow::made, 1 + threadCount);  // one shared instance, one per Get
}

TEST(IocService, CreatorsWithoutTargetRaise) {
  TypeServiceCreator byType;
  // A creator with no implementation type set raises rather than returning null, so it cannot be
  // mistaken for a service that has no registration.
  EXPECT_THROW(byType.Create(TypeOf<IGreeter>()), InvalidOperationException);
  byType.Type = &TypeOf<EnglishGreeter>();
  EXPECT_NE(std::dynamic_pointer_cast<EnglishGreeter>(byType.Create(TypeOf<IGreeter>())),
            nullptr);

  DelegateServiceCreator byFunction;
  EXPECT_THROW(byFunction.Create(TypeOf<IGreeter>()), InvalidOperationException);
  byFunction.Creator = [] { return std::make_shared<Counted>(); };
  // Counted is no IGreeter, yet the creator hands it over: a creator does not check the type it
  // was asked for. That check comes later, when the locator converts the result.
  EXPECT_NE(byFunction.Create(TypeOf<IGreeter>()), nullptr);
}

}  // namespace IocTest
