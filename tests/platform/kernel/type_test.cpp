/*
 * Exercises run-time type information: the catalogue of types with their members, attributes and
 * factories, and the modules that own them. The declarations below fill the catalogue with a small
 * class tree, value types, enumerations and a template, and the tests read it back through TypeOf
 * and the lookup functions. Entries are compared by address, since a type must have a single one.
 * The catalogue and the static fields are shared by the whole process, so what one test registers
 * or writes there is still seen by later ones. The last test loads a plug-in and checks that its
 * types leave again on unload.
 */
#include <calvaron/platform/event.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/typedescriptor.h>

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace Calvaron::Framework;

// The test program is a module of its own.
namespace TypeTest {
// Given twice to the module below, so that the test can see that attributes of one kind are all
// kept, in the order of their declaration.
struct ModuleNoteAttribute : Attribute {
  explicit ModuleNoteAttribute(std::u16string text) : Text(std::move(text)) {}
  std::u16string Text;
};
}  // namespace TypeTest

// Names the module that owns the types declared in this program. Only Other.Module is listed as a
// reference; the library is expected to follow it in References() without being named here.
CALVARON_MODULE(u"PlatformTests", u"2.0.0.0") {
  module.Attributes(TypeTest::ModuleNoteAttribute(u"first"), TypeTest::ModuleNoteAttribute(u"second"))
      .References(u"Other.Module");
}

namespace Zoo {

struct TagAttribute : Attribute {
  explicit TagAttribute(std::u16string text) : Text(std::move(text)) {}
  std::u16string Text;
};
// Derives from TagAttribute so that a search for the base kind must find it too, while a search
// for this kind must pass over plain tags.
struct SpecialTagAttribute : TagAttribute {
  using TagAttribute::TagAttribute;
};

// An abstract class outside the Object tree. Its declaration says nothing about being an
// interface, yet the tests expect that kind and no base type.
class INamed {
 public:
  virtual ~INamed() = default;
  virtual std::u16string Title() const = 0;
};
CALVARON_TYPE(INamed, u"Zoo.INamed") {}

class IPet : public INamed {};
CALVARON_TYPE(IPet, u"Zoo.IPet") { type.Interfaces<INamed>(); }

class Animal : public Object {
 public:
  virtual int Legs() const = 0;
};
// No base is named, so the base type falls back to Object. Legs is declared only here, and a
// lookup on Puppy reaches it by way of Dog.
CALVARON_TYPE(Animal, u"Zoo.Animal") {
  type.Attributes(SpecialTagAttribute(u"animal")).Property(u"Legs", &Animal::Legs);
}

class Dog : public Animal, public IPet {
 public:
  int Legs() const override { return 4; }
  std::u16string Title() const override { return u"dog"; }
};
// Only the direct interface is named. INamed comes in through the declaration of IPet, so leaving
// it out there would also take it from Dog and Puppy.
CALVARON_TYPE(Dog, u"Zoo.Dog") { type.Base<Animal>().Interfaces<IPet>(); }

class Puppy : public Dog {};
CALVARON_TYPE(Puppy, u"Zoo.Puppy") { type.Base<Dog>().Attributes(TagAttribute(u"puppy")); }

class Fish : public Animal {
 public:
  explicit Fish(int fins) : fins_(fins) {}
  int Legs() const override { return 0; }
  int Fins() const { return fins_; }

 private:
  int fins_;
};
// Fish has no default constructor, so creating one from its type needs this factory. The 7 lets
// the test see that the factory ran.
CALVARON_TYPE(Fish, u"Zoo.Fish") {
  type.Base<Animal>()
      .Factory([] { return std::make_shared<Fish>(7); })
      .Property(u"Fins", &Fish::Fins);
}

class Rock : public Object {};
// Rock could be built by default, but NoFactory() withholds that, so CreateInstance must throw.
CALVARON_TYPE(Rock, u"Zoo.Rock") { type.NoFactory(); }

// Shares its short name with Park::Keeper, so a lookup by short name must give two types and one
// by full name a single type.
class Keeper : public Object {};
CALVARON_TYPE(Keeper, u"Zoo.Keeper") {}

struct Point {
  int X = 0;
  int Y = 0;
  int Sum() const { return X + Y; }
  bool operator==(const Point&) const = default;
};
CALVARON_TYPE(Point, u"Zoo.Point") {
  type.Field(u"X", &Point::X).Field(u"Y", &Point::Y).Method(u"Sum", &Point::Sum);
}

// Not declared as a flag set although its values are separate bits, so a combined value such as 3
// must be written as a number and not as Red, Green.
enum class Color : std::uint8_t { Red = 1, Green = 2, Blue = 4 };
CALVARON_TYPE(Color, u"Zoo.Color") {
  type.Enumerators({{u"Red", Color::Red}, {u"Green", Color::Green}, {u"Blue", Color::Blue}});
}

enum class Access { None = 0, Read = 1, Write = 2, ReadWrite = 3, Execute = 4 };
CALVARON_TYPE(Access, u"Zoo.Access") {
  type.Flags()
      .Enumerator(u"None", Access::None)
      .Enumerator(u"Read", Access::Read, TagAttribute(u"r"))
      .Enumerator(u"Write", Access::Write)
      .Enumerator(u"ReadWrite", Access::ReadWrite)
      .Enumerator(u"Execute", Access::Execute);
}

struct ChangedArgs : EventArgs {
  int Count = 0;
};

// Offers members that differ in each respect a lookup can filter on or a descriptor must respect:
// instance or static, public or private, writable or const.
class Secretive : public Object {
 public:
  int Visible() const { return visible_; }
  static int Population() { return population_; }
  static void SetPopulation(int value) { population_ = value; }
  std::u16string Echo(const std::u16string& text, int times) const {
    std::u16string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
  }
  static int Twice(int value) { return 2 * value; }
  void Reset() { visible_ = 0; }
  std::u16string Label = u"label";
  const int Fixed = 5;
  static inline long Counter = 1;
  Event<ChangedArgs> Changed;

