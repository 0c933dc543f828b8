/*
 * Packs a directory tree into one gzip-compressed file and extracts it again. Each entry is a name
 * length in UTF-16 units, the name, a data length and the data, with numbers and units stored low
 * byte first; the form with an identifier puts an uncompressed header before the gzip data.
 * Packing lists and sorts the files first and then streams them one by one. Extraction checks each
 * name, walks to its directory through descriptors and renames a finished temporary file into
 * place. Deploy builds on this under a lock: it compares identifiers, removes the installed one,
 * extracts, and relies on the new identifier being written last.
 */
#include <calvaron/io/directorypackage.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include "streamio.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Calvaron::Framework::IO {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t Chunk = 64 * 1024;
// The identifier takes the 16 bytes after the version byte.
constexpr std::size_t HeaderSize = 17;  // version byte and identifier

fs::path ToPath(std::u16string_view path) { return fs::path(ToUtf8(path)); }

std::u16string Quoted(std::u16string_view name) { return u"'" + std::u16string(name) + u"'"; }

[[noreturn]] void ThrowSystem(const std::u16string& what, int error) {
  throw IOException(what + u": " + FromUtf8(std::strerror(error)));
}

// A file descriptor closed with its owner.
class Descriptor {
 public:
  // The value -1 stands for no descriptor.
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  // The source is left at -1, so a descriptor has one owner and is closed once.
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  // Ignores a failed close; code that must know whether its data was written calls Close instead.
  void Reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes and reports a failure of the close (a late write error).
  int Close() noexcept {
    // The field is cleared before the result is known, so the destructor does not close the same
    // number again, which another thread may have been given by then.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes the whole span. One write may take only a part, so the rest is offered again, and a call
// interrupted by a signal is repeated.
void WriteDescriptor(int fd, std::span<const std::uint8_t> bytes, const std::u16string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(u"Cannot write " + Quoted(name), errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

// Makes one successful read, which may return fewer bytes than asked for; zero means the end of
// the file. Callers that need more must loop.
std::size_t ReadDescriptor(int fd, std::span<std::uint8_t> buffer, const std::u16string& name) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowSystem(u"Cannot read " + Quoted(name), errno);
  }
}

// Stores the low byte first: 258 becomes 02 01 00 00. The unsigned copy keeps the shifts free of
// sign bits.
void PutInt32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The reverse of PutInt32. Four bytes of FF give -1, so callers must test for negative lengths
// before using the result as a size.
std::int32_t GetInt32(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// ---------------------------------------------------------------------------------------
// Names

bool HasUnpairedSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate must be followed by a low one, and the pair is then skipped together: D83D
    // DE00 passes, D83D alone does not.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

[[noreturn]] void RefuseName(std::u16string_view name, const char16_t* why) {
  throw InvalidDataException(u"The package entry " + Quoted(name) + u" is refused: " + why);
}

// The levels of an entry name below the target directory, in UTF-8.
std::vector<std::string> NormaliseName(std::u16string_view name) {
  // The system calls take names as C strings, which would end at this character and so name
  // another file.
  if (name.find(u'\0') != std::u16string_view::npos) RefuseName(name, u"it holds U+0000.");
  // An unpaired surrogate has no valid UTF-8 form.
  if (HasUnpairedSurrogate(name)) RefuseName(name, u"it holds an unpaired surrogate.");
  std::u16string text(name);
  // Done before the tests below, so a leading backslash counts as an absolute path too and
  // "a\\..\\b" is split into levels.
  std::replace(text.begin(), text.end(), u'\\', u'/');  // names written on other systems
  if (text.empty()) RefuseName(name, u"it is empty.");
  if (text.front() == u'/') RefuseName(name, u"it is an absolute path.");
  std::vector<std::string> levels;
  std::size_t total = 0;
  std::size_t start = 0;
  // The last level sets start to one past the size, which ends the loop. After a trailing slash
  // one more round sees an empty level and skips it.
  while (start <= text.size()) {
    std::size_t end = text.find(u'/', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view level(text.data() + start, end - start);
    start = end + 1;
    // Doubled slashes and single dots add nothing: "a//./b" gives the levels a and b.
    if (level.empty() || level == u".") continue;
    // Resolved on the text alone: "a/../b" becomes b, while "a/../../b" is refused because no
    // level is left to remove.
    if (level == u"..") {
      if (levels.empty()) RefuseName(name, u"it leads outside the target directory.");
      levels.pop_back();
      continue;
    }
    std::string utf8 = ToUtf8(level);
    // The limit counts bytes, so it is tested on the UTF-8 form and not on the UTF-16 units.
    if (utf8.size() > NAME_MAX) RefuseName(name, u"a level is longer than the system allows.");
    // The extra one stands for the separator. A level that a later ".." removes still counts
    // towards the total.
    total += utf8.size() + 1;
    levels.push_back(std::move(utf8));
  }
  // Reached by names such as "." or "a/..", which leave no level for a file.
  if (levels.empty()) RefuseName(name, u"it names no file.");
  if (total > PATH_MAX) RefuseName(name, u"it is longer than the system allows.");
  return levels;
}

// ---------------------------------------------------------------------------------------
// Writing files below a target directory without following links.

std::string TemporaryName(const std::string& name) {
  // The process number keeps names of different processes apart, the counter those of threads and
  // calls within one process.
  static std::atomic<unsigned> counter{0};
  // Cutting the name at 200 bytes leaves room for the numbers and the ending within one level.
  const std::string prefix = "." + name.substr(0, std::min<std::size_t>(name.size(), 200));
  return prefix + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".part";
}

class TargetDirectory {
 public:
  // Nothing is created yet; the root is made and opened when the first file is written, so a
  // package without entries makes no directory.
  explicit TargetDirectory(fs::path root) : root_(std::move(root)) {}

  // Writes `length` bytes from `source` to the file at `levels`, through a temporary
  // file renamed into place. The end of `source` before `length` bytes raises
  // InvalidDataException and leaves nothing behind.
  void WriteFile(const std::vector<std::string>& levels, Stream& source, std::int64_t length,
                 std::u16string_view entry) {
    // The create, rename and unlink calls below all work relative to this descriptor, so they stay
    // in the same directory even if its path is changed meanwhile.
    const Descriptor directory = OpenParent(levels, entry);
    const std::string& name = levels.back();
    const std::string temporary = TemporaryName(name);
    // O_EXCL makes the call fail if the name exists already, so no other file is written into.
    Descriptor file(::openat(directory.Get(), temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.Valid()) ThrowSystem(u"Cannot create a file for " + Quoted(entry), errno);
    try {
      // The buffer is no larger than the data. A length of zero gives an empty buffer, skips the
      // loop and still creates an empty file.
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
          std::min<std::int64_t>(length, static_cast<std::int64_t>(Chunk))));
      std::int64_t left = length;
      while (left > 0) {
        const auto piece = std::span(buffer).first(
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()))));
        const std::size_t got = Detail::ReadFully(source, piece);
        // ReadFully returns less than asked only at the end of the source, so a short piece means
        // missing data.
        if (got < piece.size())
          throw InvalidDataException(u"The package ends inside the data of " + Quoted(entry) + u".");
        WriteDescriptor(file.Get(), piece, std::u16string(entry));
        left -= static_cast<std::int64_t>(got);
      }
      // Closed before the rename, so that a write error reported this late leaves the earlier file
      // under the final name.
      if (const int error = file.Close(); error != 0)
        ThrowSystem(u"Cannot write " + Quoted(entry), error);
      // rename replaces whatever has the name (a planted link included) without
      // following it.
      if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0)
        ThrowSystem(u"Cannot put " + Quoted(entry) + u" in place", errno);
    } catch (...) {
      // Does nothing if Close has already run, because the descriptor is then -1.
      file.Reset();
      ::unlinkat(directory.Get(), temporary.c_str(), 0);
      throw;
    }
  }

 private:
  // Opens (making when missing) each directory level but the last, never through a link.
  Descriptor OpenParent(const std::vector<std::string>& levels, std::u16string_view entry) {
    // Opened once and kept for all later entries.
    if (!root_fd_.Valid()) {
      std::error_code error;
      // The error is not examined, since the open below reports a directory that could not be
      // made.
      fs::create_directories(root_, error);
      // There is no O_NOFOLLOW here: the target itself may be a symbolic link, and only the levels
      // below it may not.
      root_fd_ = Descriptor(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!root_fd_.Valid())
        ThrowSystem(u"Cannot open the target directory " + Quoted(FromUtf8(root_.string())), errno);
    }
    // The walk closes each directory that it leaves, so it starts from a duplicate and root_fd_
    // stays open.
    Descriptor current(::dup(root_fd_.Get()));
    if (!current.Valid()) ThrowSystem(u"Cannot open the target directory", errno);
    // Stops before the last level, which is the file name: for a/b/c.txt it opens a and then b.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
      const char* level = levels[i].c_str();
      constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      Descriptor next(::openat(current.Get(), level, Flags));
      if (!next.Valid() && errno == ENOENT) {
        // EEXIST means that someone else made the name in between; the second open decides whether
        // it is a usable directory.
        if (::mkdirat(current.Get(), level, 0777) != 0 && errno != EEXIST)
          ThrowSystem(u"Cannot make a directory for " + Quoted(entry), errno);
        next = Descriptor(::openat(current.Get(), level, Flags));
      }
      if (!next.Valid()) {
        if (errno == ELOOP || errno == ENOTDIR)
          throw IOException(u"The path of " + Quoted(entry) +
                            u" passes a symbolic link or a file; it is not followed.");
        ThrowSystem(u"Cannot open a directory for " + Quoted(entry), errno);
      }
      // The move assignment closes the directory one level up.
      current = std::move(next);
    }
    return current;
  }

  fs::path root_;
  Descriptor root_fd_;
};

