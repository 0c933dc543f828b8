/// @file
/// `Sequence<T>`: the lazy, re-enumerable sequence that the collection operations return,
/// and the rules by which they read their sources.
///
/// A `Sequence<T>` is an input range: range-for and `<ranges>` work on it, and every
/// `begin()` starts a new pass that reads the source again, so a sequence may be
/// enumerated any number of times and always sees the source's current contents. Nothing
/// is read before enumeration starts.
///
/// @code
/// std::vector<std::shared_ptr<Shape>> shapes = ...;
/// Sequence<std::shared_ptr<Circle>> circles = Sequences::AsEnumerable<Circle>(shapes);
/// for (const auto& circle : circles) Draw(*circle);   // reads `shapes` now
/// shapes.push_back(std::make_shared<Circle>());
/// int count = Sequences::Count(circles);              // reads `shapes` again
/// @endcode
///
/// Sources. The operations take as a source any input range (standard containers, the
/// library's lists, a `Sequence`, an untyped `IEnumerable`, whose elements are `Value`s)
/// or a raw or smart pointer to one; a null pointer is the null sequence, which each
/// operation treats as it documents (mostly as an empty one). A returned sequence
/// refers to a source passed as an lvalue or raw pointer, which must outlive it, and
/// keeps a source passed as an rvalue or `std::shared_ptr` alive itself.
///
/// Type tests. "An element that is a T" means: not null (`nullptr`, an empty optional or
/// `Value`), and of type `T` or derived from it: a `std::shared_ptr` or raw pointer whose
/// object casts to `T` (`dynamic_cast`), a `Value` for which `TryAs<T>()` succeeds, an
/// engaged optional whose value is a `T`, or an element of exactly type `T`. A class
/// type argument that is polymorphic names the pointer: `AsEnumerable<Circle>(shapes)`
/// yields `std::shared_ptr<Circle>`s (see `ElementOf`).
///
/// Sequences are not thread-safe: one pass belongs to one thread, and the source must not
/// change during a pass unless its own iterators allow that.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Collections {

template <class T>
class Sequence;

/// The element type that a type argument of the type filters stands for: a polymorphic
/// class `C` stands for `std::shared_ptr<C>`, every other type for itself.
template <class T>
using ElementOf =
    std::conditional_t<std::is_class_v<T> && std::is_polymorphic_v<T>, std::shared_ptr<T>, T>;

}  // namespace Calvaron::Framework::Collections

namespace Calvaron::Framework::Detail {

[[noreturn]] CALVARON_API void ThrowCountOverflow();
[[noreturn]] CALVARON_API void ThrowElementCast(const std::type_info& target);

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};

/// A raw, shared or unique pointer.
template <class P>
concept PointerLike = std::is_pointer_v<P> || IsSharedPtr<P>::value || IsUniquePtr<P>::value;

/// A source of elements: an input range, or a pointer to one (null: the null sequence).
template <class S>
concept SequenceSource =
    std::ranges::input_range<const std::remove_cvref_t<S>> ||
    (PointerLike<std::remove_cvref_t<S>> &&
     std::ranges::input_range<const std::remove_cvref_t<decltype(*std::declval<S&>())>>);

/// The range type of a source.
template <class S>
struct SourceRangeOf {
  using type = std::remove_cvref_t<S>;
};
template <class S>
  requires PointerLike<std::remove_cvref_t<S>>
struct SourceRangeOf<S> {
  using type = std::remove_cvref_t<decltype(*std::declval<S&>())>;
};
template <class S>
using SourceRange = typename SourceRangeOf<S>::type;

/// The element type of a source.
template <class S>
using SourceElement = std::ranges::range_value_t<const SourceRange<S>>;

/// The range behind a source; null for the null sequence.
template <class S>
const SourceRange<S>* RangeOf(const S& items) noexcept {
  if constexpr (PointerLike<S>) {
    return items == nullptr ? nullptr : &*items;
  } else {
    return &items;
  }
}