 private:
  // Lets the declaration below form pointers to the private members Hidden and Bump, which access
  // control would otherwise refuse.
  CALVARON_TYPE_FRIEND(Secretive);
  int Hidden() const { return 42; }
  // Raises visible_ from 1 to 2 when invoked by name, which the test then reads through Visible().
  void Bump() { ++visible_; }
  int visible_ = 1;
  static inline int population_ = 10;
};
CALVARON_TYPE(Secretive, u"Zoo.Secretive") {
  type.Property(u"Visible", &Secretive::Visible)
      .Property(u"Hidden", &Secretive::Hidden, NonPublic)
      .Property(u"Population", &Secretive::Population, &Secretive::SetPopulation)
      .Field(u"Label", &Secretive::Label)
      .Field(u"Fixed", &Secretive::Fixed)
      .Field(u"Counter", &Secretive::Counter)
      .Method(u"Echo", &Secretive::Echo)
      .Method(u"Twice", &Secretive::Twice)
      .Method(u"Reset", &Secretive::Reset)
      .Method(u"Bump", &Secretive::Bump, NonPublic)
      .Event(u"Changed", &Secretive::Changed);
}

template <class T>
class Cage : public Object {
 public:
  // Goes through TypeOf, so asking an object for its type also registers this instantiation if
  // nothing has used it before.
  const Type& GetType() const override { return TypeOf<Cage>(); }
  std::shared_ptr<T> Item() const { return item_; }
  void SetItem(std::shared_ptr<T> item) { item_ = std::move(item); }

 private:
  std::shared_ptr<T> item_;
};
// Describes every Cage<T> at once. The full name is put together from the definition and its
// argument, so Cage<Dog> becomes Zoo.Cage<Zoo.Dog>. InModuleOf<Object>() places the instantiations
// in the library's module, not in this program's. The extra template keywords are required because
// the type of the builder depends on T.
template <class T>
void CalvaronDescribeType(TypeBuilder<Cage<T>>& type) {
  type.template Generic<T>(u"Zoo.Cage")
      .template InModuleOf<Object>()
      .Property(u"Item", &Cage<T>::Item, &Cage<T>::SetItem);
}

// Used without a declaration to show that such a class still gets an entry, though lookups by name
// do not return it.
class Undeclared : public Object {};

}  // namespace Zoo

namespace Park {
class Keeper : public Calvaron::Framework::Object {};
CALVARON_TYPE(Keeper, u"Park.Keeper") {}
}  // namespace Park

TEST(Type, DeclarationGivesNamesModuleAndKind) {
  const Type& dog = TypeOf<Zoo::Dog>();
  EXPECT_EQ(dog.Name(), u"Dog");
  EXPECT_EQ(dog.Namespace(), u"Zoo");
  EXPECT_EQ(dog.FullName(), u"Zoo.Dog");
  EXPECT_EQ(dog.QualifiedName(), u"Zoo.Dog, PlatformTests");
  EXPECT_EQ(&dog.Module(), &Module::Program());
  EXPECT_TRUE(dog.IsRegistered());
  EXPECT_EQ(dog.Kind(), TypeKind::Class);
  EXPECT_EQ(dog.TypeInfo(), typeid(Zoo::Dog));
  EXPECT_EQ(TypeOf<Zoo::INamed>().Kind(), TypeKind::Interface);
  EXPECT_EQ(TypeOf<Zoo::Point>().Kind(), TypeKind::ValueType);
  EXPECT_EQ(TypeOf<Zoo::Color>().Kind(), TypeKind::Enum);
  EXPECT_TRUE(TypeOf<Zoo::Animal>().IsAbstract());
  // Wrappers map to the type they hold.
  EXPECT_EQ(&TypeOf<std::shared_ptr<Zoo::Dog>>(), &dog);
  EXPECT_EQ(&TypeOf<const std::optional<Zoo::Point>>(), &TypeOf<Zoo::Point>());
  EXPECT_EQ(&TypeOf<Value>(), &TypeOf<Object>());
  // On 64-bit Linux std::int64_t is long, so this checks that two distinct C++ types of the same
  // width share one entry.
  EXPECT_EQ(&TypeOf<long long>(), &TypeOf<std::int64_t>());
}

