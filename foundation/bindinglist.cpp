/*
 * Keeps sort descriptions in a const vector behind a shared pointer, with null standing for the
 * empty collection. Search, iteration and equality go through begin() and end(), which turn to a
 * shared empty vector when the pointer is null. The remaining lines give the event arguments and
 * binding interfaces their out-of-line destructors.
 */
#include <calvaron/foundation/bindinglist.h>
#include <calvaron/platform/exceptions.h>

#include <algorithm>

namespace Calvaron::Framework::ComponentModel {

namespace {

// One static vector, so that begin() and end() of an empty collection belong to the same container
// and compare equal.
const std::vector<ListSortDescription>& NoSorts() noexcept {
  static const std::vector<ListSortDescription> none;
  return none;
}

}  // namespace

ListSortDescriptionCollection::ListSortDescriptionCollection(
    std::span<const ListSortDescription> sorts) {
  if (!sorts.empty()) {
    items_ = std::make_shared<const std::vector<ListSortDescription>>(sorts.begin(), sorts.end());
  }
}

const ListSortDescription& ListSortDescriptionCollection::operator[](int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= size()) {
    throw ArgumentOutOfRangeException(u"index");
  }
  // An empty collection has null items_, so this line relies on size() being 0 then.
  return (*items_)[static_cast<std::size_t>(index)];
}

ListSortDescriptionCollection::const_iterator ListSortDescriptionCollection::begin()
    const noexcept {
  return items_ ? items_->begin() : NoSorts().begin();
}

ListSortDescriptionCollection::const_iterator ListSortDescriptionCollection::end()
    const noexcept {
  return items_ ? items_->end() : NoSorts().end();
}

int ListSortDescriptionCollection::IndexOf(const ListSortDescription& description) const noexcept {
  const auto found = std::find(begin(), end(), description);
  return found == end() ? -1 : static_cast<int>(found - begin());
}

bool operator==(const ListSortDescriptionCollection& a,
                const ListSortDescriptionCollection& b) noexcept {
  // Two empty collections match on the null pointer alone; the four-iterator form also rejects
  // differing lengths.
  return a.items_ == b.items_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
}

AddingNewEventArgs::~AddingNewEventArgs() = default;

IBindingList::~IBindingList() = default;

ICancelAddNew::~ICancelAddNew() = default;

IRaiseItemChangedEvents::~IRaiseItemChangedEvents() = default;

IBindingListView::~IBindingListView() = default;

}  // namespace Calvaron::Framework::ComponentModel
