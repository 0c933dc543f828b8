/// @file
/// `DictionaryExtensions`: get-or-add operations for any map.
///
/// @code
/// std::map<std::u16string, std::shared_ptr<Group>> groups;
/// auto& group = DictionaryExtensions::GetOrCreate(groups, u"staff");   // make_shared<Group>()
/// std::unordered_map<int, std::vector<int>> buckets;
/// DictionaryExtensions::GetOrCreate(buckets, 7).push_back(1);           // a new empty vector
/// auto& name = DictionaryExtensions::GetOrAdd(names, id, [&] { return LoadName(id); });
/// @endcode
///
/// Each operation returns a reference to the value stored for the key, storing a new one
/// first when the key is missing; the reference stays valid as long as the map keeps
/// its elements in place (for `std::map` and `std::unordered_map`: until the element is
/// erased). They work on every map with `find`, `end`, `try_emplace` and `mapped_type`.
/// A map is not locked: the caller serialises access.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework {

namespace Detail {

template <class D>
concept Dictionary = requires(D& d, const typename D::key_type& key) {
  typename D::mapped_type;
  d.find(key) == d.end();
  d.try_emplace(key, std::declval<typename D::mapped_type>()).first->second;
};

template <class V>
struct NewValue {
  static V Make() { return V{}; }
};
template <class X>
struct NewValue<std::shared_ptr<X>> {
  static std::shared_ptr<X> Make() { return std::make_shared<X>(); }
};
template <class X>
struct NewValue<std::unique_ptr<X>> {
  static std::unique_ptr<X> Make() { return std::make_unique<X>(); }
};
template <class X>
struct NewValue<std::optional<X>> {
  static std::optional<X> Make() { return std::optional<X>(std::in_place); }
};

}  // namespace Detail

/// Get-or-add operations on maps.
class DictionaryExtensions {
 public:
  DictionaryExtensions() = delete;

  /// The value for `key`; when missing, a new value is stored first: for a pointer or
  /// optional value type (whose default is "no object") a newly constructed object
  /// (`std::make_shared<X>()`, `std::make_unique<X>()`, an optional holding `X{}`),
  /// otherwise the value-initialised `V{}`. Errors of the construction propagate and
  /// leave the map unchanged.
  template <Detail::Dictionary D>
  static typename D::mapped_type& GetOrCreate(D& dictionary, const typename D::key_type& key) {
    using V = typename D::mapped_type;
    if (auto found = dictionary.find(key); found != dictionary.end()) return found->second;
    return dictionary.try_emplace(key, Detail::NewValue<V>::Make()).first->second;
  }

  /// The value for `key`; when missing, the result of `factory()` is stored first.
  /// `factory` is called only for a missing key. Errors of the factory propagate and
  /// leave the map unchanged; when the factory itself stores the key, that value is kept
  /// and returned and the factory's result is dropped.
  template <Detail::Dictionary D, class F>
    requires std::invocable<F&> &&
             std::convertible_to<std::invoke_result_t<F&>, typename D::mapped_type>
  static typename D::mapped_type& GetOrAdd(D& dictionary, const typename D::key_type& key,
                                           F&& factory) {
    if (auto found = dictionary.find(key); found != dictionary.end()) return found->second;
    // No iterator is kept across the call: the factory may change the map.
    typename D::mapped_type made = std::invoke(factory);
    return dictionary.try_emplace(key, std::move(made)).first->second;
  }

  /// The value for `key`; when missing, `value` is stored first.
  template <Detail::Dictionary D>
  static typename D::mapped_type& GetOrAdd(D& dictionary, const typename D::key_type& key,
                                           typename D::mapped_type value) {
    return dictionary.try_emplace(key, std::move(value)).first->second;
  }
};

}  // namespace Calvaron::Framework