// ---------------------------------------------------------------------------------------
// Entries

void ExtractEntries(Stream& package, const fs::path& target,
                    const DirectoryPackage::ProgressCallback& progress) {
  // Decompresses while reading, so entries are handled strictly in order and must be consumed
  // completely, one after another.
  GZipStream zip(package, CompressionMode::Decompress);
  TargetDirectory directory(target);
  std::array<std::uint8_t, 4> field;
  std::vector<std::uint8_t> nameBytes;
  for (;;) {
    const std::size_t got = Detail::ReadFully(zip, field);
    // No bytes at all is the regular end of the package; one to three bytes are a damaged length
    // field.
    if (got == 0) break;
    if (got < field.size())
      throw InvalidDataException(u"The package ends with " + ToText(static_cast<int>(got)) +
                                 u" stray bytes.");
    const std::int32_t nameLength = GetInt32(field.data());
    // Both limits are tested before the length is used, as a negative value would turn into a huge
    // size in the cast below.
    if (nameLength < 0) throw OverflowException(u"A package entry declares a negative name length.");
    if (nameLength > DirectoryPackage::MaxNameLength)
      throw InvalidDataException(u"A package entry declares a name of " + ToText(nameLength) +
                                 u" characters, more than the system allows.");
    nameBytes.resize(static_cast<std::size_t>(nameLength) * 2);
    if (Detail::ReadFully(zip, nameBytes) < nameBytes.size())
      throw InvalidDataException(u"The package ends inside an entry name.");
    std::u16string name(static_cast<std::size_t>(nameLength), u'\0');
    for (std::size_t i = 0; i < name.size(); ++i)
      name[i] = static_cast<char16_t>(nameBytes[2 * i] | (nameBytes[2 * i + 1] << 8));
    // The name is checked before the callback hears of it and before anything is written for the
    // entry.
    const std::vector<std::string> levels = NormaliseName(name);
    if (Detail::ReadFully(zip, field) < field.size())
      throw InvalidDataException(u"The package ends inside the entry " + Quoted(name) + u".");
    const std::int32_t dataLength = GetInt32(field.data());
    if (dataLength < 0)
      throw OverflowException(u"The package entry " + Quoted(name) + u" declares a negative length.");
    // Called before the file is written, so a reported name may still fail. An exception, here or
    // later, stops the extraction and leaves the files of earlier entries in place.
    if (progress) progress(name);
    // Takes exactly dataLength bytes from the stream, which leaves it at the next entry's name
    // length.
    directory.WriteFile(levels, zip, dataLength, name);
  }
  zip.Close();
}

