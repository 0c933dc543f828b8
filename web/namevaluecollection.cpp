/*
 * Stores lists of strings under optional keys, in the order the keys were first added. Lookups by
 * key go through Find and lookups by position through At, so those two settle what a missing key
 * or a bad index means. The entries, index_ and nullIndex_ must agree: Add extends them together,
 * and Remove rebuilds the index because later positions shift down.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/web/namevaluecollection.h>

namespace Calvaron::Web {

int NameValueCollection::Find(std::optional<std::u16string_view> key) const {
  // A null key has its position in nullIndex_, where -1 means absent; an empty key is not null and
  // goes through index_.
  if (!key) return nullIndex_;
  const auto found = index_.find(*key);
  return found == index_.end() ? -1 : found->second;
}

const NameValueCollection::Entry& NameValueCollection::At(int index) const {
  if (index < 0 || index >= Count()) {
    throw Framework::ArgumentOutOfRangeException(u"index");
  }
  return entries_[static_cast<std::size_t>(index)];
}

void NameValueCollection::Reindex() {
  index_.clear();
  nullIndex_ = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Key) {
      index_.emplace(*entries_[i].Key, static_cast<int>(i));
    } else {
      nullIndex_ = static_cast<int>(i);
    }
  }
}

void NameValueCollection::Add(std::optional<std::u16string_view> key, std::u16string_view value) {
  const int found = Find(key);
  if (found >= 0) {
    entries_[static_cast<std::size_t>(found)].Values.emplace_back(value);
    return;
  }
  // Build the entry first, so a failed allocation leaves the collection unchanged.
  Entry entry;
  if (key) entry.Key.emplace(*key);
  entry.Values.emplace_back(value);
  const int index = Count();
  if (key) {
    // Indexed ahead of the push, at the position the entry is about to get. If push_back throws,
    // the handler takes the key out again, so the index does not point past the entries.
    index_.emplace(*entry.Key, index);
  }
  try {
    entries_.push_back(std::move(entry));
  } catch (...) {
    if (key) index_.erase(index_.find(*key));
    throw;
  }
  if (!key) nullIndex_ = index;
}

void NameValueCollection::Set(std::optional<std::u16string_view> key, std::u16string_view value) {
  const int found = Find(key);
  if (found < 0) {
    Add(key, value);
    return;
  }
  // The new list is complete before the swap, so a failed allocation keeps the old values, and
  // `value` may itself view one of them.
  std::vector<std::u16string> values{std::u16string(value)};
  entries_[static_cast<std::size_t>(found)].Values.swap(values);
}

void NameValueCollection::Remove(std::optional<std::u16string_view> key) {
  const int found = Find(key);
  if (found < 0) return;
  entries_.erase(entries_.begin() + found);
  Reindex();
}

void NameValueCollection::Clear() noexcept {
  entries_.clear();
  index_.clear();
  nullIndex_ = -1;
}

namespace {
std::u16string Join(const std::vector<std::u16string>& values) {
  // One comma between neighbours: "ab" and "c" need 1 + 2 + 1 = 4 units. Without the empty case,
  // size() - 1 would wrap around.
  std::size_t length = values.empty() ? 0 : values.size() - 1;
  for (const auto& v : values) length += v.size();
  std::u16string result;
  result.reserve(length);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) result.push_back(u',');
    result += values[i];
  }
  return result;
}
}  // namespace

std::optional<std::u16string> NameValueCollection::Get(
    std::optional<std::u16string_view> key) const {
  const int found = Find(key);
  if (found < 0) return std::nullopt;
  return Join(entries_[static_cast<std::size_t>(found)].Values);
}

std::u16string NameValueCollection::Get(int index) const { return Join(At(index).Values); }

std::span<const std::u16string> NameValueCollection::GetValues(
    std::optional<std::u16string_view> key) const {
  const int found = Find(key);
  if (found < 0) return {};
  // A view of the stored strings, not a copy: it is valid only until the values of this key change
  // or the entry goes.
  return entries_[static_cast<std::size_t>(found)].Values;
}

std::span<const std::u16string> NameValueCollection::GetValues(int index) const {
  return At(index).Values;
}

const std::optional<std::u16string>& NameValueCollection::GetKey(int index) const {
  return At(index).Key;
}

bool NameValueCollection::ContainsKey(std::optional<std::u16string_view> key) const {
  return Find(key) >= 0;
}

std::vector<std::optional<std::u16string>> NameValueCollection::Keys() const {
  std::vector<std::optional<std::u16string>> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.Key);
  return keys;
}

std::u16string HttpQSCollection::ToString() const {
  std::u16string result;
  bool firstEntry = true;
  // Key a with the values 1 and 2, followed by a null key with x, gives "a=1,2&=x".
  for (const Entry& entry : *this) {
    if (!firstEntry) result.push_back(u'&');
    firstEntry = false;
    if (entry.Key) result += *entry.Key;
    result.push_back(u'=');
    for (std::size_t i = 0; i < entry.Values.size(); ++i) {
      if (i != 0) result.push_back(u',');
      result += entry.Values[i];
    }
  }
  return result;
}

}  // namespace Calvaron::Web
