/*
 * Checks two ways to get a member's name as text. PropertyNameOf takes a pointer to a getter or
 * field and returns the name declared for it, or throws when there is none. CallerName and
 * CallerPropertyName report the function that calls them. The parser that cuts a compiler's
 * signature down to the bare name is tested on literal strings, so the formats of both compilers
 * are covered whichever one builds the tests.
 */
#include <calvaron/platform/selector.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

using namespace Calvaron::Framework;

namespace SelectorTest {

class Base : public Object {
 public:
  int Rank() const { return 1; }
  // Left out of the declaration below, so asking for its name must throw even though its class is
  // declared.
  int Undeclared() const { return 0; }
};
CALVARON_TYPE(Base, u"SelectorTest.Base") { type.Property(u"Rank", &Base::Rank); }

class Person : public Base {
 public:
  const std::u16string& Name() const { return name_; }
  std::u16string Nick;

  // Setters that name themselves.
  std::u16string SetName(const std::u16string& value) {
    name_ = value;
    return CallerPropertyName();
  }
  // Starts with Set but goes on in lower case, so the name must come back whole.
  std::u16string Settings() const { return CallerPropertyName(); }
  template <class T>
  std::u16string SetValue(T) {
    return CallerName();
  }
  std::u16string operator()(int) const { return CallerName(); }
  // The operator carries its own check: it is true only if the name read inside it is operator==,
  // so the test just compares a person with itself.
  bool operator==(const Person&) const { return CallerName() == u"operator=="; }
  std::u16string FromLambda() const {
    return [] { return CallerName(); }();
  }

 private:
  std::u16string name_;
};
// The getter Name is declared as DisplayName, which lets the tests tell the declared name from the
// C++ one.
CALVARON_TYPE(Person, u"SelectorTest.Person") {
  type.Base<Base>().Property(u"DisplayName", &Person::Name).Field(u"Nick", &Person::Nick);
}

// A class whose members are declared only by a derived class.
class Plain : public Object {
 public:
  int Size() const { return 2; }
};
class Sized : public Plain {};
// A member pointer belongs to the class that defines the member, so &Sized::Size has the type int
// (Plain::*)() const. Plain has no declaration, and the lookup must still reach the one made for
// Sized.
CALVARON_TYPE(Sized, u"SelectorTest.Sized") { type.Property(u"Size", &Sized::Size); }

class Stranger : public Object {
 public:
  int Age() const { return 3; }
};

std::u16string FreeFunction() { return CallerName(); }

}  // namespace SelectorTest

using namespace SelectorTest;

TEST(Selector, MapsGettersAndFieldsToTheirDeclaredNames) {
  EXPECT_EQ(PropertyNameOf(&Person::Name), u"DisplayName");
  EXPECT_EQ(PropertyNameOf(&Person::Nick), u"Nick");
  EXPECT_EQ(PropertyNameOf(&Person::Rank), u"Rank");  // declared by the base
  EXPECT_EQ(PropertyNameOf(&Sized::Size), u"Size");    // a base member declared by a derived type
  EXPECT_EQ(PropertyNameOf<&Person::Name>(), u"DisplayName");
  // Addresses are compared here: both forms must return a reference to the same stored string, not
  // equal copies.
  EXPECT_EQ(&PropertyNameOf<&Person::Name>(), &PropertyNameOf(&Person::Name));
  EXPECT_THROW(PropertyNameOf(&Person::Undeclared), ArgumentException);
  EXPECT_THROW(PropertyNameOf(&Stranger::Age), ArgumentException);
}

