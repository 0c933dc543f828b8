/*
 * Exercises run-time property access: sample classes are declared with CALVARON_TYPE, and the
 * tests list, find, read, write and compare their properties through PropertyDescriptor handles.
 * Book derives from Item and hides its Name, while Price is a plain struct that must travel in a
 * Value box. Descriptors come either from a TypeDescriptor::GetProperties collection or straight
 * from TypeOf, and are then applied to a live object. The order, spelling and setters given in the
 * declarations are what the expectations check, so a change there means a change in the tests.
 */
#include <calvaron/platform/text.h>
#include <calvaron/platform/typedescriptor.h>

#include <gtest/gtest.h>

#include <unordered_set>

using namespace Calvaron::Framework;

namespace Shop {

struct IgnoreAttribute : Attribute {};

class Item : public Object {
 public:
  const std::u16string& Name() const { return name_; }
  void SetName(const std::u16string& value) { name_ = value; }
  std::int64_t Stock() const { return stock_; }
  void SetStock(std::int64_t value) {
    // Throwing before the assignment keeps the old stock. The conversion test counts on this
    // exception reaching the caller of SetValue as it is.
    if (value < 0) throw ArgumentOutOfRangeException(u"value");
    stock_ = value;
  }
  int Id() const { return 7; }
  bool IsModified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  std::optional<double> Weight() const { return weight_; }
  void SetWeight(std::optional<double> value) { weight_ = value; }

 private:
  std::u16string name_;
  std::int64_t stock_ = 0;
  bool modified_ = false;
  std::optional<double> weight_;
};
CALVARON_TYPE(Item, u"Shop.Item") {
  // Properties are listed in the order of these calls. Id gets no setter and cannot be written at
  // all, while IsModified has one marked NonPublicSetter: it reports itself read-only but still
  // accepts SetValue.
  type.Property(u"Name", &Item::Name, &Item::SetName)
      .Property(u"Stock", &Item::Stock, &Item::SetStock)
      .Property(u"Id", &Item::Id)
      .Property(u"IsModified", &Item::IsModified, &Item::SetModified, IgnoreAttribute(),
                NonPublicSetter)
      .Property(u"Weight", &Item::Weight, &Item::SetWeight);
}

class Book : public Item {
 public:
  // Item::Name is not virtual, so the static type decides: a book named "x" reads "x" through an
  // Item reference and "Book: x" through a Book.
  std::u16string Name() const { return u"Book: " + Item::Name(); }  // hides Item's
  std::shared_ptr<Item> Sequel() const { return sequel_; }
  void SetSequel(std::shared_ptr<Item> value) { sequel_ = std::move(value); }
  std::shared_ptr<Book> Prequel() const { return prequel_; }
  void SetPrequel(std::shared_ptr<Book> value) { prequel_ = std::move(value); }

 private:
  std::shared_ptr<Item> sequel_;
  std::shared_ptr<Book> prequel_;
};
CALVARON_TYPE(Book, u"Shop.Book") {
  // Base links the inherited properties, which are listed ahead of Book's own. Name is declared
  // again without a setter, so the book's version is read-only although Item's can be written.
  type.Base<Item>()
      .Property(u"Prequel", &Book::Prequel, &Book::SetPrequel)
      .Property(u"Name", &Book::Name)
      .Property(u"Sequel", &Book::Sequel, &Book::SetSequel);
}

struct Price {
  int Cents = 0;
  // Integer division drops the cents: 250 gives 2.
  int Euros() const { return Cents / 100; }
};
CALVARON_TYPE(Price, u"Shop.Price") { type.Property(u"Euros", &Price::Euros); }

}  // namespace Shop

namespace {
// Keeps the collection's order, so one comparison checks both the names and their sequence.
std::vector<std::u16string> Names(const PropertyDescriptorCollection& properties) {
  std::vector<std::u16string> names;
  for (const PropertyDescriptor& property : properties) names.push_back(property.Name());
  return names;
}
}  // namespace

TEST(TypeDescriptor, ListsInheritedPropertiesBaseFirst) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(Names(TypeDescriptor::GetProperties<Shop::Item>()),
            (V{u"Name", u"Stock", u"Id", u"IsModified", u"Weight"}));
  const auto book = std::make_shared<Shop::Book>();
  const PropertyDescriptorCollection properties = TypeDescriptor::GetProperties(*book);
  // The derived Name takes the place of the base one.
  EXPECT_EQ(Names(properties), (V{u"Name", u"Stock", u"Id", u"IsModified", u"Weight", u"Prequel",
                                  u"Sequel"}));
  // Slot 0 now belongs to Book, which declared the hiding Name, while Stock in slot 1 still
  // belongs to Item. Comparing addresses requires one type object per type.
  EXPECT_EQ(&properties[0].ComponentType(), &TypeOf<Shop::Book>());
  EXPECT_EQ(&properties[1].ComponentType(), &TypeOf<Shop::Item>());
  EXPECT_EQ(properties.Count(), 7);
  // Seven properties make 0 to 6 the valid indexes. Both the count itself and -1 are refused.
  EXPECT_THROW(properties[7], ArgumentOutOfRangeException);
  EXPECT_THROW(properties[-1], ArgumentOutOfRangeException);
  // A type without declared properties gives an empty collection, not an error.
  EXPECT_TRUE(TypeDescriptor::GetProperties<int>().empty());
  EXPECT_TRUE(PropertyDescriptorCollection().empty());
}

