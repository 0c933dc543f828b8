/*
 * Checks an ordered, read-only list of sort descriptions, and an event whose arguments carry an
 * object from a handler back to the raiser. Row supplies the named properties that the
 * descriptions refer to and serves as the object handed over.
 */
#include <calvaron/foundation/bindinglist.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Calvaron::Framework::ComponentModel::Testing {

class Row : public Object {
 public:
  int Id() const { return 0; }
  std::u16string Title() const { return {}; }
};

// The names registered here are the ones GetProperty looks up, so they must match the strings used
// in the tests.
CALVARON_TYPE(Row, u"Calvaron.Framework.ComponentModel.Testing.Row") {
  type.Property(u"Id", &Row::Id).Property(u"Title", &Row::Title);
}

namespace {

TEST(ListSortDescriptionCollection, OrderedReadOnlySequenceWithCheckedReads) {
  const PropertyDescriptor id = TypeOf<Row>().GetProperty(u"Id");
  const PropertyDescriptor title = TypeOf<Row>().GetProperty(u"Title");
  const ListSortDescriptionCollection sorts{{title, ListSortDirection::Descending},
                                            {id, ListSortDirection::Ascending}};
  ASSERT_EQ(sorts.Count(), 2);
  EXPECT_EQ(sorts[0].PropertyDescriptor(), title) << "the first is the primary key";
  EXPECT_EQ(sorts[0].SortDirection(), ListSortDirection::Descending);
  // A match needs both property and direction: id is found as Ascending at index 1 but not as
  // Descending.
  EXPECT_EQ(sorts.IndexOf({id, ListSortDirection::Ascending}), 1);
  EXPECT_FALSE(sorts.Contains({id, ListSortDirection::Descending}));
  EXPECT_THROW(sorts[2], ArgumentOutOfRangeException);
  // The index is signed, so a negative one is reported as out of range.
  EXPECT_THROW(sorts[-1], ArgumentOutOfRangeException);

  const ListSortDescriptionCollection copy = sorts;
  // Comparing addresses shows that copying the collection does not copy its elements.
  EXPECT_EQ(&copy[0], &sorts[0]) << "copies share one immutable list";
  EXPECT_EQ(sorts, (ListSortDescriptionCollection{{title, ListSortDirection::Descending},
                                                  {id, ListSortDirection::Ascending}}));
  EXPECT_NE(sorts, (ListSortDescriptionCollection{{id, ListSortDirection::Ascending}}));

  // A default-constructed collection is usable: iteration ends at once, and even index 0 is
  // refused.
  const ListSortDescriptionCollection none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_THROW(none[0], ArgumentOutOfRangeException);
  EXPECT_EQ(Value(ListSortDirection::Descending).ToString(), u"Descending");
}

TEST(AddingNewEventArgs, NewObjectIsAbsentUntilAHandlerSetsIt) {
  Event<AddingNewEventArgs> addingNew;
  auto supplied = std::make_shared<Row>();
  // The arguments arrive by reference, so what the handler sets is visible in e after Raise
  // returns.
  addingNew += [&supplied](Object*, AddingNewEventArgs& e) {
    EXPECT_TRUE(e.NewObject().IsEmpty());
    e.SetNewObject(supplied);
  };
  AddingNewEventArgs e;
  addingNew.Raise(nullptr, e);
  EXPECT_EQ(e.NewObject().As<std::shared_ptr<Row>>(), supplied);
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel::Testing
