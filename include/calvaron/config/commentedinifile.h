/// @file
/// `CommentedIniFile`: a small INI reader and writer that keeps the data as plain maps
/// (sections of key-value pairs) with one comment per section, per key and for the end
/// of the file. It does not keep the layout: a file is read into the maps and written
/// back in a normalised form, which suits settings files that a program owns and
/// annotates. (To edit a file while keeping its layout use the INI document model.)
///
/// @code
/// CommentedIniFile ini(u"tool.ini");                     // or CommentedIniFile() for a new one
/// ini.Sections()[u"Window"][u"Width"] = u"640";
/// ini.Comments()[CommentedIniFile::CommentKey(u"Window", u"Width")] = u" in pixels";
/// ini.Save(u"tool.ini");                                  // replaces the file atomically
/// @endcode
///
/// Reading, line by line, each trimmed: blank lines are skipped; a line starting with
/// `CommentMark()` or `AlternativeCommentMark()` is a comment that belongs to the next
/// section or key (only the last comment line before it survives; a comment after the
/// last item is the end-of-file comment); inside a section, a line holding
/// `Delimiter()` after its first character is a key line (key and value trimmed, a
/// repeated key keeps its last value, an empty value is kept); a line starting with
/// `SectionOpen()` and ending with `SectionClose()`, longer than two characters, starts
/// a section (a section that occurs again collects into the same map). Everything else
/// is ignored, never an error.
///
/// Writing: per section, its comment line, the section line and, per key, its comment
/// line and the key line, in the maps' order; then the end-of-file comment. Lines end
/// with "\n"; no blank lines are written. What is written reads back as the same maps.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/text.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace Calvaron::Framework {

/// A map from text to `T` that enumerates its entries in the order of first insertion.
/// Lookups are ordinal and take any text view without copying it. Iterators and
/// references stay valid until their entry is erased. Used by one thread at a time.
template <typename T>
class OrderedTextMap {
 public:
  using key_type = std::u16string;
  using mapped_type = T;
  using value_type = std::pair<const std::u16string, T>;
  using iterator = typename std::list<value_type>::iterator;
  using const_iterator = typename std::list<value_type>::const_iterator;
  using size_type = std::size_t;

  OrderedTextMap() = default;
  OrderedTextMap(const OrderedTextMap& other) : entries_(other.entries_) { Reindex(); }
  OrderedTextMap(OrderedTextMap&& other) noexcept = default;
  OrderedTextMap& operator=(const OrderedTextMap& other) {
    if (this != &other) {
      OrderedTextMap copy(other);
      swap(copy);
    }
    return *this;
  }
  OrderedTextMap& operator=(OrderedTextMap&& other) noexcept = default;
  ~OrderedTextMap() = default;

  /// The value of `key`, added at the end with a default value when missing.
  T& operator[](std::u16string_view key) { return try_emplace(key).first->second; }
  /// The value of `key`; KeyNotFoundException when missing.
  T& at(std::u16string_view key) { return AtImpl(*this, key); }
  /// The value of `key`; KeyNotFoundException when missing.
  const T& at(std::u16string_view key) const { return AtImpl(*this, key); }

  /// The entry of `key`, or `end()`.
  iterator find(std::u16string_view key) {
    const auto found = index_.find(key);
    return found == index_.end() ? entries_.end() : found->second;
  }
  /// The entry of `key`, or `end()`.
  const_iterator find(std::u16string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? entries_.end() : const_iterator(found->second);
  }
  /// Whether `key` is present.
  bool contains(std::u16string_view key) const { return index_.contains(key); }