TEST(TypeDescriptor, FindsByNameExactlyOrIgnoringCase) {
  const PropertyDescriptorCollection properties = TypeDescriptor::GetProperties<Shop::Item>();
  // Ignoring case still demands the whole name: "Stoc" is one letter short and "Stocks" one too
  // long, so neither finds Stock. A hit reports the declared spelling, not the one searched for.
  const struct {
    const char16_t* name;
    bool ignoreCase;
    const char16_t* found;  // null: none
  } rows[] = {
      {u"Stock", false, u"Stock"}, {u"stock", false, nullptr}, {u"stock", true, u"Stock"},
      {u"ISMODIFIED", true, u"IsModified"}, {u"", true, nullptr}, {u"Stoc", true, nullptr},
      {u"Stocks", true, nullptr},
  };
  for (const auto& row : rows) {
    const PropertyDescriptor found = properties.Find(row.name, row.ignoreCase);
    if (row.found == nullptr) {
      // A failed search returns a descriptor that tests false; it does not throw.
      EXPECT_FALSE(found) << ToUtf8(row.name);
    } else {
      ASSERT_TRUE(found) << ToUtf8(row.name);
      EXPECT_EQ(found.Name(), row.found);
    }
  }
}

TEST(PropertyDescriptor, ReadsAndWritesWithConversions) {
  auto item = std::make_shared<Shop::Item>();
  const auto properties = TypeDescriptor::GetProperties<Shop::Item>();
  const PropertyDescriptor name = properties.Find(u"Name", false);
  const PropertyDescriptor stock = properties.Find(u"Stock", false);
  const PropertyDescriptor weight = properties.Find(u"Weight", false);

  name.SetValue(*item, u"pen");
  EXPECT_EQ(name.GetValue(*item), Value(u"pen"));
  EXPECT_EQ(&name.PropertyType(), &TypeOf<std::u16string>());
  stock.SetValue(*item, 5);  // an int widens to the 64-bit property
  EXPECT_EQ(stock.GetValue(*item), Value(std::int64_t{5}));
  stock.SetValue(*item, std::uint16_t{6});
  EXPECT_EQ(item->Stock(), 6);
  weight.SetValue(*item, 2.5f);  // float widens to double
  EXPECT_EQ(item->Weight(), 2.5);
  weight.SetValue(*item, Value());  // empty clears an optional
  EXPECT_EQ(item->Weight(), std::nullopt);
  EXPECT_TRUE(weight.GetValue(*item).IsEmpty());
  EXPECT_EQ(&weight.PropertyType(), &TypeOf<double>());

  // Conversion is judged by type, not by the value held: 1 as an unsigned 64-bit number would fit
  // Stock, yet is refused. Text is not parsed, and the empty value suits neither a plain number
  // nor a string, though it does suit the optional Weight.
  const struct {
    PropertyDescriptor property;
    Value value;
  } rejected[] = {
      {stock, Value(std::uint64_t{1})},  // may not fit
      {stock, Value(1.0)},
      {stock, Value(u"5")},
      {stock, Value()},
      {name, Value(5)},
      {name, Value()},
      {weight, Value(std::int64_t{1})},  // not exact in a double
  };
  for (const auto& row : rejected) {
    EXPECT_THROW(row.property.SetValue(*item, row.value), InvalidCastException)
        << ToUtf8(row.property.Name());
  }
  // Still the 6 written earlier, so none of the refused values reached the setter.
  EXPECT_EQ(item->Stock(), 6);
  EXPECT_THROW(stock.SetValue(*item, -1), ArgumentOutOfRangeException);  // setter errors pass
}

TEST(PropertyDescriptor, ObjectPropertiesTakeObjectsOfFittingRunTimeType) {
  auto book = std::make_shared<Shop::Book>();
  const auto properties = TypeDescriptor::GetProperties(*book);
  const PropertyDescriptor sequel = properties.Find(u"Sequel", false);
  const PropertyDescriptor prequel = properties.Find(u"Prequel", false);
  EXPECT_EQ(&prequel.PropertyType(), &TypeOf<Shop::Book>());

  // Typed as Object on purpose: the check must look at the object's run-time class, because the
  // static type alone would not fit Prequel.
  const std::shared_ptr<Object> other = std::make_shared<Shop::Book>();
  prequel.SetValue(*book, other);  // held as Object, fits Book
  EXPECT_EQ(book->Prequel(), other);
  // Every Book is an Item but not the reverse. Sequel, declared with Item, could take this object.
  EXPECT_THROW(prequel.SetValue(*book, std::make_shared<Shop::Item>()), InvalidCastException);
  prequel.SetValue(*book, Value());
  EXPECT_EQ(book->Prequel(), nullptr);
  sequel.SetValue(*book, other);
  EXPECT_EQ(sequel.GetValue(*book).As<std::shared_ptr<Object>>(), other);
}

