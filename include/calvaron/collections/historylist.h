/// @file
/// `HistoryList<T>`: a most-recent-first list of bounded length, for recent files,
/// search terms and the like.
///
/// @code
/// auto recent = std::make_shared<HistoryList<std::u16string>>();
/// recent->SetHistoryCapacity(3);
/// for (auto name : {u"a", u"b", u"c", u"d"}) recent->AddItem(name);   // d c b
/// recent->AddItem(u"b");                                               // b d c
/// @endcode
///
/// Position 0 holds the most recent item. `AddItem` moves an item that is already in
/// the list to the front (unless `AlwaysFirst` is off) and trims the list to
/// `HistoryCapacity` items; other changes (`Add`, `Insert`, ...) do not trim. Made with
/// `std::make_shared`; not thread-safe.
#pragma once

#include <calvaron/collections/exlist.h>
#include <calvaron/platform/typeregistration.h>

#include <utility>

namespace Calvaron::Framework::Collections {

/// A most-recent-first list (see the file overview).
template <class T>
class HistoryList : public ExList<T> {
 public:
  /// An empty list with `AlwaysFirst` on and no capacity limit.
  HistoryList() = default;
  ~HistoryList() override = default;

  const Type& GetType() const override { return TypeOf<HistoryList>(); }

  /// The greatest number of items `AddItem` keeps; 0 (the default) or less: no limit.
  int HistoryCapacity() const noexcept { return historyCapacity_; }
  /// Sets `HistoryCapacity`; the list is trimmed by the next `AddItem`.
  void SetHistoryCapacity(int value) noexcept { historyCapacity_ = value; }
  /// Whether `AddItem` moves an item already in the list to the front (default true).
  bool AlwaysFirst() const noexcept { return alwaysFirst_; }
  /// Sets `AlwaysFirst`.
  void SetAlwaysFirst(bool value) noexcept { alwaysFirst_ = value; }

  /// Makes `item` the most recent item: returns false, changing nothing, when it is
  /// already at position 0, or present elsewhere while `AlwaysFirst` is off; otherwise
  /// moves or inserts it at position 0, drops the items beyond `HistoryCapacity` and
  /// returns true.
  bool AddItem(const T& item) {
    const int index = this->IndexOf(item);
    if (index == 0) return false;
    if (index > 0) {
      if (!alwaysFirst_) return false;
      this->RemoveAt(index);
    }
    this->Insert(0, item);
    if (historyCapacity_ > 0 && this->Count() > historyCapacity_) {
      this->RemoveRange(historyCapacity_, this->Count() - historyCapacity_);
    }
    return true;
  }

 private:
  int historyCapacity_ = 0;
  bool alwaysFirst_ = true;
};

/// Describes `HistoryList<T>` to the type catalogue.
template <class T>
void CalvaronDescribeType(TypeBuilder<HistoryList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.Collections.HistoryList")
      .template InModuleOf<Object>()
      .template Base<ExList<T>>()
      .Property(u"HistoryCapacity", &HistoryList<T>::HistoryCapacity,
                &HistoryList<T>::SetHistoryCapacity)
      .Property(u"AlwaysFirst", &HistoryList<T>::AlwaysFirst, &HistoryList<T>::SetAlwaysFirst);
}

}  // namespace Calvaron::Framework::Collections
