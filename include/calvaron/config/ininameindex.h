/// @file
/// `Detail::IniNameIndex`: the name index of INI documents (sections) and sections
/// (keys). Not API: it may change.
#pragma once

#include <calvaron/platform/text.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Calvaron::Framework::Detail {

/// The first item of each name in an ordered list, by exact and by lower-cased name, and
/// how many items have that name, so that removing an item updates the index instead of
/// dropping it. Items are added in list order.
template <class T>
class IniNameIndex {
 public:
  void Clear() noexcept {
    exact_.clear();
    folded_.clear();
  }

  /// Adds `item`, which comes after every item added so far.
  void Add(const std::u16string& name, T* item) {
    AddTo(exact_, name, item);
    AddTo(folded_, ToLowerInvariant(name), item);
  }

  /// The first item named `name` exactly, or (when `fold`) ignoring case; null when none.
  T* Find(std::u16string_view name, bool fold) const {
    const Map& map = fold ? folded_ : exact_;
    const auto it = fold ? map.find(ToLowerInvariant(name)) : map.find(name);
    return it == map.end() ? nullptr : it->second.first;
  }

  /// Removes `item`, named `name`. When it was the first of its name, `next(match)`
  /// gives the first item after it whose name `match(name)` accepts; it is asked only
  /// then. False when `next` found none although the index counts more of that name
  /// (the index is then out of step and must be built again).
  template <class Next>
  bool Remove(const std::u16string& name, const T* item, Next next) {
    const bool exact = RemoveFrom(exact_, name, item, false, next);
    return RemoveFrom(folded_, ToLowerInvariant(name), item, true, next) && exact;
  }

 private:
  struct Entry {
    T* first;
    std::size_t count;
  };
  using Map = std::unordered_map<std::u16string, Entry, TextHash, std::equal_to<>>;

  static void AddTo(Map& map, std::u16string key, T* item) {
    auto [it, inserted] = map.try_emplace(std::move(key), Entry{item, 0});
    ++it->second.count;
  }

  template <class Next>
  static bool RemoveFrom(Map& map, const std::u16string& key, const T* item, bool fold,
                         Next& next) {
    const auto it = map.find(key);
    if (it == map.end()) return false;
    if (--it->second.count == 0) {
      map.erase(it);
      return true;
    }
    if (it->second.first != item) return true;
    it->second.first = next([&key, fold](const std::u16string& name) {
      return fold ? ToLowerInvariant(name) == key : name == key;
    });
    if (it->second.first != nullptr) return true;
    map.erase(it);
    return false;
  }

  Map exact_;
  Map folded_;  // lower-cased names
};

}  // namespace Calvaron::Framework::Detail
