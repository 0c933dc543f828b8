/// @file
/// Free-standing operations on indexable lists: `Lists` for typed lists and
/// `UntypedLists` for untyped ones (`IList` of `Value`). They find neighbours (with and
/// without wrapping round), search from an item or a position, move one or several items
/// keeping their order, remove ranges and matching items (also through a tree of child
/// lists), and find, delete or sort elements by a textual property expression.
///
/// @code
/// std::vector<std::u16string> names{u"a", u"b", u"c", u"d"};
/// Lists::NextCircular(names, u"d");                      // u"a"
/// Lists::MoveUp(names, std::vector<std::u16string>{u"b", u"c"});   // b c a d
/// Lists::RemoveAll(names, [](const auto& n) { return n == u"a"; });
/// auto adults = Lists::FindByExpression(people, u"Age=18");
/// auto byName = Lists::SortByExpression(people, u"Name DESC");
/// @endcode
///
/// A list is any indexable list: a standard vector, a library list (`ExList`, the
/// binding lists), an `IList`, or a pointer to one (raw or shared), where a null pointer
/// is the null list. Operations change a list only through its own indexer, insertion
/// and removal (`Set`/`SetItem`, `Insert`, `RemoveAt`), so a list that announces its
/// changes announces each step. An item's identity is its position as the list's own
/// equality search finds it (the first occurrence); "default" is the value-initialised
/// element (`nullptr`, the empty `Value`, 0). Positions are checked before any change and
/// computed without overflow. Errors of callbacks propagate. Not thread-safe.
///
/// Move operations that take an item exist only when the element type does not convert
/// to `int` (so that they cannot be mistaken for the forms taking positions).
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/collections/sequences.h>
#include <calvaron/collections/sorting.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/typedescriptor.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// Element types that do not convert to an `int` position, so that the forms taking an
/// item cannot be mistaken for the forms taking a position.
template <class T>
concept NotAPosition = !std::is_convertible_v<const T&, int>;

/// A range of items of `E` that is not itself an `E` (a text is a range of characters).
template <class R, class E>
concept SelectionOf = std::ranges::input_range<const R> &&
                      std::convertible_to<std::ranges::range_reference_t<const R>, E> &&
                      !std::convertible_to<const R&, E>;

/// The list behind a list argument: the list itself, or what a pointer points to.
template <class S>
using ListOf = SourceRange<std::remove_cvref_t<S>>;

/// A pointer to the list behind `list`; null for the null list.
template <class S>
auto* ListPointer(S& list) noexcept {
  if constexpr (PointerLike<std::remove_cvref_t<S>>) {
    return list == nullptr ? nullptr : &*list;
  } else {
    return &list;
  }
}

/// Reading and changing a list by position, through its own members.
template <class L>
struct ListOps {
  using Access = Algorithms::ListAccess<L>;
  using Element = std::remove_cvref_t<decltype(Access::Get(std::declval<const L&>(), 0))>;

  static int Count(const L& list) { return Access::Count(list); }
  static Element Get(const L& list, int index) { return Element(Access::Get(list, index)); }
  static void Set(L& list, int index, const Element& value) {
    if constexpr (requires { list.Set(index, value); }) {
      list.Set(index, value);
    } else if constexpr (requires { list.SetItem(index, value); }) {
      list.SetItem(index, value);
    } else if constexpr (std::derived_from<L, IList>) {
      list.SetValue(index, Value(value));
    } else {
      list[static_cast<std::size_t>(index)] = value;
    }
  }
  static void Insert(L& list, int index, const Element& value) {
    if constexpr (requires { list.Insert(index, value); }) {
      list.Insert(index, value);
    } else if constexpr (std::derived_from<L, IList>) {
      list.InsertValue(index, Value(value));
    } else {
      list.insert(list.begin() + index, value);
    }
  }
  static void RemoveAt(L& list, int index) {
    if constexpr (requires { list.RemoveAt(index); }) {
      list.RemoveAt(index);
    } else {
      list.erase(list.begin() + index);
    }
  }
  static int IndexOf(const L& list, const Element& item) {
    if constexpr (requires {
                    { list.IndexOf(item) } -> std::convertible_to<int>;
                  }) {
      return list.IndexOf(item);
    } else if constexpr (std::derived_from<L, IList>) {
      return list.IndexOfValue(Value(item));
    } else {
      const int count = Count(list);
      for (int i = 0; i < count; ++i) {
        if (Collections::DefaultEquals(Get(list, i), item)) return i;
      }
      return -1;
    }
  }
};

template <class S>
using ListElementOf = typename ListOps<ListOf<S>>::Element;

/// A position as an `int`.
/// @throws ArgumentOutOfRangeException ("index") outside `int`.
CALVARON_API int CheckedPosition(std::int64_t position);
/// The error of a position outside a list.
[[noreturn]] CALVARON_API void ThrowListPosition(std::u16string_view name = u"index");
/// The general error of an expression naming a property that the element type lacks.
[[noreturn]] CALVARON_API void ThrowNoSuchProperty(std::u16string_view property,
                                                   const Type& type);

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// Operations on typed lists (see the file overview). Every operation takes the list
/// first: a list, or a pointer to one.
class Lists {
 protected:
  template <class S>
  using E = Detail::ListElementOf<S>;
  template <class S>
  using Ops = Detail::ListOps<Detail::ListOf<S>>;