  /// Adds `key` with a value made from `args` at the end unless present; returns the
  /// entry and whether it was added.
  template <typename... Args>
  std::pair<iterator, bool> try_emplace(std::u16string_view key, Args&&... args) {
    if (const auto found = index_.find(key); found != index_.end()) return {found->second, false};
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    const iterator added = std::prev(entries_.end());
    try {
      index_.emplace(std::u16string_view(added->first), added);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    return {added, true};
  }
  /// Sets the value of `key` (added at the end when missing).
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(std::u16string_view key, V&& value) {
    auto result = try_emplace(key, std::forward<V>(value));
    if (!result.second) result.first->second = std::forward<V>(value);
    return result;
  }

  /// Removes `key`; returns the number removed (0 or 1).
  size_type erase(std::u16string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return 0;
    const iterator entry = found->second;
    index_.erase(found);
    entries_.erase(entry);
    return 1;
  }
  /// Removes the entry at `position`; returns the entry after it.
  iterator erase(const_iterator position) {
    index_.erase(std::u16string_view(position->first));
    return entries_.erase(position);
  }
  /// Removes all entries.
  void clear() noexcept {
    index_.clear();
    entries_.clear();
  }

  size_type size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  /// The number of entries, as `int`.
  int Count() const noexcept { return static_cast<int>(entries_.size()); }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  void swap(OrderedTextMap& other) noexcept {
    entries_.swap(other.entries_);
    index_.swap(other.index_);
  }

  /// Equal when both hold the same entries in the same order.
  friend bool operator==(const OrderedTextMap& a, const OrderedTextMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  template <typename Self>
  static auto& AtImpl(Self& self, std::u16string_view key) {
    const auto found = self.index_.find(key);
    if (found == self.index_.end())
      throw KeyNotFoundException(u"The key \"" + std::u16string(key) + u"\" is not present.");
    return found->second->second;
  }
  void Reindex() {
    index_.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      index_.emplace(std::u16string_view(it->first), it);
  }

  std::list<value_type> entries_;
  // Views into the keys held by entries_, whose nodes never move.
  std::unordered_map<std::u16string_view, iterator, TextHash, std::equal_to<>> index_;
};

/// An INI file held as maps of sections, keys and comments (see the file overview).
///
/// Thread safety: an instance is read and edited by one thread at a time; `Save` holds
/// the instance's lock, so several threads may save one instance at once as long as no
/// thread edits it meanwhile. The static characters are process-wide atomic settings;
/// changing them while another thread reads a file gives that read either value.
class CALVARON_API CommentedIniFile {
 public:
  /// The keys and values of one section.
  using KeyMap = OrderedTextMap<std::u16string>;
  /// The sections by name.
  using SectionMap = OrderedTextMap<KeyMap>;
  /// The comments by comment key (see `CommentKey`).
  using CommentMap = OrderedTextMap<std::u16string>;

  /// The comment key of the end-of-file comment.
  static constexpr std::u16string_view EndOfFileCommentKey = u"";
  /// The separator of section and key in a key's comment key: a line break, which no
  /// name read from a file can hold, so comment keys never collide.
  static constexpr std::u16string_view CommentKeySeparator = u"\n";

  /// Separates key and value when reading and writing (initially `=`).
  static char16_t Delimiter() noexcept;
  /// Sets `Delimiter`; CR or LF raises ArgumentException.
  static void SetDelimiter(char16_t value);
  /// Opens a section line (initially `[`).
  static char16_t SectionOpen() noexcept;
  /// Sets `SectionOpen`; CR or LF raises ArgumentException.
  static void SetSectionOpen(char16_t value);
  /// Closes a section line (initially `]`).
  static char16_t SectionClose() noexcept;
  /// Sets `SectionClose`; CR or LF raises ArgumentException.
  static void SetSectionClose(char16_t value);
  /// Starts comment lines, read and written (initially `;`).
  static char16_t CommentMark() noexcept;
  /// Sets `CommentMark`; CR or LF raises ArgumentException.
  static void SetCommentMark(char16_t value);
  /// Also starts comment lines when reading (initially `#`).
  static char16_t AlternativeCommentMark() noexcept;
  /// Sets `AlternativeCommentMark`; CR or LF raises ArgumentException.
  static void SetAlternativeCommentMark(char16_t value);

  /// The comment key of a section's comment: its name. The section named by the
  /// empty text has no comment, since that key holds the end-of-file comment.
  static std::u16string CommentKey(std::u16string_view section) { return std::u16string(section); }
  /// The comment key of a key's comment: section name, `CommentKeySeparator`, key.
  static std::u16string CommentKey(std::u16string_view section, std::u16string_view key);

  /// An empty file.
  CommentedIniFile() = default;
  /// Reads the file at `path` (UTF-8, or what its byte-order mark announces). File errors
  /// as `FileStream` raises them.
  explicit CommentedIniFile(std::u16string_view path);
  /// Reads `stream` from its current position to its end (UTF-8, or what a byte-order
  /// mark announces) and leaves it open. Stream errors reach the caller.
  explicit CommentedIniFile(IO::Stream& stream);
  CommentedIniFile(const CommentedIniFile& other);
  CommentedIniFile(CommentedIniFile&& other) noexcept;
  CommentedIniFile& operator=(const CommentedIniFile& other);
  CommentedIniFile& operator=(CommentedIniFile&& other) noexcept;
  ~CommentedIniFile() = default;

  /// The sections, for reading and editing.
  SectionMap& Sections() noexcept { return sections_; }
  const SectionMap& Sections() const noexcept { return sections_; }
  /// The comments, for reading and editing.
  CommentMap& Comments() noexcept { return comments_; }
  const CommentMap& Comments() const noexcept { return comments_; }

  /// Replaces the file at `path` atomically with the text (UTF-8 without byte-order
  /// mark); a failure leaves the old file. Raises ArgumentException, before writing
  /// anything, for what would not read back: a name, value or comment holding a line
  /// break, a section name holding `Delimiter()`, and a key that is empty, holds
  /// `Delimiter()` or starts with a comment mark. File errors as `File::WriteAtomically`.
  void Save(std::u16string_view path) const;
  /// Writes the text to `stream` (UTF-8 without byte-order mark), flushes it and leaves
  /// it open. Argument errors as `Save(path)`, raised before anything is written.
  void Save(IO::Stream& stream) const;

 private:
  void Read(IO::Stream& stream);
  std::u16string Text() const;

  SectionMap sections_;
  CommentMap comments_;
  mutable std::mutex saveMutex_;
};

}  // namespace Calvaron::Framework
