/*
 * Checks what a class gets from Object without overriding anything: equality by identity, a
 * repeatable hash, a text form equal to the full type name, and a run-time type that is right even
 * through a base pointer. Thing is declared with a name, Anonymous is not, and Labelled replaces
 * equality and hash together.
 */
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <gtest/gtest.h>

#include <type_traits>

using namespace Calvaron::Framework;

namespace ObjectTest {

class Thing : public Object {};
CALVARON_TYPE(Thing, u"ObjectTest.Thing") {}

class Anonymous : public Object {};

class Labelled : public Object {
 public:
  explicit Labelled(int id) : id_(id) {}
  bool Equals(const Object& other) const override {
    // The cast gives null for an object of another class, so comparing with a Thing is false
    // instead of reading an id_ that is not there.
    const auto* labelled = dynamic_cast<const Labelled*>(&other);
    return labelled != nullptr && labelled->id_ == id_;
  }
  std::size_t GetHashCode() const override { return static_cast<std::size_t>(id_); }

 private:
  int id_;
};

static_assert(!std::is_copy_constructible_v<Thing>);
static_assert(!std::is_copy_assignable_v<Thing>);
static_assert(std::has_virtual_destructor_v<Object>);

}  // namespace ObjectTest

using namespace ObjectTest;

TEST(Object, DefaultsAreIdentityAndTheTypeName) {
  const auto a = std::make_shared<Thing>();
  const auto b = std::make_shared<Thing>();
  EXPECT_TRUE(a->Equals(*a));
  EXPECT_FALSE(a->Equals(*b));
  EXPECT_EQ(a->GetHashCode(), a->GetHashCode());
  EXPECT_EQ(a->ToString(), u"ObjectTest.Thing");
  EXPECT_EQ(&a->GetType(), &TypeOf<Thing>());
  EXPECT_EQ(a->shared_from_this(), a);
}

TEST(Object, RunTimeTypeOfAnyClass) {
  const std::shared_ptr<Object> thing = std::make_shared<Thing>();
  EXPECT_EQ(&thing->GetType(), &TypeOf<Thing>());  // through the base pointer
  const std::shared_ptr<Object> anonymous = std::make_shared<Anonymous>();
  // With no declaration to supply a name, the entry takes the C++ namespace and class name.
  EXPECT_EQ(anonymous->GetType().FullName(), u"ObjectTest.Anonymous");
  EXPECT_FALSE(anonymous->GetType().IsRegistered());
  EXPECT_EQ(&anonymous->GetType(), &anonymous->GetType());
}

TEST(Object, OverriddenEqualityKeepsHashesConsistent) {
  const Labelled a(1);
  const Labelled b(1);
  const Labelled c(2);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_FALSE(a.Equals(c));
}
