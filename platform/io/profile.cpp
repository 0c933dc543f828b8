#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/profile.h>
#include <calvaron/platform/text.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Calvaron::Framework::IO {
namespace {

// ---------------------------------------------------------------------------------------
// Arguments

void CheckPath(std::u16string_view path) {
  if (path.empty()) throw ArgumentException(u"The path is empty.", u"path");
  if (Contains(path, u'\0')) throw ArgumentException(u"The path holds U+0000.", u"path");
}

void CheckName(std::u16string_view text, const char16_t* paramName) {
  for (const char16_t c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\0')
      throw ArgumentException(
          std::u16string(u"The ") + paramName +
              u" must not hold a line break or U+0000: it would change the structure of the file.",
          paramName);
  }
}

// ---------------------------------------------------------------------------------------
// File errors

std::u16string Quoted(std::u16string_view path) { return u"\"" + std::u16string(path) + u"\""; }

[[noreturn]] void ThrowFileError(int error, std::u16string_view action, std::u16string_view path) {
  const std::u16string message = u"Could not " + std::u16string(action) + u" " + Quoted(path) +
                                 u": " + FromUtf8(std::generic_category().message(error));
  switch (error) {
    case EACCES:
    case EPERM:
      throw SecurityException(message);
    case ENOENT:
      throw FileNotFoundException(message);
    default:
      throw IOException(message);
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int Get() const noexcept { return fd_; }
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);  // closing also drops the flock of this descriptor
    fd_ = fd;
  }

 private:
  int fd_;
};

int OpenRetrying(const char* file, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(file, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::vector<std::uint8_t> ReadDescriptor(int fd, std::u16string_view path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowFileError(errno, u"read", path);
  if (S_ISDIR(info.st_mode))
    throw IOException(u"The path " + Quoted(path) + u" names a directory, not a file.");
  std::vector<std::uint8_t> bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t block[65536];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, u"read", path);
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), block, block + count);
  }
  return bytes;
}