TEST(PropertyDescriptor, ReadOnlyAndNonPublicSetters) {
  auto item = std::make_shared<Shop::Item>();
  const auto properties = TypeDescriptor::GetProperties(*item);
  const PropertyDescriptor id = properties.Find(u"Id", false);
  EXPECT_TRUE(id.IsReadOnly());
  EXPECT_FALSE(id.CanWrite());
  // A missing setter raises NotSupportedException, which keeps it apart from the
  // InvalidCastException of an unfit value.
  EXPECT_THROW(id.SetValue(*item, 8), NotSupportedException);

  const PropertyDescriptor modified = properties.Find(u"IsModified", false);
  EXPECT_TRUE(modified.IsReadOnly());  // to public users
  EXPECT_TRUE(modified.CanWrite());
  modified.SetValue(*item, true);
  EXPECT_TRUE(item->IsModified());
  EXPECT_TRUE(modified.HasAttribute<Shop::IgnoreAttribute>());
  EXPECT_FALSE(id.HasAttribute<Shop::IgnoreAttribute>());

  // The hiding Name of a book has no setter.
  const PropertyDescriptor bookName = TypeDescriptor::GetProperties<Shop::Book>().Find(u"Name", false);
  // The descriptor was taken from a temporary collection that is gone by now, so it has to stay
  // usable on its own.
  EXPECT_TRUE(bookName.IsReadOnly());
}

TEST(PropertyDescriptor, DescriptorsAreEqualHandles) {
  const auto first = TypeDescriptor::GetProperties<Shop::Item>();
  const auto second = TypeDescriptor::GetProperties<Shop::Item>();
  // Equality follows the property, not the collection it came from or the spelling used to find
  // it.
  EXPECT_EQ(first.Find(u"Stock", false), second.Find(u"stock", true));
  EXPECT_EQ(first.Find(u"Stock", false), TypeOf<Shop::Item>().GetProperty(u"Stock"));
  // An inherited property is the base's descriptor.
  EXPECT_EQ(TypeDescriptor::GetProperties<Shop::Book>().Find(u"Stock", false),
            first.Find(u"Stock", false));
  EXPECT_NE(first.Find(u"Stock", false), first.Find(u"Name", false));
  EXPECT_NE(TypeDescriptor::GetProperties<Shop::Book>().Find(u"Name", false), first.Find(u"Name", false));
  // Three descriptors go in, but first[0] and second[0] are the same property, which leaves 2.
  // This needs a hash that agrees with equality.
  const std::unordered_set<PropertyDescriptor> set{first[0], second[0], first[1]};
  EXPECT_EQ(set.size(), 2u);
  const PropertyDescriptor none;
  EXPECT_FALSE(none);
  // A default descriptor and a failed search are the same "none". It may be compared and tested,
  // but asking it for a name or a value throws.
  EXPECT_EQ(none, first.Find(u"missing", true));
  EXPECT_EQ(first.IndexOf(first[2]), 2);
  EXPECT_EQ(first.IndexOf(none), -1);
  EXPECT_THROW(none.Name(), InvalidOperationException);
  EXPECT_THROW(none.GetValue(Value(1)), InvalidOperationException);
}

TEST(PropertyDescriptor, ComponentsMustBeOfTheDeclaringType) {
  const PropertyDescriptor stock = TypeOf<Shop::Item>().GetProperty(u"Stock");
  auto book = std::make_shared<Shop::Book>();
  book->SetStock(3);
  EXPECT_EQ(stock.GetValue(*book), Value(std::int64_t{3}));  // a derived object is fine
  EXPECT_EQ(stock.GetValue(Value(book)), Value(std::int64_t{3}));
  const PropertyDescriptor prequel = TypeOf<Shop::Book>().GetProperty(u"Prequel");
  auto item = std::make_shared<Shop::Item>();
  EXPECT_THROW(prequel.GetValue(*item), ArgumentException);
  // Empty is a valid value for Prequel, so this exception can only come from the unfit component.
  EXPECT_THROW(prequel.SetValue(*item, Value()), ArgumentException);
  // An empty component is told apart from one of the wrong type, which raises ArgumentException as
  // in the next line.
  EXPECT_THROW(stock.GetValue(Value()), ArgumentNullException);
  EXPECT_THROW(stock.GetValue(Value(5)), ArgumentException);
  // Value types are read from their box.
  const PropertyDescriptor euros = TypeDescriptor::GetProperties<Shop::Price>().Find(u"Euros", false);
  EXPECT_EQ(euros.GetValue(Value(Shop::Price{250})), Value(2));
  EXPECT_THROW(euros.GetValue(*item), ArgumentException);
}