TEST(Type, FundamentalTypesBelongToTheLibrary) {
  // The names follow the width of a type, not its C++ spelling. Expecting Int64 for long holds
  // only where long has 64 bits, as on 64-bit Linux. A vector of bytes has an entry of its own,
  // named as an array.
  const struct {
    const Type& type;
    const char16_t* fullName;
  } rows[] = {
      {TypeOf<bool>(), u"Calvaron.Framework.Boolean"},
      {TypeOf<char16_t>(), u"Calvaron.Framework.Char"},
      {TypeOf<std::int8_t>(), u"Calvaron.Framework.SByte"},
      {TypeOf<std::uint8_t>(), u"Calvaron.Framework.Byte"},
      {TypeOf<std::int16_t>(), u"Calvaron.Framework.Int16"},
      {TypeOf<std::uint16_t>(), u"Calvaron.Framework.UInt16"},
      {TypeOf<int>(), u"Calvaron.Framework.Int32"},
      {TypeOf<unsigned>(), u"Calvaron.Framework.UInt32"},
      {TypeOf<long>(), u"Calvaron.Framework.Int64"},
      {TypeOf<unsigned long long>(), u"Calvaron.Framework.UInt64"},
      {TypeOf<float>(), u"Calvaron.Framework.Single"},
      {TypeOf<double>(), u"Calvaron.Framework.Double"},
      {TypeOf<Decimal>(), u"Calvaron.Framework.Decimal"},
      {TypeOf<std::u16string>(), u"Calvaron.Framework.String"},
      {TypeOf<DateTime>(), u"Calvaron.Framework.DateTime"},
      {TypeOf<TimeSpan>(), u"Calvaron.Framework.TimeSpan"},
      {TypeOf<Guid>(), u"Calvaron.Framework.Guid"},
      {TypeOf<std::vector<std::uint8_t>>(), u"Calvaron.Framework.Byte[]"},
      {TypeOf<Object>(), u"Calvaron.Framework.Object"},
      {TypeOf<void>(), u"Calvaron.Framework.Void"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.type.FullName(), row.fullName);
    EXPECT_EQ(&row.type.Module(), &Module::Library()) << ToUtf8(row.fullName);
    EXPECT_EQ(Type::Find(row.fullName), &row.type) << ToUtf8(row.fullName);
  }
  EXPECT_EQ(TypeOf<int>().DefaultValue(), Value(0));
  EXPECT_EQ(TypeOf<std::u16string>().DefaultValue(), Value(u""));
  EXPECT_FALSE(TypeOf<Object>().HasFactory());
}

TEST(Type, LookupsFindTypesByQualifiedFullAndShortName) {
  const Type* dog = &TypeOf<Zoo::Dog>();
  // A name is a type, then optionally a module and further parts, separated by commas. Spaces
  // around the parts do not count. The type name must match exactly, and a wrong module gives null
  // even when the type exists elsewhere. The Cage row holds only until
  // TemplateInstantiationsRegisterWithTheirArguments has run, because that test registers
  // Cage<Dog> and then finds it under this very name.
  const struct {
    const char16_t* name;
    const Type* expected;
  } rows[] = {
      {u"Zoo.Dog", dog},
      {u"Zoo.Dog, PlatformTests", dog},
      {u"  Zoo.Dog ,  PlatformTests ", dog},
      {u"Zoo.Dog, platformtests", dog},  // module names ignore ASCII case
      {u"Zoo.Dog, PlatformTests, Version=2.0.0.0, Culture=neutral", dog},
      {u"Zoo.Dog, PlatformTests, Version=9.9.9.9", dog},  // versions do not matter here
      {u"Zoo.Dog, Calvaron.Framework", nullptr},
      {u"Zoo.dog", nullptr},
      {u"Dog", nullptr},  // a short name is not a full name
      {u"Zoo.Undeclared", nullptr},
      {u"Calvaron.Framework.Int32, Calvaron.Framework", &TypeOf<int>()},
      {u"Zoo.Cage<Zoo.Dog>, Calvaron.Framework", nullptr},  // not instantiated yet
      {u"", nullptr},
      {u",", nullptr},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Type::Find(row.name), row.expected) << ToUtf8(row.name);
  }
  // Short names need not be unique: Zoo.Keeper and Park.Keeper both match, so this lookup returns
  // a list.
  const auto keepers = Type::FindByName(u"Keeper");
  ASSERT_EQ(keepers.size(), 2u);
  EXPECT_EQ(Type::FindByFullName(u"Park.Keeper"), std::vector<const Type*>{&TypeOf<Park::Keeper>()});
  EXPECT_EQ(Module::Program().FindType(u"Zoo.Keeper"), &TypeOf<Zoo::Keeper>());
  EXPECT_EQ(Module::Library().FindType(u"Zoo.Keeper"), nullptr);
  EXPECT_EQ(Type::FindByTypeInfo(typeid(Zoo::Dog)), dog);
  // The module's types are in registration order and include its declarations.
  const auto types = Module::Program().Types();
  EXPECT_NE(std::find(types.begin(), types.end(), dog), types.end());
}