  template <class S>
  static int CountOf(const S& list) {
    const auto* l = Detail::ListPointer(list);
    return l == nullptr ? 0 : Ops<S>::Count(*l);
  }
  template <class S>
  static int PositionOf(const S& list, const E<S>& item) {
    const auto* l = Detail::ListPointer(list);
    return l == nullptr ? -1 : Ops<S>::IndexOf(*l, item);
  }
  template <class S>
  static E<S> At(const S& list, int index) {
    return Ops<S>::Get(*Detail::ListPointer(list), index);
  }
  template <class T>
  static bool Unset(const T& item) {
    return Detail::IsNullElement(item) || DefaultEquals(item, T{});
  }

 public:
  Lists() = delete;

  // ---- Neighbours --------------------------------------------------------------------

  /// The element before `item`; default when `item` is first, absent or the list null.
  template <class S>
  static E<S> Prev(const S& list, const E<S>& item) {
    const int i = PositionOf(list, item);
    return i <= 0 ? E<S>{} : At(list, i - 1);
  }
  /// The element before `item`; `item` itself when it is first; default when absent.
  template <class S>
  static E<S> PrevOrSelf(const S& list, const E<S>& item) {
    const int i = PositionOf(list, item);
    if (i < 0) return E<S>{};
    return i == 0 ? item : At(list, i - 1);
  }
  /// The element before `item`, the last for the first; default when absent.
  template <class S>
  static E<S> PrevCircular(const S& list, const E<S>& item) {
    const int i = PositionOf(list, item);
    if (i < 0) return E<S>{};
    return At(list, i == 0 ? CountOf(list) - 1 : i - 1);
  }
  /// The element after `item`; default when it is last, absent or the list null.
  template <class S>
  static E<S> Next(const S& list, const E<S>& item) {
    const int i = PositionOf(list, item);
    return i < 0 || i == CountOf(list) - 1 ? E<S>{} : At(list, i + 1);
  }
  /// The element after `item`; `item` itself when it is last; default when absent.
  template <class S>
  static E<S> NextOrSelf(const S& list, const E<S>& item) {
    const int i = PositionOf(list, item);
    if (i < 0) return E<S>{};
    return i == CountOf(list) - 1 ? item : At(list, i + 1);
  }
  /// The element after `item`, the first for the last and for an absent item; default
  /// for an empty or null list.
  template <class S>
  static E<S> NextCircular(const S& list, const E<S>& item) {
    const int count = CountOf(list);
    if (count == 0) return E<S>{};
    const int i = PositionOf(list, item);
    return At(list, i < 0 || i == count - 1 ? 0 : i + 1);
  }
  /// `NextOrSelf` unless that is `item` itself, else `PrevOrSelf` unless that is, else
  /// default.
  template <class S>
  static E<S> Neighbour(const S& list, const E<S>& item) {
    E<S> next = NextOrSelf(list, item);
    if (!DefaultEquals(next, item)) return next;
    E<S> prev = PrevOrSelf(list, item);
    if (!DefaultEquals(prev, item)) return prev;
    return E<S>{};
  }

  // ---- Searching -----------------------------------------------------------------------