// Runs a file-system step, turning the standard library's error into the library's.
template <typename F>
decltype(auto) FileSystem(F&& step) {
  // Only filesystem_error is translated; other exceptions pass through unchanged.
  try {
    return step();
  } catch (const fs::filesystem_error& e) {
    throw IOException(FromUtf8(e.what()));
  }
}

// The path opens the file; the name is relative to the packed directory, with forward slashes, and
// goes into the package.
struct PackedFile {
  fs::path path;
  std::u16string name;
};

// Collects the regular files below the root. Directories get no entry of their own, so empty ones
// do not appear in the package.
std::vector<PackedFile> ListFiles(const fs::path& root, const fs::path& package) {
  std::error_code error;
  if (!fs::is_directory(root, error))
    throw DirectoryNotFoundException(u"The directory " + Quoted(FromUtf8(root.string())) +
                                     u" does not exist.");
  std::vector<PackedFile> files;
  // Links are neither followed nor packed (a link to a directory is not descended into).
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    // Looks at the entry itself and not at what a link points to; a link therefore fails the test
    // for a regular file.
    const fs::file_status status = it->symlink_status();
    if (!fs::is_regular_file(status)) continue;
    // Compares the files and not their paths, so another spelling of the package path is
    // recognised as well. If the package does not exist yet, the result is false and the error is
    // ignored.
    if (fs::equivalent(it->path(), package, error)) continue;  // the package itself
    const std::string relative = it->path().lexically_relative(root).generic_string();
    std::u16string name = FromUtf8(relative);
    // File names are plain bytes to the system. Converting there and back shows whether the UTF-16
    // name stands for exactly the same bytes.
    if (ToUtf8(name) != relative)
      throw IOException(u"The file name " + Quoted(name) +
                        u" is not valid UTF-8; it cannot be packed without renaming it.");
    if (name.size() > static_cast<std::size_t>(DirectoryPackage::MaxNameLength))
      throw IOException(u"The file name " + Quoted(name) + u" is too long to pack.");
    files.push_back({it->path(), std::move(name)});
  }
  // The system lists directories in no fixed order; sorting makes the order of entries depend on
  // the names alone.
  std::sort(files.begin(), files.end(),
            [](const PackedFile& a, const PackedFile& b) { return a.name < b.name; });
  return files;
}

