/// @file
/// `AdvancedList<T>`: a binding list that sorts by one or several item properties
/// (`IBindingListView`).
///
/// @code
/// auto props = TypeDescriptor::GetProperties<Person>();
/// auto people = std::make_shared<AdvancedList<std::shared_ptr<Person>>>();
/// people->ApplySort(ListSortDescriptionCollection{
///     {props.Find(u"City", false), ListSortDirection::Ascending},
///     {props.Find(u"Name", false), ListSortDirection::Ascending}});
/// people->IsSorted();          // true; SortProperty() is City
/// people->RemoveSort();        // keeps the order, forgets the sort
/// @endcode
///
/// Sorting announces itself as `Reset`: outside any enclosing `ListChangeTransactor`
/// scope an observer sees two (one when the sorting scope closes, one from
/// `ResetBindings`). The sort keeps the list's items and their subscriptions; it reads
/// every sort property of every item once, and an item added later is not placed by the
/// sort (the sort state only describes the last sort). Filtering is not implemented.
#pragma once

#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/componentmodel/propertycomparer.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Calvaron::Framework::ComponentModel {

/// A binding list sorted by item properties (see the file overview).
template <class T>
class AdvancedList : public BindingList<T> {
 public:
  /// An empty list that owns its items.
  AdvancedList() = default;

  const Type& GetType() const override { return TypeOf<AdvancedList>(); }

  using BindingList<T>::ApplySort;

  /// Sorts by `sorts`, the first description being the primary key, and remembers the
  /// sort. Inside a `ListChangeTransactor` scope, raises `Reset` when the scope closes
  /// (if outermost) and again through `ResetBindings()`. Equal items keep their
  /// relative order. A pending new item is committed first.
  /// @throws ArgumentNullException ("sorts") when a description has no descriptor;
  /// ArgumentException when property values without an ordering meet; errors of the
  /// getters. On an error the order and the sort state stay as they were (the scope
  /// still closes, raising its `Reset`).
  void ApplySort(const ListSortDescriptionCollection& sorts) override {
    {
      auto scope = Using(this->ListChangeTransactor()->Begin());
      auto comparer = std::make_shared<const PropertyComparerCollection<T>>(sorts);
      SortBy(*comparer);
      sorts_ = std::move(comparer);
    }
    this->ResetBindings();
  }

  /// The descriptions of the current sort; empty while unsorted.
  ListSortDescriptionCollection SortDescriptions() const override {
    return sorts_ ? sorts_->Sorts() : ListSortDescriptionCollection();
  }
  /// The comparer of the current sort; null while unsorted.
  const std::shared_ptr<const PropertyComparerCollection<T>>& SortComparer() const noexcept {
    return sorts_;
  }

  /// Raises NotImplementedException: the list does not filter.
  std::u16string Filter() const override { throw NotImplementedException(kNoFilter); }
  /// Raises NotImplementedException: the list does not filter.
  void SetFilter(std::u16string_view filter) override {
    static_cast<void>(filter);
    throw NotImplementedException(kNoFilter);
  }
  /// Raises NotImplementedException: the list does not filter.
  void RemoveFilter() override { throw NotImplementedException(kNoFilter); }
  bool SupportsAdvancedSorting() const override { return true; }
  bool SupportsFiltering() const override { return false; }

 protected:
  /// `ApplySort` with the one description (`property`, `direction`).
  void ApplySortCore(const PropertyDescriptor& property, ListSortDirection direction) override {
    ApplySort(ListSortDescriptionCollection{ListSortDescription(property, direction)});
  }
  /// Forgets the sort; the order stays and nothing is raised.
  void RemoveSortCore() override { sorts_.reset(); }
  bool IsSortedCore() const override { return sorts_ != nullptr; }
  PropertyDescriptor SortPropertyCore() const override {
    return sorts_ ? sorts_->PrimaryProperty() : PropertyDescriptor();
  }
  ListSortDirection SortDirectionCore() const override {
    return sorts_ ? sorts_->PrimaryDirection() : ListSortDirection::Ascending;
  }
  bool SupportsSortingCore() const override { return true; }