  /// Whether the list is not null and not empty.
  template <class S>
  static bool HasItems(const S& list) {
    return CountOf(list) > 0;
  }
  /// The element when there is exactly one, else default.
  template <class S>
  static E<S> SingleItem(const S& list) {
    return CountOf(list) == 1 ? At(list, 0) : E<S>{};
  }
  /// The first element; default for an empty or null list.
  template <class S>
  static E<S> FirstOrDefault(const S& list) {
    return CountOf(list) > 0 ? At(list, 0) : E<S>{};
  }
  /// The last element; default for an empty or null list.
  template <class S>
  static E<S> LastOrDefault(const S& list) {
    const int count = CountOf(list);
    return count > 0 ? At(list, count - 1) : E<S>{};
  }
  /// The element at `index`; default outside the list or for a null list.
  template <class S>
  static E<S> TryGet(const S& list, int index) {
    return index >= 0 && index < CountOf(list) ? At(list, index) : E<S>{};
  }
  /// The element at min(Count()-1, `index`).
  /// @throws ArgumentOutOfRangeException ("index") for a negative index or an empty list.
  template <class S>
  static E<S> ItemAtOrLast(const S& list, int index) {
    const int last = CountOf(list) - 1;
    if (index < 0 || last < 0) Detail::ThrowListPosition();
    return At(list, std::min(last, index));
  }
  /// The position of `item`; -1 when absent or for a null list.
  template <class S>
  static int IndexOfSafe(const S& list, const E<S>& item) {
    return PositionOf(list, item);
  }
  /// The first position where `predicate` is true, or -1.
  template <class S, class P>
  static int FindIndex(const S& list, P predicate) {
    const int count = CountOf(list);
    for (int i = 0; i < count; ++i) {
      if (std::invoke(predicate, At(list, i))) return i;
    }
    return -1;
  }
  /// The first position where `predicate` is false, or -1.
  template <class S, class P>
  static int IndexOfFirstNonMatch(const S& list, P predicate) {
    return FindIndex(list, [&predicate](const E<S>& e) { return !std::invoke(predicate, e); });
  }
  /// The first matching element, or default.
  template <class S, class P>
  static E<S> Find(const S& list, P predicate) {
    return TryGet(list, FindIndex(list, std::move(predicate)));
  }
  /// The last matching element, or default.
  template <class S, class P>
  static E<S> FindLast(const S& list, P predicate) {
    for (int i = CountOf(list) - 1; i >= 0; --i) {
      E<S> e = At(list, i);
      if (std::invoke(predicate, e)) return e;
    }
    return E<S>{};
  }
  /// The first match after `item` (from the front when `item` is absent), or default.
  template <class S, class P>
  static E<S> NextMatch(const S& list, const E<S>& item, P predicate) {
    const int count = CountOf(list);
    for (int i = PositionOf(list, item) + 1; i < count; ++i) {
      E<S> e = At(list, i);
      if (std::invoke(predicate, e)) return e;
    }
    return E<S>{};
  }
  /// The first match before `item`, scanning backwards; default when `item` is absent or
  /// nothing matches.
  template <class S, class P>
  static E<S> PrevMatch(const S& list, const E<S>& item, P predicate) {
    for (int i = PositionOf(list, item) - 1; i >= 0; --i) {
      E<S> e = At(list, i);
      if (std::invoke(predicate, e)) return e;
    }
    return E<S>{};
  }
  /// Circular search forward: from the position after `item` (the front when `item` is
  /// null, the default or absent), wrapping round, `item` itself last; an empty `match`
  /// accepts every element. Default when nothing matches.
  template <class S>
  static E<S> NextItemCircle(const S& list, const E<S>& item,
                             const std::function<bool(const E<S>&)>& match = nullptr) {
    const int count = CountOf(list);
    if (count == 0) return E<S>{};
    int start = Unset(item) ? 0 : PositionOf(list, item) + 1;
    if (start >= count) start = 0;
    for (int step = 0; step < count; ++step) {
      E<S> candidate = At(list, (start + step) % count);
      if (!match || match(candidate)) return candidate;
    }
    return E<S>{};
  }
  /// Circular search backward, mirroring `NextItemCircle`.
  template <class S>
  static E<S> PrevItemCircle(const S& list, const E<S>& item,
                             const std::function<bool(const E<S>&)>& match = nullptr) {
    const int count = CountOf(list);
    if (count == 0) return E<S>{};
    const int index = Unset(item) ? -1 : PositionOf(list, item);
    int start = index < 0 ? count - 1 : index - 1;
    if (start < 0) start = count - 1;
    for (int step = 0; step < count; ++step) {
      E<S> candidate = At(list, ((start - step) % count + count) % count);
      if (!match || match(candidate)) return candidate;
    }
    return E<S>{};
  }
  /// `NextItemCircle` accepting the elements not in `exclude` (null: none excluded).
  template <class S, class X>
  static E<S> NextItemCircleExclude(const S& list, const E<S>& item, const X& exclude) {
    return NextItemCircle(list, item, [&exclude](const E<S>& e) { return PositionOf(exclude, e) < 0; });
  }
  /// The position of the `count`-th match after `index` (count > 0) or of the
  /// -`count`-th before it (count < 0), `count` first clamped to the positions there
  /// are; `index` itself when there are too few matches, `count` is 0 or the list null.
  template <class S, class P>
  static int FindIndexRelative(const S& list, P predicate, int index, int count) {
    const auto* l = Detail::ListPointer(list);
    if (l == nullptr || count == 0) return index;
    const std::int64_t n = Ops<S>::Count(*l);
    if (n == 0) return index;
    std::int64_t wanted = std::clamp<std::int64_t>(count, -std::int64_t{index}, n - 1 - index);
    if (wanted > 0) {
      for (std::int64_t i = std::max<std::int64_t>(0, std::int64_t{index} + 1); i < n; ++i) {
        if (std::invoke(predicate, At(list, static_cast<int>(i))) && --wanted == 0) {
          return static_cast<int>(i);
        }
      }
    } else if (wanted < 0) {
      for (std::int64_t i = std::min<std::int64_t>(n - 1, std::int64_t{index} - 1); i >= 0; --i) {
        if (std::invoke(predicate, At(list, static_cast<int>(i))) && ++wanted == 0) {
          return static_cast<int>(i);
        }
      }
    }
    return index;
  }
  /// The element at `FindIndexRelative(...)`; default when that is outside the list.
  template <class S, class P>
  static E<S> FindRelative(const S& list, P predicate, int index, int count) {
    return TryGet(list, FindIndexRelative(list, std::move(predicate), index, count));
  }
  /// The element at `index` (clamped to -1 ... Count()-1) when it matches, else the
  /// nearest match after it, else the nearest before it; default when none.
  template <class S, class P>
  static E<S> FindNearest(const S& list, P predicate, int index) {
    const int count = CountOf(list);
    index = std::clamp(index, -1, count - 1);
    if (index < 0) return E<S>{};
    if (std::invoke(predicate, At(list, index))) return At(list, index);
    const int after = FindIndexRelative(list, predicate, index, 1);
    if (after != index) return At(list, after);
    const int before = FindIndexRelative(list, predicate, index, -1);
    if (before != index) return At(list, before);
    return E<S>{};
  }
  /// Lazily the elements from the last to the first, from the count read when a pass
  /// begins. The list must outlive the sequence.
  template <class S>
  static Sequence<E<S>> Reverse(const S& list) {
    const auto* l = Detail::ListPointer(list);
    return Sequence<E<S>>::FromCursor([l] {
      int position = l == nullptr ? 0 : Ops<S>::Count(*l);
      return [l, position]() mutable -> std::optional<E<S>> {
        if (--position < 0 || position >= Ops<S>::Count(*l)) return std::nullopt;
        return Ops<S>::Get(*l, position);
      };
    });
  }
  /// `Reverse(list)`.
  template <class S>
  static Sequence<E<S>> Backward(const S& list) {
    return Reverse(list);
  }
  /// Lazily the elements from `start` (at least 0) to the end, the count re-read at
  /// every step; empty for a null list. The list must outlive the sequence.
  template <class S>
  static Sequence<E<S>> TakeFrom(const S& list, int start) {
    const auto* l = Detail::ListPointer(list);
    return Sequence<E<S>>::FromCursor([l, start] {
      return [l, position = std::max(0, start)]() mutable -> std::optional<E<S>> {
        if (l == nullptr || position >= Ops<S>::Count(*l)) return std::nullopt;
        return Ops<S>::Get(*l, position++);
      };
    });
  }
  /// `TakeFrom(items, start)`.
  template <class S>
  static Sequence<E<S>> Range(const S& items, int start) {
    return TakeFrom(items, start);
  }

