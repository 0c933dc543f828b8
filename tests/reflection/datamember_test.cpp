// Data member accessors: resolvers, item and provider accessors, proxies and function
// shapes.
#include <calvaron/reflection.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Data;
using Calvaron::Framework::Reflection::FieldProxy;
using Calvaron::Framework::Reflection::MethodProxy;
using Calvaron::Framework::Reflection::PropertyProxy;

namespace AccessorTests {

// The item type for most tests, with one member of each kind an accessor may meet: a property, a
// public field, and methods with zero, one and two parameters.
class Book : public Object {
 public:
  // An optional keeps a missing title apart from an empty one. A missing title reads as none,
  // which is what triggers a getter's fallback.
  std::optional<std::u16string> Title() const { return title_; }
  void SetTitle(std::optional<std::u16string> value) { title_ = std::move(value); }
  int Pages = 100;
  int Twice() const { return Pages * 2; }
  int Scaled(int factor) const { return Pages * factor; }
  void Resize(int pages) { Pages = pages; }
  void Move(int, int) {}

 private:
  std::optional<std::u16string> title_;
};
// Accessors find members by the names given here, so a renamed entry breaks a lookup at run time,
// not at compile time.
CALVARON_TYPE(Book, u"AccessorTests.Book") {
  type.Property(u"Title", &Book::Title, &Book::SetTitle)
      .Field(u"Pages", &Book::Pages)
      .Method(u"Twice", &Book::Twice)
      .Method(u"Scaled", &Book::Scaled)
      .Method(u"Resize", &Book::Resize)
      .Method(u"Move", &Book::Move);
}

// Adds nothing of its own, so any member found through it comes from the registered base.
class Novel : public Book {};
CALVARON_TYPE(Novel, u"AccessorTests.Novel") { type.Base<Book>(); }

// Unrelated to Book but with a field of the same name. It shows whether an accessor checks the
// item's type or just the member's name.
class Stranger : public Object {
 public:
  int Pages = 7;
};
CALVARON_TYPE(Stranger, u"AccessorTests.Stranger") { type.Field(u"Pages", &Stranger::Pages); }

// A provider offering functions for the items of a view.
class Shelf : public Object {
 public:
  // Takes the item as its only parameter, the shape a provider method needs for reading. A book
  // without a title gives #?.
  std::u16string Label(const std::shared_ptr<Book>& book) const {
    return u"#" + std::u16string(book->Title().value_or(u"?"));
  }
  void Stamp(const std::shared_ptr<Book>& book, const std::u16string& text) { book->SetTitle(text); }
  int NoArguments() const { return 0; }
  // Holds the function in a field, so a test can replace it later and see whether an accessor
  // notices.
  ObjectDataGetter Upper = [](const Value& item) {
    return Value(item.As<std::shared_ptr<Book>>()->Pages + 1);
  };
  ObjectDataSetter Store = [](const Value& item, const Value& value) {
    item.As<std::shared_ptr<Book>>()->Pages = value.As<int>();
  };
  // Takes no item, so it cannot serve as a getter even though it is a function held in a field.
  std::function<int()> WrongShape = [] { return 1; };
  // Returns a function, not data: an accessor must first read the property and then call the
  // result with the item.
  ObjectDataGetter Counter() const {
    return [](const Value&) { return Value(u"counted"); };
  }
};
CALVARON_TYPE(Shelf, u"AccessorTests.Shelf") {
  type.Method(u"Label", &Shelf::Label)
      .Method(u"Stamp", &Shelf::Stamp)
      .Method(u"NoArguments", &Shelf::NoArguments)
      .Field(u"Upper", &Shelf::Upper)
      .Field(u"Store", &Shelf::Store)
      .Field(u"WrongShape", &Shelf::WrongShape)
      .Property(u"Counter", &Shelf::Counter);
}

}  // namespace AccessorTests

using namespace AccessorTests;

namespace {
std::shared_ptr<Book> MakeBook(std::optional<std::u16string> title, int pages = 100) {
  auto book = std::make_shared<Book>();
  book->SetTitle(std::move(title));
  book->Pages = pages;
  return book;
}
}  // namespace