TEST(Type, AssignabilityFollowsDeclaredBasesAndInterfaces) {
  const Type& object = TypeOf<Object>();
  const Type& animal = TypeOf<Zoo::Animal>();
  const Type& dog = TypeOf<Zoo::Dog>();
  const Type& puppy = TypeOf<Zoo::Puppy>();
  const Type& fish = TypeOf<Zoo::Fish>();
  const Type& named = TypeOf<Zoo::INamed>();
  const Type& pet = TypeOf<Zoo::IPet>();
  const Type& point = TypeOf<Zoo::Point>();
  // Each row gives the target, the source and whether the target accepts it. A base accepts what
  // derives from it and not the reverse, and an interface accepts classes that get it through a
  // base, as Puppy does. Object accepts value types and interfaces too. The row with int and short
  // shows that a numeric conversion does not count.
  const struct {
    const Type& target;
    const Type& source;
    bool assignable;
  } rows[] = {
      {animal, dog, true},      {animal, puppy, true},   {dog, puppy, true},
      {dog, animal, false},     {dog, fish, false},      {puppy, dog, false},
      {named, dog, true},       {named, puppy, true},    {pet, puppy, true},
      {named, pet, true},       {pet, named, false},     {named, fish, false},
      {object, dog, true},      {object, point, true},   {object, named, true},
      {point, point, true},     {animal, point, false},  {dog, named, false},
      {TypeOf<int>(), TypeOf<short>(), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.target.IsAssignableFrom(row.source), row.assignable)
        << ToUtf8(row.target.FullName()) << " <- " << ToUtf8(row.source.FullName());
  }
  EXPECT_EQ(puppy.BaseType(), &dog);
  EXPECT_EQ(animal.BaseType(), &object);
  EXPECT_EQ(object.BaseType(), nullptr);
  EXPECT_EQ(named.BaseType(), nullptr);
  // Puppy declares no interface itself. Both come from Dog: first IPet, then INamed, which IPet
  // brings along.
  EXPECT_EQ(puppy.Interfaces(), (std::vector<const Type*>{&pet, &named}));
  EXPECT_TRUE(puppy.IsSubclassOf(animal));
  // A type is assignable to itself, as the Point row shows, but it is not its own subclass.
  EXPECT_FALSE(dog.IsSubclassOf(dog));
  EXPECT_TRUE(named.IsInstanceOfType(Value(std::make_shared<Zoo::Puppy>())));
  EXPECT_FALSE(named.IsInstanceOfType(Value()));
}

TEST(Type, FactoriesCreateOnlyWhatTheDeclarationAllows) {
  const Value dog = TypeOf<Zoo::Dog>().CreateInstance();
  ASSERT_TRUE(dog.Is<Zoo::Dog>());
  EXPECT_EQ(&TypeOf<Zoo::Dog>().CreateObject()->GetType(), &TypeOf<Zoo::Dog>());
  EXPECT_EQ(TypeOf<Zoo::Fish>().CreateInstance().As<std::shared_ptr<Zoo::Fish>>()->Fins(), 7);
  EXPECT_EQ(TypeOf<Zoo::Point>().CreateInstance(), Value(Zoo::Point{}));
  // The default of a value type is an instance with its initial values, while a class defaults to
  // an empty Value even when it has a factory.
  EXPECT_EQ(TypeOf<Zoo::Point>().DefaultValue(), Value(Zoo::Point{}));
  EXPECT_TRUE(TypeOf<Zoo::Dog>().DefaultValue().IsEmpty());

  // Four different reasons to have no factory: an abstract class, NoFactory(), an interface and a
  // class without a declaration. All must fail in the same way.
  for (const Type* type : {&TypeOf<Zoo::Animal>(), &TypeOf<Zoo::Rock>(), &TypeOf<Zoo::INamed>(),
                           &TypeOf<Zoo::Undeclared>()}) {
    EXPECT_FALSE(type->HasFactory()) << ToUtf8(type->FullName());
    EXPECT_THROW(type->CreateInstance(), NotSupportedException);
  }
  // A Point can be held in a Value but does not derive from Object, so there is no object to
  // return.
  EXPECT_THROW(TypeOf<Zoo::Point>().CreateObject(), NotSupportedException);
}

TEST(Type, EnumerationsKnowTheirMembers) {
  const Type& color = TypeOf<Zoo::Color>();
  ASSERT_EQ(color.EnumMembers().size(), 3u);
  EXPECT_EQ(color.EnumMembers()[1].Name, u"Green");
  EXPECT_EQ(color.EnumMembers()[1].Value, 2);
  EXPECT_EQ(color.EnumUnderlyingType(), &TypeOf<std::uint8_t>());
  EXPECT_FALSE(color.IsFlags());
  const Type& access = TypeOf<Zoo::Access>();
  EXPECT_TRUE(access.IsFlags());
  EXPECT_EQ(Detail::FindAttribute<Zoo::TagAttribute>(access.EnumMembers()[1].Attributes)->Text,
            u"r");

  // In a flag set a value is split into named members. 5 is 1 + 4 and gives Read, Execute; 7 is 3
  // + 4 and uses ReadWrite instead of its two parts. Every bit must be covered: 9 contains Read,
  // but the remaining 8 has no name, so the whole value is written as a number. Zero uses a name
  // only if one is declared, as None is in Access.
  const struct {
    const Type& type;
    std::int64_t value;
    const char16_t* text;
  } formats[] = {
      {color, 2, u"Green"},       {color, 3, u"3"},          {color, 0, u"0"},
      {access, 0, u"None"},       {access, 3, u"ReadWrite"}, {access, 5, u"Read, Execute"},
      {access, 7, u"ReadWrite, Execute"}, {access, 8, u"8"}, {access, 9, u"9"},
  };
  for (const auto& row : formats) {
    EXPECT_EQ(row.type.FormatEnum(row.value), row.text) << row.value;
  }

  // Names between commas are trimmed and their values combined, so Read and Execute give 1 | 4 =
  // 5. A number is accepted even when no single member has that value, as 6 and -1 show. An empty
  // part, an unknown name or a number too large for 64 bits gives no value instead of an
  // exception.
  const struct {
    const char16_t* text;
    bool ignoreCase;
    std::optional<std::int64_t> value;
  } parses[] = {
      {u"Write", false, 2},         {u" Read , Execute ", false, 5}, {u"write", false, std::nullopt},
      {u"write", true, 2},          {u"6", false, 6},                {u"-1", false, -1},
      {u"Read,,Write", false, std::nullopt}, {u"", false, std::nullopt},
      {u"Reading", false, std::nullopt},     {u"99999999999999999999", false, std::nullopt},
  };
  for (const auto& row : parses) {
    EXPECT_EQ(access.ParseEnum(row.text, row.ignoreCase), row.value) << ToUtf8(row.text);
  }
  EXPECT_EQ(TypeOf<int>().ParseEnum(u"1"), std::nullopt);
}

