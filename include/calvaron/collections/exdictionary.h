/// @file
/// `ExDictionary<TKey, TValue>`: the library's everyday map: a
/// `SerializableDictionary` (with its XML form) plus lookups that give a default instead
/// of failing, tolerant adds and removals, and reverse lookup by value.
///
/// @code
/// auto ages = std::make_shared<ExDictionary<std::u16string, int>>();
/// ages->TryAdd(u"Ada", 36);
/// ages->TryAdd(u"Ada", 99);                    // kept: 36
/// int age = ages->TryGetValue(u"Bob", -1);     // -1
/// auto who = ages->GetKeyByValue(36);          // u"Ada"
/// ages->RemoveByValue(50);                     // no key has 50: nothing happens
/// @endcode
///
/// Where `TKey` has a null state (a pointer, `std::optional`, `Value`), a null key is
/// never looked up: `TryGetValue` gives the default and `TryRemove` does nothing. Values
/// match by the library's equality (`DefaultEquals`: a null value matches only a null
/// one, otherwise the stored value's own equality). Enumeration, and every "first" of a
/// reverse lookup, follows the map's own (unspecified) order. Made with
/// `std::make_shared`; not thread-safe.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/xmlserialization/serializabledictionary.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Collections {

/// A serialisable map with conveniences (see the file overview). The base's
/// `TryGetValue(key, out)` is reached as `SerializableDictionary::TryGetValue`; here
/// `TryGetValue(key, defaultValue)` returns the value.
template <class TKey, class TValue>
class ExDictionary : public XmlSerialization::SerializableDictionary<TKey, TValue> {
  using Base = XmlSerialization::SerializableDictionary<TKey, TValue>;

 public:
  /// An empty map.
  ExDictionary() = default;
  ~ExDictionary() override = default;

  const Type& GetType() const override { return TypeOf<ExDictionary>(); }

  /// The value stored for `key`; the default value when `key` is null or absent.
  TValue TryGetValue(const TKey& key) const { return TryGetValue(key, TValue{}); }
  /// The value stored for `key`; `defaultValue` when `key` is null or absent.
  TValue TryGetValue(const TKey& key, const TValue& defaultValue) const {
    if (const TValue* found = Find(key)) return *found;
    return defaultValue;
  }
  /// Stores `value` under `key` when `key` is absent; a present key keeps its value.
  /// Returns whether it was stored.
  bool TryAdd(const TKey& key, TValue value) {
    return this->InnerMap().try_emplace(key, std::move(value)).second;
  }
  /// Removes `key` when it is not null and present; returns whether it was.
  bool TryRemove(const TKey& key) {
    if (Detail::IsNullElement(key)) return false;
    return this->InnerMap().erase(key) > 0;
  }
  /// The value stored for `key`, removing the entry, when that value is not the
  /// default; otherwise the default value, and nothing is removed (also when `key` is
  /// present with the default value).
  TValue TryGetRemove(const TKey& key) {
    TValue value = TryGetValue(key);
    if (Detail::ListItemsEqual(value, TValue{})) return value;
    this->InnerMap().erase(key);
    return value;
  }

  /// Every key whose value matches `theValue`, lazily in the map's order; the sequence
  /// reads this map, which must outlive it and not change during a pass.
  Sequence<TKey> ForEachKeysByValue(TValue theValue) const {
    return Detail::LazySequence<TKey>(
        this->InnerMap(),
        [theValue = std::move(theValue)](const auto& entry) -> std::optional<TKey> {
          if (!Detail::ListItemsEqual(entry.second, theValue)) return std::nullopt;
          return entry.first;
        });
  }
  /// The first key whose value matches `theValue`; the default key when none.
  TKey GetKeyByValue(const TValue& theValue) const {
    if (const auto* entry = FindByValue(theValue)) return entry->first;
    return TKey{};
  }
  /// Removes the first key whose value matches `value`; nothing when no key matches
  /// (a key equal to the default key stays).
  void RemoveByValue(const TValue& value) {
    if (const auto* entry = FindByValue(value)) this->InnerMap().erase(entry->first);
  }
  /// As `RemoveByValue`, returning whether an entry was removed.
  bool TryRemoveByValue(const TValue& value) {
    const auto* entry = FindByValue(value);
    if (entry == nullptr) return false;
    this->InnerMap().erase(entry->first);
    return true;
  }
  /// A new array of every key in the map's order.
  std::vector<TKey> GetKeyArray() const { return this->Keys(); }
  /// A new array of `startIndex` default keys followed by every key in the map's order,
  /// as if the keys were copied into an array at `startIndex`.
  /// @throws ArgumentOutOfRangeException when `startIndex` is negative; OverflowException
  /// when the array would be longer than `INT_MAX`.
  std::vector<TKey> GetKeyArray(int startIndex) const {
    if (startIndex < 0) throw ArgumentOutOfRangeException(u"startIndex");
    Detail::CheckedCount(static_cast<long long>(startIndex) + this->Count());
    std::vector<TKey> keys(static_cast<std::size_t>(startIndex));
    keys.reserve(keys.size() + this->size());
    for (const auto& entry : this->InnerMap()) keys.push_back(entry.first);
    return keys;
  }

 protected:
  /// The stored value for `key`, or null when `key` is null or absent.
  const TValue* Find(const TKey& key) const {
    if (Detail::IsNullElement(key)) return nullptr;
    const auto found = this->InnerMap().find(key);
    return found == this->InnerMap().end() ? nullptr : &found->second;
  }
  /// The first entry whose value matches `value`, or null.
  const typename Base::value_type* FindByValue(const TValue& value) const {
    for (const auto& entry : this->InnerMap()) {
      if (Detail::ListItemsEqual(entry.second, value)) return &entry;
    }
    return nullptr;
  }
};

/// Describes `ExDictionary<TKey, TValue>` to the type catalogue.
template <class TKey, class TValue>
void CalvaronDescribeType(TypeBuilder<ExDictionary<TKey, TValue>>& type) {
  type.template Generic<TKey, TValue>(u"Calvaron.Framework.Collections.ExDictionary")
      .template InModuleOf<Object>()
      .template Base<XmlSerialization::SerializableDictionary<TKey, TValue>>();
}

}  // namespace Calvaron::Framework::Collections