TEST(CallerName, ParsesTheFunctionNamesOfBothCompilers) {
  // Each row pairs a signature with the bare name expected from it. The hard cases hold spaces,
  // brackets or angle brackets that do not mark the end of the name: template arguments in return
  // types, operators such as operator< and operator(), returned function pointers and trailing
  // [with ...] lists. A signature from inside a lambda yields the enclosing function.
  const struct {
    const char* functionName;
    const char* expected;
  } rows[] = {
      // g++
      {"void A::B::Person::SetName(const std::u16string&)", "SetName"},
      {"void A::B::Box<T>::SetItem(const T&) [with T = std::pair<int, long int>]", "SetItem"},
      {"U A::B::Box<T>::Convert(U) const [with U = double; T = std::pair<int, long int>]",
       "Convert"},
      {"bool A::B::Box<T>::operator==(const A::B::Box<T>&) const [with T = int]", "operator=="},
      {"bool A::B::Box<T>::operator<(const A::B::Box<T>&) const [with T = int]", "operator<"},
      {"void A::B::Box<T>::operator()(int) const [with T = int]", "operator()"},
      {"A::B::Box<T>::operator int() const [with T = int]", "operator int"},
      {"A::B::Box<std::pair<int, long int> >::Lambda()::<lambda(int)>", "Lambda"},
      {"void (* A::B::Box<T>::Ptr())(int) [with T = int]", "Ptr"},
      {"void A::B::Box<T>::Ref() && [with T = int]", "Ref"},
      {"std::pair<int, int> A::B::Box<T>::Trailing() [with T = int]", "Trailing"},
      {"static int A::B::Person::Count()", "Count"},
      {"void {anonymous}::Anon(int)", "Anon"},
      {"A::B::Box<T>::~Box() [with T = int]", "~Box"},
      {"void Free()", "Free"},
      {"int main()", "main"},
      {"void f(void (*)(int))", "f"},
      {"A::operator std::u16string() const", "operator std::u16string"},
      // clang
      {"void A::B::Person::SetName(const std::u16string &)", "SetName"},
      {"U A::B::Box<std::pair<int, long>>::Convert(U) const [T = std::pair<int, long>, U = double]",
       "Convert"},
      {"int A::B::Box<std::pair<int, long>>::operator int() const [T = std::pair<int, long>]",
       "operator int"},
      {"auto A::B::Box<int>::Lambda()::(anonymous class)::operator()(int) const [T = int]",
       "Lambda"},
      {"void (*A::B::Box<std::pair<int, long>>::Ptr() [T = std::pair<int, long>])(int)", "Ptr"},
      {"void (anonymous namespace)::Anon(int)", "Anon"},
      {"bool A::operator<=>(const A &) const", "operator<=>"},
      {"A &A::operator[](int)", "operator[]"},
      // __builtin_FUNCTION(), where the standard library lacks std::source_location
      {"SetName", "SetName"},
      {"Convert<double>", "Convert"},
      {"operator()", "operator()"},
      {"operator==", "operator=="},
      {"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Detail::UnqualifiedFunctionName(row.functionName), row.expected) << row.functionName;
  }
}

TEST(CallerName, NamesTheCallingFunction) {
  Person person;
  EXPECT_EQ(person.SetName(u"x"), u"Name");
  EXPECT_EQ(person.Settings(), u"Settings");  // not a setter of "tings"
  EXPECT_EQ(person.SetValue(1.5), u"SetValue");
  EXPECT_EQ(person(1), u"operator()");
  EXPECT_TRUE(person == person);
  EXPECT_EQ(FreeFunction(), u"FreeFunction");
  // Inside a lambda the enclosing function where the compiler tells it, else operator().
  const std::u16string lambda = person.FromLambda();
  EXPECT_TRUE(lambda == u"FromLambda" || lambda == u"operator()") << ToUtf8(lambda);
}

TEST(CallerName, SetterPrefixIsStrippedOnlyFromSetters) {
  // The prefix counts only when something other than a lower-case letter follows it: SetName gives
  // Name and Set_x gives _x, while Settle, the bare Set and setName stay as they are.
  const struct {
    const char16_t* name;
    const char16_t* property;
  } rows[] = {
      {u"SetName", u"Name"}, {u"Set", u"Set"},   {u"Settle", u"Settle"},
      {u"Name", u"Name"},    {u"SetX", u"X"},    {u"Set_x", u"_x"},
      {u"", u""},            {u"setName", u"setName"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PropertyNameFromSetter(row.name), row.property) << ToUtf8(row.name);
  }
}