TEST(Type, MemberLookupsHonourScopes) {
  const Type& type = TypeOf<Zoo::Secretive>();
  // Reduces a lookup to its names without sorting them, so the checks below also fix the order,
  // which is that of the declaration.
  auto names = [](const auto& members) {
    std::vector<std::u16string> result;
    for (const auto& member : members) result.push_back(member.Name());
    return result;
  };
  using V = std::vector<std::u16string>;
  // With no flags given, a lookup covers public instance members. Flags passed in replace that
  // default, so the next call returns Hidden without Visible.
  EXPECT_EQ(names(type.GetProperties()), V{u"Visible"});
  EXPECT_EQ(names(type.GetProperties(BindingFlags::Instance | BindingFlags::NonPublic)),
            V{u"Hidden"});
  EXPECT_EQ(names(type.GetProperties(BindingFlags::Static | BindingFlags::Public)),
            V{u"Population"});
  EXPECT_EQ(names(type.GetProperties(BindingFlags::All)), (V{u"Visible", u"Hidden", u"Population"}));
  EXPECT_TRUE(type.GetProperties(BindingFlags::Public).empty());  // no scope named
  EXPECT_EQ(names(type.GetFields()), (V{u"Label", u"Fixed"}));
  EXPECT_EQ(names(type.GetMethods(BindingFlags::Instance | BindingFlags::NonPublic)), V{u"Bump"});
  EXPECT_FALSE(type.GetProperty(u"hidden", BindingFlags::All));
  EXPECT_TRUE(type.GetProperty(u"hidden", BindingFlags::All | BindingFlags::IgnoreCase));
  // Static members are not inherited by lookups on derived types; instance ones are.
  EXPECT_TRUE(TypeOf<Zoo::Puppy>().GetProperty(u"Legs"));
  // DeclaredOnly keeps the lookup from going on to the bases, and Puppy declares no property of
  // its own.
  EXPECT_TRUE(TypeOf<Zoo::Puppy>().GetProperties(BindingFlags::DeclaredOnly |
                                                 BindingFlags::Default).empty());

  auto target = std::make_shared<Zoo::Secretive>();
  EXPECT_EQ(type.GetProperty(u"Hidden", BindingFlags::All).GetValue(*target), Value(42));
  const PropertyDescriptor population = type.GetProperty(u"Population", BindingFlags::All);
  population.SetValue(Value(12));
  EXPECT_EQ(population.GetValue(), Value(12));
  // Visible belongs to an instance, so reading it without a target throws, unlike the static
  // Population above.
  EXPECT_THROW(type.GetProperty(u"Visible").GetValue(), InvalidOperationException);

  const FieldDescriptor label = type.GetField(u"Label");
  label.SetValue(*target, u"new");
  EXPECT_EQ(target->Label, u"new");
  // The target may be passed as the object itself or, as here, as a Value that holds it.
  EXPECT_EQ(label.GetValue(Value(target)), Value(u"new"));
  EXPECT_TRUE(type.GetField(u"Fixed").IsReadOnly());
  EXPECT_THROW(type.GetField(u"Fixed").SetValue(*target, 6), NotSupportedException);
  const FieldDescriptor counter = type.GetField(u"Counter", BindingFlags::Static | BindingFlags::Public);
  counter.SetValue(Value(7));  // an int widens to the long field
  EXPECT_EQ(Zoo::Secretive::Counter, 7);
  EXPECT_EQ(counter.FieldType().FullName(), u"Calvaron.Framework.Int64");

  const MethodDescriptor echo = type.GetMethod(u"Echo");
  EXPECT_EQ(echo.ParameterCount(), 2);
  EXPECT_EQ(echo.ReturnType().Name(), u"String");
  const Value args[] = {Value(u"ab"), Value(3)};
  EXPECT_EQ(echo.Invoke(*target, args), Value(u"ababab"));
  // Too few arguments is an error in the call itself, while the right number with the wrong types,
  // as below, fails as a cast. Callers can tell the two apart by the exception.
  EXPECT_THROW(echo.Invoke(*target, std::span(args, 1)), ArgumentException);
  const Value wrong[] = {Value(3), Value(u"ab")};
  EXPECT_THROW(echo.Invoke(*target, wrong), InvalidCastException);
  const Value seven[] = {Value(7)};
  EXPECT_EQ(type.GetMethod(u"Twice", BindingFlags::Static | BindingFlags::Public).InvokeStatic(seven),
            Value(14));
  // Bump returns nothing, which shows as an empty Value.
  EXPECT_TRUE(type.GetMethod(u"Bump", BindingFlags::All).Invoke(Value(target)).IsEmpty());
  EXPECT_EQ(target->Visible(), 2);
  EXPECT_EQ(type.GetMethod(u"Echo", std::vector<const Type*>{&TypeOf<std::u16string>(), &TypeOf<int>()}),
            echo);
  // No Echo takes a single int. The lookup answers with a descriptor that tests false and does not
  // throw, so a caller has to check it.
  EXPECT_FALSE(type.GetMethod(u"Echo", std::vector<const Type*>{&TypeOf<int>()}));

  // Members of value types run on boxed values; only const methods may.
  const Value point = Zoo::Point{2, 3};
  EXPECT_EQ(TypeOf<Zoo::Point>().GetField(u"Y").GetValue(point), Value(3));
  EXPECT_EQ(TypeOf<Zoo::Point>().GetMethod(u"Sum").Invoke(point), Value(5));
  // A target of another class must be refused before the member runs: Reset and Visible belong to
  // Secretive, and neither a Point nor a Rock is one.
  EXPECT_THROW(type.GetMethod(u"Reset").Invoke(point), ArgumentException);
  EXPECT_THROW(type.GetProperty(u"Visible").GetValue(*std::make_shared<Zoo::Rock>()),
               ArgumentException);
  EXPECT_THROW(MethodDescriptor().Name(), InvalidOperationException);
}