// Writes one entry whose length is fixed before its data is read. The file must then deliver
// exactly that many bytes, or the reader would take data for the next entry's fields.
void WriteEntry(Stream& zip, const PackedFile& file, std::vector<std::uint8_t>& buffer) {
  // O_NONBLOCK: a file replaced by a FIFO since the listing must not hang the open.
  Descriptor fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) ThrowSystem(u"Cannot open " + Quoted(file.name), errno);
  struct stat info {};
  // Asks the open descriptor and not the path, so type and size belong to the file that is
  // actually read.
  if (::fstat(fd.Get(), &info) != 0) ThrowSystem(u"Cannot examine " + Quoted(file.name), errno);
  if (!S_ISREG(info.st_mode)) throw IOException(u"The file " + Quoted(file.name) + u" changed while packing.");
  // The length field is a signed 32-bit number, so an entry holds at most 2147483647 bytes.
  if (info.st_size > INT32_MAX)
    throw IOException(u"The file " + Quoted(file.name) + u" is larger than a package entry can hold.");
  const auto size = static_cast<std::int32_t>(info.st_size);

  // Two length fields of four bytes around the name: for "a/b" that makes 4 + 6 + 4 = 14 bytes.
  std::vector<std::uint8_t> head(4 + 2 * file.name.size() + 4);
  PutInt32(head.data(), static_cast<std::int32_t>(file.name.size()));
  for (std::size_t i = 0; i < file.name.size(); ++i) {
    head[4 + 2 * i] = static_cast<std::uint8_t>(file.name[i] & 0xFF);
    head[5 + 2 * i] = static_cast<std::uint8_t>(file.name[i] >> 8);
  }
  PutInt32(head.data() + head.size() - 4, size);
  zip.Write(head);

  std::int64_t left = size;
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    const std::size_t got = ReadDescriptor(fd.Get(), std::span(buffer).first(want), file.name);
    // The length is already in the package and cannot be met any more, so packing has to stop.
    if (got == 0) throw IOException(u"The file " + Quoted(file.name) + u" shrank while packing.");
    zip.Write(std::span(buffer).first(got));
    left -= static_cast<std::int64_t>(got);
  }
  // After the promised bytes, an attempt to read one more shows whether the file has become
  // longer.
  std::uint8_t extra = 0;
  if (ReadDescriptor(fd.Get(), std::span(&extra, 1), file.name) != 0)
    throw IOException(u"The file " + Quoted(file.name) + u" grew while packing.");
}