// The bytes of the file, or none when the file or its directory is missing. Replacing
// writes rename a complete file into place, so reading needs no lock.
std::vector<std::uint8_t> ReadForQuery(std::u16string_view path) {
  const std::string file = ToUtf8(path);
  Descriptor fd(OpenRetrying(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    ThrowFileError(errno, u"open", path);
  }
  return ReadDescriptor(fd.Get(), path);
}

// One mutex per file (by absolute, normalised name) for the writers of this process.
// Entries die with their last user; expired ones are swept as the table grows.
std::shared_ptr<std::mutex> FileMutex(const std::string& file) {
  std::string key;
  try {
    key = std::filesystem::absolute(std::filesystem::path(file)).lexically_normal().string();
  } catch (const std::exception&) {
    key = file;  // no current directory: the name as given still serves within the process
  }
  static std::mutex tableMutex;
  static std::unordered_map<std::string, std::weak_ptr<std::mutex>> table;
  static std::size_t sweepAt = 64;
  const std::lock_guard guard(tableMutex);
  std::weak_ptr<std::mutex>& slot = table[key];
  std::shared_ptr<std::mutex> mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  if (table.size() >= sweepAt) {
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    sweepAt = std::max<std::size_t>(64, table.size() * 2);
  }
  return mutex;
}

// Holds an exclusive flock on the file now at `path`. The lock is taken on the file
// and then checked to be still the one the path names: a writer that replaced the
// file in the meantime renamed a new file into place, whose lock is the one that
// counts, so the loop opens that one.
struct FileLock {
  Descriptor fd;
  bool created = false;  // this lock created the (empty) file
};

bool AcquireFileLock(const std::string& file, std::u16string_view path, bool create,
                     FileLock& lock) {
  for (;;) {
    lock.created = false;
    lock.fd.Reset(OpenRetrying(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (lock.fd.Get() < 0) {
      if (errno != ENOENT) ThrowFileError(errno, u"open", path);
      if (!create) return false;
      lock.fd.Reset(OpenRetrying(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (lock.fd.Get() < 0) {
        if (errno == EEXIST) continue;  // another writer was quicker
        if (errno == ENOENT)
          throw DirectoryNotFoundException(u"Could not find a part of the path " + Quoted(path) +
                                           u".");
        ThrowFileError(errno, u"create", path);
      }
      lock.created = true;
    }
    int result;
    do result = ::flock(lock.fd.Get(), LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) ThrowFileError(errno, u"lock", path);
    struct stat held {}, named {};
    if (::fstat(lock.fd.Get(), &held) != 0) ThrowFileError(errno, u"lock", path);
    if (::stat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      return true;
  }
}

// Removes the empty file that a failed write created, unless another writer has put a
// file of its own there.
void RemoveCreatedFile(const std::string& file, const FileLock& lock) noexcept {
  struct stat held {}, named {};
  if (::fstat(lock.fd.Get(), &held) == 0 && held.st_size == 0 &&
      ::stat(file.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
      named.st_dev == held.st_dev)
    ::unlink(file.c_str());
}

// ---------------------------------------------------------------------------------------
// The document: the file's lines, each with its original bytes where they can be kept.

enum class Form { Utf8, Utf16LE, Utf16BE, Other };

struct Line {
  std::u16string text;  // without its end
  std::string raw;      // the original UTF-8 bytes of text, while !changed (UTF-8 files)
  bool changed = false;
  std::u16string end;  // u"\n", u"\r\n", u"\r", or empty for a last line without end

  void SetText(std::u16string value) {
    text = std::move(value);
    raw.clear();
    changed = true;
  }
};

struct Document {
  Form form = Form::Utf8;
  const Encoding* encoding = nullptr;  // the encoding of Form::Other
  std::vector<std::uint8_t> preamble;
  std::vector<Line> lines;
  std::vector<std::uint8_t> trailer;  // an odd last byte of a UTF-16 file
  std::u16string newline = u"\n";     // the end of new lines: that of the file's first line
};

template <typename Unit, typename Emit>
void SplitLines(const std::basic_string_view<Unit> text, Emit emit) {
  // Lines end at LF or CR LF; a CR alone is part of the line's text, unless the text
  // holds no LF at all, when CR is the file's line break. (Splitting at every CR would
  // cut `k=x\ry` short and could make CR the break of every line written later.)
  const bool breaksAtCr = text.find(Unit('\n')) == std::basic_string_view<Unit>::npos;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const Unit c = text[i];
    const bool crlf = c == Unit('\r') && i + 1 < text.size() && text[i + 1] == Unit('\n');
    if (c == Unit('\n') || crlf || (c == Unit('\r') && breaksAtCr)) {
      const std::u16string_view end = crlf ? u"\r\n" : (c == Unit('\n') ? u"\n" : u"\r");
      emit(text.substr(start, i - start), end);
      i += crlf ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) emit(text.substr(start), std::u16string_view());
}

Document Parse(std::span<const std::uint8_t> bytes) {
  Document doc;
  int preambleLength = 0;
  const Encoding* detected = Encoding::DetectByteOrderMark(bytes, preambleLength);
  if (detected != nullptr) {
    switch (detected->CodePage()) {
      case 65001: doc.form = Form::Utf8; break;
      case 1200: doc.form = Form::Utf16LE; break;
      case 1201: doc.form = Form::Utf16BE; break;
      default: doc.form = Form::Other; doc.encoding = detected; break;
    }
  }
  const auto preambleSize = static_cast<std::size_t>(preambleLength);
  doc.preamble.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(preambleSize));
  const std::span<const std::uint8_t> body = bytes.subspan(preambleSize);

  switch (doc.form) {
    case Form::Utf8: {
      // CR and LF bytes never occur inside a multi-byte sequence, so lines split on
      // bytes and keep their exact bytes, malformed ones included.
      const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
      SplitLines(text, [&](std::string_view raw, std::u16string_view end) {
        doc.lines.push_back(Line{FromUtf8(raw), std::string(raw), false, std::u16string(end)});
      });
      break;
    }
    case Form::Utf16LE:
    case Form::Utf16BE: {
      // Code units are taken as they are, lone surrogates included, so nothing changes
      // on the way back.
      std::u16string units(body.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned first = body[2 * i];
        const unsigned second = body[2 * i + 1];
        units[i] = static_cast<char16_t>(doc.form == Form::Utf16LE ? first | (second << 8)
                                                                   : (first << 8) | second);
      }
      if (body.size() % 2 != 0) doc.trailer.push_back(body.back());
      SplitLines(std::u16string_view(units), [&](std::u16string_view text,
                                                 std::u16string_view end) {
        doc.lines.push_back(Line{std::u16string(text), {}, false, std::u16string(end)});
      });
      break;
    }
    case Form::Other: {
      const std::u16string text = doc.encoding->GetString(body);
      SplitLines(std::u16string_view(text), [&](std::u16string_view line,
                                                std::u16string_view end) {
        doc.lines.push_back(Line{std::u16string(line), {}, false, std::u16string(end)});
      });
      break;
    }
  }
  for (const Line& line : doc.lines) {
    if (!line.end.empty()) {
      doc.newline = line.end;
      break;
    }
  }
  return doc;
}

std::vector<std::uint8_t> Serialize(const Document& doc) {
  std::vector<std::uint8_t> bytes(doc.preamble);
  auto append16 = [&](std::u16string_view units) {
    for (const char16_t unit : units) {
      const auto low = static_cast<std::uint8_t>(unit & 0xFF);
      const auto high = static_cast<std::uint8_t>(unit >> 8);
      if (doc.form == Form::Utf16LE) {
        bytes.push_back(low);
        bytes.push_back(high);
      } else {
        bytes.push_back(high);
        bytes.push_back(low);
      }
    }
  };
  for (const Line& line : doc.lines) {
    switch (doc.form) {
      case Form::Utf8: {
        const std::string text = line.changed ? ToUtf8(line.text) : line.raw;
        const std::string end = ToUtf8(line.end);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), end.begin(), end.end());
        break;
      }
      case Form::Utf16LE:
      case Form::Utf16BE:
        append16(line.text);
        append16(line.end);
        break;
      case Form::Other: {
        const std::vector<std::uint8_t> encoded = doc.encoding->GetBytes(line.text + line.end);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        break;
      }
    }
  }
  bytes.insert(bytes.end(), doc.trailer.begin(), doc.trailer.end());
  return bytes;
}

// ---------------------------------------------------------------------------------------
// Lines

enum class Kind { Blank, Comment, Section, Entry, Other };

struct Classified {
  Kind kind = Kind::Other;
  std::u16string_view name;   // the section name or the key
  std::u16string_view value;  // the value of an entry
};

Classified Classify(std::u16string_view text) {
  const std::u16string_view line = TrimView(text);
  if (line.empty()) return {Kind::Blank, {}, {}};
  if (line.front() == u';' || line.front() == u'#') return {Kind::Comment, {}, {}};
  if (line.front() == u'[') {
    const std::size_t close = line.find(u']');
    if (close == std::u16string_view::npos) return {};
    return {Kind::Section, TrimView(line.substr(1, close - 1)), {}};
  }
  const std::size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return {};
  const std::u16string_view key = TrimView(line.substr(0, equals));
  if (key.empty()) return {};
  return {Kind::Entry, key, TrimView(line.substr(equals + 1))};
}

// Calls visit(index, classified line, whether the line lies in `section`) for every line.
template <typename Visit>
void Walk(const Document& doc, std::u16string_view section, Visit visit) {
  bool inSection = false;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const Classified line = Classify(doc.lines[i].text);
    if (line.kind == Kind::Section) inSection = EqualsIgnoreCase(line.name, section);
    visit(i, line, inSection);
  }
}

std::optional<std::u16string> FindValue(const Document& doc, std::u16string_view section,
                                        std::u16string_view key) {
  std::optional<std::u16string> found;
  Walk(doc, section, [&](std::size_t, const Classified& line, bool inSection) {
    if (!found && inSection && line.kind == Kind::Entry && EqualsIgnoreCase(line.name, key))
      found = std::u16string(line.value);
  });
  return found;
}

void AppendItem(std::u16string& listing, std::u16string_view item, bool unique) {
  if (unique) {
    std::size_t start = 0;
    while (start < listing.size()) {
      const std::size_t end = listing.find(u'\0', start);
      if (EqualsIgnoreCase(std::u16string_view(listing).substr(start, end - start), item)) return;
      start = end + 1;
    }
  }
  listing.append(item);
  listing.push_back(u'\0');
}

// The replacement text of an entry line: the line up to its `=` and the white space
// after it as they were, then the new value.
std::u16string ReplaceValue(std::u16string_view text, std::u16string_view value) {
  const std::size_t equals = text.find(u'=');
  std::size_t valueStart = equals + 1;
  while (valueStart < text.size() && IsWhiteSpace(text[valueStart])) ++valueStart;
  std::u16string result(text.substr(0, value.empty() ? equals + 1 : valueStart));
  result.append(value);
  return result;
}

void Insert(Document& doc, std::size_t position, std::u16string text) {
  if (position > 0 && doc.lines[position - 1].end.empty()) doc.lines[position - 1].end = doc.newline;
  Line line;
  line.changed = true;
  line.text = std::move(text);
  line.end = doc.newline;
  doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
}

bool SetValue(Document& doc, std::u16string_view section, std::u16string_view key,
              std::u16string_view value) {
  std::optional<std::size_t> entry;
  std::optional<std::size_t> header;        // the first block of the section
  std::optional<std::size_t> lastOfBlock;   // its last entry, or its header
  bool inFirstBlock = false;
  Walk(doc, section, [&](std::size_t i, const Classified& line, bool inSection) {
    if (line.kind == Kind::Section) {
      inFirstBlock = inSection && !header;
      if (inFirstBlock) header = lastOfBlock = i;
    } else if (line.kind == Kind::Entry && inSection) {
      if (!entry && EqualsIgnoreCase(line.name, key)) entry = i;
      if (inFirstBlock) lastOfBlock = i;
    }
  });
  if (entry) {
    Line& line = doc.lines[*entry];
    std::u16string replaced = ReplaceValue(line.text, value);
    if (replaced == line.text) return false;
    line.SetText(std::move(replaced));
    return true;
  }
  std::u16string text = std::u16string(key) + u"=" + std::u16string(value);
  if (lastOfBlock) {
    Insert(doc, *lastOfBlock + 1, std::move(text));
    return true;
  }
  if (!doc.lines.empty() && Classify(doc.lines.back().text).kind != Kind::Blank)
    Insert(doc, doc.lines.size(), std::u16string());
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on literal + string at -O3.
  std::u16string sectionLine;
  sectionLine.reserve(section.size() + 2);
  sectionLine.push_back(u'[');
  sectionLine.append(section);
  sectionLine.push_back(u']');
  Insert(doc, doc.lines.size(), std::move(sectionLine));
  Insert(doc, doc.lines.size(), std::move(text));
  return true;
}

bool RemoveKey(Document& doc, std::u16string_view section, std::u16string_view key) {
  std::vector<std::size_t> doomed;
  Walk(doc, section, [&](std::size_t i, const Classified& line, bool inSection) {
    if (inSection && line.kind == Kind::Entry && EqualsIgnoreCase(line.name, key))
      doomed.push_back(i);
  });
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*it));
  return !doomed.empty();
}

// A section's block runs from the comment lines right above its section line to the
// comment lines right above the next section line, which belong to that section.
bool RemoveSection(Document& doc, std::u16string_view section) {
  std::vector<Kind> kinds;
  kinds.reserve(doc.lines.size());
  for (const Line& line : doc.lines) kinds.push_back(Classify(line.text).kind);
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  Walk(doc, section, [&](std::size_t i, const Classified& line, bool inSection) {
    if (line.kind != Kind::Section || !inSection) return;
    std::size_t begin = i;
    while (begin > 0 && kinds[begin - 1] == Kind::Comment) --begin;
    std::size_t next = i + 1;
    while (next < kinds.size() && kinds[next] != Kind::Section) ++next;
    std::size_t end = next;
    if (next < kinds.size())
      while (end > i + 1 && kinds[end - 1] == Kind::Comment) --end;
    blocks.emplace_back(begin, end);
  });
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(it->first),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  if (!blocks.empty() && !doc.lines.empty() && Classify(doc.lines.back().text).kind == Kind::Blank &&
      blocks.back().first >= doc.lines.size())
    doc.lines.pop_back();  // the blank line that separated the removed last section
  return !blocks.empty();
}

// Reads, edits and replaces the file under the file's mutex and flock. `edit` returns
// whether it changed the document.
template <typename Edit>
void Modify(std::u16string_view path, bool createWhenMissing, Edit edit) {
  const std::string file = ToUtf8(path);
  const std::shared_ptr<std::mutex> mutex = FileMutex(file);
  const std::lock_guard guard(*mutex);
  FileLock lock;
  if (!AcquireFileLock(file, path, createWhenMissing, lock)) return;
  try {
    const std::vector<std::uint8_t> before = ReadDescriptor(lock.fd.Get(), path);
    Document doc = Parse(before);
    if (!edit(doc)) {
      if (lock.created) RemoveCreatedFile(file, lock);
      return;
    }
    const std::vector<std::uint8_t> after = Serialize(doc);
    if (after == before) return;
    File::WriteAtomically(path, [&](Stream& stream) { stream.Write(after); });
  } catch (...) {
    if (lock.created) RemoveCreatedFile(file, lock);
    throw;
  }
}

}  // namespace