TEST(Type, EventsTakeDelegatesByName) {
  auto target = std::make_shared<Zoo::Secretive>();
  const EventDescriptor changed = TypeOf<Zoo::Secretive>().GetEvent(u"Changed");
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed.HandlerType().TypeInfo() == typeid(Delegate<Zoo::ChangedArgs>));
  int calls = 0;
  // Removal has to recognise the handler that was added, so the same delegate is wrapped both
  // times. The count ends at 1 only if the first Raise reaches the handler and the second does
  // not.
  const Delegate<Zoo::ChangedArgs> handler([&](Object*, Zoo::ChangedArgs&) { ++calls; });
  changed.AddHandler(*target, Value(handler));
  target->Changed.Raise(target.get(), Zoo::ChangedArgs{});
  changed.RemoveHandler(*target, Value(handler));
  target->Changed.Raise(target.get(), Zoo::ChangedArgs{});
  EXPECT_EQ(calls, 1);
  // A Value without a matching delegate is refused when it is added, not later when the event is
  // raised.
  EXPECT_THROW(changed.AddHandler(*target, Value(5)), InvalidCastException);
}

TEST(Type, AttributesAreFoundByKindAndInherited) {
  const Type& puppy = TypeOf<Zoo::Puppy>();
  ASSERT_NE(puppy.GetAttribute<Zoo::TagAttribute>(), nullptr);
  // Two attributes fit this kind, Puppy's own and the derived one on Animal. The type's own must
  // be found first.
  EXPECT_EQ(puppy.GetAttribute<Zoo::TagAttribute>()->Text, u"puppy");
  EXPECT_EQ(puppy.GetAttribute<Zoo::SpecialTagAttribute>()->Text, u"animal");  // from Animal
  // Passing false limits the search to what the type itself declares, so the tag on Animal is out
  // of reach.
  EXPECT_EQ(puppy.GetAttribute<Zoo::SpecialTagAttribute>(false), nullptr);
  EXPECT_EQ(puppy.GetAttributes<Zoo::TagAttribute>().size(), 2u);  // derived kinds count
  EXPECT_FALSE(TypeOf<Zoo::Dog>().HasAttribute<Zoo::TagAttribute>(false));
}

TEST(Type, UndeclaredClassesGetAUsableEntry) {
  const auto object = std::make_shared<Zoo::Undeclared>();
  const Type& type = object->GetType();
  EXPECT_EQ(type.FullName(), u"Zoo.Undeclared");
  EXPECT_FALSE(type.IsRegistered());
  EXPECT_EQ(type.BaseType(), &TypeOf<Object>());
  // TypeOf must return the entry that GetType gave above and not add a second one, or comparing
  // types by address would fail.
  EXPECT_EQ(&TypeOf<Zoo::Undeclared>(), &type);
  EXPECT_TRUE(type.GetProperties().empty());
  EXPECT_TRUE(Type::FindByName(u"Undeclared").empty());
  EXPECT_EQ(object->ToString(), u"Zoo.Undeclared");
}

