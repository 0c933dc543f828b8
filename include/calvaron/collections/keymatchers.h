/// @file
/// `IUniqueKey`, `IItemsHolder` and `KeyMatchers`: finding the element that carries a
/// given key object.
///
/// @code
/// class Row : public Object, public IUniqueKey {
///  public:
///   Value UniqueKey() const override { return record_; }   // the record object
///   ...
/// };
/// std::vector<std::shared_ptr<Row>> rows = ...;
/// auto match = std::ranges::find_if(rows, KeyMatchers::Matcher<Row>(record));
/// @endcode
///
/// A matcher compares keys by identity, not equality: an object key matches only the
/// very same object, and a boxed value only the same box (a copy of the same `Value`).
/// Values held inline (numbers, texts, dates), which have no identity, match when equal.
#pragma once

#include <calvaron/collections/sequence.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

namespace Calvaron::Framework::Collections {

/// An item that carries a key object identifying it.
class CALVARON_API IUniqueKey {
 public:
  virtual ~IUniqueKey();
  /// The key; any value.
  virtual Value UniqueKey() const = 0;

 protected:
  IUniqueKey() = default;
  IUniqueKey(const IUniqueKey&) = default;
  IUniqueKey& operator=(const IUniqueKey&) = default;
};

/// An object that holds a sequence of items.
class CALVARON_API IItemsHolder {
 public:
  virtual ~IItemsHolder();
  /// The items seen untyped; null when there are none.
  virtual std::shared_ptr<const IEnumerable> Items() const = 0;

 protected:
  IItemsHolder() = default;
  IItemsHolder(const IItemsHolder&) = default;
  IItemsHolder& operator=(const IItemsHolder&) = default;
};

/// Predicates that find items by key (see the file overview).
class CALVARON_API KeyMatchers final {
 public:
  KeyMatchers() = delete;

  /// Whether `a` and `b` are the same key: the same object, the same box, or equal
  /// values held inline; two empty values are not a key and never match.
  static bool SameKey(const Value& a, const Value& b);

  /// A predicate over elements of type `ElementOf<T>` that is true for a non-null element
  /// implementing `IUniqueKey` whose `UniqueKey()` is the very key `key`.
  template <class T>
  static std::function<bool(const ElementOf<T>&)> Matcher(Value key) {
    return [key = std::move(key)](const ElementOf<T>& element) {
      const IUniqueKey* keyed = KeyedOf(element);
      return keyed != nullptr && SameKey(keyed->UniqueKey(), key);
    };
  }

 private:
  template <class E>
  static const IUniqueKey* KeyedOf(const E& element) {
    if constexpr (std::same_as<E, Value>) {
      const auto* object = element.template TryGet<std::shared_ptr<Object>>();
      return object == nullptr ? nullptr : dynamic_cast<const IUniqueKey*>(object->get());
    } else if constexpr (Detail::IsSharedPtr<E>::value || std::is_pointer_v<E>) {
      using P = std::remove_cvref_t<decltype(*element)>;
      if (element == nullptr) return nullptr;
      if constexpr (std::is_base_of_v<IUniqueKey, P>) {
        return &*element;
      } else if constexpr (std::is_polymorphic_v<P>) {
        return dynamic_cast<const IUniqueKey*>(&*element);
      } else {
        return nullptr;
      }
    } else if constexpr (std::is_base_of_v<IUniqueKey, E>) {
      return &element;
    } else {
      return nullptr;
    }
  }
};

}  // namespace Calvaron::Framework::Collections
