// Attribute and type queries over the catalogue.
#include <calvaron/reflection.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Reflection;

namespace UtilityTests {

struct MarkAttribute : Attribute {};
struct SpecialMarkAttribute : MarkAttribute {};

class IShape {
 public:
  virtual ~IShape() = default;
  virtual int Corners() const = 0;
};
CALVARON_TYPE(IShape, u"UtilityTests.IShape") {}

template <class T>
class IContainer {
 public:
  virtual ~IContainer() = default;
  virtual int Count() const = 0;
};
template <class T>
void CalvaronDescribeType(TypeBuilder<IContainer<T>>& type) {
  type.template Generic<T>(u"UtilityTests.IContainer");
}

class Plain : public Object {};
CALVARON_TYPE(Plain, u"UtilityTests.Plain") {}
class Marked : public Object, public IShape {
 public:
  int Corners() const override { return 0; }
  int Size = 0;
};
CALVARON_TYPE(Marked, u"UtilityTests.Marked") {
  type.Interfaces<IShape>().Attributes(SpecialMarkAttribute()).Field(u"Size", &Marked::Size, MarkAttribute());
}
class MarkedChild : public Marked {};
CALVARON_TYPE(MarkedChild, u"UtilityTests.MarkedChild") { type.Base<Marked>(); }

template <class T>
class Bag : public Object, public IContainer<T> {
 public:
  const Type& GetType() const override { return TypeOf<Bag>(); }
  int Count() const override { return 0; }
};
template <class T>
void CalvaronDescribeType(TypeBuilder<Bag<T>>& type) {
  type.template Generic<T>(u"UtilityTests.Bag").template Interfaces<IContainer<T>>();
}

}  // namespace UtilityTests

namespace OtherNamespace {
class IShape {
 public:
  virtual ~IShape() = default;
  virtual int Corners() const = 0;
};
CALVARON_TYPE(IShape, u"OtherNamespace.IShape") {}
}  // namespace OtherNamespace

using namespace UtilityTests;

TEST(AttributeUtility, FindsAttributesOfTypesMembersAndModules) {
  EXPECT_NE(AttributeUtility::GetAttribute<MarkAttribute>(TypeOf<Marked>()), nullptr);
  EXPECT_NE(AttributeUtility::GetAttribute<MarkAttribute>(TypeOf<MarkedChild>()), nullptr);
  EXPECT_EQ(AttributeUtility::GetAttribute<MarkAttribute>(TypeOf<MarkedChild>(), false), nullptr);
  EXPECT_FALSE(AttributeUtility::HasAttribute<MarkAttribute>(TypeOf<Plain>()));
  EXPECT_TRUE(AttributeUtility::HasAttribute<MarkAttribute>(TypeOf<Marked>().GetMember(u"Size")));
  EXPECT_FALSE(AttributeUtility::HasAttribute<SpecialMarkAttribute>(TypeOf<Marked>().GetField(u"Size")));
  EXPECT_FALSE(AttributeUtility::HasAttribute<MarkAttribute>(MemberDescriptor()));
  EXPECT_FALSE(AttributeUtility::HasAttribute<MarkAttribute>(Module::Library()));
}

TEST(TypeUtility, EnumerateTypeWithAttributeIsLazyAndCannotReset) {
  const std::vector<const Type*> types{&TypeOf<Plain>(), &TypeOf<Marked>(), nullptr,
                                       &TypeOf<MarkedChild>()};
  auto marked = TypeUtility::EnumerateTypeWithAttribute<MarkAttribute>(types);
  const std::vector<const Type*> expected{&TypeOf<Marked>(), &TypeOf<MarkedChild>()};
  EXPECT_EQ(std::vector<const Type*>(marked.begin(), marked.end()), expected);
  EXPECT_EQ(std::vector<const Type*>(marked.begin(), marked.end()), expected);  // starts over

  auto enumerator = marked.GetEnumerator();
  EXPECT_THROW((void)enumerator->Current(), InvalidOperationException);
  ASSERT_TRUE(enumerator->MoveNext());
  EXPECT_EQ(enumerator->Current().As<const Type*>(), &TypeOf<Marked>());
  EXPECT_THROW(enumerator->Reset(), NotSupportedException);
  ASSERT_TRUE(enumerator->MoveNext());
  EXPECT_FALSE(enumerator->MoveNext());
  EXPECT_TRUE(TypeUtility::EnumerateTypeWithAttribute<SpecialMarkAttribute>({}).begin() ==
              TypeUtility::EnumerateTypeWithAttribute<SpecialMarkAttribute>({}).end());
}

TEST(TypeUtility, InterfaceAndGenericQueriesCompareShortNames) {
  EXPECT_TRUE(TypeUtility::IsAssignableTo(TypeOf<MarkedChild>(), TypeOf<IShape>()));
  EXPECT_FALSE(TypeUtility::IsAssignableTo(TypeOf<Plain>(), TypeOf<IShape>()));
  EXPECT_TRUE(TypeUtility::ImplementsInterface(TypeOf<Marked>(), TypeOf<OtherNamespace::IShape>()));
  EXPECT_FALSE(TypeUtility::ImplementsInterface(TypeOf<Plain>(), TypeOf<IShape>()));

  const Type& bag = TypeOf<Bag<Plain>>();
  EXPECT_EQ(TypeUtility::GetSingleGenericArgument(bag), &TypeOf<Plain>());
  EXPECT_EQ(TypeUtility::GetSingleGenericArgument(TypeOf<Plain>()), nullptr);
  // Any instantiation of the interface's template serves.
  EXPECT_TRUE(TypeUtility::IsGenericOf(bag, TypeOf<IContainer<Marked>>()));
  EXPECT_FALSE(TypeUtility::IsGenericOf(TypeOf<Marked>(), TypeOf<IShape>()));  // not generic
  EXPECT_TRUE(TypeUtility::IsGenericCollectionOf(bag, TypeOf<IContainer<int>>(), TypeOf<Plain>()));
  EXPECT_FALSE(TypeUtility::IsGenericCollectionOf(bag, TypeOf<IContainer<int>>(), TypeOf<Marked>()));
}

TEST(TypeUtility, DefaultsAndBaseChains) {
  EXPECT_EQ(TypeUtility::GetDefaultValue(TypeOf<int>()), Value(0));
  EXPECT_TRUE(TypeUtility::GetDefaultValue(TypeOf<Plain>()).IsEmpty());
  EXPECT_EQ(TypeUtility::GetDefault<double>(), 0.0);
  EXPECT_TRUE(TypeUtility::IsOrDerivesFrom(&TypeOf<MarkedChild>(), u"UtilityTests.Marked"));
  EXPECT_TRUE(TypeUtility::IsOrDerivesFrom(&TypeOf<MarkedChild>(), u"Calvaron.Framework.Object"));
  EXPECT_FALSE(TypeUtility::IsOrDerivesFrom(&TypeOf<Marked>(), u"UtilityTests.MarkedChild"));
  EXPECT_FALSE(TypeUtility::IsOrDerivesFrom(nullptr, u"UtilityTests.Marked"));
  EXPECT_EQ(TypeUtility::GetQualifiedName(TypeOf<Plain>()),
            u"UtilityTests.Plain, " + Module::Program().Name());
}