/// A copyable handle to a source for a lazy sequence: a pointer to an lvalue source, or
/// shared ownership of an rvalue one. Dereferences to the range; null is the null
/// sequence.
template <class S>
auto HoldSource(S&& items) {
  using D = std::remove_cvref_t<S>;
  using R = SourceRange<D>;
  if constexpr (IsSharedPtr<D>::value) {
    return std::shared_ptr<const R>(std::forward<S>(items));
  } else if constexpr (std::is_pointer_v<D>) {
    return static_cast<const R*>(items);
  } else if constexpr (IsUniquePtr<D>::value) {
    if constexpr (std::is_lvalue_reference_v<S>) {
      return static_cast<const R*>(items.get());
    } else {
      return std::shared_ptr<const R>(std::move(items));
    }
  } else if constexpr (std::is_lvalue_reference_v<S>) {
    return static_cast<const R*>(&items);
  } else {
    return std::shared_ptr<const R>(std::make_shared<const R>(std::forward<S>(items)));
  }
}

/// One pass over a range: its iterator and sentinel.
template <class R>
class RangePass {
 public:
  explicit RangePass(const R* range) {
    if (range != nullptr) {
      position_.emplace(std::ranges::begin(*range));
      end_.emplace(std::ranges::end(*range));
    }
  }
  bool AtEnd() const { return !position_.has_value() || *position_ == *end_; }
  decltype(auto) Current() const { return **position_; }
  void Advance() { ++*position_; }

 private:
  std::optional<std::ranges::iterator_t<const R>> position_;
  std::optional<std::ranges::sentinel_t<const R>> end_;
};

/// Whether `element` is absent (see `IsNullValue`); raw pointers included.
template <class E>
bool IsNullElement(const E& element) noexcept {
  return IsNullValue(element);
}

/// `element` seen as a `T` when it is one (see the file overview), else nothing.
template <class T, class E>
std::optional<T> CastElement(const E& element) {
  if (IsNullElement(element)) return std::nullopt;
  if constexpr (std::same_as<E, T>) {
    return element;
  } else if constexpr (std::same_as<E, Value>) {
    return element.template TryAs<T>();
  } else if constexpr (std::same_as<T, Value>) {
    if constexpr (std::constructible_from<Value, const E&>) {
      return Value(element);
    } else {
      return std::nullopt;
    }
  } else if constexpr (IsSharedPtr<E>::value && IsSharedPtr<T>::value) {
    using TE = typename T::element_type;
    using EE = typename E::element_type;
    if constexpr (std::is_convertible_v<EE*, TE*>) {
      return T(element);
    } else if constexpr (std::is_polymorphic_v<EE> && std::is_class_v<TE>) {
      if (auto cast = std::dynamic_pointer_cast<TE>(element)) return T(std::move(cast));
      return std::nullopt;
    } else {
      return std::nullopt;
    }
  } else if constexpr (std::is_pointer_v<E> && std::is_pointer_v<T>) {
    using TE = std::remove_pointer_t<T>;
    using EE = std::remove_pointer_t<E>;
    if constexpr (std::is_convertible_v<EE*, TE*>) {
      return T(element);
    } else if constexpr (std::is_polymorphic_v<EE> && std::is_class_v<TE>) {
      if (auto* cast = dynamic_cast<TE*>(element)) return T(cast);
      return std::nullopt;
    } else {
      return std::nullopt;
    }
  } else if constexpr (IsOptional<E>::value) {
    return CastElement<T>(*element);
  } else {
    return std::nullopt;
  }
}

/// Whether `element` is a `T` (see `CastElement`).
template <class T, class E>
bool IsElementOf(const E& element) {
  if constexpr (std::same_as<E, T>) {
    return !IsNullElement(element);
  } else if constexpr (std::same_as<E, Value> && !std::same_as<T, Value>) {
    return !element.IsEmpty() && element.template Is<T>() && !IsOptional<T>::value;
  } else {
    return CastElement<T>(element).has_value();
  }
}

/// Whether the run-time type of `element` is exactly `T` (derived types do not count;
/// null elements never are).
template <class T, class E>
bool IsExactlyOf(const E& element) {
  if (IsNullElement(element)) return false;
  if constexpr (std::same_as<E, Value>) {
    if constexpr (IsSharedPtr<T>::value) {
      const auto* object = element.template TryGet<std::shared_ptr<Object>>();
      if (object == nullptr) return element.template Is<T>();  // a boxed pointer
      return typeid(**object) == typeid(typename T::element_type);
    } else {
      return element.template Is<T>();
    }
  } else if constexpr (IsSharedPtr<E>::value && IsSharedPtr<T>::value) {
    return typeid(*element) == typeid(typename T::element_type);
  } else if constexpr (std::is_pointer_v<E> && std::is_pointer_v<T>) {
    return typeid(*element) == typeid(std::remove_pointer_t<T>);
  } else if constexpr (IsOptional<E>::value) {
    return IsExactlyOf<T>(*element);
  } else {
    return std::same_as<E, T>;
  }
}

