/// @file
/// `Sequences`: counting, picking, type filters, projections, maxima, uniformity tests
/// and tree traversals over any sequence.
///
/// Every operation takes a source as `sequence.h` describes: an input range (a standard
/// container, a library list, a `Sequence`, an untyped `IEnumerable` of `Value`s) or a
/// pointer to one, where a null pointer is the null sequence. Operations that return a
/// sequence are lazy: they return a `Sequence<T>` that reads the source only while it is
/// enumerated, and again on every pass.
///
/// @code
/// std::vector<std::shared_ptr<Shape>> shapes = ...;
/// int circles = Sequences::CountOf<Circle>(shapes);
/// auto largest = Sequences::MaxBy(shapes, [](const auto& s) { return s->Area(); });
/// auto names = Sequences::AsEnumerable<Circle>(shapes, [](const auto& c) { return c->Name(); });
/// auto common = Sequences::CommonValue(shapes, [](const auto& s) { return s->Color(); },
///                                      Color::Black());   // Black unless all agree
/// for (const auto& node : Sequences::EnumerateForwardDeepFirst(
///          roots, [](const NodePtr& n) { return &n->Children(); }))
///   Visit(node);                                            // children before parents
/// @endcode
///
/// "Equal" is the library's default equality (`DefaultEquals`: two nulls are equal, a
/// null and a non-null are not, otherwise the first value's own equality); "default" is
/// the value-initialised element type (`nullptr`, an empty `Value` or optional, 0).
/// Comparisons are callables `(a, b) → int`; where one is optional, its absence means the
/// default ordering (`DefaultCompare`). Errors raised by callbacks propagate.
///
/// Tree traversals (post-order, pre-order, level by level) use explicit stacks, so trees of any depth are walked without deep
/// recursion; a children getter returns the children of an element as a source (a range,
/// or a pointer to one where null means no children). The tree must not contain cycles.
/// Counts are `int`: counting more than `INT_MAX` elements raises `OverflowException`.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Calvaron::Framework::Detail {

/// The number of elements when the source knows it without enumerating.
template <class R>
std::optional<int> KnownCount(const R& range) {
  if constexpr (std::ranges::sized_range<const R>) {
    return CheckedCount(std::ranges::size(range));
  } else if constexpr (std::derived_from<R, ICollection>) {
    return static_cast<const ICollection&>(range).Count();
  } else {
    return std::nullopt;
  }
}

/// The children that `getter` gives for `element`, as a vector of `E`.
template <class E, class Getter>
std::vector<E> ChildrenOf(const Getter& getter, const E& element) {
  std::vector<E> children;
  decltype(auto) result = std::invoke(getter, element);
  using Result = decltype(result);
  static_assert(SequenceSource<Result>,
                "a children getter returns a range or a pointer to one (null: no children)");
  if (const auto* range = RangeOf<std::remove_cvref_t<Result>>(result)) {
    for (auto&& child : *range) children.emplace_back(std::forward<decltype(child)>(child));
  }
  return children;
}

/// The stack of a depth-first (post-order) walk: each frame holds one list of siblings,
/// the position in it, and whether the element at that position has had its children
/// walked already.
template <class E, class Getter>
class PostOrderWalk {
 public:
  PostOrderWalk(std::vector<E> roots, Getter getter) : getter_(std::move(getter)) {
    stack_.push_back(Frame{std::move(roots), 0, false});
  }

  std::optional<E> Next() {
    while (!stack_.empty()) {
      if (stack_.back().position == stack_.back().items.size()) {
        stack_.pop_back();
        if (stack_.empty()) break;
        return Take(stack_.back());  // the parent follows its children
      }
      Frame& frame = stack_.back();
      if (!frame.expanded) {
        frame.expanded = true;
        std::vector<E> children = ChildrenOf(getter_, frame.items[frame.position]);
        if (!children.empty()) {
          stack_.push_back(Frame{std::move(children), 0, false});
          continue;
        }
      }
      return Take(frame);
    }
    return std::nullopt;
  }

 private:
  struct Frame {
    std::vector<E> items;
    std::size_t position;
    bool expanded;
  };

