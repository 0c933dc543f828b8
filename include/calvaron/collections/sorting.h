/// @file
/// In-place sorting of any indexable list, with every exchange made through a swapper.
///
/// `QuickSort` (not stable) and `CocktailSort` (stable) read the elements through the
/// list's indexer and perform every exchange of two elements by calling a swapper
/// `(list, index0, index1)`, so a list that announces its changes, or keeps parallel
/// data, can observe or carry out each exchange itself. The default swapper reads the
/// element at `index0`, writes the element at `index1` into `index0` and the saved
/// element into `index1`. `Sorting` adds a stable insertion sort, the comparison of
/// values used when sorting by arbitrary values, and sorting by a given order of keys.
///
/// @code
/// std::vector<int> values{5, 3, 9, 1};
/// QuickSort::Sort(values);                                     // 1 3 5 9
/// QuickSort::Sort(values, [](int a, int b) { return b - a; });  // 9 5 3 1
/// QuickSort::Sort(values, 1, 2, [&](std::vector<int>& list, int i, int j) {
///   std::swap(list[i], list[j]);
///   Log(i, j);                                                 // sees every exchange
/// });
/// @endcode
///
/// A list is anything `ListAccess<TList>` can read: by default a type with `operator[]`
/// (vectors, arrays, spans, the library's lists), an `Item(index)`/`SetItem(index,
/// value)` pair, or the untyped `IList`; its length comes from `Count()` or `size()`.
/// Specialise `ListAccess` for other lists. Comparisons are callables `(a, b) → int`;
/// the default is the element type's default ordering (`Collections::DefaultCompare`).
///
/// A comparison need not be a valid ordering: with one that is not (one that finds
/// unrelated values equal, say) the sorts still end and stay inside the range, though
/// the order they leave is then unspecified. With a valid ordering the sequence of
/// exchanges is exactly that of the algorithms described on each class. Errors raised
/// by a comparison or a swapper propagate and leave the list partly sorted.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <climits>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

[[noreturn]] CALVARON_API void ThrowSortRange(int index, int count, int length);
[[noreturn]] CALVARON_API void ThrowListTooLong();

