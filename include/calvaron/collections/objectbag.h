/// @file
/// `ObjectBag`: a growable list of values of mixed types, looked up by exact type.
///
/// @code
/// ObjectBag bag;
/// bag.AddObject(std::make_shared<PrintOptions>());
/// bag.AddObject(42);
/// auto options = bag.GetObject<PrintOptions>();   // std::shared_ptr<PrintOptions>
/// int answer = bag.TakeObject<int>();             // 42, now removed
/// @endcode
///
/// Lookups match the run-time type exactly: an object of a class derived from `T` is not
/// found as a `T`. A type argument that is a polymorphic class names the pointer
/// (`GetObject<PrintOptions>()` gives `std::shared_ptr<PrintOptions>`; see `ElementOf`).
/// Lookups that find nothing give the default value. The bag is a plain value: copies
/// are independent lists (of shared objects). Not thread-safe.
#pragma once

#include <calvaron/collections/sequence.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Collections {

/// A list of values of any type with lookups by exact type (see the file overview).
class ObjectBag {
 public:
  using value_type = Value;
  using const_iterator = std::vector<Value>::const_iterator;

  ObjectBag() = default;

  /// Appends `value` unless it is empty (a null pointer or empty optional gives the
  /// empty value).
  void AddObject(Value value) {
    if (!value.IsEmpty()) items_.push_back(std::move(value));
  }

  /// The first element whose run-time type is exactly `T`; the default value when none.
  template <class T>
  ElementOf<T> GetObject() const {
    return GetObject<T>([](const ElementOf<T>&) { return true; });
  }
  /// The first element of exactly type `T` for which `predicate` is true; the default
  /// value when none.
  template <class T, class Predicate>
    requires std::predicate<Predicate&, const ElementOf<T>&>
  ElementOf<T> GetObject(Predicate predicate) const {
    const std::ptrdiff_t index = Find<T>(predicate);
    return index < 0 ? ElementOf<T>{} : items_[static_cast<std::size_t>(index)].As<ElementOf<T>>();
  }
  /// As `GetObject<T>()`, removing the element found.
  template <class T>
  ElementOf<T> TakeObject() {
    return TakeObject<T>([](const ElementOf<T>&) { return true; });
  }
  /// As `GetObject<T>(predicate)`, removing the element found.
  template <class T, class Predicate>
    requires std::predicate<Predicate&, const ElementOf<T>&>
  ElementOf<T> TakeObject(Predicate predicate) {
    const std::ptrdiff_t index = Find<T>(predicate);
    if (index < 0) return ElementOf<T>{};
    auto found = items_[static_cast<std::size_t>(index)].As<ElementOf<T>>();
    items_.erase(items_.begin() + index);
    return found;
  }
  /// Every element of exactly type `T`, lazily; the sequence reads the bag, which must
  /// outlive it.
  template <class T>
  Sequence<ElementOf<T>> GetObjects() const {
    return Detail::LazySequence<ElementOf<T>>(items_, [](const Value& value) {
      return Detail::IsExactlyOf<ElementOf<T>>(value)
                 ? std::optional<ElementOf<T>>(value.As<ElementOf<T>>())
                 : std::nullopt;
    });
  }

  /// The number of elements.
  int Count() const { return Detail::CheckedCount(items_.size()); }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  /// The element at `index`.
  /// @throws ArgumentOutOfRangeException outside 0..Count()-1.
  const Value& Item(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
      throw ArgumentOutOfRangeException(u"index");
    }
    return items_[static_cast<std::size_t>(index)];
  }
  /// Removes every element.
  void Clear() noexcept { items_.clear(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }

 private:
  template <class T, class Predicate>
  std::ptrdiff_t Find(Predicate& predicate) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!Detail::IsExactlyOf<ElementOf<T>>(items_[i])) continue;
      if (std::invoke(predicate, items_[i].As<ElementOf<T>>())) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }

  std::vector<Value> items_;
};

}  // namespace Calvaron::Framework::Collections
