/// @file
/// `DictionaryCollection<TKey, TValue>`: a map from a key to a list of values.
///
/// @code
/// auto byExtension = std::make_shared<DictionaryCollection<std::u16string, std::u16string>>();
/// byExtension->Add(u".txt", u"a.txt");
/// byExtension->Add(u".txt", u"b.txt");
/// auto texts = byExtension->TryGetValue(u".txt");   // ExList holding a.txt, b.txt
/// @endcode
///
/// Each key maps to a `std::shared_ptr<ExList<TValue>>`, made when the first value for
/// the key is added. Made with `std::make_shared`; not thread-safe.
#pragma once

#include <calvaron/collections/exdictionary.h>
#include <calvaron/collections/exlist.h>
#include <calvaron/platform/typeregistration.h>

#include <memory>
#include <utility>

namespace Calvaron::Framework::Collections {

/// A map from a key to an `ExList` of values (see the file overview).
template <class TKey, class TValue>
class DictionaryCollection : public ExDictionary<TKey, std::shared_ptr<ExList<TValue>>> {
  using Base = ExDictionary<TKey, std::shared_ptr<ExList<TValue>>>;

 public:
  /// The list type stored under each key.
  using ListType = ExList<TValue>;

  /// An empty map.
  DictionaryCollection() = default;
  ~DictionaryCollection() override = default;

  const Type& GetType() const override { return TypeOf<DictionaryCollection>(); }

  /// Appends `item` to the list stored under `key`, first storing a new empty list when
  /// the key has none (or a null one).
  void Add(const TKey& key, TValue item) {
    auto& map = this->InnerMap();
    const auto found = map.find(key);
    if (found != map.end() && found->second != nullptr) {
      found->second->Add(std::move(item));
      return;
    }
    // The list is complete before it is stored, so a failure stores nothing.
    auto list = std::make_shared<ListType>();
    list->Add(std::move(item));
    map.insert_or_assign(key, std::move(list));
  }
};

/// Describes `DictionaryCollection<TKey, TValue>` to the type catalogue.
template <class TKey, class TValue>
void CalvaronDescribeType(TypeBuilder<DictionaryCollection<TKey, TValue>>& type) {
  type.template Generic<TKey, TValue>(u"Calvaron.Framework.Collections.DictionaryCollection")
      .template InModuleOf<Object>()
      .template Base<ExDictionary<TKey, std::shared_ptr<ExList<TValue>>>>();
}

}  // namespace Calvaron::Framework::Collections
