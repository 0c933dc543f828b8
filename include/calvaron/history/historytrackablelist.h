/// @file
/// `HistoryTrackableList<T>`: an `ItemList<T>` whose edits can be undone.
///
/// Every insertion, removal, replacement and clearing made while the tracker's manager
/// has a group open records a compensating action in that group: an insertion records
/// the removal at its position, a removal the insertion of the item at its old
/// position, a replacement the write of the old item, a clearing the re-insertion of
/// every item. Compensations run through the list's public operations, so undoing them
/// announces the changes again and records the redo step. Edits made outside any group
/// are not recorded.
///
/// @code
/// auto history = std::make_shared<HistoryManager>();
/// auto names = std::make_shared<HistoryTrackableList<std::u16string>>(history);
/// {
///   auto group = Using(history->BeginGroup(u"Add names"));
///   names->Add(u"Ada");
///   names->Add(u"Grace");
/// }
/// history->Undo();    // names is empty
/// history->Redo();    // Ada, Grace
/// @endcode
///
/// The list refers to its tracker weakly (the tracker is usually the object that owns
/// the list), so keep the tracker alive elsewhere. Compensations hold the items they
/// restore strongly and the list weakly: when the list is gone they do nothing. Moves
/// are recorded as a removal and an insertion, sorts as one replacement per changed
/// position. A list belongs to one thread.
#pragma once

#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/history/historymanager.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/type.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

/// The history-recording list (see the file overview).
template <class T>
class HistoryTrackableList : public ComponentModel::ItemList<T>, public IHistoryTrackable {
  using Base = ComponentModel::ItemList<T>;

 public:
  /// An empty list without tracker: it behaves like a plain `ItemList<T>` until
  /// `SetHistoryTracker` gives it one.
  HistoryTrackableList() = default;
  /// An empty list recording into the manager of `tracker` (may be null).
  explicit HistoryTrackableList(const std::shared_ptr<IHistoryTrackable>& tracker)
      : tracker_(tracker) {}
  /// A list holding `items`, added before the tracker is attached (so not recorded).
  template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, T> HistoryTrackableList(
      const std::shared_ptr<IHistoryTrackable>& tracker, const R& items)
      : Base(items), tracker_(tracker) {}
  /// An empty list recording into `tracker`; the capacity is a hint that is not used.
  HistoryTrackableList(const std::shared_ptr<IHistoryTrackable>& tracker, int capacity)
      : tracker_(tracker) {
    static_cast<void>(capacity);
  }
  /// Compensations recorded by this list do nothing from now on.
  ~HistoryTrackableList() override { link_->owner = nullptr; }

  const Type& GetType() const override { return TypeOf<HistoryTrackableList>(); }

  /// The object whose manager records this list's edits, or null (also once it is gone).
  std::shared_ptr<IHistoryTrackable> HistoryTracker() const { return tracker_.lock(); }
  /// Sets the tracker; the list keeps a weak reference.
  void SetHistoryTracker(const std::shared_ptr<IHistoryTrackable>& tracker) { tracker_ = tracker; }
  /// The tracker's manager, or null without tracker.
  std::shared_ptr<ComponentModel::HistoryManager> GetHistoryManager() const override {
    const auto tracker = tracker_.lock();
    if (tracker == nullptr || tracker.get() == this) return nullptr;
    return tracker->GetHistoryManager();
  }

  /// A display name for the list's elements.
  const std::u16string& FriendlyElementName() const noexcept { return friendlyElementName_; }
  /// Sets the display name.
  void SetFriendlyElementName(std::u16string_view name) { friendlyElementName_ = name; }

  using Base::RemoveRange;