/// The index type of a list's `operator[]`: its `size_type`, `std::size_t` for built-in
/// arrays, otherwise `int`.
template <class TList>
struct ListIndex {
  using type = int;
};
template <class TList>
requires requires { typename TList::size_type; }
struct ListIndex<TList> {
  using type = typename TList::size_type;
};
template <class T, std::size_t N>
struct ListIndex<T[N]> {
  using type = std::size_t;
};
template <class TList>
using ListIndexType = typename ListIndex<TList>::type;

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Algorithms {

/// How the sorts read, write and count a list. The primary template serves lists with
/// `operator[]`, with `Item(index)` and `SetItem(index, value)`, and `IList`
/// (`GetValue`/`SetValue`); specialise it for other lists.
template <class TList>
struct ListAccess {
  /// The number of elements (`Count()` or `size()`).
  /// @throws ArgumentException when the list is longer than `INT_MAX`.
  static int Count(const TList& list) {
    if constexpr (requires {
                    { list.Count() } -> std::convertible_to<int>;
                  }) {
      return static_cast<int>(list.Count());
    } else {
      const auto size = std::size(list);
      if (size > static_cast<decltype(size)>(INT_MAX)) Detail::ThrowListTooLong();
      return static_cast<int>(size);
    }
  }

  /// The element at `index` (by reference where the list gives one).
  static decltype(auto) Get(const TList& list, int index) {
    using Index = Detail::ListIndexType<TList>;
    if constexpr (requires { list[static_cast<Index>(index)]; }) {
      return list[static_cast<Index>(index)];
    } else if constexpr (requires { list.Item(index); }) {
      return list.Item(index);
    } else if constexpr (std::derived_from<TList, IList>) {
      return list.GetValue(index);
    } else {
      static_assert(Detail::AlwaysFalse<TList>,
                    "the list has no indexer: specialise Algorithms::ListAccess for it");
    }
  }

  /// Stores `value` at `index`.
  template <class V>
  static void Set(TList& list, int index, V&& value) {
    using Index = Detail::ListIndexType<TList>;
    if constexpr (requires { list[static_cast<Index>(index)] = std::forward<V>(value); }) {
      list[static_cast<Index>(index)] = std::forward<V>(value);
    } else if constexpr (requires { list.SetItem(index, std::forward<V>(value)); }) {
      list.SetItem(index, std::forward<V>(value));
    } else if constexpr (std::derived_from<TList, IList>) {
      list.SetValue(index, Value(std::forward<V>(value)));
    } else {
      static_assert(Detail::AlwaysFalse<TList>,
                    "the list cannot be written: specialise Algorithms::ListAccess for it");
    }
  }
};

/// The element type of a list as `ListAccess` reads it.
template <class TList>
using ListElement =
    std::remove_cvref_t<decltype(ListAccess<TList>::Get(std::declval<const TList&>(), 0))>;

/// A list that `ListAccess` can count and read.
template <class TList>
concept IndexableList = requires(const TList& list) {
  { ListAccess<TList>::Count(list) } -> std::convertible_to<int>;
  ListAccess<TList>::Get(list, 0);
};

/// A comparison of two elements of `TList`: `(a, b) → int`.
template <class F, class TList>
concept ListComparison = std::invocable < F&,
        const ListElement<TList>
&, const ListElement<TList>& >
       &&std::convertible_to<
           std::invoke_result_t<F&, const ListElement<TList>&, const ListElement<TList>&>, int>;

/// A swapper for `TList`: `(list, index0, index1)`.
template <class F, class TList>
concept ListSwapperFor = std::invocable<F&, TList&, int, int>;

/// The swapper type: exchanges the elements at `index0` and `index1` of `list`.
template <class TList>
using ListSwapper = std::function<void(TList& list, int index0, int index1)>;

/// The default swapper: reads the element at `index0`, writes the element at `index1`
/// into `index0` and the saved element into `index1`, through the list's indexer.
struct DefaultSwapper {
  template <class TList>
  void operator()(TList& list, int index0, int index1) const {
    ListElement<TList> saved(ListAccess<TList>::Get(list, index0));
    ListAccess<TList>::Set(list, index0, ListElement<TList>(ListAccess<TList>::Get(list, index1)));
    ListAccess<TList>::Set(list, index1, std::move(saved));
  }
};

/// The default ordering of the list's elements as a comparison.
struct DefaultComparison {
  template <class T>
  int operator()(const T& a, const T& b) const {
    return Collections::DefaultCompare(a, b);
  }
};

}  // namespace Calvaron::Framework::Algorithms

namespace Calvaron::Framework::Detail {

/// Raises `ArgumentNullException` naming `name` for an empty `std::function` (or any
/// callable that compares equal to `nullptr`).
template <class F>
void CheckCallable(const F& callable, std::u16string_view name) {
  if constexpr (requires {
                  { callable == nullptr } -> std::convertible_to<bool>;
                }) {
    if (callable == nullptr) ThrowArgumentNull(name);
  }
}

/// Validates a sort range; false when there is nothing to sort (count <= 0).
template <class TList>
bool CheckSortRange(const TList& list, int index, int count) {
  if (count <= 0) return false;
  const int length = Algorithms::ListAccess<TList>::Count(list);
  if (index < 0 || index > length || count > length - index) ThrowSortRange(index, count, length);
  return true;
}

/// The checks of every swapping sort, in their order: the comparison, the swapper, then
/// the range. False when there is nothing to sort.
template <class TList, class Compare, class Swap>
bool CheckSortArguments(const TList& list, int index, int count, const Compare& comparison,
                        const Swap& swap) {
  CheckCallable(comparison, u"comparison");
  CheckCallable(swap, u"swap");
  return CheckSortRange(list, index, count);
}

/// The eight `Sort` forms shared by the swapping sorts. `Algorithm` provides
/// `SortRange(list, index, count, comparison, swap)`, called once the arguments are
/// checked, and befriends this class.
template <class Algorithm>
class SwappingSortForms {
 public:
  SwappingSortForms() = delete;