void PackTree(std::u16string_view directory, std::u16string_view packagePath,
              const DirectoryPackage::ProgressCallback& progress, bool withId) {
  const fs::path root = ToPath(directory);
  // The list is complete before writing starts, so the output being written cannot turn up among
  // the entries.
  const std::vector<PackedFile> files =
      FileSystem([&] { return ListFiles(root, ToPath(packagePath)); });
  File::WriteAtomically(packagePath, [&](Stream& out) {
    if (withId) {
      std::array<std::uint8_t, HeaderSize> header{};
      header[0] = DirectoryPackage::Version;
      // Each run gets a new identifier, so a directory packed again without changes still counts
      // as a different package for Deploy.
      const auto id = Guid::NewGuid().ToByteArray();
      std::copy(id.begin(), id.end(), header.begin() + 1);
      out.Write(header);
    }
    // Created after the header went to the plain stream, which therefore stays readable without
    // decompression.
    GZipStream zip(out, CompressionMode::Compress);
    std::vector<std::uint8_t> buffer(Chunk);
    for (const PackedFile& file : files) {
      if (progress) progress(file.name);
      WriteEntry(zip, file, buffer);
    }
    // Closed inside the callback, while the output stream is still there to take the end of the
    // compressed data.
    zip.Close();
  });
}

// The package is read exclusively: nobody replaces it while it is extracted.
std::unique_ptr<FileStream> OpenPackage(std::u16string_view path) {
  return std::make_unique<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::None);
}

// Leaves the package positioned just behind the header, where the gzip data begins.
std::array<std::uint8_t, HeaderSize> ReadHeader(Stream& package) {
  std::array<std::uint8_t, HeaderSize> header{};
  if (Detail::ReadFully(package, header) < header.size())
    throw InvalidDataException(u"The file is too short for an identified package.");
  return header;
}

void WriteIdFile(const fs::path& target, std::span<const std::uint8_t> id) {
  TargetDirectory directory(target);
  MemoryStream source(id);
  // Uses the same way through a temporary file as the entries, so the identifier appears complete
  // or not at all.
  directory.WriteFile({ToUtf8(DirectoryPackage::IdFileName)}, source,
                      static_cast<std::int64_t>(id.size()), DirectoryPackage::IdFileName);
}

// Serialises deploys into one directory across processes.
class DeployLock {
 public:
  // The lock file is created when missing and stays behind afterwards; only the lock on it ends
  // with this object.
  explicit DeployLock(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    if (!fd_.Valid()) ThrowSystem(u"Cannot open the deploy lock " + Quoted(FromUtf8(path.string())), errno);
    // Waits until the present holder lets go; a signal that interrupts the wait only starts it
    // again.
    while (::flock(fd_.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) ThrowSystem(u"Cannot take the deploy lock", errno);
    }
  }

 private:
  Descriptor fd_;  // closing it releases the lock
};

}  // namespace

void DirectoryPackage::Pack(std::u16string_view directory, std::u16string_view packagePath,
                            const ProgressCallback& progress) {
  PackTree(directory, packagePath, progress, false);
}

void DirectoryPackage::PackWithId(std::u16string_view directory, std::u16string_view packagePath,
                                  const ProgressCallback& progress) {
  PackTree(directory, packagePath, progress, true);
}

void DirectoryPackage::Unpack(std::u16string_view packagePath, std::u16string_view targetDirectory,
                              const ProgressCallback& progress) {
  const auto package = OpenPackage(packagePath);
  Unpack(*package, targetDirectory, progress);
}

// Reads from the stream's current position and expects gzip data there, so a header must have been
// consumed before.
void DirectoryPackage::Unpack(Stream& package, std::u16string_view targetDirectory,
                              const ProgressCallback& progress) {
  ExtractEntries(package, ToPath(targetDirectory), progress);
}

void DirectoryPackage::UnpackWithId(std::u16string_view packagePath,
                                    std::u16string_view targetDirectory,
                                    const ProgressCallback& progress) {
  const auto package = OpenPackage(packagePath);
  const auto header = ReadHeader(*package);
  const fs::path target = ToPath(targetDirectory);
  ExtractEntries(*package, target, progress);
  // Written after all entries, so its presence tells that the extraction came to its end. It also
  // replaces an entry of the same name. The version byte is left out.
  WriteIdFile(target, std::span(header).subspan(1));
}

std::vector<std::uint8_t> DirectoryPackage::ReadPackageId(std::u16string_view packagePath) {
  // Reading the header allows other readers at the same time, unlike OpenPackage.
  FileStream package(packagePath, FileMode::Open, FileAccess::Read, FileShare::Read);
  const auto header = ReadHeader(package);
  return {header.begin() + 1, header.end()};
}

