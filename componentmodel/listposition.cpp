/*
 * Describes a place in a list by the items on either side of it. Indexes are looked up again on
 * each query, so the answers follow the list as it changes. An empty neighbour leaves that side
 * open.
 */
#include <calvaron/componentmodel/listposition.h>
#include <calvaron/platform/exceptions.h>

#include <limits>

namespace Calvaron::Framework::Data {

ListPosition ListPosition::AtStart(std::shared_ptr<const IList> list) {
  if (!list) throw ArgumentNullException(u"list");
  Value first = list->Count() > 0 ? list->GetValue(0) : Value();
  return ListPosition(std::move(list), Value(), std::move(first));
}

int ListPosition::IndexOf(const Value& item) const {
  if (item.IsEmpty() || !List) return -1;
  return List->IndexOfValue(item);
}

int ListPosition::GetPosition() const {
  return NextItem.IsEmpty() ? -1 : IndexOf(NextItem);
}

int ListPosition::GetPosition(int offset) const {
  if (PreviousItem.IsEmpty()) return offset;
  // Added in 64 bits so the sum cannot wrap before the check: offset 2147483647 after an item at
  // index 1 gives 2147483648 and throws.
  const long long sum = static_cast<long long>(offset) + IndexOf(PreviousItem);
  if (sum > std::numeric_limits<int>::max() || sum < std::numeric_limits<int>::min())
    throw OverflowException(u"The position does not fit a 32-bit index.");
  return static_cast<int>(sum);
}

// Both bounds are exclusive: between neighbours at 2 and 5 only 3 and 4 are in range.
bool ListPosition::IsInRange(int position) const {
  if (!NextItem.IsEmpty() && position >= IndexOf(NextItem)) return false;
  if (!PreviousItem.IsEmpty() && position <= IndexOf(PreviousItem)) return false;
  return true;
}

Range ListPosition::GetPositionRange() const {
  return Range{PreviousItem.IsEmpty() ? -1 : IndexOf(PreviousItem),
               NextItem.IsEmpty() ? -1 : IndexOf(NextItem)};
}

}  // namespace Calvaron::Framework::Data