  /// Sorts the whole list by the default ordering with the default swapper.
  template <Algorithms::IndexableList TList>
  static void Sort(TList& list) {
    Run(list, 0, Count(list), Algorithms::DefaultComparison{}, Algorithms::DefaultSwapper{});
  }
  /// Sorts the whole list by the default ordering through `swap`.
  /// @throws ArgumentNullException ("swap") for an empty function.
  template <Algorithms::IndexableList TList, Algorithms::ListSwapperFor<TList> Swap>
  static void Sort(TList& list, Swap swap) {
    Run(list, 0, Count(list), Algorithms::DefaultComparison{}, std::move(swap));
  }
  /// Sorts the whole list by `comparison`.
  /// @throws ArgumentNullException ("comparison") for an empty function.
  template <Algorithms::IndexableList TList, Algorithms::ListComparison<TList> Compare>
  static void Sort(TList& list, Compare comparison) {
    Run(list, 0, Count(list), std::move(comparison), Algorithms::DefaultSwapper{});
  }
  /// Sorts the whole list by `comparison` through `swap`.
  template <Algorithms::IndexableList TList, Algorithms::ListComparison<TList> Compare,
            Algorithms::ListSwapperFor<TList> Swap>
  static void Sort(TList& list, Compare comparison, Swap swap) {
    Run(list, 0, Count(list), std::move(comparison), std::move(swap));
  }
  /// Sorts the `count` elements from `index` on; nothing when `count` <= 0.
  /// @throws ArgumentOutOfRangeException ("index") or ArgumentException ("count") when
  /// the range does not lie inside the list (checked only for `count` > 0).
  template <Algorithms::IndexableList TList>
  static void Sort(TList& list, int index, int count) {
    Run(list, index, count, Algorithms::DefaultComparison{}, Algorithms::DefaultSwapper{});
  }
  /// As above, through `swap`.
  template <Algorithms::IndexableList TList, Algorithms::ListSwapperFor<TList> Swap>
  static void Sort(TList& list, int index, int count, Swap swap) {
    Run(list, index, count, Algorithms::DefaultComparison{}, std::move(swap));
  }
  /// As above, by `comparison`.
  template <Algorithms::IndexableList TList, Algorithms::ListComparison<TList> Compare>
  static void Sort(TList& list, int index, int count, Compare comparison) {
    Run(list, index, count, std::move(comparison), Algorithms::DefaultSwapper{});
  }
  /// As above, by `comparison` through `swap`.
  template <Algorithms::IndexableList TList, Algorithms::ListComparison<TList> Compare,
            Algorithms::ListSwapperFor<TList> Swap>
  static void Sort(TList& list, int index, int count, Compare comparison, Swap swap) {
    Run(list, index, count, std::move(comparison), std::move(swap));
  }