TEST(Type, TemplateInstantiationsRegisterWithTheirArguments) {
  const Type& cage = TypeOf<Zoo::Cage<Zoo::Dog>>();
  EXPECT_EQ(cage.FullName(), u"Zoo.Cage<Zoo.Dog>");
  EXPECT_EQ(cage.Name(), u"Cage<Zoo.Dog>");
  EXPECT_EQ(cage.GenericDefinitionName(), u"Cage");
  EXPECT_EQ(cage.GenericDefinitionFullName(), u"Zoo.Cage");
  EXPECT_EQ(TypeOf<Zoo::Dog>().GenericDefinitionName(), u"Dog");  // not generic: its own name
  EXPECT_TRUE(cage.IsGeneric());
  EXPECT_EQ(cage.GenericArguments(), std::vector<const Type*>{&TypeOf<Zoo::Dog>()});
  EXPECT_EQ(&cage.Module(), &Module::Library());
  EXPECT_EQ(Type::Find(u"Zoo.Cage<Zoo.Dog>, Calvaron.Framework"), &cage);
  // Which module an instantiation lands in depends on where it was first used, so a
  // stored name with another module still finds it; declared types stay exact.
  EXPECT_EQ(Type::FindByQualifiedName(u"Zoo.Cage<Zoo.Dog>, another_program"), &cage);
  EXPECT_EQ(Type::FindByQualifiedName(u"Zoo.Dog, another_program"), nullptr);
  auto box = std::make_shared<Zoo::Cage<Zoo::Dog>>();
  EXPECT_EQ(&box->GetType(), &cage);
  // The getter returns a std::shared_ptr<Dog>, but the property is described by the type that the
  // pointer holds.
  EXPECT_EQ(cage.GetProperty(u"Item").PropertyType().FullName(), u"Zoo.Dog");
}

namespace {
// Kept for the thread test below: no other test here uses it, so its first use can happen inside
// the race.
template <int N>
class Lazy : public Object {
 public:
  int Value() const { return N; }
};
template <int N>
void CalvaronDescribeType(TypeBuilder<Lazy<N>>& type) {
  // Adding N to the character 0 gives a single digit, so N must lie between 0 and 9. Lazy<1> is
  // named Lazy1.
  type.Name(u"Lazy" + std::u16string(1, char16_t(u'0' + N))).Property(u"Value", &Lazy<N>::Value);
}
}  // namespace

TEST(Type, FirstUseFromManyThreadsRegistersOnce) {
  // A template is registered on first use only, so every thread races for it here. The
  // direct registrations stand for copies of TypeOf in other modules, which share the
  // catalogue but not the function-local static.
  constexpr int threads = 8;
  // Holds each worker back until all eight have arrived, so that their first uses fall as close
  // together as possible.
  std::barrier start(threads);
  // Worker i writes only to slots 2i and 2i + 1, so no lock is needed. The vector gets its full
  // size of 16 before the threads start, because growing it later would move the slots under them.
  std::vector<const Type*> seen(threads * 2);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      // Even workers go through TypeOf and odd ones register directly. Both ways must end at the
      // same entry.
      seen[static_cast<std::size_t>(2 * i)] =
          i % 2 == 0 ? &TypeOf<Lazy<1>>() : &Detail::RegisterType(Detail::MakeTypeKey<Lazy<1>>());
      seen[static_cast<std::size_t>(2 * i + 1)] = &TypeOf<Lazy<2>>();
    });
  }
  // The joins make the workers' writes visible here, so the slots must not be read before them.
  for (auto& worker : workers) worker.join();
  for (int i = 0; i < threads; ++i) {
    EXPECT_EQ(seen[static_cast<std::size_t>(2 * i)], &TypeOf<Lazy<1>>());
    EXPECT_EQ(seen[static_cast<std::size_t>(2 * i + 1)], &TypeOf<Lazy<2>>());
  }
  EXPECT_EQ(TypeOf<Lazy<1>>().Name(), u"Lazy1");
  EXPECT_EQ(Type::FindByName(u"Lazy1").size(), 1u);
  EXPECT_EQ(TypeOf<Lazy<2>>().GetProperty(u"Value").GetValue(*std::make_shared<Lazy<2>>()),
            Value(2));
}

TEST(Module, ProgramAndLibraryAreModules) {
  const auto modules = Module::LoadedModules();
  ASSERT_GE(modules.size(), 2u);
  EXPECT_EQ(modules[0], &Module::Library());
  EXPECT_NE(std::find(modules.begin(), modules.end(), &Module::Program()), modules.end());
  EXPECT_EQ(Module::Library().Name(), u"Calvaron.Framework");
  // On Linux a version number may follow the ending, as in libname.so.1, so both forms are
  // accepted.
  EXPECT_TRUE(Module::Library().Location().ends_with(u".so") ||
              Module::Library().Location().find(u".so.") != std::u16string::npos);
  EXPECT_EQ(Module::Program().Name(), u"PlatformTests");
  EXPECT_EQ(Module::Program().FullName(), u"PlatformTests, Version=2.0.0.0");
  EXPECT_EQ(Module::Find(u"platformtests"), &Module::Program());
  EXPECT_EQ(Module::Find(u"PlatformTests, Version=1.0.0.0"), nullptr);
  const auto notes = Module::Program().GetAttributes<TypeTest::ModuleNoteAttribute>();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->Text, u"first");
  EXPECT_EQ(Module::Program().References(),
            (std::vector<std::u16string>{u"Other.Module", u"Calvaron.Framework"}));
  EXPECT_TRUE(Module::Library().References().empty());
  // A static variable lies within the program's loaded image, so its address leads back to the
  // module. The stack lies in no module's image, hence the null below.
  static const int local = 0;
  EXPECT_EQ(Module::Containing(&local), &Module::Program());
  int onStack = 0;
  EXPECT_EQ(Module::Containing(&onStack), nullptr);
  EXPECT_EQ(&Module::Load(u"Calvaron.Framework"), &Module::Library());
}

