/*
 * Reads INI text into a map of sections and their keys, and writes it back. Comments live in a
 * second map, keyed by section name or by section name, separator and key, so Read and Text must
 * build those keys alike. Text refuses names and values that Read could not split again, and both
 * Save methods go through it. The marks are shared by all instances, while saveMutex_ guards the
 * maps of one instance during saving, copying and assignment.
 */
#include <calvaron/config/commentedinifile.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/textreader.h>
#include <calvaron/platform/textwriter.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace Calvaron::Framework {
namespace {

// Each mark is atomic on its own, but the five do not change as one unit: a reader may see a new
// delimiter together with an old section mark.
std::atomic<char16_t> delimiter{u'='};
std::atomic<char16_t> sectionOpen{u'['};
std::atomic<char16_t> sectionClose{u']'};
std::atomic<char16_t> commentMark{u';'};
std::atomic<char16_t> alternativeCommentMark{u'#'};

void SetMark(std::atomic<char16_t>& mark, char16_t value) {
  // Lines are split at line breaks before marks are searched for, so such a mark could not be
  // found in a line.
  if (value == u'\r' || value == u'\n')
    throw ArgumentException(u"A line break cannot serve as a mark of INI lines.", u"value");
  mark.store(value, std::memory_order_relaxed);
}

bool HasLineBreak(std::u16string_view text) noexcept {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

[[noreturn]] void Unwritable(std::u16string_view what, std::u16string_view text,
                             std::u16string_view reason) {
  throw ArgumentException(u"The " + std::u16string(what) + u" \"" + std::u16string(text) +
                          u"\" cannot be saved: " + std::u16string(reason) + u".");
}

}  // namespace

char16_t CommentedIniFile::Delimiter() noexcept { return delimiter.load(std::memory_order_relaxed); }
void CommentedIniFile::SetDelimiter(char16_t value) { SetMark(delimiter, value); }
char16_t CommentedIniFile::SectionOpen() noexcept {
  return sectionOpen.load(std::memory_order_relaxed);
}
void CommentedIniFile::SetSectionOpen(char16_t value) { SetMark(sectionOpen, value); }
char16_t CommentedIniFile::SectionClose() noexcept {
  return sectionClose.load(std::memory_order_relaxed);
}
void CommentedIniFile::SetSectionClose(char16_t value) { SetMark(sectionClose, value); }
char16_t CommentedIniFile::CommentMark() noexcept {
  return commentMark.load(std::memory_order_relaxed);
}
void CommentedIniFile::SetCommentMark(char16_t value) { SetMark(commentMark, value); }
char16_t CommentedIniFile::AlternativeCommentMark() noexcept {
  return alternativeCommentMark.load(std::memory_order_relaxed);
}
void CommentedIniFile::SetAlternativeCommentMark(char16_t value) {
  SetMark(alternativeCommentMark, value);
}

std::u16string CommentedIniFile::CommentKey(std::u16string_view section, std::u16string_view key) {
  std::u16string result(section);
  result.append(CommentKeySeparator);
  result.append(key);
  return result;
}

CommentedIniFile::CommentedIniFile(std::u16string_view path) {
  IO::FileStream file(path, IO::FileMode::Open, IO::FileAccess::Read);
  Read(file);
}

CommentedIniFile::CommentedIniFile(IO::Stream& stream) { Read(stream); }

// Locks the source so that an assignment to it cannot exchange the maps between the two copies,
// which would pair sections with the comments of other content.
CommentedIniFile::CommentedIniFile(const CommentedIniFile& other) {
  const std::lock_guard guard(other.saveMutex_);
  sections_ = other.sections_;
  comments_ = other.comments_;
}

CommentedIniFile::CommentedIniFile(CommentedIniFile&& other) noexcept
    : sections_(std::move(other.sections_)), comments_(std::move(other.comments_)) {}

CommentedIniFile& CommentedIniFile::operator=(const CommentedIniFile& other) {
  if (this != &other) {
    // The copy is finished, and the source's lock released, before this object's lock is taken.
    // Two objects assigned to each other on two threads therefore cannot deadlock, and a failed
    // copy leaves this object as it was.
    CommentedIniFile copy(other);
    const std::lock_guard guard(saveMutex_);
    sections_.swap(copy.sections_);
    comments_.swap(copy.comments_);
  }
  return *this;
}

CommentedIniFile& CommentedIniFile::operator=(CommentedIniFile&& other) noexcept {
  if (this != &other) {
    const std::lock_guard guard(saveMutex_);
    sections_ = std::move(other.sections_);
    comments_ = std::move(other.comments_);
  }
  return *this;
}

void CommentedIniFile::Read(IO::Stream& stream) {
  // The marks are loaded once, so a change made by another thread during the parse does not affect
  // the later lines.
  const char16_t delimiterMark = Delimiter();
  const char16_t open = SectionOpen();
  const char16_t close = SectionClose();
  const char16_t comment = CommentMark();
  const char16_t alternativeComment = AlternativeCommentMark();

  IO::StreamReader reader(stream, IO::Encoding::Utf8());
  // Null until the first section line; key lines above it are ignored.
  KeyMap* section = nullptr;
  std::u16string sectionName;
  // The comment waiting for the next key or section line. Blank and unrecognised lines do not use
  // it up.
  std::optional<std::u16string> pending;
  while (const std::optional<std::u16string> raw = reader.ReadLine()) {
    const std::u16string_view line = TrimView(*raw);
    if (line.empty()) continue;
    if (line.front() == comment || line.front() == alternativeComment) {
      // A later comment line replaces an earlier one; a bare mark changes nothing.
      if (line.size() > 1) pending = std::u16string(line.substr(1));
      continue;
    }
    // The first delimiter splits the line, so "a=b=c" gives the key "a" and the value "b=c". Text
    // can thus allow the delimiter in values but not in keys.
    const std::size_t at = line.find(delimiterMark);
    // Tested before the section form: inside a section, "[a=b]" is read as the key "[a" with the
    // value "b]". That is why Text rejects a section name holding the delimiter.
    if (section != nullptr && at != std::u16string_view::npos && at > 0) {
      // A key line. An empty value counts: a key saved with one reads back.
      const std::u16string key = TrimEnd(line.substr(0, at));
      if (pending) {
        comments_.insert_or_assign(CommentKey(sectionName, key), std::move(*pending));
        pending.reset();
      }
      section->insert_or_assign(key, TrimStart(line.substr(at + 1)));
    } else if (line.size() > 2 && line.front() == open && line.back() == close) {
      // "[ ]" trims to the empty name, the form in which Text writes that section.
      sectionName = Trim(line.substr(1, line.size() - 2));
      // The empty name's comment key is that of the end-of-file comment, so a comment
      // above that section is dropped rather than moved to the end.
      if (pending) {
        if (!sectionName.empty()) comments_.insert_or_assign(sectionName, std::move(*pending));
        pending.reset();
      }
      // A repeated section line continues the first section of that name, and a repeated key there
      // replaces the earlier value.
      section = &sections_.try_emplace(sectionName).first->second;
    }
  }
  if (pending) comments_.try_emplace(EndOfFileCommentKey, std::move(*pending));
}

std::u16string CommentedIniFile::Text() const {
  const char16_t delimiterMark = Delimiter();
  const char16_t open = SectionOpen();
  const char16_t close = SectionClose();
  const char16_t comment = CommentMark();
  const char16_t alternativeComment = AlternativeCommentMark();

  std::u16string text;
  // Writes nothing for an absent or empty comment. The main comment mark is used even if the
  // comment was read with the alternative one.
  auto commentLine = [&](std::u16string_view key) {
    const auto found = comments_.find(key);
    if (found == comments_.end() || found->second.empty()) return;
    if (HasLineBreak(found->second)) Unwritable(u"comment", found->second, u"it holds a line break");
    text.push_back(comment);
    text.append(found->second);
    text.push_back(u'\n');
  };
  for (const auto& [name, keys] : sections_) {
    if (HasLineBreak(name)) Unwritable(u"section name", name, u"it holds a line break");
    if (Contains(name, delimiterMark))
      Unwritable(u"section name", name, u"it holds the key-value delimiter");
    // For the empty name this lookup would find the end-of-file comment and write it here as well
    // as at the end.
    if (!name.empty()) commentLine(name);
    text.push_back(open);
    // "[]" would not read as a section line; the blank between the marks trims away.
    text.append(name.empty() ? u" " : name);
    text.push_back(close);
    text.push_back(u'\n');
    for (const auto& [key, value] : keys) {
      // Checked in trimmed form because Read trims the line first: a key " ;a" would come back as
      // a comment.
      const std::u16string_view trimmed = TrimView(key);
      if (trimmed.empty()) Unwritable(u"key", key, u"it is empty");
      if (HasLineBreak(key)) Unwritable(u"key", key, u"it holds a line break");
      if (Contains(key, delimiterMark)) Unwritable(u"key", key, u"it holds the key-value delimiter");
      if (trimmed.front() == comment || trimmed.front() == alternativeComment)
        Unwritable(u"key", key, u"it starts with a comment mark");
      if (HasLineBreak(value)) Unwritable(u"value", value, u"it holds a line break");
      commentLine(CommentKey(name, key));
      text.append(key);
      text.push_back(delimiterMark);
      text.append(value);
      text.push_back(u'\n');
    }
  }
  commentLine(EndOfFileCommentKey);
  return text;
}

void CommentedIniFile::Save(std::u16string_view path) const {
  const std::lock_guard guard(saveMutex_);
  // Text runs before the file is touched, so an entry that cannot be written throws with the old
  // file still in place.
  const std::vector<std::uint8_t> bytes = IO::Encoding::Utf8().GetBytes(Text());
  IO::File::WriteAtomically(path, [&](IO::Stream& stream) { stream.Write(bytes); });
}

void CommentedIniFile::Save(IO::Stream& stream) const {
  const std::lock_guard guard(saveMutex_);
  // Built in full before the writer exists, so a rejected entry leaves no partial text in the
  // stream.
  const std::u16string text = Text();
  IO::StreamWriter writer(stream, IO::Encoding::Utf8());
  writer.Write(text);
  writer.Flush();
}

}  // namespace Calvaron::Framework