std::optional<std::vector<std::uint8_t>> DirectoryPackage::ReadInstalledId(
    std::u16string_view directory) {
  const fs::path path = ToPath(directory) / ToUtf8(IdFileName);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    // A missing file, a missing directory and a symbolic link all count as no identifier; other
    // errors are raised.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::nullopt;
    ThrowSystem(u"Cannot read the package identifier in " + Quoted(directory), errno);
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Larger than the 16 bytes of an identifier, so a longer file compares as different instead of
  // matching by its beginning.
  std::vector<std::uint8_t> id(64);
  std::size_t done = 0;
  while (done < id.size()) {
    const std::size_t got = ReadDescriptor(fd.Get(), std::span(id).subspan(done), std::u16string(IdFileName));
    if (got == 0) break;
    done += got;
  }
  // An empty file gives an empty vector and not nullopt; Deploy finds it unequal to a package's
  // identifier either way.
  id.resize(done);
  return id;
}

// Extracts the package into a directory named after it below the base, unless the same identifier
// is installed there already, and returns that directory's path in both cases.
std::u16string DirectoryPackage::Deploy(std::u16string_view packagePath,
                                        std::u16string_view baseDirectory) {
  std::u16string name = FromUtf8(ToPath(packagePath).filename().string());
  const std::size_t at = name.find(PackageExtension);
  if (at != std::u16string::npos) name.erase(at, PackageExtension.size());
  // Covers a file name without the extension and one that is nothing else. The suffix keeps the
  // target from having the package's own name or, with an empty name, from being the base
  // directory itself.
  if (at == std::u16string::npos || name.empty()) name += DeploySuffix;
  const fs::path base = ToPath(baseDirectory);
  const fs::path target = base / ToUtf8(name);
  // The lock file lies in the base directory, beside the target, so the base must exist first.
  FileSystem([&] { return fs::create_directories(base); });
  // Held until the function returns, so a second process waits here and then finds the identifier
  // that the first one installed.
  const DeployLock lock(base / ("." + ToUtf8(name) + ".lock"));

  const std::vector<std::uint8_t> id = ReadPackageId(packagePath);
  const std::u16string result = FromUtf8(target.string());
  // An absent identifier is unequal to every vector, so a target without one is extracted.
  if (ReadInstalledId(result) == id) return result;
  // Without its identifier a partly replaced directory is never taken for complete.
  const fs::path idFile = target / ToUtf8(IdFileName);
  // ENOENT and ENOTDIR mean that there is nothing to remove, as in a first deploy.
  if (::unlink(idFile.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    ThrowSystem(u"Cannot remove the old package identifier", errno);
  // Replaces files of the same name and adds new ones; files that only the earlier package held
  // remain.
  UnpackWithId(packagePath, result);
  return result;
}

// The kind of the first argument decides the direction: a directory is packed, a regular file
// extracted. Returns 0 on success and 1 for wrong usage or an error.
int DirectoryPackage::Run(std::span<const std::u16string> arguments, std::ostream& out,
                          std::ostream& error) {
  if (arguments.size() != 2) {
    out << "usage: <directory> <package file>   packs the directory into the package\n"
           "       <package file> <directory>   extracts the package into the directory\n";
    return 1;
  }
  try {
    // With an error code the tests below return false for an unreadable path instead of throwing,
    // which leads to the message at the end of the chain.
    std::error_code ignored;
    const fs::path first = ToPath(arguments[0]);
    if (fs::is_directory(first, ignored)) {
      Pack(arguments[0], arguments[1],
           [&out](std::u16string_view name) { out << "packing " << ToUtf8(name) << '\n'; });
    } else if (fs::is_regular_file(first, ignored)) {
      // Both directions use the form without a header, so the command reads what it writes.
      Unpack(arguments[0], arguments[1],
             [&out](std::u16string_view name) { out << "extracting " << ToUtf8(name) << '\n'; });
    } else {
      error << "error: " << first.string() << " is neither a directory nor a package file\n";
      return 1;
    }
  } catch (const std::exception& e) {
    error << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

int DirectoryPackage::Run(std::span<const std::u16string> arguments) {
  return Run(arguments, std::cout, std::cerr);
}

}  // namespace Calvaron::Framework::IO