TEST(Module, LoadAndUnloadReportErrors) {
  EXPECT_THROW(Module::Load(u"calvaron-no-such-module"), FileNotFoundException);
  EXPECT_THROW(Module::Load(u"/nonexistent/libnothing.so"), FileNotFoundException);
  // The process id keeps the file name apart from that of another test run going on at the same
  // time.
  const std::filesystem::path junk =
      std::filesystem::temp_directory_path() / ("calvaron-junk-" + std::to_string(getpid()) + ".so");
  // The stream is a temporary and closes at the end of this statement, so the text is in the file
  // before Load reads it.
  std::ofstream(junk) << "not a shared object";
  // The file exists but is no library, so the error expected is IOException and not the one for a
  // missing file.
  EXPECT_THROW(Module::Load(FromUtf8(junk.string())), IOException);
  std::filesystem::remove(junk);
  EXPECT_THROW(Module::Load(u""), ArgumentException);
  // The library and the program hold the code that is running, so unloading either has to be
  // refused.
  EXPECT_THROW(Module::Unload(Module::Library()), InvalidOperationException);
  EXPECT_THROW(Module::Unload(Module::Program()), InvalidOperationException);
  EXPECT_THROW(Module::SubscribeLoaded(nullptr), ArgumentNullException);
}

namespace {
// The test plug-in sits in module/ beside the test program (see
// tests/platform/module), or where CALVARON_TEST_MODULE points.
std::string PlugInPath() {
  // When the variable is set, its value is the path of the plug-in file itself, not of its
  // directory.
  if (const char* path = std::getenv("CALVARON_TEST_MODULE")) return path;
  const std::string self = ToUtf8(Module::Program().Location());
  // Keeps the program's directory with its slash, so /a/b/tests gives
  // /a/b/module/libTestPlugIn.so. Without a slash find_last_of returns npos, adding 1 wraps to 0,
  // and the path becomes relative to the working directory.
  return self.substr(0, self.find_last_of('/') + 1) + "module/libTestPlugIn.so";
}

struct PlugInNoteAttribute : Attribute {};  // never attached: kinds are told apart
}  // namespace

TEST(Module, PlugInRegistersOnLoadAndLeavesOnUnload) {
  const std::string path = PlugInPath();
  // The plug-in is built separately, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "test plug-in not built: " << path;

  std::vector<std::u16string> announced;
  // The callback refers to the vector above, so the subscription must end while that vector still
  // exists. It runs within Load, which is why the name can be checked as soon as Load returns.
  auto subscription = Module::SubscribeLoaded(
      [&](const Module& module) { announced.push_back(module.Name()); });
  const Module& plugIn = Module::Load(FromUtf8(path));
  EXPECT_EQ(announced, std::vector<std::u16string>{u"TestPlugIn"});
  EXPECT_EQ(&Module::Load(FromUtf8(path)), &plugIn);  // loading again gives the same module
  EXPECT_EQ(announced.size(), 1u);
  EXPECT_EQ(plugIn.FullName(), u"TestPlugIn, Version=1.2.3.4");
  EXPECT_TRUE(plugIn.IsLoaded());
  EXPECT_EQ(plugIn.GetAttribute<PlugInNoteAttribute>(), nullptr);
  // The plug-in does carry an attribute, so the null above means that the kind did not match and
  // not that the list was empty.
  EXPECT_EQ(plugIn.Attributes().size(), 1u);

  const Type* widget = Type::Find(u"PlugIn.Widget, TestPlugIn");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(&widget->Module(), &plugIn);
  EXPECT_EQ(plugIn.Types(), std::vector<const Type*>{widget});
  EXPECT_TRUE(TypeOf<Object>().IsAssignableFrom(*widget));
  {
    // The inner block matters: the object's code, its destructor included, lies in the plug-in.
    // The object must be gone before Unload, or destroying it could call code that is no longer in
    // memory.
    const Value made = widget->CreateInstance();
    const PropertyDescriptor size = TypeDescriptor::GetProperties(*widget).Find(u"size", true);
    ASSERT_TRUE(size);
    // This program does not know the widget's C++ class, so it holds the object as a plain Object
    // and reaches the property by name.
    size.SetValue(*made.As<std::shared_ptr<Object>>(), 9);
    EXPECT_EQ(size.GetValue(made), Value(9));
  }

  subscription->Dispose();
  Module::Unload(plugIn);
  // One Unload is enough after two calls of Load, because the second call gave back the same
  // module without adding another claim on it.
  EXPECT_FALSE(plugIn.IsLoaded());
  EXPECT_EQ(plugIn.Name(), u"TestPlugIn");  // the record stays valid
  EXPECT_TRUE(plugIn.Attributes().empty());
  // The type is looked up again instead of going through the widget pointer, because its entry has
  // left the catalogue with the plug-in.
  EXPECT_EQ(Type::Find(u"PlugIn.Widget, TestPlugIn"), nullptr);
  EXPECT_TRUE(Type::FindByFullName(u"PlugIn.Widget").empty());
  EXPECT_EQ(Module::Find(u"TestPlugIn"), nullptr);
  EXPECT_THROW(Module::Unload(plugIn), InvalidOperationException);
}