  // ---- Conversions -------------------------------------------------------------------

  /// A new array of the elements from `start` (at least 0) to the end.
  template <class S>
  static std::vector<E<S>> ToArray(const S& list, int start = 0) {
    std::vector<E<S>> items;
    const int count = CountOf(list);
    for (int i = std::max(0, start); i < count; ++i) items.push_back(At(list, i));
    return items;
  }
  /// The elements as untyped values.
  template <class S>
  static std::vector<Value> ToObjectArray(const S& list) {
    std::vector<Value> items;
    const int count = CountOf(list);
    for (int i = 0; i < count; ++i) items.emplace_back(At(list, i));
    return items;
  }
  /// A sorted copy by `comparison` ((a, b) → int), not necessarily stable.
  template <class S, class C>
  static std::vector<E<S>> ToSortedArray(const S& list, C comparison) {
    std::vector<E<S>> items = ToArray(list);
    Algorithms::QuickSort::Sort(items, Comparison<E<S>>(std::move(comparison)));
    return items;
  }
  /// A new array of `converter(element)`.
  template <class S, class F>
  static auto ConvertAll(const S& list, F converter) {
    using R = std::remove_cvref_t<std::invoke_result_t<F&, const E<S>&>>;
    std::vector<R> items;
    const int count = CountOf(list);
    for (int i = 0; i < count; ++i) items.push_back(std::invoke(converter, At(list, i)));
    return items;
  }

  // ---- Insertion and removal -----------------------------------------------------------

  /// Appends `item` unless it is null.
  template <class S>
  static void AddIfNotNull(S&& list, const E<S>& item) {
    if (Detail::IsNullElement(item)) return;
    auto* l = Detail::ListPointer(list);
    Ops<S>::Insert(*l, Ops<S>::Count(*l), item);
  }
  /// Appends the non-null elements of `items` (a range or a pointer to one; null adds
  /// nothing).
  template <class S, class R>
  static void AddRangeIfNotNull(S&& list, const R& items) {
    const auto* range = Detail::ListPointer(items);
    if (range == nullptr) return;
    const std::vector<E<S>> elements(std::ranges::begin(*range), std::ranges::end(*range));
    for (const E<S>& item : elements) AddIfNotNull(list, item);
  }
  /// Inserts `itemsToInsert` one after another from `index` on (-1: at the end).
  /// @throws ArgumentOutOfRangeException ("index") outside -1 ... Count(), before any
  /// change.
  template <class S, class R>
  static void Insert(S&& list, int index, const R& itemsToInsert) {
    auto* l = Detail::ListPointer(list);
    const int count = Ops<S>::Count(*l);
    if (index < -1 || index > count) Detail::ThrowListPosition();
    const std::vector<E<S>> elements(std::ranges::begin(itemsToInsert),
                                     std::ranges::end(itemsToInsert));
    std::int64_t at = index == -1 ? count : index;
    for (const E<S>& item : elements) Ops<S>::Insert(*l, Detail::CheckedPosition(at++), item);
  }
  /// `Insert` at the position of `positionItem` (at the end when it is absent).
  template <class S, class R>
    requires Detail::NotAPosition<E<S>>
  static void Insert(S&& list, const E<S>& positionItem, const R& itemsToInsert) {
    Insert(list, PositionOf(list, positionItem), itemsToInsert);
  }
  /// Removes every matching element, scanning from the end; returns how many.
  template <class S, class P>
  static int RemoveAll(S&& list, P predicate) {
    auto* l = Detail::ListPointer(list);
    if (l == nullptr) return 0;
    int removed = 0;
    for (int i = Ops<S>::Count(*l) - 1; i >= 0; --i) {
      if (i < Ops<S>::Count(*l) && std::invoke(predicate, Ops<S>::Get(*l, i))) {
        Ops<S>::RemoveAt(*l, i);
        ++removed;
      }
    }
    return removed;
  }
  /// From the last element to the first: calls `action` with it, then removes it.
  template <class S, class A>
  static void Drain(S&& list, A action) {
    auto* l = Detail::ListPointer(list);
    if (l == nullptr) return;
    for (int i = Ops<S>::Count(*l) - 1; i >= 0; i = std::min(i, Ops<S>::Count(*l)) - 1) {
      std::invoke(action, Ops<S>::Get(*l, i));
      if (i < Ops<S>::Count(*l)) Ops<S>::RemoveAt(*l, i);
    }
  }
  /// From the last element to the first: first the same for the element's child list
  /// (`childrenGetter` gives a pointer to it, or null), then removes the element, at the
  /// position scanned, when it matches. Walks with an explicit stack.
  template <class S, class P, class G>
  static void RemoveAllDeep(S&& list, P predicate, G childrenGetter) {
    RemoveDeep(Detail::ListPointer(list), predicate, childrenGetter);
  }
  /// Removes the elements from max(0, `index`) to the end, from the back.
  template <class S>
  static void RemoveFrom(S&& list, int index) {
    auto* l = Detail::ListPointer(list);
    if (l == nullptr) return;
    for (int i = Ops<S>::Count(*l) - 1; i >= std::max(0, index); --i) Ops<S>::RemoveAt(*l, i);
  }
  /// Removes positions max(0, `index`) ... min(`index` + `count` - 1, Count()-1), from the
  /// back.
  template <class S>
  static void RemoveRange(S&& list, int index, int count) {
    auto* l = Detail::ListPointer(list);
    if (l == nullptr) return;
    const std::int64_t last =
        std::min<std::int64_t>(std::int64_t{index} + count - 1, Ops<S>::Count(*l) - 1);
    for (std::int64_t i = last; i >= std::max(0, index); --i) {
      Ops<S>::RemoveAt(*l, static_cast<int>(i));
    }
  }
  /// When `count` < Count(), removes from the front so that the last max(0, `count`)
  /// remain.
  template <class S>
  static void KeepLast(S&& list, int count) {
    auto* l = Detail::ListPointer(list);
    if (l == nullptr) return;
    while (Ops<S>::Count(*l) > std::max(0, count)) Ops<S>::RemoveAt(*l, 0);
  }
  /// Removes and returns the last element; default for an empty or null list.
  template <class S>
  static E<S> Pop(S&& list) {
    auto* l = Detail::ListPointer(list);
    const int count = l == nullptr ? 0 : Ops<S>::Count(*l);
    if (count == 0) return E<S>{};
    E<S> last = Ops<S>::Get(*l, count - 1);
    Ops<S>::RemoveAt(*l, count - 1);
    return last;
  }