// Resolve binds the member name to a type, and GetData then reads from items. The fallback serves
// both when no member was found and when the member found reads as none.
TEST(DataMemberGetter, ReadsItemMembersAndFallsBackForNone) {
  DataMemberGetter title;
  title.DataMember = u"Title";
  title.FallbackValue = u"(untitled)";
  ASSERT_TRUE(title.Resolve(nullptr, &TypeOf<Book>()));
  EXPECT_NE(std::dynamic_pointer_cast<PropertyDataAccessor>(title.Getter()), nullptr);
  EXPECT_EQ(title.GetData(Value(MakeBook(u"Dune"))), Value(u"Dune"));
  EXPECT_EQ(title.GetData(Value(MakeBook(std::nullopt))), Value(u"(untitled)"));
  EXPECT_EQ(title.GetData<std::u16string>(Value(MakeBook(u"Emma"))), u"Emma");

  const struct {
    const char16_t* member;
    Value expected;  // for a book of 100 pages titled "T"
  } rows[] = {
      {u"Pages", Value(100)},  // field
      {u"Twice", Value(200)},  // method without parameters
  };
  for (const auto& row : rows) {
    DataMemberGetter getter;
    getter.DataMember = row.member;
    // The getter is resolved for Novel but reads a plain Book. This works because the members are
    // declared in Book.
    ASSERT_TRUE(getter.Resolve(nullptr, &TypeOf<Novel>())) << ToUtf8(row.member);  // inherited
    EXPECT_EQ(getter.GetData(Value(MakeBook(u"T"))), row.expected);
  }

  DataMemberGetter none;
  none.FallbackValue = 5;
  EXPECT_FALSE(none.Resolve(nullptr, &TypeOf<Book>()));  // an empty name
  none.DataMember = u"Missing";
  EXPECT_FALSE(none.Resolve(nullptr, &TypeOf<Book>()));
  EXPECT_EQ(none.GetData(Value(MakeBook(u"T"))), Value(5));
  EXPECT_EQ(none.GetData<int>(Value(MakeBook(u"T"))), 5);
  none.FallbackValue = Value();
  // With no member and no fallback, the typed read gives the default of the requested type instead
  // of throwing.
  EXPECT_EQ(none.GetData<int>(Value(MakeBook(u"T"))), 0);  // none becomes the default
}

// Resolving goes by name alone, so it succeeds for methods whose parameter count does not fit. The
// mismatch shows only on use: reading gives the fallback, and writing does nothing.
TEST(DataMemberGetter, UnsuitableItemMethodsResolveButReadNone) {
  DataMemberGetter scaled;  // a method with one parameter cannot read
  scaled.DataMember = u"Scaled";
  scaled.FallbackValue = u"fallback";
  ASSERT_TRUE(scaled.Resolve(nullptr, &TypeOf<Book>()));
  EXPECT_EQ(scaled.GetData(Value(MakeBook(u"T"))), Value(u"fallback"));
  DataMemberSetter move;  // two parameters cannot write
  move.DataMember = u"Move";
  ASSERT_TRUE(move.Resolve(nullptr, &TypeOf<Book>()));
  EXPECT_NO_THROW(move.SetData(Value(MakeBook(u"T")), Value(1)));
}

// Book has none of these names, so each is looked up in the provider. Members of an unsuitable
// shape still resolve, but read as none; Upper gives 101 from the default 100 pages plus one.
TEST(DataMemberGetter, TakesFunctionsFromTheProviderWhenTheItemHasNone) {
  auto shelf = std::make_shared<Shelf>();
  const struct {
    const char16_t* member;
    Value expected;
  } rows[] = {
      {u"Label", Value(u"#Dune")},      // a method with one parameter, bound to the provider
      {u"Upper", Value(101)},           // a field holding a getter
      {u"Counter", Value(u"counted")},  // a property holding a getter
      {u"WrongShape", Value()},         // a field of another function type: none
      {u"NoArguments", Value()},        // a method without the one parameter: none
  };
  for (const auto& row : rows) {
    DataMemberGetter getter;
    getter.DataMember = row.member;
    ASSERT_TRUE(getter.Resolve(shelf, &TypeOf<Book>())) << ToUtf8(row.member);
    EXPECT_EQ(getter.GetData(Value(MakeBook(u"Dune"))), row.expected) << ToUtf8(row.member);
  }
  // The item's own member wins over the provider's.
  EXPECT_NE(std::dynamic_pointer_cast<FieldDataAccessor>(
                DataMemberGetter::CreateGetter(shelf, &TypeOf<Stranger>(), u"Pages")),
            nullptr);
  // A null item type is accepted and leaves just the provider to search. When that has no such
  // member either, the result is a null accessor.
  EXPECT_EQ(DataMemberGetter::CreateGetter(shelf, nullptr, u"Missing"), nullptr);
}

