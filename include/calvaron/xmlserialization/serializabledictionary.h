/// @file
/// `SerializableDictionary<TKey, TValue>`: a hashed map that carries its own XML form.
///
/// Each entry is written as an `item` element holding a `key` and then a `value`
/// element; each of these holds the element the XML object serializer writes for the
/// declared key or value type (with its standard namespace declarations):
///
/// @code
/// auto ages = std::make_shared<SerializableDictionary<std::u16string, int>>();
/// ages->Add(u"Ada", 36);
/// // <Ages><item><key><string>Ada</string></key><value><int>36</int></value></item></Ages>
/// @endcode
///
/// Reading is strict: another element where `item`, `key` or `value` belongs raises
/// `XmlException`; a key read twice, or one already present, raises `ArgumentException`
/// from `Add`, keeping the entries read before it. Enumeration follows the map's own
/// (unspecified) order. Not thread-safe: one thread at a time.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/value.h>
#include <calvaron/platform/xml.h>
#include <calvaron/platform/xmlserializer.h>
#include <calvaron/xmlserialization/serializablelist.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// Writes `entries` (key, value) in the dictionary form.
CALVARON_API void WriteDictionaryXml(XmlWriter& writer,
                                     const std::vector<std::pair<Value, Value>>& entries,
                                     const Type& keyType, const Type& valueType);
/// Reads the dictionary element the reader stands on, handing each entry to `add` as it
/// is read.
CALVARON_API void ReadDictionaryXml(XmlReader& reader, const Type& keyType, const Type& valueType,
                                    const std::function<void(const Value&, const Value&)>& add);
/// Raises the `ArgumentException` of a key that is already present.
[[noreturn]] CALVARON_API void ThrowDuplicateKey(const Value& key);
/// Raises the `KeyNotFoundException` of a missing key.
[[noreturn]] CALVARON_API void ThrowKeyNotFound(const Value& key);

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::XmlSerialization {

/// A map with unique keys and an XML form (see the file overview). Made with
/// `std::make_shared`; not copyable. Keys are hashed with `std::hash<TKey>` and compared
/// with `==` (a `Value` key works too).
template <class TKey, class TValue>
class SerializableDictionary : public Object, public IXmlSerializable {
 public:
  using map_type = std::unordered_map<TKey, TValue>;
  using key_type = TKey;
  using mapped_type = TValue;
  using value_type = typename map_type::value_type;
  using iterator = typename map_type::iterator;
  using const_iterator = typename map_type::const_iterator;

  /// An empty map.
  SerializableDictionary() = default;
  ~SerializableDictionary() override = default;

  const Type& GetType() const override { return TypeOf<SerializableDictionary>(); }

  /// The number of entries.
  int Count() const noexcept { return static_cast<int>(map_.size()); }
  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }

  /// Adds an entry. @throws ArgumentException when `key` is present (nothing changes).
  void Add(const TKey& key, TValue value) {
    if (!map_.try_emplace(key, std::move(value)).second) Detail::ThrowDuplicateKey(Value(key));
  }
  /// The value stored for `key`. @throws KeyNotFoundException when it is absent.
  TValue& operator[](const TKey& key) {
    const auto found = map_.find(key);
    if (found == map_.end()) Detail::ThrowKeyNotFound(Value(key));
    return found->second;
  }
  const TValue& operator[](const TKey& key) const {
    const auto found = map_.find(key);
    if (found == map_.end()) Detail::ThrowKeyNotFound(Value(key));
    return found->second;
  }
  /// The value stored for `key` (a copy). @throws KeyNotFoundException.
  TValue Item(const TKey& key) const { return (*this)[key]; }
  /// Stores `value` under `key`, adding or replacing.
  void SetItem(const TKey& key, TValue value) { map_.insert_or_assign(key, std::move(value)); }
  /// Copies the value stored for `key` into `value` and returns true; false (and `value`
  /// unchanged) when the key is absent.
  bool TryGetValue(const TKey& key, TValue& value) const {
    const auto found = map_.find(key);
    if (found == map_.end()) return false;
    value = found->second;
    return true;
  }
  /// Whether `key` is present.
  bool ContainsKey(const TKey& key) const { return map_.find(key) != map_.end(); }
  /// Whether some entry holds `value` (the general equality of
  /// `Collections::DefaultEquals`: null pointers equal, objects by `Equals`).
  bool ContainsValue(const TValue& value) const {
    for (const auto& entry : map_) {
      if (Detail::ListItemsEqual(entry.second, value)) return true;
    }
    return false;
  }
  /// Removes `key`; false when it was absent.
  bool Remove(const TKey& key) { return map_.erase(key) > 0; }
  /// Removes every entry.
  void Clear() noexcept { map_.clear(); }
  /// The keys in the map's order.
  std::vector<TKey> Keys() const {
    std::vector<TKey> keys;
    keys.reserve(map_.size());
    for (const auto& entry : map_) keys.push_back(entry.first);
    return keys;
  }
  /// The values in the map's order.
  std::vector<TValue> Values() const {
    std::vector<TValue> values;
    values.reserve(map_.size());
    for (const auto& entry : map_) values.push_back(entry.second);
    return values;
  }

  /// The entries (`std::pair<const TKey, TValue>`), in the map's order.
  iterator begin() noexcept { return map_.begin(); }
  iterator end() noexcept { return map_.end(); }
  const_iterator begin() const noexcept { return map_.begin(); }
  const_iterator end() const noexcept { return map_.end(); }

  // ---- XML form ----------------------------------------------------------------------

  /// None: returns null.
  std::shared_ptr<Object> GetSchema() const override { return nullptr; }
  /// Adds the entries of the dictionary element the reader stands on and moves past its
  /// end (see the file overview for the errors).
  void ReadXml(XmlReader& reader) override {
    Detail::ReadDictionaryXml(reader, TypeOf<TKey>(), TypeOf<TValue>(),
                              [this](const Value& key, const Value& value) {
                                Add(ConvertEntry<TKey>(key), ConvertEntry<TValue>(value));
                              });
  }
  /// Writes the entries as the content of the dictionary's element.
  void WriteXml(XmlWriter& writer) const override {
    std::vector<std::pair<Value, Value>> entries;
    entries.reserve(map_.size());
    for (const auto& entry : map_) entries.emplace_back(Value(entry.first), Value(entry.second));
    Detail::WriteDictionaryXml(writer, entries, TypeOf<TKey>(), TypeOf<TValue>());
  }

 protected:
  /// The map, for derived dictionaries.
  map_type& InnerMap() noexcept { return map_; }
  const map_type& InnerMap() const noexcept { return map_; }

 private:
  template <class U>
  static U ConvertEntry(const Value& value) {
    if constexpr (std::same_as<U, Value>) {
      return value;
    } else {
      if (value.IsEmpty() && !Detail::IsSharedPtr<U>::value && !Detail::IsOptional<U>::value) {
        throw XmlException(u"An entry of the dictionary holds no value of its type.");
      }
      return value.As<U>();
    }
  }

  map_type map_;
};

/// Describes `SerializableDictionary<TKey, TValue>` to the type catalogue as
/// "Calvaron.Framework.XmlSerialization.SerializableDictionary<TKey,TValue>".
template <class TKey, class TValue>
void CalvaronDescribeType(TypeBuilder<SerializableDictionary<TKey, TValue>>& type) {
  type.template Generic<TKey, TValue>(u"Calvaron.Framework.XmlSerialization.SerializableDictionary")
      .template InModuleOf<Object>()
      .template Interfaces<IXmlSerializable>();
}

}  // namespace Calvaron::Framework::XmlSerialization