  static std::optional<E> Take(Frame& frame) {
    std::optional<E> element(std::move(frame.items[frame.position]));
    ++frame.position;
    frame.expanded = false;
    return element;
  }

  Getter getter_;
  std::vector<Frame> stack_;
};

/// The stack of a pre-order walk: each frame holds one list of siblings and the position
/// of the next one; an element is yielded before its children are walked.
template <class E, class Getter>
class PreOrderWalk {
 public:
  PreOrderWalk(std::vector<E> roots, Getter getter) : getter_(std::move(getter)) {
    stack_.push_back(Frame{std::move(roots), 0});
  }

  std::optional<E> Next() {
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.position == frame.items.size()) {
        stack_.pop_back();
        continue;
      }
      std::optional<E> element(frame.items[frame.position++]);
      std::vector<E> children = ChildrenOf(getter_, *element);  // `frame` may move now
      if (!children.empty()) stack_.push_back(Frame{std::move(children), 0});
      return element;
    }
    return std::nullopt;
  }

 private:
  struct Frame {
    std::vector<E> items;
    std::size_t position;
  };

  Getter getter_;
  std::vector<Frame> stack_;
};

/// The stack of a breadth-first walk within each subtree: a frame first yields its
/// elements, then walks the children of each of them in turn.
template <class E, class Getter>
class SiblingsFirstWalk {
 public:
  SiblingsFirstWalk(std::vector<E> roots, Getter getter) : getter_(std::move(getter)) {
    stack_.push_back(Frame{std::move(roots), 0, false});
  }

  std::optional<E> Next() {
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.position == frame.items.size()) {
        if (frame.descending) {
          stack_.pop_back();
        } else {
          frame.descending = true;
          frame.position = 0;
        }
        continue;
      }
      if (!frame.descending) return frame.items[frame.position++];
      // The element is not needed after this, so its children take its place.
      E element = std::move(frame.items[frame.position++]);
      std::vector<E> children = ChildrenOf(getter_, element);
      if (!children.empty()) stack_.push_back(Frame{std::move(children), 0, false});
    }
    return std::nullopt;
  }

 private:
  struct Frame {
    std::vector<E> items;
    std::size_t position;
    bool descending;
  };

  Getter getter_;
  std::vector<Frame> stack_;
};

/// The elements of `items` as a vector.
template <class E, class S>
std::vector<E> CollectElements(const S& items) {
  std::vector<E> elements;
  if (const auto* range = RangeOf(items)) {
    if (auto count = KnownCount(*range)) elements.reserve(static_cast<std::size_t>(*count));
    for (auto&& element : *range) elements.emplace_back(std::forward<decltype(element)>(element));
  }
  return elements;
}