  /// Inserts `items` in order from `position` on (-1: at the end) through the normal
  /// insertion; an item the list refuses (`AllowDuplicates` false) takes no position.
  /// @throws ArgumentOutOfRangeException, before any change, for a position outside
  /// -1..Count().
  template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  void InsertRange(int position, const R& items) {
    if (position == -1) position = this->Count();
    if (position < 0 || position > this->Count()) throw ArgumentOutOfRangeException(u"position");
    std::vector<T> elements(std::ranges::begin(items), std::ranges::end(items));
    for (const T& item : elements) {
      const int before = this->Count();
      this->Insert(position, item);
      if (this->Count() > before) ++position;
    }
  }
  /// Removes the positions `startIndex` .. `startIndex + count - 1`, clamped to the list,
  /// from the last down to the first. Nothing for an empty range.
  void RemoveRange(int startIndex, int count) {
    const std::int64_t start = std::max(startIndex, 0);
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{startIndex} + count - 1,
                                                     std::int64_t{this->Count()} - 1);
    for (std::int64_t i = last; i >= start; --i) this->RemoveAt(static_cast<int>(i));
  }
  /// Clears the list, then appends `items` (`AddRange`).
  template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  void SetValues(const R& items) {
    std::vector<T> elements(std::ranges::begin(items), std::ranges::end(items));
    this->Clear();
    this->AddRange(elements);
  }

 protected:
  /// The display name of `item`: `FriendlyElementName()` here.
  virtual std::u16string GetFriendlyName(const T& item) const {
    static_cast<void>(item);
    return friendlyElementName_;
  }

  // The insertion hooks run only for insertions that take place, so a refused
  // duplicate records nothing.
  void OnItemAdding(const T& item, int index) override {
    Base::OnItemAdding(item, index);
    addingIndex_ = index;
  }
  void OnItemAdded(const T& item) override {
    Base::OnItemAdded(item);
    Record([index = addingIndex_](HistoryTrackableList& list) { list.RemoveAt(index); });
  }
  void OnRemoveItem(int index, const T& item) override {
    Base::OnRemoveItem(index, item);
    Record([index, item](HistoryTrackableList& list) { list.Insert(index, item); });
  }
  void SetItem(int index, const T& item) override {
    const T& old = this->Items()[static_cast<std::size_t>(index)];
    if (!Detail::ItemsEqual(old, item)) {
      Record([index, old](HistoryTrackableList& list) { list.Set(index, old); });
    }
    Base::SetItem(index, item);
  }
  void ClearItems() override {
    if (Recording()) {
      const auto& items = this->Items();
      for (int i = this->Count() - 1; i >= 0; --i) {
        Record([i, item = items[static_cast<std::size_t>(i)]](HistoryTrackableList& list) {
          list.Insert(i, item);
        });
      }
    }
    Base::ClearItems();
  }

 private:
  struct TrackLink {
    HistoryTrackableList* owner;
  };

  // The manager to record into: present, with a group open, and not suspended.
  std::shared_ptr<ComponentModel::HistoryManager> Recording() const {
    auto manager = GetHistoryManager();
    if (manager == nullptr || !manager->IsGroupOpen() || !manager->CanRecord()) return nullptr;
    return manager;
  }

  // Records `compensate` in the open group. It reaches the list through a link that the
  // destructor clears, and holds the list alive while it runs when the list is shared.
  template <class F>
  void Record(F compensate) {
    const auto manager = Recording();
    if (manager == nullptr) return;
    manager->Add(
        [link = link_, compensate = std::move(compensate)] {
          HistoryTrackableList* list = link->owner;
          if (list == nullptr) return;
          const auto keepAlive = list->weak_from_this().lock();
          compensate(*list);
        },
        {}, false);
  }

  std::weak_ptr<IHistoryTrackable> tracker_;
  std::shared_ptr<TrackLink> link_ = std::make_shared<TrackLink>(TrackLink{this});
  std::u16string friendlyElementName_;
  int addingIndex_ = -1;
};

template <class T>
void CalvaronDescribeType(TypeBuilder<HistoryTrackableList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.HistoryTrackableList")
      .template InModuleOf<ComponentModel::HistoryManager>()
      .template Base<ComponentModel::ItemList<T>>()
      .template Interfaces<IHistoryTrackable>()
      .Property(u"FriendlyElementName", &HistoryTrackableList<T>::FriendlyElementName,
                &HistoryTrackableList<T>::SetFriendlyElementName);
}

}  // namespace Calvaron::Framework