  // ---- Moving --------------------------------------------------------------------------

  /// Moves the element at `oldIndex` so that it ends at `newIndex` (-1: the end);
  /// nothing when they are equal.
  /// @throws ArgumentOutOfRangeException ("oldIndex" or "newIndex") before any change.
  template <class S>
  static void Move(S&& list, int oldIndex, int newIndex) {
    auto* l = Detail::ListPointer(list);
    const int count = Ops<S>::Count(*l);
    if (oldIndex < 0 || oldIndex >= count) Detail::ThrowListPosition(u"oldIndex");
    MoveFrom(*l, oldIndex, Ops<S>::Get(*l, oldIndex), Target(newIndex, count - 1, u"newIndex"));
  }
  /// Moves `item` (its first occurrence) so that it ends at `index` (-1: the end); an
  /// absent item is inserted at `index`. Nothing when it is there already.
  /// @throws ArgumentOutOfRangeException ("index") before any change, outside -1 ...
  /// Count()-1 (-1 ... Count() for an absent item).
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void Move(S&& list, const E<S>& item, int index) {
    auto* l = Detail::ListPointer(list);
    const int position = Ops<S>::IndexOf(*l, item);
    const int count = Ops<S>::Count(*l);
    MoveFrom(*l, position, item, Target(index, position >= 0 ? count - 1 : count, u"index"));
  }
  /// `MoveBy(list, item, offset, 0, Count()-1)`.
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveBy(S&& list, const E<S>& item, int offset) {
    MoveBy(list, item, offset, 0, CountOf(list) - 1);
  }
  /// Moves `item` to its position + `offset`, clamped to at most `max` and then to at
  /// least `min`; nothing when that is its position or it is absent.
  /// @throws ArgumentOutOfRangeException ("index") when the clamped target is outside
  /// the list.
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveBy(S&& list, const E<S>& item, int offset, int min, int max) {
    auto* l = Detail::ListPointer(list);
    const int position = Ops<S>::IndexOf(*l, item);
    if (position < 0) return;
    const std::int64_t target =
        std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t{position} + offset, max), min);
    if (target == position) return;
    const int count = Ops<S>::Count(*l);
    if (target < 0 || target >= count) Detail::ThrowListPosition();
    MoveFrom(*l, position, item, static_cast<int>(target));
  }
  /// Moves several items by `offset`, in the caller's order, keeping a block pressed
  /// against an end in order (see the file overview of the algorithm: upwards item i
  /// stops at position i, downwards at Count()-n+i).
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveBy(S&& list, const R& items, int offset) {
    if (offset == 0) return;
    const std::vector<E<S>> selection(std::ranges::begin(items), std::ranges::end(items));
    const int n = static_cast<int>(selection.size());
    const int last = CountOf(list) - 1;
    if (offset < 0) {
      for (int i = 0; i < n; ++i) MoveBy(list, selection[static_cast<std::size_t>(i)], offset, i, last);
    } else {
      for (int i = n - 1; i >= 0; --i) {
        MoveBy(list, selection[static_cast<std::size_t>(i)], offset, 0, last - (n - 1 - i));
      }
    }
  }
  /// `MoveBy(list, item, -1)`.
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveUp(S&& list, const E<S>& item) {
    MoveBy(list, item, -1);
  }
  /// `MoveBy(list, items, -1)`.
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveUp(S&& list, const R& items) {
    MoveBy(list, items, -1);
  }
  /// `MoveBy(list, item, +1)`.
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveDown(S&& list, const E<S>& item) {
    MoveBy(list, item, 1);
  }
  /// `MoveBy(list, items, +1)`.
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveDown(S&& list, const R& items) {
    MoveBy(list, items, 1);
  }
  /// `Move(list, item, 0)`.
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveToTop(S&& list, const E<S>& item) {
    Move(list, item, 0);
  }
  /// `MoveToIndex(list, items, 0)`.
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveToTop(S&& list, const R& items) {
    MoveToIndex(list, items, 0);
  }
  /// `Move(list, item, Count()-1)`.
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveToBottom(S&& list, const E<S>& item) {
    Move(list, item, std::max(0, CountOf(list) - 1));
  }
  /// `MoveToIndexFromEnd(list, items, Count()-1)`.
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveToBottom(S&& list, const R& items) {
    MoveToIndexFromEnd(list, items, CountOf(list) - 1);
  }
  /// Moves item i of `items` to `index` + i, in order.
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveToIndex(S&& list, const R& items, int index) {
    const std::vector<E<S>> elements(std::ranges::begin(items), std::ranges::end(items));
    for (std::size_t i = 0; i < elements.size(); ++i) {
      Move(list, elements[i], Detail::CheckedPosition(std::int64_t{index} + static_cast<std::int64_t>(i)));
    }
  }
  /// From the last of `items` to the first: item i goes to `index` - (n - 1 - i).
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveToIndexFromEnd(S&& list, const R& items, int index) {
    const std::vector<E<S>> elements(std::ranges::begin(items), std::ranges::end(items));
    const auto n = static_cast<std::int64_t>(elements.size());
    for (std::int64_t i = n - 1; i >= 0; --i) {
      Move(list, elements[static_cast<std::size_t>(i)], Detail::CheckedPosition(index - (n - 1 - i)));
    }
  }
  /// Puts `item` directly before the element now at `index` (-1: at the end).
  /// @throws ArgumentOutOfRangeException ("index") outside -1 ... Count().
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveBeforeIndex(S&& list, const E<S>& item, int index) {
    auto* l = Detail::ListPointer(list);
    const int count = Ops<S>::Count(*l);
    if (index < -1 || index > count) Detail::ThrowListPosition();
    if (index == -1) index = count;
    const int position = Ops<S>::IndexOf(*l, item);
    const int target = position >= 0 && position < index ? index - 1 : index;
    if (target == position) return;
    MoveFrom(*l, position, item, target);
  }
  /// `MoveBeforeIndex` at the position of `positionItem` (the end when it is absent).
  template <class S>
    requires Detail::NotAPosition<E<S>>
  static void MoveBefore(S&& list, const E<S>& item, const E<S>& positionItem) {
    MoveBeforeIndex(list, item, PositionOf(list, positionItem));
  }
  /// Moves each element of `items` in turn before `positionItem`, re-reading its
  /// position each time.
  template <class S, class R>
    requires Detail::NotAPosition<E<S>> && Detail::SelectionOf<R, E<S>>
  static void MoveBefore(S&& list, const R& items, const E<S>& positionItem) {
    const std::vector<E<S>> elements(std::ranges::begin(items), std::ranges::end(items));
    for (const E<S>& item : elements) MoveBefore(list, item, positionItem);
  }

  // ---- Expressions ---------------------------------------------------------------------

  /// The keyword that makes `SortByExpression` descending, as the second word.
  static constexpr std::u16string_view DescendingKeyword = u"DESC";

  /// A new list of the elements whose property, named before the first '=' of the
  /// trimmed `expression`, has the text after it (the invariant culture's text of the
  /// value, compared exactly). An element whose value is absent matches nothing.
  /// @throws Exception naming the property and the type when the element type lacks it.
  template <class S>
  static std::vector<E<S>> FindByExpression(const S& list, std::u16string_view expression) {
    const auto [property, text] = ParseEquals<S>(expression);
    std::vector<E<S>> found;
    const int count = CountOf(list);
    for (int i = 0; i < count; ++i) {
      E<S> e = At(list, i);
      if (TextMatches(property, e, text)) found.push_back(std::move(e));
    }
    return found;
  }
  /// Removes every element that `FindByExpression` would find and returns the list.
  /// @throws as `FindByExpression`, before any change.
  template <class S>
  static S& DeleteByExpression(S& list, std::u16string_view expression) {
    const auto [property, text] = ParseEquals<S>(expression);
    RemoveAll(list, [&, property = property, text = text](const E<S>& e) {
      return TextMatches(property, e, text);
    });
    return list;
  }
  /// A new list sorted stably by the property named by the first word of the trimmed
  /// `expression`, ascending, or descending when the second word is `DescendingKeyword`
  /// (any case). Values compare by the default ordering.
  /// @throws Exception naming the property and the type; ArgumentException for values
  /// without ordering.
  template <class S>
  static std::vector<E<S>> SortByExpression(const S& list, std::u16string_view expression) {
    const std::u16string trimmed = Trim(std::u16string(expression));
    std::vector<std::u16string> words;
    for (std::size_t start = 0; start <= trimmed.size();) {
      const std::size_t space = trimmed.find(u' ', start);
      const std::size_t stop = space == std::u16string::npos ? trimmed.size() : space;
      if (stop > start || words.empty()) words.push_back(trimmed.substr(start, stop - start));
      start = stop + 1;
    }
    const PropertyDescriptor property = PropertyOf<S>(words.empty() ? u"" : words[0]);
    const bool descending = words.size() > 1 && EqualsIgnoreCase(words[1], DescendingKeyword);
    std::vector<std::pair<Value, E<S>>> keyed;
    const int count = CountOf(list);
    for (int i = 0; i < count; ++i) {
      E<S> e = At(list, i);
      keyed.emplace_back(ValueOf(property, e), std::move(e));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
      const int c = Value::Compare(a.first, b.first);
      return descending ? c > 0 : c < 0;
    });
    std::vector<E<S>> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
  }

 protected:
  // A target position: -1 stands for `last`; anything else must lie in 0 ... last.
  static int Target(int index, int last, std::u16string_view name) {
    if (index == -1) return std::max(0, last);
    if (index < 0 || index > last) Detail::ThrowListPosition(name);
    return index;
  }
  // Moves the element at `position` (-1: `item` is not in the list) to `target`, which
  // is already checked.
  template <class L>
  static void MoveFrom(L& list, int position, const typename Detail::ListOps<L>::Element& item,
                       int target) {
    using O = Detail::ListOps<L>;
    if (position == target) return;
    const typename O::Element moving = item;  // `item` may refer into the list
    if (position >= 0) O::RemoveAt(list, position);
    O::Insert(list, target, moving);
  }

  template <class L, class P, class G>
  static void RemoveDeep(L* root, P& predicate, G& childrenGetter) {
    using O = Detail::ListOps<L>;
    if (root == nullptr) return;
    struct Frame {
      L* list;
      int position;
      bool childrenDone;
    };
    std::vector<Frame> stack{Frame{root, O::Count(*root) - 1, false}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.position < 0) {
        stack.pop_back();
        continue;
      }
      if (frame.position >= O::Count(*frame.list)) {
        frame.position = O::Count(*frame.list) - 1;
        continue;
      }
      const auto element = O::Get(*frame.list, frame.position);
      if (!frame.childrenDone) {
        frame.childrenDone = true;
        L* children = ChildrenPointer<L>(childrenGetter, element);
        if (children != nullptr && O::Count(*children) > 0) {
          stack.push_back(Frame{children, O::Count(*children) - 1, false});
        }
        continue;
      }
      // Removed at the position scanned: an equal element elsewhere stays.
      if (std::invoke(predicate, element)) {
        O::RemoveAt(*frame.list, frame.position);
      }
      --frame.position;
      frame.childrenDone = false;
    }
  }
  template <class L, class G, class Element>
  static L* ChildrenPointer(G& getter, const Element& element) {
    decltype(auto) children = std::invoke(getter, element);
    if constexpr (Detail::PointerLike<std::remove_cvref_t<decltype(children)>>) {
      return children == nullptr ? nullptr : &*children;
    } else {
      return &children;
    }
  }

  template <class S>
  static PropertyDescriptor PropertyOf(const std::u16string& name) {
    const Type& type = TypeOf<E<S>>();
    PropertyDescriptor property = TypeDescriptor::GetProperties(type).Find(name, false);
    if (!property) Detail::ThrowNoSuchProperty(name, type);
    return property;
  }
  template <class S>
  static std::pair<PropertyDescriptor, std::u16string> ParseEquals(std::u16string_view expression) {
    const std::u16string trimmed = Trim(std::u16string(expression));
    const std::size_t equals = trimmed.find(u'=');
    std::u16string name = trimmed.substr(0, equals);
    std::u16string text = equals == std::u16string::npos ? u"" : trimmed.substr(equals + 1);
    return {PropertyOf<S>(name), std::move(text)};
  }
  template <class T>
  static Value ValueOf(const PropertyDescriptor& property, const T& element) {
    if (Detail::IsNullElement(element)) return Value();
    return property.GetValue(Value(element));
  }
  template <class T>
  static bool TextMatches(const PropertyDescriptor& property, const T& element,
                          const std::u16string& text) {
    const Value value = ValueOf(property, element);
    return !value.IsEmpty() && value.ToString(u"", CultureInfo::InvariantCulture()) == text;
  }
};