/// A count converted to `int`.
/// @throws OverflowException beyond `INT_MAX`.
template <class N>
int CheckedCount(N count) {
  if (std::cmp_greater(count, 2147483647)) ThrowCountOverflow();
  return static_cast<int>(count);
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// A lazy, re-enumerable input range of `T` (see the file overview). Copies share the
/// way the elements are made; each `begin()` starts an independent pass.
template <class T>
class Sequence {
 public:
  using value_type = T;

  /// One pass: `Next()` gives the next element, or nothing at the end (and on every later
  /// call).
  class Cursor {
   public:
    virtual ~Cursor() = default;
    virtual std::optional<T> Next() = 0;

   protected:
    Cursor() = default;
    Cursor(const Cursor&) = default;
    Cursor& operator=(const Cursor&) = default;
  };

  /// Makes the cursor of a new pass.
  using Factory = std::function<std::unique_ptr<Cursor>()>;

  /// The input iterator of one pass; move-only. Dereferencing gives the current element.
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::input_iterator_tag;

    iterator() = default;
    explicit iterator(std::unique_ptr<Cursor> cursor) : cursor_(std::move(cursor)) { Advance(); }
    iterator(iterator&&) noexcept = default;
    iterator& operator=(iterator&&) noexcept = default;
    iterator(const iterator&) = delete;
    iterator& operator=(const iterator&) = delete;
    ~iterator() = default;

    const T& operator*() const { return *current_; }
    const T* operator->() const { return &*current_; }
    iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
      return !it.current_.has_value();
    }

   private:
    void Advance() {
      current_.reset();
      if (cursor_ != nullptr) {
        current_ = cursor_->Next();
        if (!current_.has_value()) cursor_.reset();
      }
    }

    std::unique_ptr<Cursor> cursor_;
    std::optional<T> current_;
  };

  /// The empty sequence.
  Sequence() = default;
  /// A sequence whose passes come from `factory` (null: the empty sequence).
  explicit Sequence(Factory factory) : factory_(std::move(factory)) {}

  /// Starts a new pass.
  iterator begin() const {
    if (!factory_) return iterator();
    return iterator(factory_());
  }
  std::default_sentinel_t end() const noexcept { return {}; }

  /// A new vector of the elements of one pass.
  std::vector<T> ToVector() const {
    std::vector<T> result;
    for (const T& element : *this) result.push_back(element);
    return result;
  }

  /// A sequence whose passes call `next` (a callable `() → std::optional<T>`, copied for
  /// each pass from `start()`, a callable that makes it).
  template <class Start>
  static Sequence FromCursor(Start start) {
    return Sequence([start = std::move(start)]() -> std::unique_ptr<Cursor> {
      using NextFunction = decltype(start());
      class Pass final : public Cursor {
       public:
        explicit Pass(NextFunction next) : next_(std::move(next)) {}
        std::optional<T> Next() override { return next_(); }

       private:
        NextFunction next_;
      };
      return std::make_unique<Pass>(start());
    });
  }

 private:
  Factory factory_;
};

static_assert(std::ranges::input_range<Sequence<int>>);
static_assert(std::ranges::input_range<const IEnumerable>);

}  // namespace Calvaron::Framework::Collections

namespace Calvaron::Framework::Detail {

/// A lazy sequence of `step(element)` for the elements of `items` where `step` gives a
/// value (`std::optional<Out>`).
template <class Out, class S, class Step>
Collections::Sequence<Out> LazySequence(S&& items, Step step) {
  auto source = HoldSource(std::forward<S>(items));
  using R = SourceRange<std::remove_cvref_t<S>>;
  return Collections::Sequence<Out>::FromCursor([source, step]() {
    return [source, step, pass = RangePass<R>(source == nullptr ? nullptr : &*source)]() mutable
           -> std::optional<Out> {
      static_cast<void>(source);  // held so that an owned source outlives the pass
      while (!pass.AtEnd()) {
        std::optional<Out> result = step(pass.Current());
        pass.Advance();
        if (result.has_value()) return result;
      }
      return std::nullopt;
    };
  });
}

}  // namespace Calvaron::Framework::Detail