// Writes through a property, a field and a one-parameter method, then through provider functions
// that receive both item and value.
TEST(DataMemberSetter, WritesItemMembersOrThroughTheProvider) {
  auto book = MakeBook(u"Old");
  const Value item(book);
  const struct {
    const char16_t* member;
    Value value;
  } rows[] = {{u"Title", Value(u"New")}, {u"Pages", Value(12)}, {u"Resize", Value(34)}};
  // The rows act on the same book in order, so Pages is first set to 12 and then to 34 by Resize.
  // The final check sees the later value.
  for (const auto& row : rows) {
    DataMemberSetter setter;
    setter.DataMember = row.member;
    ASSERT_TRUE(setter.Resolve(nullptr, &TypeOf<Book>()));
    setter.SetData(item, row.value);
  }
  EXPECT_EQ(book->Title(), u"New");
  EXPECT_EQ(book->Pages, 34);

  auto shelf = std::make_shared<Shelf>();
  DataMemberSetter stamp;
  stamp.DataMember = u"Stamp";
  // The type given here lacks Stamp, so the provider is used. The item passed afterwards is a
  // Book, as the provider's method requires.
  ASSERT_TRUE(stamp.Resolve(shelf, &TypeOf<Stranger>()));
  stamp.SetData(item, Value(u"stamped"));
  EXPECT_EQ(book->Title(), u"stamped");
  DataMemberSetter store;
  store.DataMember = u"Store";
  ASSERT_TRUE(store.Resolve(shelf, nullptr));
  store.SetData(item, Value(77));
  EXPECT_EQ(book->Pages, 77);

  DataMemberSetter none;
  none.DataMember = u"Missing";
  EXPECT_FALSE(none.Resolve(shelf, &TypeOf<Book>()));
  EXPECT_NO_THROW(none.SetData(item, Value(1)));
}

// The first read fetches the function from the field and keeps it, so replacing the field has no
// effect: a book of 1 page still gives 2.
TEST(ProviderDataGetter, HoldsItsProviderWeaklyAndItsFunctionOnce) {
  auto shelf = std::make_shared<Shelf>();
  ProviderFieldDataGetter upper(shelf, u"Upper");
  const Value item(MakeBook(u"T", 1));
  EXPECT_EQ(upper.GetData(item), Value(2));
  shelf->Upper = [](const Value&) { return Value(-1); };  // not followed: taken once
  EXPECT_EQ(upper.GetData(item), Value(2));

  ProviderMethodDataGetter label(shelf, u"Label");
  std::weak_ptr<Shelf> watch = shelf;
  // Drops the last owner. One accessor has already fetched its function and the other has never
  // been used, yet both must now read none, so a kept function does not outlive its provider.
  shelf.reset();
  EXPECT_TRUE(watch.expired());  // the accessors did not keep it
  EXPECT_EQ(label.GetData(item), Value());
  EXPECT_EQ(upper.GetData(item), Value());  // gone with its provider
}

// A foreign object, none and a plain number all read as none, and writing to a foreign object is
// ignored.
TEST(FieldProxy, ReadsNoneAndWritesNothingForItemsOfAnotherType) {
  FieldProxy pages(TypeOf<Book>(), u"Pages");
  auto book = MakeBook(u"T", 3);
  EXPECT_EQ(pages.GetValue(Value(book)), Value(3));
  EXPECT_EQ(pages.GetValue(Value(std::make_shared<Stranger>())), Value());
  EXPECT_EQ(pages.GetValue(Value()), Value());
  EXPECT_EQ(pages.GetValue(Value(42)), Value());
  pages.SetValue(Value(std::make_shared<Stranger>()), Value(9));
  pages.SetValue(Value(book), Value(9));
  EXPECT_EQ(book->Pages, 9);
  // With the right item type, a value that cannot be converted is an error and not silently
  // dropped.
  EXPECT_THROW(pages.SetValue(Value(book), Value(u"x")), InvalidCastException);
}

namespace {
// Counts how often the member is looked up.
class CountingProxy final : public PropertyProxy {
 public:
  using PropertyProxy::PropertyProxy;
  // Mutable because the lookup it counts is a const method, and atomic because several threads may
  // call that method at once.
  mutable std::atomic<int> lookups{0};

 protected:
  // Counts and then defers to the base, so the proxy behaves as usual while its lookups become
  // visible.
  PropertyDescriptor GetMember(const Type& type, std::u16string_view name) const override {
    ++lookups;
    return PropertyProxy::GetMember(type, name);
  }
};
}  // namespace

// A failed lookup is remembered like a successful one: two calls to Member cost one lookup. The
// proxy then reads none and ignores writes.
TEST(TypeMemberProxy, ResolvesOnceAlsoToNoneAndAlsoWhenThreadsRace) {
  CountingProxy missing(TypeOf<Book>(), u"Missing");
  EXPECT_FALSE(missing.Member());
  EXPECT_FALSE(missing.Member());
  EXPECT_EQ(missing.lookups.load(), 1);
  EXPECT_EQ(missing.GetValue(Value(MakeBook(u"T"))), Value());
  EXPECT_NO_THROW(missing.SetValue(Value(MakeBook(u"T")), Value(1)));

  CountingProxy title(TypeOf<Book>(), u"Title");
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  // Eight threads ask for the same unresolved member. Each must see it, but just one lookup may
  // happen, so the others have to wait for or share its result.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (title.Member()) ++found;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 8);
  EXPECT_EQ(title.lookups.load(), 1);

  const MethodProxy kind(TypeOf<Book>(), u"Pages");  // a field, not a method: none
  EXPECT_FALSE(kind.Member());
  // Built from a descriptor already at hand, the proxy takes its searched type and name from that
  // descriptor.
  const FieldProxy atHand(TypeOf<Book>().GetField(u"Pages"));
  EXPECT_EQ(atHand.SearchedType(), &TypeOf<Book>());
  EXPECT_EQ(atHand.Name(), u"Pages");
  EXPECT_TRUE(atHand.Member());
}

