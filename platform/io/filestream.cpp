/*
 * Implements a file stream over a POSIX descriptor, and whole-file helpers on top of it. A stream
 * has a single buffer that holds either read-ahead or pending writes, but not both: reading
 * flushes pending writes first, and writing gives read-ahead back or bypasses the buffer. The
 * descriptor's own offset is tracked in filePosition_, and the position callers see is worked out
 * from it and the buffer counts, so code that moves the descriptor must keep these in step. Whole
 * files are read through an unbuffered stream; they are written to a temporary file in the same
 * directory, which is synced and then renamed over the target.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Calvaron::Framework::IO {

namespace {

std::u16string ErrorText(int error) { return FromUtf8(std::system_category().message(error)); }

std::u16string Quoted(std::u16string_view path) { return u"'" + std::u16string(path) + u"'"; }

// Raises the library's error for a failed system call on `path`.
[[noreturn]] void ThrowForErrno(int error, std::u16string message) {
  message += u": ";
  message += ErrorText(error);
  // The caller's message only says what was tried; the error number picks the exception type. A
  // number without a case of its own, such as ENOSPC, becomes a plain IOException.
  switch (error) {
    case EACCES:
    case EPERM:
      throw SecurityException(std::move(message));
    case ENOENT:
      throw FileNotFoundException(std::move(message));
    case ENOTDIR:
      throw DirectoryNotFoundException(std::move(message));
    default:
      throw IOException(std::move(message));
  }
}

void CheckPath(std::u16string_view path) {
  if (path.empty()) throw ArgumentException(u"The path is empty.", u"path");
  // System calls take the path as a C string, which ends at the first null: "a\0b" would silently
  // act on the file "a".
  if (path.find(u'\0') != std::u16string_view::npos)
    throw ArgumentException(u"The path contains a null character.", u"path");
}

// Follows symbolic links. Any failure of stat, including a lack of permission on the way, counts
// as no directory.
bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", where
// cutting at the slash would leave an empty string.
std::string ParentDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

[[noreturn]] void ThrowOpenError(int error, std::u16string_view path, const std::string& utf8,
                                 FileMode mode) {
  std::u16string message = u"Could not open the file " + Quoted(path);
  if (error == ENOENT) {
    // ENOENT is also the answer for a missing directory on the way to the file.
    const bool creates = mode != FileMode::Open && mode != FileMode::Truncate;
    // A mode that creates the file cannot fail because the file itself is missing, so the
    // directory must be. For Open and Truncate the parent is looked up: with "a/b.txt", an
    // existing "a" means that the file is what is missing.
    if (creates || !DirectoryExists(ParentDirectory(utf8)))
      throw DirectoryNotFoundException(u"Could not find a part of the path " + Quoted(path) +
                                       u": " + ErrorText(error));
    throw FileNotFoundException(u"Could not find the file " + Quoted(path) + u": " +
                                ErrorText(error));
  }
  // This comes from O_EXCL, which the stream constructor sets for CreateNew.
  if (error == EEXIST)
    throw IOException(u"The file " + Quoted(path) + u" already exists: " + ErrorText(error));
  ThrowForErrno(error, std::move(message));
}

// Starts again when a signal interrupts the open. On failure the result is negative and errno is
// still that of the last attempt, which the callers read.
int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);  // NOLINT(cppcoreguidelines-pro-type-vararg)
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether `text` is a non-empty run of decimal digits; its value in `value`.
bool ParseDecimal(std::string_view text, unsigned long long& value) {
  // Nineteen digits give at most 9999999999999999999, which fits in 64 bits; twenty could overflow
  // the sum below.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The process number of a temporary file that a replacement of `name` made
// (".name.PID.N.tmp"), or 0 when `entry` is not one.
pid_t TemporaryFileOwner(std::string_view entry, std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  // The length check comes first because the indexing after it and the subtraction below rely on
  // it: the two dots and ".tmp" need six characters besides the name.
  if (entry.size() < name.size() + 2 + suffix.size() || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.' ||
      entry.substr(entry.size() - suffix.size()) != suffix) {
    return 0;
  }
  // For the name "a.txt" and the entry ".a.txt.812.3.tmp" this starts at 7 and takes 16 - 5 - 2 -
  // 4 = 5 characters, "812.3".
  const std::string_view middle =
      entry.substr(name.size() + 2, entry.size() - name.size() - 2 - suffix.size());
  const auto dot = middle.find('.');
  unsigned long long pid = 0;
  unsigned long long counter = 0;
  // Only digits may stand on either side of the first dot, so a further dot fails the second
  // parse. Number 0 is refused because it is the answer for "not one" and because kill() takes it
  // as the caller's process group; a number above the pid_t range would change its value in the
  // cast.
  if (dot == std::string_view::npos || !ParseDecimal(middle.substr(0, dot), pid) ||
      !ParseDecimal(middle.substr(dot + 1), counter) || pid == 0 ||
      pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// Removes the temporary files that replacements of `name` in `directory` left behind
// when their process died before it could clean up. A file whose process still runs
// (or whose number another process has taken since) stays: it may be being written.
void RemoveStaleTemporaryFiles(const std::string& directory, const std::string& name) noexcept {
  DIR* listing = ::opendir(directory.c_str());
  // The cleanup is a courtesy: a directory that cannot be listed is left alone, and the
  // replacement goes on.
  if (listing == nullptr) return;
  const int dirFd = ::dirfd(listing);
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t owner = TemporaryFileOwner(entry->d_name, name);
    // Files with this process's own number stay, since another thread may be writing one right
    // now.
    if (owner == 0 || owner == self) continue;
    // Signal 0 sends nothing and only tests whether the process exists. EPERM means that it exists
    // under another user, so only ESRCH proves it gone.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    // Looks at the entry itself rather than what a link points to, so that only regular files are
    // removed. Going through dirFd keeps the check and the removal in the directory that was
    // listed.
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// Refuses to replace a file that opening for writing would refuse: one without any
// write permission bit (checked by the bits, since the superuser's open would succeed)
// or one the caller may not write.
void CheckReplaceable(const std::string& target, const struct stat& existing,
                      std::u16string_view path) {
  // Renaming over a file needs write permission on the directory, not on the file, so without this
  // check a read-only file would be replaced. Mode 0444 has none of the bits in 0222 and is
  // refused; 0644 has the owner's bit and passes.
  if (S_ISREG(existing.st_mode) && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    ThrowForErrno(EACCES, u"Could not replace the read-only file " + Quoted(path));
  // AT_EACCESS tests the effective user and group, as open() does; by default the real ones would
  // be tested. Failures other than EACCES are left for the later steps to report.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    ThrowForErrno(EACCES, u"Could not replace the file " + Quoted(path));
}

// Gives the temporary file the owner and group of the file it replaces, as far as the
// caller may: the superuser keeps both, others keep the group when they belong to it.
void KeepOwner(int fd, const struct stat& existing, std::u16string_view path) {
  if (existing.st_uid == ::geteuid() && existing.st_gid == ::getegid()) return;
  if (::fchown(fd, existing.st_uid, existing.st_gid) == 0) return;
  const int error = errno;
  // The superuser may change any owner, so a failure here is a real error. For other users it is
  // expected, and they go on to try the group alone.
  if (::geteuid() == 0) ThrowForErrno(error, u"Could not keep the owner of " + Quoted(path));
  // An owner of -1 leaves the owner as it is. The result is ignored on purpose: a caller outside
  // that group still gets the file replaced.
  if (existing.st_gid != ::getegid()) (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
}

// The type is checked as well as lseek(), so character devices such as terminals count as not
// seekable whatever lseek() answers.
bool IsSeekable(int fd, const struct stat& st) {
  return (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

}  // namespace

// ----- FileStream ----------------------------------------------------------------------

FileStream::FileStream(std::u16string_view path, FileMode mode)
    : FileStream(path, mode, mode == FileMode::Append ? FileAccess::Write : FileAccess::ReadWrite,
                 FileShare::Read) {}

FileStream::FileStream(std::u16string_view path, FileMode mode, FileAccess access)
    : FileStream(path, mode, access, FileShare::Read) {}

// Checks the arguments before it touches the file system, then opens, locks, empties if asked, and
// finds the starting position. That order matters: each step relies on the one before.
FileStream::FileStream(std::u16string_view path, FileMode mode, FileAccess access, FileShare share,
                       int bufferSize) {
  CheckPath(path);
  if (mode < FileMode::CreateNew || mode > FileMode::Append)
    throw ArgumentOutOfRangeException(u"mode", u"The file mode is not valid.");
  if (access < FileAccess::Read || access > FileAccess::ReadWrite)
    throw ArgumentOutOfRangeException(u"access", u"The file access is not valid.");
  // 0x17 lets bits 0, 1, 2 and 4 through; a value with bit 3, or bit 5 and up, is refused.
  if ((static_cast<int>(share) & ~0x17) != 0)
    throw ArgumentOutOfRangeException(u"share", u"The file share is not valid.");
  if (bufferSize < 0)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size cannot be negative.");
  const bool reads = access != FileAccess::Write;
  const bool writes = access != FileAccess::Read;
  // Read-only access leaves Open and OpenOrCreate; the latter may still create an empty file.
  if (!writes && (mode == FileMode::CreateNew || mode == FileMode::Create ||
                  mode == FileMode::Truncate || mode == FileMode::Append))
    throw ArgumentException(u"The file mode changes the file but the access is read-only.",
                            u"access");
  if (mode == FileMode::Append && reads)
    throw ArgumentException(u"A file opened for appending cannot be read.", u"access");

  path_ = std::u16string(path);
  const std::string utf8 = ToUtf8(path);
  int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  // Setting close-on-exec within the open call leaves no moment in which a program started by
  // another thread could inherit the descriptor.
  if ((static_cast<int>(share) & static_cast<int>(FileShare::Inheritable)) == 0) flags |= O_CLOEXEC;
  switch (mode) {
    case FileMode::CreateNew:
      // With O_EXCL the system checks and creates in one step, so of two callers racing for the
      // same name only one succeeds.
      flags |= O_CREAT | O_EXCL;
      break;
    case FileMode::Create:
    // Both open alike here. Create differs only later, when the file is emptied under the lock.
    case FileMode::OpenOrCreate:
      flags |= O_CREAT;
      break;
    case FileMode::Append:
      flags |= O_CREAT | O_APPEND;
      break;
    case FileMode::Open:
    case FileMode::Truncate:
      break;
  }
  // The file is emptied only after the sharing lock is held, so a file in use by
  // another stream is never truncated by a failed open.
  const int fd = OpenRetrying(utf8.c_str(), flags, 0666);
  if (fd < 0) ThrowOpenError(errno, path, utf8, mode);
  fd_ = fd;
  canRead_ = reads;
  canWrite_ = writes;
  // The destructor does not run for an object whose constructor throws, so the handler below must
  // close the descriptor, which also gives up the lock.
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowIo(u"examine", errno);
    // Opening a directory for reading succeeds, so this has to be tested separately.
    if (S_ISDIR(st.st_mode))
      throw IOException(u"The path " + Quoted(path) + u" names a directory, not a file.");
    // The lock is exclusive only when share has no bit in common with ReadWrite; otherwise it is a
    // shared one, which streams can hold side by side. LOCK_NB makes a conflict fail at once
    // instead of waiting.
    const bool exclusive = (static_cast<int>(share) & static_cast<int>(FileShare::ReadWrite)) == 0;
    int locked = 0;
    do {
      locked = ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // File systems without locks (some network mounts) do not stop the open.
    if (locked != 0 && errno == EWOULDBLOCK)
      throw IOException(u"The file " + Quoted(path) +
                        u" cannot be opened because another stream is using it.");
    // Only regular files have a length to cut; ftruncate() would fail on a pipe or device.
    if ((mode == FileMode::Create || mode == FileMode::Truncate) && S_ISREG(st.st_mode)) {
      int truncated = 0;
      do {
        truncated = ::ftruncate(fd_, 0);
      } while (truncated != 0 && errno == EINTR);
      if (truncated != 0) ThrowIo(u"truncate", errno);
    }
    canSeek_ = IsSeekable(fd_, st);
    if (mode == FileMode::Append) {
      append_ = true;
      if (canSeek_) {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) ThrowIo(u"seek in", errno);
        // The end at opening becomes the lower limit for SeekCore and SetLengthCore: with 100
        // bytes present, moving to 100 is allowed and to 99 is refused.
        appendStart_ = filePosition_ = end;
      }
    }
    Initialize(bufferSize);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

// Wraps a descriptor that is already open, taking no lock and starting at its present offset. If a
// check throws, the descriptor stays open, even when ownsHandle is true.
FileStream::FileStream(int fileDescriptor, FileAccess access, bool ownsHandle, int bufferSize)
    : ownsHandle_(ownsHandle) {
  if (fileDescriptor < 0)
    throw ArgumentOutOfRangeException(u"fileDescriptor", u"The descriptor cannot be negative.");
  if (access < FileAccess::Read || access > FileAccess::ReadWrite)
    throw ArgumentOutOfRangeException(u"access", u"The file access is not valid.");
  if (bufferSize < 0)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size cannot be negative.");
  struct stat st {};
  if (::fstat(fileDescriptor, &st) != 0)
    ThrowForErrno(errno,
                  u"Could not use the file descriptor " + FromUtf8(std::to_string(fileDescriptor)));
  const int status = ::fcntl(fileDescriptor, F_GETFL);  // NOLINT(cppcoreguidelines-pro-type-vararg)
  const int accessMode = status & O_ACCMODE;
  canRead_ = access != FileAccess::Write;
  canWrite_ = access != FileAccess::Read;
  // A descriptor opened with O_RDWR passes for any access; a one-way descriptor passes only for
  // its own direction.
  if ((canRead_ && accessMode == O_WRONLY) || (canWrite_ && accessMode == O_RDONLY))
    throw ArgumentException(u"The descriptor is not open for the requested access.", u"access");
  fd_ = fileDescriptor;
  canSeek_ = IsSeekable(fd_, st);
  append_ = (status & O_APPEND) != 0;
  if (canSeek_) {
    filePosition_ = ::lseek(fd_, 0, SEEK_CUR);
    // The lower limit is 0 here, so unlike a file opened with FileMode::Append, the whole file may
    // be moved in.
    if (append_) appendStart_ = 0;
  }
  Initialize(bufferSize);
}

void FileStream::Initialize(int bufferSize) {
  // The buffer is made at the first read or write; sizes 0 and 1 mean unbuffered.
  bufferSize_ = bufferSize > 1 ? bufferSize : 0;
}

FileStream::~FileStream() { CloseFromDestructor(); }

bool FileStream::CanRead() const { return !IsClosed() && canRead_; }

bool FileStream::CanWrite() const { return !IsClosed() && canWrite_; }

bool FileStream::CanSeek() const { return !IsClosed() && canSeek_; }

void FileStream::ThrowIo(const char16_t* action, int error) const {
  std::u16string message = u"Could not ";
  message += action;
  // A stream made from a descriptor has no path, so the number is all the message can give.
  if (path_.empty())
    message += u" the file descriptor " + FromUtf8(std::to_string(fd_));
  else
    message += u" the file " + Quoted(path_);
  ThrowForErrno(error, std::move(message));
}

// Makes one successful read() call at most, so the result may be less than asked for; 0 means the
// end. The position moves only after success.
int FileStream::ReadOnce(std::span<std::uint8_t> buffer) {
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) ThrowIo(u"read", errno);
  filePosition_ += n;
  return static_cast<int>(n);
}

// write() may take only part of the bytes: if 60 of 100 are taken, the loop goes on with the other
// 40. The position advances with each part, so it counts what was written before a failure.
void FileStream::WriteFully(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIo(u"write", errno);
    }
    // Taking nothing without an error would make the loop run forever, so it is reported as an I/O
    // error.
    if (n == 0) ThrowIo(u"write", EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    filePosition_ += n;
  }
  if (append_ && canSeek_) {
    // With O_APPEND the data went to the end, wherever that was.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end >= 0) filePosition_ = end;
  }
}

// Pending bytes belong at filePosition_, so whatever moves the descriptor, reads from it or
// resizes the file must call this first.
void FileStream::FlushWriteBuffer() {
  if (writeLength_ == 0) return;
  const auto length = static_cast<std::size_t>(writeLength_);
  // The bytes leave the buffer before the write: after a failure they are reported
  // lost rather than written twice by a later flush.
  writeLength_ = 0;
  WriteFully(std::span<const std::uint8_t>(buffer_.data(), length));
}

void FileStream::DiscardReadBuffer() {
  const int unread = readLength_ - readPosition_;
  readPosition_ = readLength_ = 0;
  // Moves the descriptor back over what the caller has not consumed: with filePosition_ at 8192
  // and 3000 bytes unread, it goes to 5192, the logical position.
  if (unread > 0 && canSeek_) SeekDescriptor(filePosition_ - unread);
}

// Leaves the buffer alone, so callers empty it first; otherwise its counts would be measured from
// the wrong offset.
void FileStream::SeekDescriptor(std::int64_t position) {
  const off_t result = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  if (result < 0) ThrowIo(u"seek in", errno);
  filePosition_ = result;
}

int FileStream::ReadCore(std::span<std::uint8_t> buffer) {
  if (writeLength_ > 0) FlushWriteBuffer();
  // Hands out what is buffered without topping it up: with 10 bytes left and 50 asked for, 10 are
  // returned. Reading for the rest could block on a pipe although data is at hand.
  if (readPosition_ < readLength_) {
    const auto n = std::min(buffer.size(), static_cast<std::size_t>(readLength_ - readPosition_));
    std::memcpy(buffer.data(), buffer_.data() + readPosition_, n);
    readPosition_ += static_cast<int>(n);
    return static_cast<int>(n);
  }
  // The used-up read-ahead goes, so that it no longer describes the bytes before the
  // descriptor's position.
  readPosition_ = readLength_ = 0;
  const auto bufferSize = static_cast<std::size_t>(bufferSize_);
  // A request at least as large as the buffer goes straight to the caller's memory, which saves a
  // copy.
  if (bufferSize == 0 || buffer.size() >= bufferSize) return ReadOnce(buffer);
  buffer_.resize(bufferSize);
  readLength_ = ReadOnce(buffer_);
  if (readLength_ == 0) return 0;
  const auto n = std::min(buffer.size(), static_cast<std::size_t>(readLength_));
  std::memcpy(buffer.data(), buffer_.data(), n);
  readPosition_ = static_cast<int>(n);
  return static_cast<int>(n);
}

int FileStream::ReadByteCore() {
  // Unread read-ahead implies that no write is pending, so the flush in ReadCore can be skipped.
  // Bytes come back as 0 to 255, which keeps -1 free for the end.
  if (readPosition_ < readLength_) return buffer_[static_cast<std::size_t>(readPosition_++)];
  std::uint8_t byte = 0;
  return ReadCore(std::span(&byte, 1)) == 0 ? -1 : byte;
}

void FileStream::WriteCore(std::span<const std::uint8_t> bytes) {
  // Read-ahead of a seekable file must be given back, so that the bytes land at the
  // logical position; on a pipe or terminal the two directions are independent.
  if (readLength_ > 0 && canSeek_) DiscardReadBuffer();
  const auto bufferSize = static_cast<std::size_t>(bufferSize_);
  // Unbuffered, or the buffer holds read-ahead of a pipe that must not be overwritten.
  if (bufferSize == 0 || readLength_ > 0) {
    WriteFully(bytes);
    return;
  }
  // With a buffer of 4096 holding 4000, a write of 200 would make 4200: the 4000 go out and the
  // 200 start a new buffer. A write of 5000 goes out directly after the flush. Exactly 4096 in an
  // empty buffer is still held.
  if (static_cast<std::size_t>(writeLength_) + bytes.size() > bufferSize) {
    FlushWriteBuffer();
    if (bytes.size() >= bufferSize) {
      WriteFully(bytes);
      return;
    }
  }
  buffer_.resize(bufferSize);
  std::memcpy(buffer_.data() + writeLength_, bytes.data(), bytes.size());
  writeLength_ += static_cast<int>(bytes.size());
}

void FileStream::WriteByteCore(std::uint8_t value) {
  // A pending write means that the buffer has its full size and holds no read-ahead, so the byte
  // can simply be appended. The first byte and a full buffer take the long way through WriteCore.
  if (writeLength_ > 0 && static_cast<std::size_t>(writeLength_) < buffer_.size()) {
    buffer_[static_cast<std::size_t>(writeLength_++)] = value;
    return;
  }
  WriteCore(std::span(&value, 1));
}

void FileStream::FlushCore() { FlushWriteBuffer(); }

void FileStream::Flush(bool flushToDisk) {
  ThrowIfClosed();
  FlushWriteBuffer();
  // Up to here the bytes have only reached the system, where other processes see them but a power
  // failure may lose them; fsync() asks for them on the device.
  if (!flushToDisk) return;
  int result = 0;
  do {
    result = ::fsync(fd_);
  } while (result != 0 && errno == EINTR);
  // Pipes and terminals have nothing to force out.
  if (result != 0 && errno != EINVAL && errno != EROFS) ThrowIo(u"flush", errno);
}

std::int64_t FileStream::PositionCore() const {
  // At most one of the two corrections is nonzero. After reading 4096 bytes ahead and using 10,
  // this is 4096 - 4086 = 10; with 20 bytes pending at 100, it is 120.
  return filePosition_ + writeLength_ - (readLength_ - readPosition_);
}

std::int64_t FileStream::LengthCore() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowIo(u"examine", errno);
  std::int64_t length = st.st_size;
  // Pending bytes count only where they reach past the end: in a file of 100 bytes with the
  // descriptor at 90, 20 pending bytes give 110, while 5 still give 100.
  if (writeLength_ > 0) length = std::max<std::int64_t>(length, filePosition_ + writeLength_);
  return length;
}

std::int64_t FileStream::SeekCore(std::int64_t offset, SeekOrigin origin) {
  // The target is made absolute before the flush, and the checks below come before it too, so a
  // refused seek changes nothing. The length costs a system call and is asked for only when
  // seeking from the end.
  const std::int64_t target = ResolveSeekTarget(offset, origin, PositionCore(),
                                                origin == SeekOrigin::End ? LengthCore() : 0);
  if (append_ && target < appendStart_)
    throw IOException(u"A file opened for appending cannot move before its former end.");
  // This matters where off_t is narrower than 64 bits, since the cast in SeekDescriptor would cut
  // the value.
  if (target > std::numeric_limits<off_t>::max())
    throw ArgumentOutOfRangeException(u"offset", u"The position is too large for a file.");
  FlushWriteBuffer();
  if (readLength_ > 0) {
    // A target inside the read-ahead data needs no system call.
    const std::int64_t bufferStart = filePosition_ - readLength_;
    // With filePosition_ at 8192 and 4096 bytes read ahead, the buffer covers 4096 to 8192, and
    // target 5000 sets readPosition_ to 904. The upper end is included: the buffer is then used up
    // and the next read goes on from the descriptor.
    if (target >= bufferStart && target <= filePosition_) {
      readPosition_ = static_cast<int>(target - bufferStart);
      return target;
    }
    readPosition_ = readLength_ = 0;
  }
  SeekDescriptor(target);
  return target;
}

void FileStream::SetLengthCore(std::int64_t value) {
  if (append_ && value < appendStart_)
    throw IOException(u"A file opened for appending cannot be cut before its former end.");
  FlushWriteBuffer();
  // Read-ahead may hold bytes that the cut removes. Giving it back also makes filePosition_ the
  // logical position, which the comparison at the end needs.
  if (readLength_ > 0) DiscardReadBuffer();
  int result = 0;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(value));
  } while (result != 0 && errno == EINTR);
  if (result != 0) ThrowIo(u"resize", errno);
  // A position past the new end moves to it: at 500, a cut to 200 leaves the stream at 200.
  // Growing the file leaves the position alone.
  if (filePosition_ > value) SeekDescriptor(value);
}

// A failed flush is kept and thrown only at the end, so that the descriptor is closed and the
// state reset in any case. The first error wins: one from close() is dropped when the flush has
// already failed.
void FileStream::CloseCore() {
  std::exception_ptr error;
  try {
    FlushWriteBuffer();
  } catch (...) {
    error = std::current_exception();
  }
  // A descriptor that is not owned stays open, which WriteAtomically relies on to close it itself.
  if (ownsHandle_ && fd_ >= 0) {
    // close() is not repeated on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd_) != 0 && errno != EINTR && !error) {
      try {
        ThrowIo(u"close", errno);
      } catch (...) {
        error = std::current_exception();
      }
    }
  }
  fd_ = -1;
  readPosition_ = readLength_ = writeLength_ = 0;
  // The swap frees the memory at once; clear() would keep it for as long as the closed stream
  // lives.
  std::vector<std::uint8_t>().swap(buffer_);
  if (error) std::rethrow_exception(error);
}

// ----- File ----------------------------------------------------------------------------

bool File::Exists(std::u16string_view path) noexcept {
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
  try {
    struct stat st {};
    // True for anything that is not a directory, devices and pipes included. Links are followed,
    // so one that points nowhere gives false, as does a path that may not be searched.
    return ::stat(ToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  } catch (...) {  // out of memory for the path: no answer but "no"
    return false;
  }
}

std::vector<std::uint8_t> File::ReadAllBytes(std::u16string_view path) {
  // Buffer size 0 lets the reads go straight into the result.
  FileStream file(path, FileMode::Open, FileAccess::Read, FileShare::Read, 0);
  std::int64_t expected = file.CanSeek() ? file.Length() : 0;
  if (expected > static_cast<std::int64_t>(PTRDIFF_MAX / 2))
    throw IOException(u"The file " + Quoted(path) + u" is too large to read into memory.");
  // Files of the /proc kind report no size; read on until the end in every case.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(expected, 0)) +
                                  1);
  std::size_t filled = 0;
  for (;;) {
    // The one byte beyond the reported size usually avoids this growth: 100 bytes get room for
    // 101, and the last byte serves the read that finds the end. A file reporting size 0 grows
    // from 1 to 4096, then 8192 and so on.
    if (filled == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
    const int n = file.Read(std::span(bytes).subspan(filled));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  // Closed explicitly because an error from closing can be thrown from here, but not out of a
  // destructor.
  file.Close();
  return bytes;
}

std::u16string File::ReadAllText(std::u16string_view path) {
  return ReadAllText(path, Encoding::Default());
}

std::u16string File::ReadAllText(std::u16string_view path, const Encoding& encoding) {
  const std::vector<std::uint8_t> bytes = ReadAllBytes(path);
  int preamble = 0;
  const Encoding* announced = Encoding::DetectByteOrderMark(bytes, preamble);
  // A byte order mark in the file takes precedence over the caller's encoding. The mark itself is
  // left out of the text, for UTF-8 the first 3 bytes.
  const Encoding& used = announced != nullptr ? *announced : encoding;
  return used.GetString(std::span(bytes).subspan(static_cast<std::size_t>(preamble)));
}

void File::WriteAllBytes(std::u16string_view path, std::span<const std::uint8_t> bytes) {
  WriteAtomically(path, [bytes](Stream& stream) { stream.Write(bytes); });
}

void File::WriteAllText(std::u16string_view path, std::u16string_view text) {
  WriteAllText(path, text, Encoding::Default());
}

void File::WriteAllText(std::u16string_view path, std::u16string_view text,
                        const Encoding& encoding) {
  // Encoding comes before any file is created, so a failure in it leaves the disk untouched.
  const std::vector<std::uint8_t> bytes = encoding.GetBytes(text);
  WriteAtomically(path, [&](Stream& stream) {
    stream.Write(encoding.GetPreamble());
    stream.Write(bytes);
  });
}

// The new content gets its final name only once it is complete, so others see the old file or the
// new one, never a part. A failure up to and including the rename removes the temporary file and
// leaves the target as it was.
void File::WriteAtomically(std::u16string_view path,
                           const std::function<void(Stream& stream)>& write) {
  CheckPath(path);
  if (!write) throw ArgumentNullException(u"write");
  const std::string target = ToUtf8(path);
  const auto slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A path such as "a/" leaves an empty name, and "." and ".." are directories; none can be
  // replaced by a file.
  if (name.empty() || name == "." || name == "..")
    throw ArgumentException(u"The path " + Quoted(path) + u" does not name a file.", u"path");
  const std::string directory = ParentDirectory(target);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode))
    throw IOException(u"The path " + Quoted(path) + u" names a directory, not a file.");
  if (exists) CheckReplaceable(target, existing, path);
  RemoveStaleTemporaryFiles(directory, name);

  // The temporary file is private while it is written; a replaced file's permission
  // bits are copied to it before it takes the file's place.
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    // It must be in the target's directory, since rename() cannot cross file systems. The process
    // number and counter keep concurrent writers apart, and the pattern must match the one
    // TemporaryFileOwner takes apart.
    temporary = directory + "/." + name + "." + std::to_string(::getpid()) + "." +
                std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      exists ? 0600 : 0666);
    // A name can be taken by a leftover of an earlier process with the same number, which the
    // cleanup skips. The counter gives a new name each time, and the 101st failure is reported.
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      const int error = errno;
      if (error == ENOENT)
        throw DirectoryNotFoundException(u"Could not find a part of the path " + Quoted(path) +
                                         u": " + ErrorText(error));
      ThrowForErrno(error, u"Could not create a temporary file to replace " + Quoted(path));
    }
  }
  try {
    // The owner first: changing it clears the set-user and set-group bits.
    if (exists) KeepOwner(fd, existing, path);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644. Unlike the mode given to open(), this one is not reduced by the umask.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
      ThrowForErrno(errno, u"Could not keep the permissions of " + Quoted(path));
    {
      // The stream does not own fd, so its destructor, which runs before the handler below, leaves
      // the descriptor for that handler to close exactly once.
      FileStream stream(fd, FileAccess::Write, false, 65536);
      stream.path_ = std::u16string(path);  // errors of the writes name the file replaced
      write(stream);
      // The data must be on the device before the rename; otherwise a crash could leave the
      // target's name on an incomplete file.
      stream.Flush(true);
      stream.Close();
    }
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    // Saved first because unlink() may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    ThrowForErrno(error, u"Could not write " + Quoted(path));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    ThrowForErrno(error, u"Could not replace " + Quoted(path));
  }
  // Make the rename itself durable; a directory that cannot be synced is no error of
  // the caller's.
  const int dirFd = OpenRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace Calvaron::Framework::IO