/// Operations on untyped lists (`IList`, or a pointer to one): the searches,
/// conversions, insertions and removals of `Lists` with untyped values (the empty
/// `Value` for default), plus the untyped forms below. There are no moves.
class UntypedLists : private Lists {
 public:
  UntypedLists() = delete;

  using Lists::AddIfNotNull;
  using Lists::AddRangeIfNotNull;
  using Lists::ConvertAll;
  using Lists::Drain;
  using Lists::Find;
  using Lists::FindIndex;
  using Lists::FindIndexRelative;
  using Lists::FindLast;
  using Lists::FindNearest;
  using Lists::FindRelative;
  using Lists::HasItems;
  using Lists::IndexOfFirstNonMatch;
  using Lists::IndexOfSafe;
  using Lists::Insert;
  using Lists::ItemAtOrLast;
  using Lists::Next;
  using Lists::NextCircular;
  using Lists::NextItemCircle;
  using Lists::NextItemCircleExclude;
  using Lists::NextMatch;
  using Lists::NextOrSelf;
  using Lists::Pop;
  using Lists::Prev;
  using Lists::PrevCircular;
  using Lists::PrevItemCircle;
  using Lists::PrevMatch;
  using Lists::PrevOrSelf;
  using Lists::RemoveAll;
  using Lists::RemoveRange;
  using Lists::Reverse;
  using Lists::Backward;
  using Lists::SingleItem;
  using Lists::TakeFrom;
  using Lists::Range;
  using Lists::ToObjectArray;
  using Lists::ToSortedArray;
  using Lists::TryGet;