 private:
  static constexpr const char16_t* kNoFilter = u"The list does not filter.";

  // Orders a copy by keys read once per item and property, then writes the items back
  // through SetItem (silenced by the open scope, but still overridable).
  void SortBy(const PropertyComparerCollection<T>& comparer) {
    const auto& items = this->Items();
    const std::size_t count = items.size();
    const auto& links = comparer.Comparers();
    const std::size_t width = links.size();
    std::vector<Value> keys;
    keys.reserve(count * width);
    for (const T& item : items) {
      for (const auto& link : links) keys.push_back(Detail::ReadItemProperty(link.Property(), item));
    }
    const CultureInfo culture = CultureInfo::CurrentCulture();
    for (std::size_t k = 0; k < width; ++k) RankTexts(keys, width, k, culture);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const Value* ka = keys.data() + static_cast<std::size_t>(a) * width;
      const Value* kb = keys.data() + static_cast<std::size_t>(b) * width;
      for (std::size_t k = 0; k < width; ++k) {
        const int c = Detail::Directed(Detail::CompareSortKeys(ka[k], kb[k], culture),
                                       links[k].Descending());
        if (c != 0) return c < 0;
      }
      return false;
    });
    std::vector<T> sorted;
    sorted.reserve(count);
    for (int position : order) sorted.push_back(items[static_cast<std::size_t>(position)]);

    this->EndNew(this->PendingNewIndex());
    typename BindingList<T>::PermutationScope permutation(*this);
    for (std::size_t i = 0; i < count; ++i) this->SetItem(static_cast<int>(i), sorted[i]);
  }

  // When every key of column `column` is a text, replaces each by its rank among the
  // column's distinct texts in the order of `culture` (texts the culture finds equal
  // share a rank), so that the sort compares integers and the culture compares each
  // distinct pair of texts at most once or so. The order stays exactly as by the texts.
  static void RankTexts(std::vector<Value>& keys, std::size_t width, std::size_t column,
                        const CultureInfo& culture) {
    const std::size_t count = width == 0 ? 0 : keys.size() / width;
    if (count < 2) return;
    for (std::size_t i = 0; i < count; ++i) {
      if (keys[i * width + column].Kind() != ValueKind::String) return;
    }
    auto text = [&](std::size_t i) -> std::u16string_view {
      return std::get<std::u16string>(keys[i * width + column].Data());
    };
    std::unordered_map<std::u16string_view, int> index;
    std::vector<std::u16string_view> distinct;
    std::vector<int> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto [where, added] = index.try_emplace(text(i), static_cast<int>(distinct.size()));
      if (added) distinct.push_back(text(i));
      ids[i] = where->second;
    }
    std::vector<int> sorted(distinct.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      return culture.Compare(distinct[static_cast<std::size_t>(a)],
                             distinct[static_cast<std::size_t>(b)]) < 0;
    });
    std::vector<std::int32_t> rank(distinct.size());
    std::int32_t current = 0;
    for (std::size_t j = 0; j < sorted.size(); ++j) {
      const auto id = static_cast<std::size_t>(sorted[j]);
      if (j > 0 && culture.Compare(distinct[static_cast<std::size_t>(sorted[j - 1])],
                                   distinct[id]) != 0) {
        ++current;
      }
      rank[id] = current;
    }
    // The views point into the keys: write the ranks only once they are no longer read.
    for (std::size_t i = 0; i < count; ++i) {
      keys[i * width + column] = Value(rank[static_cast<std::size_t>(ids[i])]);
    }
  }

  std::shared_ptr<const PropertyComparerCollection<T>> sorts_;
};

template <class T>
void CalvaronDescribeType(TypeBuilder<AdvancedList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.ComponentModel.AdvancedList")
      .template InModuleOf<Transactor>()
      .template Base<BindingList<T>>()
      .template Interfaces<IBindingListView>();
}

}  // namespace Calvaron::Framework::ComponentModel