std::u16string PrivateProfile::GetString(std::u16string_view section, std::u16string_view key,
                                         std::u16string_view defaultValue,
                                         std::u16string_view path) {
  CheckName(section, u"section");
  CheckName(key, u"key");
  CheckPath(path);
  const Document doc = Parse(ReadForQuery(path));
  std::optional<std::u16string> value = FindValue(doc, TrimView(section), TrimView(key));
  return value ? std::move(*value) : std::u16string(defaultValue);
}

int PrivateProfile::GetInt(std::u16string_view section, std::u16string_view key, int defaultValue,
                           std::u16string_view path) {
  CheckName(section, u"section");
  CheckName(key, u"key");
  CheckPath(path);
  const Document doc = Parse(ReadForQuery(path));
  const std::optional<std::u16string> value = FindValue(doc, TrimView(section), TrimView(key));
  if (!value) return defaultValue;
  const std::u16string_view text = *value;
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  const std::size_t digitsStart = i;
  constexpr std::int64_t limit = std::int64_t{INT_MAX} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > limit)
      throw OverflowException(u"The value \"" + *value + u"\" of key \"" + std::u16string(key) +
                              u"\" lies outside the range of a 32-bit integer.");
  }
  if (i == digitsStart) return defaultValue;
  if (!negative && magnitude == limit)
    throw OverflowException(u"The value \"" + *value + u"\" of key \"" + std::u16string(key) +
                            u"\" lies outside the range of a 32-bit integer.");
  return static_cast<int>(negative ? -magnitude : magnitude);
}