 private:
  template <class TList>
  static int Count(const TList& list) {
    return Algorithms::ListAccess<TList>::Count(list);
  }
  template <class TList, class Compare, class Swap>
  static void Run(TList& list, int index, int count, Compare comparison, Swap swap) {
    if (!CheckSortArguments(list, index, count, comparison, swap)) return;
    Algorithm::SortRange(list, index, count, std::move(comparison), std::move(swap));
  }
};

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Algorithms {

/// Quicksort with every exchange through a swapper. Not stable.
///
/// Sorting the range [left, right] (left = index, right = index + count - 1):
/// 1. Nothing for fewer than two elements. If list[left] > list[right], swap them; done
///    for two elements.
/// 2. For i from left + 1 to right - 1: if list[i] < list[left], swap i and left; else if
///    list[i] > list[right], swap i and right (the least element ends at left, the
///    greatest at right); done for three elements.
/// 3. pivot = the element at (left + right) / 2. i = left + 1, j = right - 1; while
///    i < j: move i forward while list[i] < pivot, move j back while list[j] > pivot; if
///    i < j and list[j], list[i] are not equal, swap them; if both equal the pivot,
///    advance i.
/// 4. Sort [left + 1, j - 1], then [j + 1, right - 1].
///
/// The scans are bounded by the range and a pass that makes no progress is forced on,
/// which changes nothing for a valid ordering; the ranges still to sort are kept on the
/// heap, so deep partitions cannot exhaust the call stack.
///
/// Many equal keys make each partition peel off only a few elements, which would make
/// the sort quadratic. So a range reached at a recursion depth beyond
/// 4 * floor(log2(count)) + 16 (the whole range has depth 0) is sorted by a heap sort
/// instead, whose exchanges also go through the swapper. Inputs that do not partition
/// that deeply (in practice every input of distinct keys) see exactly the exchanges
/// above; the running time stays O(n log n) on every input.
class QuickSort final : public Detail::SwappingSortForms<QuickSort> {
 public:
  QuickSort() = delete;
  // Sort: the eight forms of Detail::SwappingSortForms (whole list or a range; default
  // or given comparison; default or given swapper), with the errors documented there.

 private:
  friend class Detail::SwappingSortForms<QuickSort>;
  template <class TList, class Compare, class Swap>
  static void SortRange(TList& list, int index, int count, Compare comparison, Swap swap);
};

/// Bidirectional bubble sort with every exchange through a swapper. Stable: only
/// strictly misordered neighbours are exchanged.
///
/// lo = index, hi = index + count - 1; repeated while the previous pair of passes swapped
/// anything (the first pair always runs): a forward pass swapping list[i], list[i + 1]
/// where list[i] > list[i + 1] for i from lo to hi - 1, then hi decreases; a backward pass
/// swapping list[j], list[j - 1] where list[j] < list[j - 1] for j from hi down to lo + 1,
/// then lo increases. Quadratic: meant for short or nearly sorted lists.
class CocktailSort final : public Detail::SwappingSortForms<CocktailSort> {
 public:
  CocktailSort() = delete;
  // Sort: the same eight forms as QuickSort::Sort, with the same errors.

 private:
  friend class Detail::SwappingSortForms<CocktailSort>;
  template <class TList, class Compare, class Swap>
  static void SortRange(TList& list, int index, int count, Compare comparison, Swap swap);
};

/// Insertion sort, value comparison and sorting by a given order of keys.
class CALVARON_API Sorting final {
 public:
  Sorting() = delete;

  /// Stable insertion sort of the whole list by `comparison`: each element is moved up
  /// past the preceding elements greater than it. Elements are moved through the
  /// indexer; no swapper is involved. Quadratic.
  /// @throws ArgumentNullException ("comparison") for an empty function.
  template <IndexableList TList, ListComparison<TList> Compare>
  static void InsertionSort(TList& list, Compare comparison);
  /// The same for an untyped list with an untyped comparer.
  /// @throws ArgumentNullException ("comparer") for a null comparer.
  static void InsertionSort(IList& list,
                            const std::shared_ptr<const Collections::IValueComparer>& comparer);

  /// Compares two values of any type, for sorting by arbitrary values: a value is
  /// missing when it is empty or the database-null marker (`DBNull`). Both missing: 0;
  /// only `a`: -1; only `b`: 1; otherwise `CompareObjects(a, b)`. When `ascending` is
  /// false the result is negated (missing values then sort last).
  /// @throws InvalidCastException, ArgumentException as `CompareObjects`.
  static int CompareValues(const Value& a, const Value& b, bool ascending = true);

  /// Texts compare ignoring case in the current culture (`b` must then be a text too,
  /// else `InvalidCastException`); otherwise, when `a` has an ordering, `a` compared
  /// with `b` (`Value::Compare`, which raises `ArgumentException` for values it cannot
  /// compare, such as an `int` and a `long`); otherwise 0.
  static int CompareObjects(const Value& a, const Value& b);

  /// Sorts `items` (a random-access list with `begin`/`end`) by the position of each
  /// item's key, `mapper(item)`, in `orderedArguments`: keys that are not listed come
  /// first, then the listed keys in the given order, absent keys (null pointers, empty
  /// optionals or values) last. Keys are found by the default equality. Items with
  /// equal positions keep their order.
  template <class TList, class TArguments, class Mapper>
  static void Sort(TList& items, const TArguments& orderedArguments, Mapper mapper);
};

// ---- Implementation of the templates -------------------------------------------------

}  // namespace Calvaron::Framework::Algorithms

namespace Calvaron::Framework::Detail {

/// The recursion depth past which `QuickSort` heap-sorts a range: 4 * floor(log2(count))
/// + 16.
constexpr int QuickSortDepthLimit(int count) noexcept {
  int log2 = 0;
  for (unsigned n = static_cast<unsigned>(count); n > 1; n >>= 1) ++log2;
  return 4 * log2 + 16;
}

/// Heap sort of [left, right] with every exchange through `swap`; `less` compares two
/// elements. Ends after O(n log n) comparisons whatever the comparison answers.
template <class TList, class Less, class Swap>
void HeapSortRange(TList& list, int left, int right, const Less& less, Swap& swap) {
  using Access = Algorithms::ListAccess<TList>;
  const int count = right - left + 1;
  // Moves the element at heap position `root` down within the first `size` positions.
  const auto siftDown = [&](int root, int size) {
    for (;;) {
      int largest = root;
      const int child = 2 * root + 1;
      if (child < size && less(Access::Get(list, left + largest), Access::Get(list, left + child)))
        largest = child;
      if (child + 1 < size &&
          less(Access::Get(list, left + largest), Access::Get(list, left + child + 1)))
        largest = child + 1;
      if (largest == root) return;
      std::invoke(swap, list, left + root, left + largest);
      root = largest;
    }
  };
  for (int root = count / 2 - 1; root >= 0; --root) siftDown(root, count);
  for (int end = count - 1; end > 0; --end) {
    std::invoke(swap, list, left, left + end);
    siftDown(0, end);
  }
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Algorithms {

template <class TList, class Compare, class Swap>
void QuickSort::SortRange(TList& list, int index, int count, Compare comparison, Swap swap) {
  using Access = ListAccess<TList>;
  const auto less = [&](const auto& a, const auto& b) {
    return static_cast<int>(std::invoke(comparison, a, b)) < 0;
  };
  const auto compare = [&](const auto& a, const auto& b) {
    return static_cast<int>(std::invoke(comparison, a, b));
  };
  const int depthLimit = Detail::QuickSortDepthLimit(count);

  // Ranges still to sort, with their recursion depth. Each step continues with its left
  // part at once and leaves its right part here, so ranges are sorted in the same order
  // as by recursion.
  struct Range {
    int left, right, depth;
  };
  std::vector<Range> pending;
  int left = index;
  int right = index + count - 1;
  int depth = 0;
  for (;;) {
    if (right - left > 0 && depth > depthLimit) {
      Detail::HeapSortRange(list, left, right, less, swap);
    } else if (right - left > 0) {
      if (compare(Access::Get(list, left), Access::Get(list, right)) > 0) {
        std::invoke(swap, list, left, right);
      }
      if (right - left > 1) {
        for (int i = left + 1; i < right; ++i) {
          if (less(Access::Get(list, i), Access::Get(list, left))) {
            std::invoke(swap, list, i, left);
          } else if (compare(Access::Get(list, i), Access::Get(list, right)) > 0) {
            std::invoke(swap, list, i, right);
          }
        }
        if (right - left > 2) {
          const ListElement<TList> pivot(Access::Get(list, left + (right - left) / 2));
          int i = left + 1;
          int j = right - 1;
          bool lastPassIdle = false;
          while (i < j) {
            const int i0 = i;
            const int j0 = j;
            // With a valid ordering list[left] <= pivot <= list[right] stop the scans; the
            // bounds keep an invalid ordering inside the range.
            while (i < right && less(Access::Get(list, i), pivot)) ++i;
            while (j > left && compare(Access::Get(list, j), pivot) > 0) --j;
            const bool scanned = i != i0 || j != j0;
            if (!scanned && lastPassIdle) {
              // Only an invalid ordering gets here (it would swap the pair back): move on.
              ++i;
              lastPassIdle = false;
              continue;
            }
            bool swapped = false;
            if (i < j && compare(Access::Get(list, j), Access::Get(list, i)) != 0) {
              std::invoke(swap, list, i, j);
              swapped = true;
            }
            if (compare(Access::Get(list, i), pivot) == 0 &&
                compare(Access::Get(list, j), pivot) == 0) {
              ++i;
            } else if (!scanned && !swapped) {
              ++i;  // an invalid ordering: equal to each other, yet not to the pivot
            }
            lastPassIdle = i == i0 && j == j0;
          }
          // A range of fewer than two elements needs no step at all.
          if (right - 1 - (j + 1) > 0) pending.push_back({j + 1, right - 1, depth + 1});
          left = left + 1;
          right = j - 1;
          ++depth;
          continue;
        }
      }
    }
    if (pending.empty()) return;
    left = pending.back().left;
    right = pending.back().right;
    depth = pending.back().depth;
    pending.pop_back();
  }
}

template <class TList, class Compare, class Swap>
void CocktailSort::SortRange(TList& list, int index, int count, Compare comparison, Swap swap) {
  using Access = ListAccess<TList>;
  int lo = index;
  int hi = index + count - 1;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = lo; i < hi; ++i) {
      if (static_cast<int>(
              std::invoke(comparison, Access::Get(list, i), Access::Get(list, i + 1))) > 0) {
        std::invoke(swap, list, i, i + 1);
        swapped = true;
      }
    }
    --hi;
    for (int j = hi; j > lo; --j) {
      if (static_cast<int>(
              std::invoke(comparison, Access::Get(list, j), Access::Get(list, j - 1))) < 0) {
        std::invoke(swap, list, j, j - 1);
        swapped = true;
      }
    }
    ++lo;
  }
}

template <IndexableList TList, ListComparison<TList> Compare>
void Sorting::InsertionSort(TList& list, Compare comparison) {
  Detail::CheckCallable(comparison, u"comparison");
  using Access = ListAccess<TList>;
  const int count = Access::Count(list);
  for (int i = 1; i < count; ++i) {
    ListElement<TList> key(Access::Get(list, i));
    int j = i - 1;
    while (j >= 0 && static_cast<int>(std::invoke(comparison, Access::Get(list, j), key)) > 0) {
      Access::Set(list, j + 1, ListElement<TList>(Access::Get(list, j)));
      --j;
    }
    if (j + 1 != i) Access::Set(list, j + 1, std::move(key));
  }
}

template <class TList, class TArguments, class Mapper>
void Sorting::Sort(TList& items, const TArguments& orderedArguments, Mapper mapper) {
  using Item = std::remove_cvref_t<decltype(*std::begin(items))>;
  using Key = std::remove_cvref_t<std::invoke_result_t<Mapper&, const Item&>>;
  // Rank of each item: -1 for an unlisted key, its position for a listed one, after all
  // of them for an absent key. The items move only once every key is known, so an error
  // of the mapper leaves the list as it was.
  std::vector<std::int64_t> ranks;
  ranks.reserve(static_cast<std::size_t>(std::size(items)));
  for (const auto& item : items) {
    const Key key = std::invoke(mapper, item);
    std::int64_t rank = -1;
    if (Detail::IsNullValue(key)) {
      rank = INT64_MAX;
    } else {
      std::int64_t position = 0;
      for (const auto& argument : orderedArguments) {
        if (Collections::DefaultEquals<Key>(key, argument)) {
          rank = position;
          break;
        }
        ++position;
      }
    }
    ranks.push_back(rank);
  }
  std::vector<std::size_t> order(ranks.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
  std::vector<Item> sorted;
  sorted.reserve(order.size());
  auto first = std::begin(items);
  for (const std::size_t k : order) {
    sorted.push_back(std::move(*(first + static_cast<std::ptrdiff_t>(k))));
  }
  std::move(sorted.begin(), sorted.end(), first);
}

}  // namespace Calvaron::Framework::Algorithms
