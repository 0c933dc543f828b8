/// @file
/// Position utilities for untyped lists: `Range`, a pair of exclusive bounds, and
/// `ListPosition`, a marker of the gap between two items that survives insertions and
/// removals elsewhere in the list, because it names the neighbours instead of an index.
///
/// @code
/// auto gap = Data::ListPosition::AtStart(list);   // before the first item, x
/// list->InsertValue(0, Value(y));                 // y x ...
/// gap.GetPosition();                              // 1: the gap still lies before x
/// gap.IsInRange(0);                               // true: y lies in the gap's range
/// @endcode
#pragma once

#include <calvaron/platform/collection.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <memory>

namespace Calvaron::Framework::Data {

/// Two exclusive bounds of positions; `End` -1 means no upper bound.
struct CALVARON_API Range {
  int Start = -1;  ///< Exclusive lower bound.
  int End = -1;    ///< Exclusive upper bound, or -1 for none.

  /// True when `position` is above `Start` and, unless `End` is -1, below `End`.
  bool Contains(int position) const noexcept {
    return position > Start && (End == -1 || position < End);
  }

  friend bool operator==(const Range&, const Range&) = default;
};

/// A position in a list described by the items around it.
class CALVARON_API IListPosition {
 public:
  virtual ~IListPosition() = default;
  /// The index of the item after the position, or -1 when there is none.
  virtual int GetPosition() const = 0;
  /// `offset` plus the index of the item before the position (`offset` alone when
  /// there is none).
  virtual int GetPosition(int offset) const = 0;
  /// Whether `position` lies strictly between the two neighbours.
  virtual bool IsInRange(int position) const = 0;
  /// The indexes of the two neighbours as exclusive bounds (-1 for an absent one).
  virtual Range GetPositionRange() const = 0;
};

/// The gap between `PreviousItem` and `NextItem` of `List`. An absent `PreviousItem`
/// means the start of the list, an absent `NextItem` its end. Indexes are looked up in
/// the list at each call (by the list's equality); an item that is no longer in the list
/// counts as index -1.
class CALVARON_API ListPosition : public IListPosition {
 public:
  Value PreviousItem;                   ///< The item just before the gap, or empty.
  Value NextItem;                       ///< The item just after the gap, or empty.
  std::shared_ptr<const IList> List;    ///< The list the items belong to.

  ListPosition() = default;
  /// A marker between `previousItem` and `nextItem` of `list`.
  ListPosition(std::shared_ptr<const IList> list, Value previousItem, Value nextItem)
      : PreviousItem(std::move(previousItem)),
        NextItem(std::move(nextItem)),
        List(std::move(list)) {}

  /// The gap before the first item of `list`: `NextItem` is the first item, or empty for
  /// an empty list. Raises `ArgumentNullException` for a null list.
  static ListPosition AtStart(std::shared_ptr<const IList> list);

  int GetPosition() const override;
  int GetPosition(int offset) const override;
  bool IsInRange(int position) const override;
  Range GetPositionRange() const override;

 private:
  int IndexOf(const Value& item) const;
};

}  // namespace Calvaron::Framework::Data
