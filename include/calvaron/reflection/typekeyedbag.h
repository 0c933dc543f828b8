/// @file
/// `TypeKeyedBag`: at most one value of each C++ type.
///
/// @code
/// TypeKeyedBag bag;
/// bag.Add(std::make_shared<Printer>());          // keyed by std::shared_ptr<Printer>
/// bag.Set<int>(42);
/// int answer = bag.Get<int>();
/// if (auto printer = bag.TryGet<std::shared_ptr<Printer>>()) (*printer)->Print();
/// @endcode
///
/// The key is the exact C++ type of the value (`int` and `long` are different keys, as
/// are `std::shared_ptr<Printer>` and `std::shared_ptr<IPrinter>`). A bag is for one
/// thread at a time; copies copy the values.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <any>
#include <concepts>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace Calvaron::Framework {

namespace Detail {
[[noreturn]] CALVARON_API void ThrowBagTypePresent(const std::type_info& type);
[[noreturn]] CALVARON_API void ThrowBagTypeMissing(const std::type_info& type);
}  // namespace Detail

/// A map from a type to one value of that type.
class TypeKeyedBag {
 public:
  TypeKeyedBag() = default;

  /// Stores `value` under its type. Raises `ArgumentException` when a value of that type
  /// is present already (and leaves it unchanged).
  template <class T>
  void Add(T value) {
    static_assert(std::copy_constructible<T>, "a bag holds copyable values");
    std::any held(std::move(value));
    if (!values_.try_emplace(std::type_index(typeid(T)), std::move(held)).second) {
      Detail::ThrowBagTypePresent(typeid(T));
    }
  }
  /// Stores `value` under its type, replacing a value present.
  template <class T>
  void Set(T value) {
    static_assert(std::copy_constructible<T>, "a bag holds copyable values");
    std::any held(std::move(value));
    values_.insert_or_assign(std::type_index(typeid(T)), std::move(held));
  }
  /// The value of type `T`. Raises `KeyNotFoundException` when there is none.
  template <class T>
  T Get() const {
    if (const T* found = Find<T>()) return *found;
    Detail::ThrowBagTypeMissing(typeid(T));
  }
  /// The value of type `T`, or nothing.
  template <class T>
  std::optional<T> TryGet() const {
    if (const T* found = Find<T>()) return *found;
    return std::nullopt;
  }
  /// True when a value of type `T` is present.
  template <class T>
  bool Contains() const noexcept {
    return values_.contains(std::type_index(typeid(T)));
  }
  /// Removes the value of type `T`; false when there was none.
  template <class T>
  bool Remove() noexcept {
    return values_.erase(std::type_index(typeid(T))) != 0;
  }
  /// The number of values.
  int Count() const noexcept { return static_cast<int>(values_.size()); }
  /// Removes every value.
  void Clear() noexcept { values_.clear(); }

 private:
  template <class T>
  const T* Find() const noexcept {
    const auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : std::any_cast<T>(&found->second);
  }

  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace Calvaron::Framework