  /// The first element; the empty value for an empty or null list.
  template <class S>
  static Value First(const S& list) {
    return FirstOrDefault(list);
  }
  /// The last element; the empty value for an empty or null list.
  template <class S>
  static Value Last(const S& list) {
    return LastOrDefault(list);
  }
  /// The elements from `start` to the end, each converted to `T`.
  /// @throws InvalidCastException for an element that is not a T.
  template <class T, class S>
  static std::vector<T> ToArray(const S& list, int start = 0) {
    std::vector<T> items;
    for (const Value& v : Lists::ToArray(list, start)) items.push_back(v.As<T>());
    return items;
  }
  /// Copies the elements into an array of `T` first, then calls `action` on each copied
  /// element (which may change the list), and returns the array.
  /// @throws InvalidCastException, before any call, for an element that is not a T.
  template <class T, class S, class A>
  static std::vector<T> ForEachSnapshot(const S& list, A action) {
    std::vector<T> items = ToArray<T>(list);
    for (const T& item : items) std::invoke(action, item);
    return items;
  }
  /// Lazily in pre-order: each element that is a `T`, then the traversal of the child
  /// list that `childrenGetter` gives for it (a pointer to an `IList`, null: none).
  /// Walks with an explicit stack; the lists must outlive the sequence.
  template <class T, class S, class G>
  static Sequence<T> Enumerate(const S& items, G childrenGetter) {
    const IList* root = Detail::ListPointer(items);
    auto walk = Sequences::EnumeratePreOrder(
        std::vector<Value>(root == nullptr ? std::vector<Value>() : Lists::ToArray(*root)),
        [getter = std::move(childrenGetter)](const Value& v) -> std::vector<Value> {
          auto typed = v.TryAs<T>();
          if (!typed.has_value() || Detail::IsNullElement(*typed)) return {};
          decltype(auto) result = std::invoke(getter, *typed);
          const auto* children = Detail::ListPointer(result);
          return children == nullptr ? std::vector<Value>() : Lists::ToArray(*children);
        });
    return Detail::LazySequence<T>(std::move(walk), [](const Value& v) -> std::optional<T> {
      auto typed = v.TryAs<T>();
      if (!typed.has_value() || Detail::IsNullElement(*typed)) return std::nullopt;
      return typed;
    });
  }
  /// Inserts `newItems` in order directly after `item`; nothing when `item` is absent.
  template <class S, class R>
  static void InsertAfter(S&& list, const Value& item, const R& newItems) {
    const int position = IndexOfSafe(list, item);
    if (position < 0) return;
    Lists::Insert(list, Detail::CheckedPosition(std::int64_t{position} + 1), newItems);
  }
  /// `RemoveAllDeep` for untyped lists: `predicate` and `childrenGetter` take a `T`;
  /// elements that are not a T are removed when `removeOthers`, else kept.
  template <class T, class S, class P, class G>
  static void RemoveAllDeep(S&& list, P predicate, G childrenGetter, bool removeOthers) {
    auto typedPredicate = [&predicate](const Value& v) { return std::invoke(predicate, v.As<T>()); };
    auto typedGetter = [&childrenGetter](const Value& v) { return std::invoke(childrenGetter, v.As<T>()); };
    RemoveDeepUntyped<T>(Detail::ListPointer(list), typedPredicate, typedGetter, removeOthers);
  }
  /// Removes from max(0, `index`) to the end; `inclusive` false keeps the element at
  /// `index`.
  template <class S>
  static void RemoveFrom(S&& list, int index, bool inclusive = true) {
    Lists::RemoveFrom(list, inclusive ? index : Detail::CheckedPosition(std::int64_t{index} + 1));
  }
  /// `RemoveFrom` at the position of `item`; nothing when it is absent.
  template <class S>
  static void RemoveFrom(S&& list, const Value& item, bool inclusive = true) {
    const int position = IndexOfSafe(list, item);
    if (position >= 0) RemoveFrom(list, position, inclusive);
  }
  /// Removes positions `first` (one later when not `includeFirst`) to `last` (one
  /// earlier when not `includeLast`), from the back; positions outside the list are
  /// ignored.
  template <class S>
  static void RemoveBetween(S&& list, int first, bool includeFirst, int last, bool includeLast) {
    auto* l = Detail::ListPointer(list);
    if (l == nullptr) return;
    const std::int64_t from = std::max<std::int64_t>(0, std::int64_t{first} + (includeFirst ? 0 : 1));
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{last} - (includeLast ? 0 : 1),
                                                   Ops<S>::Count(*l) - 1);
    for (std::int64_t i = to; i >= from; --i) Ops<S>::RemoveAt(*l, static_cast<int>(i));
  }
  /// `RemoveBetween` at the positions of two items; nothing when either is absent.
  template <class S>
  static void RemoveBetween(S&& list, const Value& firstItem, bool includeFirst,
                            const Value& lastItem, bool includeLast) {
    const int first = IndexOfSafe(list, firstItem);
    const int last = IndexOfSafe(list, lastItem);
    if (first < 0 || last < 0) return;
    RemoveBetween(list, first, includeFirst, last, includeLast);
  }
  /// Removes the last element `count` times (fewer when the list empties).
  template <class S>
  static void RemoveLast(S&& list, int count) {
    for (int i = 0; i < count && HasItems(list); ++i) Pop(list);
  }
  /// Removes elements from the end until at most `count` remain.
  template <class S>
  static void TruncateTo(S&& list, int count) {
    Lists::RemoveFrom(list, std::max(0, count));
  }

 private:
  template <class T, class L, class P, class G>
  static void RemoveDeepUntyped(L* root, P& predicate, G& getter, bool removeOthers) {
    auto isT = [](const Value& v) {
      const auto typed = v.TryAs<T>();
      return typed.has_value() && !Detail::IsNullElement(*typed);
    };
    // Elements that are not a T have no children and match by `removeOthers` alone.
    auto matches = [&](const Value& v) { return isT(v) ? std::invoke(predicate, v) : removeOthers; };
    auto children = [&](const Value& v) -> L* {
      return isT(v) ? Lists::ChildrenPointer<L>(getter, v) : nullptr;
    };
    Lists::RemoveDeep(root, matches, children);
  }
};

}  // namespace Calvaron::Framework::Collections
