/// @file
/// `NameValueCollection`: an ordered collection of keys, each with a list of text
/// values, and `HttpQSCollection`, the kind that `HttpUtility::ParseQuery` returns.
///
/// Keys compare ignoring case (simple case folding, the same in every culture). The
/// absent key (`std::nullopt`) is a key of its own, distinct from the empty key. `Add`
/// appends a value to its key's list and appends the key to the order when it is new;
/// `Get` gives the values of a key joined by a comma.
///
/// @code
/// NameValueCollection headers;
/// headers.Add(u"Accept", u"text/html");
/// headers.Add(u"ACCEPT", u"text/plain");
/// headers.Get(u"accept");          // u"text/html,text/plain"
/// headers.Get(u"missing");         // std::nullopt
/// for (const auto& entry : headers) use(entry.Key, entry.Values);
/// @endcode
///
/// Both are regular value types (copyable, comparable with `==`), used by one thread at
/// a time; concurrent reads of an unchanging collection are safe.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/text.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Calvaron::Web {

/// An ordered collection of keys, each with an ordered list of text values.
class CALVARON_API NameValueCollection {
 public:
  /// One key with its values, in the order they were added. A key present in the
  /// collection always has at least one value.
  struct Entry {
    std::optional<std::u16string> Key;  ///< the key; `std::nullopt` for the absent key
    std::vector<std::u16string> Values;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  using value_type = Entry;
  using const_iterator = std::vector<Entry>::const_iterator;
  using iterator = const_iterator;

  NameValueCollection() = default;

  /// Appends `value` to the values of `key`, adding the key at the end of the order
  /// when no key equal to it (ignoring case) is present yet. The first spelling of a
  /// key is the one kept.
  void Add(std::optional<std::u16string_view> key, std::u16string_view value);
  /// Replaces all values of `key` by `value`; a new key goes to the end of the order.
  void Set(std::optional<std::u16string_view> key, std::u16string_view value);
  /// Removes `key` and its values; nothing happens when it is absent.
  void Remove(std::optional<std::u16string_view> key);
  /// Removes every key.
  void Clear() noexcept;

  /// The values of `key` joined by a comma (no space), or `std::nullopt` when the key
  /// is not present.
  std::optional<std::u16string> Get(std::optional<std::u16string_view> key) const;
  /// The values of the key at `index` joined by a comma. Raises
  /// ArgumentOutOfRangeException unless 0 <= index < Count().
  std::u16string Get(int index) const;
  /// The values of `key`; an empty span when the key is not present. The span is valid
  /// until the collection changes.
  std::span<const std::u16string> GetValues(std::optional<std::u16string_view> key) const;
  /// The values of the key at `index`. Raises ArgumentOutOfRangeException unless
  /// 0 <= index < Count(). The span is valid until the collection changes.
  std::span<const std::u16string> GetValues(int index) const;
  /// The key at `index` (`std::nullopt` for the absent key). Raises
  /// ArgumentOutOfRangeException unless 0 <= index < Count().
  const std::optional<std::u16string>& GetKey(int index) const;
  /// Whether `key` is present.
  bool ContainsKey(std::optional<std::u16string_view> key) const;
  /// The keys in order.
  std::vector<std::optional<std::u16string>> Keys() const;

  /// The number of keys.
  int Count() const noexcept { return static_cast<int>(entries_.size()); }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  /// Equal when both hold the same keys (spelled the same) with the same values in the
  /// same order.
  friend bool operator==(const NameValueCollection& a, const NameValueCollection& b) {
    return a.entries_ == b.entries_;
  }

 private:
  int Find(std::optional<std::u16string_view> key) const;
  const Entry& At(int index) const;
  void Reindex();

  std::vector<Entry> entries_;
  // Position in entries_ of each present key; the absent key is kept in nullIndex_.
  std::unordered_map<std::u16string, int, Framework::IgnoreCaseHash, Framework::IgnoreCaseEqual>
      index_;
  int nullIndex_ = -1;
};

/// The collection of a parsed query string. It differs from `NameValueCollection`
/// only in its text form.
class CALVARON_API HttpQSCollection : public NameValueCollection {
 public:
  HttpQSCollection() = default;

  /// The query-string form: for each key in order the key (empty for the absent key),
  /// `=` and the key's joined values, entries separated by `&`; the empty text for an
  /// empty collection. No percent-encoding is applied, and several values of one key
  /// are written joined by a comma, as one value.
  std::u16string ToString() const;
};

}  // namespace Calvaron::Web
