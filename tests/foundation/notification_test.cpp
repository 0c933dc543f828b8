/*
 * Tests the event data that tells handlers about list changes, values and items. Gauge, registered
 * with one property, supplies a real property descriptor and serves as the shared item that events
 * carry. The tests build event data directly or raise it through an Event, then check what a
 * consumer can read from it: indices, a descriptor, an item, or old and new values.
 */
#include <calvaron/foundation/genericeventargs.h>
#include <calvaron/foundation/listchanged.h>
#include <calvaron/foundation/notifypropertychanged.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace Calvaron::Framework::ComponentModel::Testing {

class Gauge : public Object {
 public:
  int Level() const { return level_; }
  void SetLevel(int value) { level_ = value; }

 private:
  int level_ = 0;
};

// GetProperty finds the property by this registered name, so the string must match the one the
// test looks up.
CALVARON_TYPE(Gauge, u"Calvaron.Framework.ComponentModel.Testing.Gauge") {
  type.Property(u"Level", &Gauge::Level, &Gauge::SetLevel);
}

namespace {

TEST(ListChangedEventArgs, EachShapeFillsItsIndices) {
  const PropertyDescriptor level = TypeOf<Gauge>().GetProperty(u"Level");
  ASSERT_TRUE(level);
  struct Row {
    ListChangedEventArgs e;
    ListChangedType type;
    int newIndex;
    int oldIndex;
    bool hasDescriptor;
  };
  // Keep the order of the rows: the check after the loop reads rows[3], the one row built with a
  // real descriptor.
  const Row rows[] = {
      {ListChangedEventArgs(ListChangedType::Reset, -1), ListChangedType::Reset, -1, -1, false},
      {ListChangedEventArgs(ListChangedType::ItemAdded, 3), ListChangedType::ItemAdded, 3, -1,
       false},
      {ListChangedEventArgs(ListChangedType::ItemMoved, 4, 1), ListChangedType::ItemMoved, 4, 1,
       false},
      {ListChangedEventArgs(ListChangedType::ItemChanged, 2, level), ListChangedType::ItemChanged,
       2, -1, true},
      {ListChangedEventArgs(ListChangedType::ItemChanged, 2, PropertyDescriptor()),
       ListChangedType::ItemChanged, 2, -1, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.e.ListChangedType(), row.type);
    EXPECT_EQ(row.e.NewIndex(), row.newIndex);
    EXPECT_EQ(row.e.OldIndex(), row.oldIndex);
    // A default descriptor converts to false, so the last row must read like the shapes that were
    // given none.
    EXPECT_EQ(static_cast<bool>(row.e.PropertyDescriptor()), row.hasDescriptor);
  }
  EXPECT_EQ(rows[3].e.PropertyDescriptor(), TypeOf<Gauge>().GetProperty(u"Level"))
      << "two lookups of one property give equal descriptors";
}

// Event data that carries its item, as the library's lists send it.
class ItemChange : public ListChangedEventArgs, public IItemProvider {
 public:
  // The enum is qualified because inside this class the bare name finds the inherited
  // ListChangedType() accessor instead.
  ItemChange(ComponentModel::ListChangedType type, int index, Value item)
      : ListChangedEventArgs(type, index), item_(std::move(item)) {}
  Value Item() const override { return item_; }

 private:
  Value item_;
};

TEST(IItemProvider, ConsumerLearnsTheDeletedItemOnlyFromAProvider) {
  auto removed = std::make_shared<Gauge>();
  auto learned = [](ListChangedEventArgs& e) -> std::shared_ptr<Gauge> {
    // The cast goes sideways, from the list event data to a separate base of the object's real
    // type. It succeeds for withItem and gives null for plain.
    if (auto* provider = dynamic_cast<IItemProvider*>(&e)) {
      return provider->Item().As<std::shared_ptr<Gauge>>();
    }
    return nullptr;
  };
  ItemChange withItem(ListChangedType::ItemDeleted, 0, removed);
  ListChangedEventArgs plain(ListChangedType::ItemDeleted, 0);
  EXPECT_EQ(learned(withItem), removed);
  EXPECT_EQ(learned(plain), nullptr);
}

TEST(ValueEventArgs, ConvertsToAndFromAPlainValue) {
  // Copy initialization compiles only while the constructor is not explicit. The literal is made a
  // string first, since an implicit conversion may use just one user-defined step.
  ValueEventArgs<std::u16string> args = std::u16string(u"draft");
  const std::u16string& text = args;
  EXPECT_EQ(text, u"draft");
  args.SetValue(u"final");
  EXPECT_EQ(static_cast<const std::u16string&>(args), u"final");
  EXPECT_EQ(ValueEventArgs<int>().Value(), 0);
  static_assert(std::is_convertible_v<int, ValueEventArgs<int>>);
  static_assert(std::is_convertible_v<ValueEventArgs<int>, int>);
  static_assert(!std::is_convertible_v<int, ItemEventArgs<int>>);

  ValueChangedEventArgs<int> change(1, 2);
  EXPECT_EQ(change.OldValue(), 1);
  EXPECT_EQ(change.Value(), 2);
  const int current = change;
  EXPECT_EQ(current, 2) << "converts to the new value";

  Event<ValueChangedEventArgs<int>> changed;
  int seenOld = 0;
  changed += [&seenOld](Object*, ValueChangedEventArgs<int>& e) { seenOld = e.OldValue(); };
  changed.Raise(nullptr, ValueChangedEventArgs<int>(7, 8));
  EXPECT_EQ(seenOld, 7);
}

TEST(ItemEventArgs, HandlerCanHandAnItemBack) {
  Event<ItemEventArgs<std::shared_ptr<Gauge>>> creating;
  auto made = std::make_shared<Gauge>();
  creating += ItemEventHandler<std::shared_ptr<Gauge>>(
      [&made](Object*, ItemEventArgs<std::shared_ptr<Gauge>>& e) { e.SetItem(made); });
  ItemEventArgs<std::shared_ptr<Gauge>> e;
  EXPECT_EQ(e.Item(), nullptr);
  // A named object is raised here, not a temporary, so the item that the handler sets through its
  // reference can still be read afterwards.
  creating.Raise(nullptr, e);
  EXPECT_EQ(e.Item(), made);

  ObjectEventArgs untyped;
  EXPECT_TRUE(untyped.Item.IsEmpty());
  untyped.Item = 5;
  EXPECT_EQ(ObjectEventArgs(Value(5)).Item, untyped.Item);
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel::Testing
