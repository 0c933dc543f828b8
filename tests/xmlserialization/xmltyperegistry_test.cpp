/*
 * Exercises the lookup rules of the type registry and of qualified type names on a small family of
 * types. Two classes share the short name Cat in different namespaces, which lets the first test
 * provoke a clash halfway through a bulk registration and then inspect what is left. The other
 * tests check that the default registry is one shared instance and that a qualified name leads
 * back to its type.
 */
#include <calvaron/xmlserialization.h>

#include <gtest/gtest.h>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::XmlSerialization;

namespace RegistryTests {

class Animal : public Object {};
CALVARON_TYPE(Animal, u"RegistryTests.Animal") {}
class Dog : public Animal {};
CALVARON_TYPE(Dog, u"RegistryTests.Dog") { type.Base<Animal>(); }
class Puppy : public Dog {};
CALVARON_TYPE(Puppy, u"RegistryTests.Puppy") { type.Base<Dog>(); }
class Cat : public Animal {};
CALVARON_TYPE(Cat, u"RegistryTests.Cat") { type.Base<Animal>(); }

namespace Other {
class Cat : public Object {};
CALVARON_TYPE(Cat, u"RegistryTests.Other.Cat") {}
}  // namespace Other

}  // namespace RegistryTests

using namespace RegistryTests;

TEST(XmlTypeRegistry, RegistersSubclassesUntilTheFirstNameClash) {
  auto registry = std::make_shared<XmlTypeRegistry>();
  // Takes the short name "Cat" first, so that RegistryTests.Cat collides with it during the bulk
  // registration below.
  registry->Register(TypeOf<Other::Cat>());
  // Dog and Puppy come before Cat in the module's order, so they stay registered.
  (void)TypeOf<Dog>();
  (void)TypeOf<Puppy>();
  (void)TypeOf<Cat>();
  EXPECT_THROW(registry->RegisterSubclassesOf(TypeOf<Animal>()), ArgumentException);
  EXPECT_TRUE(registry->IsRegistered(TypeOf<Dog>()));
  EXPECT_TRUE(registry->IsRegistered(TypeOf<Puppy>()));
  EXPECT_FALSE(registry->IsRegistered(TypeOf<Cat>()));
  EXPECT_FALSE(registry->IsRegistered(TypeOf<Animal>()));
  EXPECT_EQ(registry->Resolve(u"Cat"), &TypeOf<Other::Cat>());
  EXPECT_EQ(registry->Resolve(u"Cow"), nullptr);
  // A null object counts as not registered instead of raising an error.
  EXPECT_FALSE(registry->IsRegistered(std::shared_ptr<const Object>()));
  EXPECT_TRUE(registry->IsRegistered(std::make_shared<const Puppy>()));
  // The three are Other::Cat, Dog and Puppy: the failed call keeps what it added before the clash.
  EXPECT_EQ(registry->Types().size(), 3u);
}

TEST(XmlTypeRegistry, DefaultIsOneProcessWideInstance) {
  EXPECT_EQ(XmlTypeRegistry::Default(), XmlTypeRegistry::Default());
  EXPECT_NE(XmlTypeRegistry::Default(), nullptr);
}

TEST(TypeUtility, QualifiedNamesResolveBack) {
  const std::u16string name = TypeUtility::GetQualifiedName(TypeOf<Puppy>());
  EXPECT_EQ(name, u"RegistryTests.Puppy, " + TypeOf<Puppy>().Module().Name());
  EXPECT_EQ(TypeUtility::ResolveQualifiedName(name), &TypeOf<Puppy>());
  EXPECT_EQ(TypeUtility::ResolveQualifiedName(u"RegistryTests.Puppy"), &TypeOf<Puppy>());
  EXPECT_EQ(TypeUtility::GetQualifiedName(TypeOf<int>()),
            u"Calvaron.Framework.Int32, Calvaron.Framework");
  // Names that cannot be resolved give nullptr, not an exception, even when the type exists but
  // the module does not.
  for (const char16_t* bad :
       {u"", u"   ", u"No.Such, Module", u",,,", u"RegistryTests.Puppy, Nowhere"}) {
    EXPECT_EQ(TypeUtility::ResolveQualifiedName(bad), nullptr);
  }
}