std::u16string PrivateProfile::GetKeyNames(std::u16string_view section,
                                           std::u16string_view path) {
  CheckName(section, u"section");
  CheckPath(path);
  const Document doc = Parse(ReadForQuery(path));
  std::u16string listing;
  Walk(doc, TrimView(section), [&](std::size_t, const Classified& line, bool inSection) {
    if (inSection && line.kind == Kind::Entry) AppendItem(listing, line.name, true);
  });
  return listing;
}

std::u16string PrivateProfile::GetSection(std::u16string_view section, std::u16string_view path) {
  CheckName(section, u"section");
  CheckPath(path);
  const Document doc = Parse(ReadForQuery(path));
  std::u16string listing;
  Walk(doc, TrimView(section), [&](std::size_t, const Classified& line, bool inSection) {
    if (!inSection || line.kind != Kind::Entry) return;
    listing.append(line.name);
    listing.push_back(u'=');
    listing.append(line.value);
    listing.push_back(u'\0');
  });
  return listing;
}

std::u16string PrivateProfile::GetSectionNames(std::u16string_view path) {
  CheckPath(path);
  const Document doc = Parse(ReadForQuery(path));
  std::u16string listing;
  for (const Line& line : doc.lines) {
    const Classified classified = Classify(line.text);
    if (classified.kind == Kind::Section) AppendItem(listing, classified.name, true);
  }
  return listing;
}