// These accessors are given a name and no type, so one accessor can serve unrelated classes: the
// same object reads Pages from a Stranger and from a Book.
TEST(NamedPropertyAccessor, UsesEachItemsRunTimeType) {
  NamedPropertyAccessor title(u"Title");
  NamedFieldAccessor pages(u"Pages");
  auto stranger = std::make_shared<Stranger>();
  EXPECT_EQ(pages.GetData(Value(stranger)), Value(7));
  EXPECT_EQ(pages.GetData(Value(MakeBook(u"T", 5))), Value(5));
  pages.SetData(Value(stranger), Value(8));
  EXPECT_EQ(stranger->Pages, 8);
  // The property exists but was never set, so it reads as none, just like the missing property
  // checked next.
  EXPECT_EQ(title.GetData(Value(std::make_shared<Novel>())), Value());
  EXPECT_EQ(title.GetData(Value(stranger)), Value());  // no such property
  EXPECT_EQ(title.GetData(Value()), Value());
  auto novel = std::make_shared<Novel>();
  title.SetData(Value(novel), Value(u"Set"));
  EXPECT_EQ(novel->Title(), u"Set");
}

// Either function may be absent. Reading without a getter returns DefaultValue, and writing
// without a setter is ignored.
TEST(ValueDelegate, DefaultsWithoutGetterAndIgnoresWithoutSetter) {
  ValueDelegate<int> none;
  none.DefaultValue = 4;
  EXPECT_EQ(none.GetValue(), 4);
  EXPECT_NO_THROW(none.SetValue(5));
  int stored = 0;
  ValueDelegate<int> both([] { return 9; }, [&](int v) { stored = v; });
  EXPECT_EQ(both.GetValue(), 9);
  both.SetValue(3);
  EXPECT_EQ(stored, 3);
}

// Typed functions are wrapped into the untyped shapes that accessors use, with each argument
// converted on the way in.
TEST(DelegateAdapters, ConvertsBetweenFunctionShapes) {
  const ObjectDataGetter length =
      DelegateAdapters::As<long long>(ObjectDataGetDelegate<long long>([](long long v) { return Value(v * 2); }));
  EXPECT_EQ(length(Value(21LL)), Value(42LL));
  EXPECT_EQ(length(Value(21)), Value(42LL));  // an int widens to the typed parameter
  // Unlike the proxies, which read none for an unsuitable item, an adapter throws when an argument
  // cannot be converted.
  EXPECT_THROW(length(Value(u"x")), InvalidCastException);

  auto book = MakeBook(u"T");
  const ObjectDataSetter resize = DelegateAdapters::As<std::shared_ptr<Book>, int>(
      [](std::shared_ptr<Book> b, int pages) { b->Pages = pages; });
  resize(Value(book), Value(5));
  EXPECT_EQ(book->Pages, 5);
  EXPECT_THROW(resize(Value(std::make_shared<Stranger>()), Value(5)), InvalidCastException);

  int calls = 0;
  // Wraps a function without parameters so that it accepts a value and discards it.
  const auto ignoring = DelegateAdapters::Convert([&] { ++calls; });
  ignoring(Value(u"whatever"));
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(DelegateAdapters::Convert(nullptr), ArgumentNullException);

  std::atomic<bool> ran{false};
  // The work may run on another thread, so waiting comes before the flag is read and before the
  // captured local goes away.
  DelegateAdapters::BeginInvoke([&] { ran = true; }).wait();
  EXPECT_TRUE(ran.load());
  auto failing = DelegateAdapters::BeginInvoke([] { throw InvalidOperationException(u"no"); });
  // An exception thrown by the work is held and raised again by get, in the thread that asks for
  // the result.
  EXPECT_THROW(failing.get(), InvalidOperationException);
  // Both calls return a reference to one shared do-nothing function, so its address can be
  // compared.
  EXPECT_EQ(&DelegateAdapters::Nothing(), &DelegateAdapters::Nothing());
  EXPECT_NO_THROW(DelegateAdapters::Nothing()());
}