template <class E, template <class, class> class Walk, class S, class Getter>
Collections::Sequence<E> TreeSequence(S&& items, Getter getter) {
  auto source = HoldSource(std::forward<S>(items));
  return Collections::Sequence<E>::FromCursor([source, getter]() {
    auto walk = std::make_shared<Walk<E, Getter>>(
        source == nullptr ? std::vector<E>() : CollectElements<E>(*source), getter);
    return [walk]() { return walk->Next(); };
  });
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// The elements of a sequence as a random-access list (the result of
/// `Sequences::AsList`): a view of the source when that is a contiguous range passed as
/// an lvalue (it must then outlive the result and keep its length), otherwise a list of
/// its own. Copies of a view refer to the same source.
template <class E>
class ListRef {
 public:
  using value_type = E;
  using const_iterator = const E*;
  using iterator = const E*;

  /// An empty list.
  ListRef() = default;
  /// A view of `elements`.
  explicit ListRef(std::span<const E> elements) : elements_(elements) {}
  /// A list owning `elements`.
  explicit ListRef(std::vector<E> elements) : elements_(std::move(elements)) {}

  /// Whether the list is a view of its source rather than a copy.
  bool IsView() const noexcept { return std::holds_alternative<std::span<const E>>(elements_); }
  int Count() const { return Detail::CheckedCount(Span().size()); }
  std::size_t size() const noexcept { return Span().size(); }
  bool empty() const noexcept { return Span().empty(); }
  /// The element at `index` (unchecked, as for `std::vector`).
  const E& operator[](std::size_t index) const noexcept { return Span()[index]; }
  const E* begin() const noexcept { return Span().data(); }
  const E* end() const noexcept { return Span().data() + Span().size(); }

 private:
  std::span<const E> Span() const noexcept {
    if (const auto* view = std::get_if<std::span<const E>>(&elements_)) return *view;
    return std::span<const E>(std::get<std::vector<E>>(elements_));
  }

  std::variant<std::span<const E>, std::vector<E>> elements_;
};

/// Counting, picking, type filters, projections, maxima, uniformity tests and tree
/// traversals over sequences (see the file overview).
class Sequences final {
 public:
  Sequences() = delete;

  /// The element type of a source.
  template <class S>
  using ElementType = Detail::SourceElement<S>;
  /// The type of the values that `selector` gives for the elements of a source.
  template <class S, class Selector>
  using SelectedType =
      std::remove_cvref_t<std::invoke_result_t<Selector&, const Detail::SourceElement<S>&>>;

  // ---- Counting and tests ------------------------------------------------------------

  /// Calls `action(element)` for every element, in order.
  template <Detail::SequenceSource S, class F>
  static void ForEach(const S& items, F action) {
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) std::invoke(action, element);
    }
  }
  /// Calls `action(element as ElementOf<T>)` for the elements that are a `T`.
  template <class T, Detail::SequenceSource S, class F>
  static void ForEach(const S& items, F action) {
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (auto cast = Detail::CastElement<ElementOf<T>>(element)) std::invoke(action, *cast);
      }
    }
  }

  /// The number of elements: 0 for the null sequence, the size of a sized range or the
  /// `Count()` of a collection, otherwise counted by enumerating.
  /// @throws OverflowException for more than `INT_MAX` elements.
  template <Detail::SequenceSource S>
  static int Count(const S& items) {
    const auto* range = Detail::RangeOf(items);
    if (range == nullptr) return 0;
    if (auto known = Detail::KnownCount(*range)) return *known;
    return CountWhere(*range, [](const auto&) { return true; });
  }
  /// The number of elements for which `predicate` is true.
  /// @throws OverflowException for more than `INT_MAX` of them.
  template <Detail::SequenceSource S, class Predicate>
    requires std::predicate<Predicate&, const ElementType<S>&>
  static int Count(const S& items, Predicate predicate) {
    const auto* range = Detail::RangeOf(items);
    if (range == nullptr) return 0;
    return CountWhere(*range, predicate);
  }
  /// The number of elements that are a `T`.
  template <class T, Detail::SequenceSource S>
  static int CountOf(const S& items) {
    return Count(items, [](const auto& element) {
      return Detail::IsElementOf<ElementOf<T>>(element);
    });
  }
  /// The number of elements whose run-time type is `type` or assignable to it
  /// (`Type::IsInstanceOfType`); null elements never count.
  template <Detail::SequenceSource S>
    requires std::constructible_from<Value, const ElementType<S>&>
  static int CountOf(const S& items, const Type& type) {
    return Count(items, [&type](const auto& element) {
      return !Detail::IsNullElement(element) && type.IsInstanceOfType(Value(element));
    });
  }

  /// False for the null sequence; for a sized range or collection, whether it has
  /// elements; otherwise whether the first element exists and is not null (only that
  /// element is read).
  template <Detail::SequenceSource S>
  static bool HasItems(const S& items) {
    const auto* range = Detail::RangeOf(items);
    if (range == nullptr) return false;
    if (auto known = Detail::KnownCount(*range)) return *known > 0;
    for (auto&& element : *range) return !Detail::IsNullElement(element);
    return false;
  }
  /// Whether there is exactly one element: false for the null sequence; the count of a
  /// sized range or collection; otherwise at most two elements are read.
  template <Detail::SequenceSource S>
  static bool IsSingle(const S& items) {
    const auto* range = Detail::RangeOf(items);
    if (range == nullptr) return false;
    if (auto known = Detail::KnownCount(*range)) return *known == 1;
    int seen = 0;
    for (auto&& element : *range) {
      static_cast<void>(element);
      if (++seen == 2) break;
    }
    return seen == 1;
  }
  /// Whether some element is equal to `value`; false for the null sequence.
  template <Detail::SequenceSource S>
  static bool Contains(const S& items, const ElementType<S>& value) {
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (DefaultEquals<ElementType<S>>(element, value)) return true;
      }
    }
    return false;
  }
  /// Whether every element is equal to the first; true for an empty sequence.
  template <Detail::SequenceSource S>
  static bool AllSame(const S& items) {
    return AllSame(items, [](const ElementType<S>& element) -> const ElementType<S>& {
      return element;
    });
  }
  /// Whether every `selector(element)` is equal to the first one; true for an empty
  /// sequence.
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static bool AllSame(const S& items, Selector selector) {
    return TryGetCommonValue(items, selector).has_value();
  }
  /// The value that `selector` gives for every element: `selector(first element)` when
  /// every further selected value is equal to it (or, with a `comparison`, compares 0
  /// with it); the default value for an empty sequence; nothing at the first mismatch
  /// (later elements are not read).
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static auto TryGetCommonValue(const S& items, Selector selector) {
    using V = SelectedType<S, Selector>;
    return CommonValueImpl(items, selector, [](const V& a, const V& b) {
      return DefaultEquals<V>(a, b);
    });
  }
  /// As above, the selected values matching when `comparison(first, value)` is 0.
  template <Detail::SequenceSource S, class Selector, class Compare>
    requires std::invocable<Selector&, const ElementType<S>&> &&
             std::invocable<Compare&, const SelectedType<S, Selector>&,
                            const SelectedType<S, Selector>&>
  static auto TryGetCommonValue(const S& items, Selector selector, Compare comparison) {
    using V = SelectedType<S, Selector>;
    return CommonValueImpl(items, selector, [&comparison](const V& a, const V& b) {
      return std::invoke(comparison, a, b) == 0;
    });
  }
  /// The common value of `TryGetCommonValue`, or the default value when the selected
  /// values differ.
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static auto CommonValue(const S& items, Selector selector) {
    return TryGetCommonValue(items, selector).value_or(SelectedType<S, Selector>{});
  }
  /// The common value of `TryGetCommonValue`, or `defaultValue` when the selected values
  /// differ.
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static auto CommonValue(const S& items, Selector selector,
                          const SelectedType<S, Selector>& defaultValue) {
    return TryGetCommonValue(items, selector).value_or(defaultValue);
  }
  /// As above, matching with `comparison` (see `TryGetCommonValue`).
  template <Detail::SequenceSource S, class Selector, class Compare>
    requires std::invocable<Selector&, const ElementType<S>&>
  static auto CommonValue(const S& items, Selector selector,
                          const SelectedType<S, Selector>& defaultValue, Compare comparison) {
    return TryGetCommonValue(items, selector, comparison).value_or(defaultValue);
  }

  // ---- Picking elements --------------------------------------------------------------

  /// The first element; the default value when there is none.
  template <Detail::SequenceSource S>
  static ElementType<S> First(const S& items) {
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) return element;
    }
    return ElementType<S>{};
  }
  /// The first element that is a `T`, as an `ElementOf<T>`; the default value when none.
  template <class T, Detail::SequenceSource S>
  static ElementOf<T> First(const S& items) {
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (auto cast = Detail::CastElement<ElementOf<T>>(element)) return std::move(*cast);
      }
    }
    return ElementOf<T>{};
  }
  /// The first element that is not null; the default value when none.
  template <Detail::SequenceSource S>
  static ElementType<S> FirstNotNull(const S& items) {
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (!Detail::IsNullElement(element)) return element;
      }
    }
    return ElementType<S>{};
  }
  /// The last element; the default value when empty. Reads it directly from a
  /// bidirectional range or an untyped `IList`, otherwise enumerates.
  template <Detail::SequenceSource S>
  static ElementType<S> Last(const S& items) {
    using R = Detail::SourceRange<S>;
    const auto* range = Detail::RangeOf(items);
    if (range == nullptr) return ElementType<S>{};
    if constexpr (std::ranges::bidirectional_range<const R> && std::ranges::common_range<const R>) {
      if (std::ranges::empty(*range)) return ElementType<S>{};
      return *std::ranges::prev(std::ranges::end(*range));
    } else if constexpr (std::derived_from<R, IList>) {
      const IList& list = *range;
      const int count = list.Count();
      return count == 0 ? Value() : list.GetValue(count - 1);
    } else {
      return LastItem(items);
    }
  }
  /// The last element reached by enumerating; the default value when empty.
  template <Detail::SequenceSource S>
  static ElementType<S> LastItem(const S& items) {
    ElementType<S> last{};
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) last = element;
    }
    return last;
  }
  /// The only element; the default value when there is none or more than one (at most
  /// two elements are read).
  template <Detail::SequenceSource S>
  static ElementType<S> SingleOrDefault(const S& items) {
    std::optional<ElementType<S>> single;
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (single.has_value()) return ElementType<S>{};
        single.emplace(element);
      }
    }
    return single.has_value() ? std::move(*single) : ElementType<S>{};
  }
  /// The first `selector(element)` that is not equal to the default value of its type;
  /// that default when none.
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static auto FirstNonDefault(const S& items, Selector selector) {
    using V = SelectedType<S, Selector>;
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        V value = std::invoke(selector, element);
        if (!DefaultEquals<V>(value, V{})) return value;
      }
    }
    return V{};
  }
  /// The element after the first element equal to `item`; `defaultValue` when `item` is
  /// absent or last.
  template <Detail::SequenceSource S>
  static ElementType<S> Next(const S& items, const ElementType<S>& item,
                             const ElementType<S>& defaultValue = ElementType<S>{}) {
    if (const auto* range = Detail::RangeOf(items)) {
      bool found = false;
      for (auto&& element : *range) {
        if (found) return element;
        found = DefaultEquals<ElementType<S>>(element, item);
      }
    }
    return defaultValue;
  }
  /// `Next(items, item, item)`: the follower of `item`, or `item` itself.
  template <Detail::SequenceSource S>
  static ElementType<S> NextOrSelf(const S& items, const ElementType<S>& item) {
    return Next(items, item, item);
  }

  /// The greatest element by the default ordering. The first element is the first
  /// candidate; a null candidate is replaced by the next element; a later element
  /// replaces the candidate only when the candidate compares below it, so of equal
  /// greatest elements the first wins. The default value when empty.
  template <Detail::SequenceSource S>
  static ElementType<S> Max(const S& items) {
    return MaxBy(items, Identity{});
  }
  /// As above, ordered by `comparer` (null: the default ordering).
  template <Detail::SequenceSource S>
  static ElementType<S> Max(const S& items,
                            const std::shared_ptr<const IComparer<ElementType<S>>>& comparer) {
    if (comparer == nullptr) return Max(items);
    return MaxBy(items, Identity{}, [&comparer](const ElementType<S>& a, const ElementType<S>& b) {
      return comparer->Compare(a, b);
    });
  }
  /// As above, ordered by `comparison`.
  template <Detail::SequenceSource S, class Compare>
    requires std::invocable<Compare&, const ElementType<S>&, const ElementType<S>&>
  static ElementType<S> Max(const S& items, Compare comparison) {
    return MaxBy(items, Identity{}, comparison);
  }
  /// The element with the greatest `selector(element)` by the default ordering, chosen
  /// as `Max` chooses; the default value when empty.
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static ElementType<S> MaxBy(const S& items, Selector selector) {
    using V = SelectedType<S, Selector>;
    return MaxBy(items, selector, [](const V& a, const V& b) { return DefaultCompare<V>(a, b); });
  }
  /// As above, the selected values ordered by `comparison`.
  template <Detail::SequenceSource S, class Selector, class Compare>
    requires std::invocable<Selector&, const ElementType<S>&> &&
             std::invocable<Compare&, const SelectedType<S, Selector>&,
                            const SelectedType<S, Selector>&>
  static ElementType<S> MaxBy(const S& items, Selector selector, Compare comparison) {
    return MaxImpl(items, selector, comparison).value_or(ElementType<S>{});
  }
  /// `selector` of the element `MaxBy` finds; `defaultValue` when the sequence is empty
  /// or that element is null.
  template <Detail::SequenceSource S, class Selector>
    requires std::invocable<Selector&, const ElementType<S>&>
  static auto MaxValue(const S& items, Selector selector,
                       const SelectedType<S, Selector>& defaultValue = {}) {
    using V = SelectedType<S, Selector>;
    return MaxValue(items, selector, [](const V& a, const V& b) { return DefaultCompare<V>(a, b); },
                    defaultValue);
  }
  /// As above, the selected values ordered by `comparison`.
  template <Detail::SequenceSource S, class Selector, class Compare>
    requires std::invocable<Selector&, const ElementType<S>&> &&
             std::invocable<Compare&, const SelectedType<S, Selector>&,
                            const SelectedType<S, Selector>&>
  static auto MaxValue(const S& items, Selector selector, Compare comparison,
                       const SelectedType<S, Selector>& defaultValue = {}) {
    using V = SelectedType<S, Selector>;
    auto best = MaxImpl(items, selector, comparison);
    if (!best.has_value() || Detail::IsNullElement(*best)) return V(defaultValue);
    return V(std::invoke(selector, *best));
  }

  // ---- Sequences and conversions -----------------------------------------------------

  /// A one-element sequence holding `item` as an `ElementOf<T>`. Chosen whenever the
  /// argument converts to `ElementOf<T>` (for `T` = `Value` only when it is no sequence).
  template <class T, class U>
    requires std::convertible_to<const U&, ElementOf<T>> &&
             (!std::same_as<ElementOf<T>, Value> || !Detail::SequenceSource<U>)
  static Sequence<ElementOf<T>> AsEnumerable(const U& item) {
    ElementOf<T> held(item);
    return Sequence<ElementOf<T>>::FromCursor([held]() {
      return [held, done = false]() mutable -> std::optional<ElementOf<T>> {
        if (done) return std::nullopt;
        done = true;
        return held;
      };
    });
  }
  /// The elements that are a `T`, as `ElementOf<T>`s, lazily; empty for the null
  /// sequence.
  template <class T, class S>
    requires Detail::SequenceSource<S> &&
             (!std::convertible_to<const std::remove_cvref_t<S>&, ElementOf<T>> ||
              std::same_as<ElementOf<T>, Value>)
  static Sequence<ElementOf<T>> AsEnumerable(S&& items) {
    return Detail::LazySequence<ElementOf<T>>(std::forward<S>(items), [](const auto& element) {
      return Detail::CastElement<ElementOf<T>>(element);
    });
  }
  /// `mapper(element as ElementOf<T>)` for each element that is a `T`, lazily.
  template <class T, Detail::SequenceSource S, class Mapper>
    requires std::invocable<Mapper&, const ElementOf<T>&>
  static auto AsEnumerable(S&& items, Mapper mapper) {
    using Out = std::remove_cvref_t<std::invoke_result_t<Mapper&, const ElementOf<T>&>>;
    return Detail::LazySequence<Out>(std::forward<S>(items),
                                     [mapper](const auto& element) mutable -> std::optional<Out> {
                                       auto cast = Detail::CastElement<ElementOf<T>>(element);
                                       if (!cast.has_value()) return std::nullopt;
                                       return std::invoke(mapper, *cast);
                                     });
  }
  /// Each element taken as an `ElementOf<T>`, yielded when `predicate` is true, lazily;
  /// empty for the null sequence. A null element is taken as the default value.
  /// @throws InvalidCastException, when reached, for a non-null element that is no `T`.
  template <class T, Detail::SequenceSource S, class Predicate>
    requires std::same_as<std::invoke_result_t<Predicate&, const ElementOf<T>&>, bool>
  static Sequence<ElementOf<T>> Select(S&& items, Predicate predicate) {
    return Detail::LazySequence<ElementOf<T>>(
        std::forward<S>(items), [predicate](const auto& element) mutable {
          std::optional<ElementOf<T>> taken(TakeAs<T>(element));
          if (!std::invoke(predicate, *taken)) taken.reset();
          return taken;
        });
  }
  /// `func(element taken as ElementOf<T>)` for each element, lazily (see above for the
  /// cast). Chosen when `func` gives something other than `bool`, or with `TResult`
  /// named.
  template <class T, class TResult = void, Detail::SequenceSource S, class Func>
    requires std::invocable<Func&, const ElementOf<T>&> &&
             (!std::same_as<TResult, void> ||
              !std::same_as<std::invoke_result_t<Func&, const ElementOf<T>&>, bool>)
  static auto Select(S&& items, Func func) {
    using Out = std::conditional_t<
        std::same_as<TResult, void>,
        std::remove_cvref_t<std::invoke_result_t<Func&, const ElementOf<T>&>>, TResult>;
    return Detail::LazySequence<Out>(std::forward<S>(items),
                                     [func](const auto& element) mutable -> std::optional<Out> {
                                       return Out(std::invoke(func, TakeAs<T>(element)));
                                     });
  }
  /// A new vector of the elements that are a `T`.
  template <class T, Detail::SequenceSource S>
  static std::vector<ElementOf<T>> ToArrayOf(const S& items) {
    std::vector<ElementOf<T>> result;
    ForEach<T>(items, [&result](const ElementOf<T>& element) { result.push_back(element); });
    return result;
  }
  /// A new vector of every non-null element as a `Value`.
  template <Detail::SequenceSource S>
    requires std::constructible_from<Value, const ElementType<S>&>
  static std::vector<Value> ToObjectArray(const S& items) {
    std::vector<Value> result;
    ForEach(items, [&result](const auto& element) {
      if (!Detail::IsNullElement(element)) result.emplace_back(element);
    });
    return result;
  }
  /// The elements as a random-access list: a view of a contiguous lvalue source (which
  /// must outlive the result); for an untyped `IList`, a copy of all its elements; for
  /// any other `Value` source, `ToObjectArray`; otherwise a copy of the elements.
  template <Detail::SequenceSource S>
  static ListRef<ElementType<S>> AsList(S&& items) {
    using E = ElementType<std::remove_cvref_t<S>>;
    using R = Detail::SourceRange<std::remove_cvref_t<S>>;
    const auto* range = Detail::RangeOf(items);
    if (range == nullptr) return ListRef<E>();
    constexpr bool borrowed =
        std::is_lvalue_reference_v<S> || std::is_pointer_v<std::remove_cvref_t<S>> ||
        Detail::IsSharedPtr<std::remove_cvref_t<S>>::value ||
        Detail::IsUniquePtr<std::remove_cvref_t<S>>::value;
    if constexpr (std::ranges::contiguous_range<const R> && std::ranges::sized_range<const R> &&
                  std::same_as<std::ranges::range_value_t<const R>, E>) {
      if constexpr (borrowed) {
        return ListRef<E>(std::span<const E>(std::ranges::data(*range), std::ranges::size(*range)));
      } else if constexpr (std::same_as<std::remove_cvref_t<S>, std::vector<E>>) {
        return ListRef<E>(std::vector<E>(std::move(items)));
      } else {
        return ListRef<E>(Detail::CollectElements<E>(*range));
      }
    } else if constexpr (std::same_as<E, Value> && !std::derived_from<R, IList>) {
      return ListRef<E>(ToObjectArray(*range));
    } else {
      return ListRef<E>(Detail::CollectElements<E>(*range));
    }
  }

  // ---- Tree traversals ---------------------------------------------------------------

  /// Every element and its descendants, children before their parent (post-order): for
  /// each element, first the whole traversal of its children, then the element. Lazy;
  /// `childrenGetter` is called once per element and pass.
  template <Detail::SequenceSource S, class ChildrenGetter>
    requires std::invocable<const ChildrenGetter&, const ElementType<S>&>
  static Sequence<ElementType<S>> EnumerateForwardDeepFirst(S&& items, ChildrenGetter childrenGetter) {
    return Detail::TreeSequence<ElementType<S>, Detail::PostOrderWalk>(std::forward<S>(items),
                                                                       std::move(childrenGetter));
  }
  /// The elements of `EnumerateForwardDeepFirst` for which `predicate` is true.
  template <Detail::SequenceSource S, class Predicate, class ChildrenGetter>
    requires std::invocable<const ChildrenGetter&, const ElementType<S>&>
  static Sequence<ElementType<S>> SelectForwardDeepFirst(S&& items, Predicate predicate,
                                                         ChildrenGetter childrenGetter) {
    using E = ElementType<S>;
    return Detail::LazySequence<E>(
        EnumerateForwardDeepFirst(std::forward<S>(items), std::move(childrenGetter)),
        [predicate](const E& element) mutable -> std::optional<E> {
          if (!std::invoke(predicate, element)) return std::nullopt;
          return element;
        });
  }
  /// The first element of `SelectForwardDeepFirst`; the default value when none. Stops
  /// walking at the match.
  template <Detail::SequenceSource S, class Predicate, class ChildrenGetter>
    requires std::invocable<const ChildrenGetter&, const ElementType<S>&>
  static ElementType<S> FindForwardDeepFirst(S&& items, Predicate predicate,
                                             ChildrenGetter childrenGetter) {
    return First(SelectForwardDeepFirst(std::forward<S>(items), std::move(predicate),
                                        std::move(childrenGetter)));
  }
  /// Every element and its descendants in pre-order: each element, then the whole
  /// traversal of its children, then its next sibling. For A(A1(A1a), A2), B(B1) it
  /// gives A, A1, A1a, A2, B, B1. Lazy; `childrenGetter` is called once per element and
  /// pass.
  template <Detail::SequenceSource S, class ChildrenGetter>
    requires std::invocable<const ChildrenGetter&, const ElementType<S>&>
  static Sequence<ElementType<S>> EnumeratePreOrder(S&& items, ChildrenGetter childrenGetter) {
    return Detail::TreeSequence<ElementType<S>, Detail::PreOrderWalk>(std::forward<S>(items),
                                                                      std::move(childrenGetter));
  }
  /// Every element and its descendants, level by level within each subtree: first every
  /// element of `items`, then for each of them in order the traversal of its children by
  /// the same rule. For A(A1(A1a), A2), B(B1) it gives A, B, A1, A2, A1a, B1. Lazy.
  template <Detail::SequenceSource S, class ChildrenGetter>
    requires std::invocable<const ChildrenGetter&, const ElementType<S>&>
  static Sequence<ElementType<S>> EnumerateForwardBroadFirst(S&& items, ChildrenGetter childrenGetter) {
    return Detail::TreeSequence<ElementType<S>, Detail::SiblingsFirstWalk>(
        std::forward<S>(items), std::move(childrenGetter));
  }

 private:
  struct Identity {
    template <class U>
    const U& operator()(const U& value) const noexcept {
      return value;
    }
  };

  template <class R, class Predicate>
  static int CountWhere(const R& range, Predicate predicate) {
    long long count = 0;
    for (auto&& element : range) {
      if (std::invoke(predicate, element)) ++count;
    }
    return Detail::CheckedCount(count);
  }

  template <class S, class Selector, class Matches>
  static std::optional<SelectedType<S, Selector>> CommonValueImpl(const S& items, Selector& selector,
                                                                  const Matches& matches) {
    using V = SelectedType<S, Selector>;
    std::optional<V> common;
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (!common.has_value()) {
          common.emplace(std::invoke(selector, element));
        } else if (!matches(*common, std::invoke(selector, element))) {
          return std::nullopt;
        }
      }
    }
    if (!common.has_value()) return V{};
    return common;
  }

  template <class S, class Selector, class Compare>
  static std::optional<ElementType<S>> MaxImpl(const S& items, Selector& selector,
                                               Compare& comparison) {
    std::optional<ElementType<S>> candidate;
    if (const auto* range = Detail::RangeOf(items)) {
      for (auto&& element : *range) {
        if (!candidate.has_value() || Detail::IsNullElement(*candidate)) {
          candidate.emplace(element);
        } else if (std::invoke(comparison, std::invoke(selector, *candidate),
                               std::invoke(selector, element)) < 0) {
          candidate.emplace(element);
        }
      }
    }
    return candidate;
  }

  template <class T, class E>
  static ElementOf<T> TakeAs(const E& element) {
    if (Detail::IsNullElement(element)) return ElementOf<T>{};
    auto cast = Detail::CastElement<ElementOf<T>>(element);
    if (!cast.has_value()) Detail::ThrowElementCast(typeid(ElementOf<T>));
    return std::move(*cast);
  }
};

}  // namespace Calvaron::Framework::Collections