void PrivateProfile::WriteString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view value, std::u16string_view path) {
  CheckName(section, u"section");
  CheckName(key, u"key");
  CheckName(value, u"value");
  CheckPath(path);
  const std::u16string_view sectionName = TrimView(section);
  const std::u16string_view keyName = TrimView(key);
  if (Contains(sectionName, u']'))
    throw ArgumentException(u"A section name must not hold ']'.", u"section");
  if (keyName.empty()) throw ArgumentException(u"The key is empty.", u"key");
  if (Contains(keyName, u'=')) throw ArgumentException(u"A key must not hold '='.", u"key");
  if (keyName.front() == u';' || keyName.front() == u'#' || keyName.front() == u'[')
    throw ArgumentException(u"A key must not start with ';', '#' or '['.", u"key");
  const std::u16string_view text = TrimView(value);
  Modify(path, true, [&](Document& doc) { return SetValue(doc, sectionName, keyName, text); });
}

void PrivateProfile::DeleteKey(std::u16string_view section, std::u16string_view key,
                               std::u16string_view path) {
  CheckName(section, u"section");
  CheckName(key, u"key");
  CheckPath(path);
  Modify(path, false,
         [&](Document& doc) { return RemoveKey(doc, TrimView(section), TrimView(key)); });
}

void PrivateProfile::DeleteSection(std::u16string_view section, std::u16string_view path) {
  CheckName(section, u"section");
  CheckPath(path);
  Modify(path, false, [&](Document& doc) { return RemoveSection(doc, TrimView(section)); });
}

}  // namespace Calvaron::Framework::IO
