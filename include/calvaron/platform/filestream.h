/// @file
/// `FileStream`: a buffered stream over a file; `File`: whole-file helpers.
///
/// A file stream opens a path (UTF-16, handed to the system as UTF-8) with a
/// `FileMode` (what to do when the file exists or not), a `FileAccess` and a
/// `FileShare`. Reads and writes go through a buffer; `Flush()` hands buffered bytes
/// to the system, `Flush(true)` also waits until they are on the device.
///
/// @code
/// {
///   auto log = std::make_shared<FileStream>(u"app.log", FileMode::Append);
///   StreamWriter writer(log);
///   writer.WriteLine(u"started");
///   writer.Close();                      // reports errors of the last write
/// }
/// File::WriteAllText(u"settings.ini", text);   // replaces the file atomically
/// std::u16string back = File::ReadAllText(u"settings.ini");
/// @endcode
///
/// Errors: a missing file raises FileNotFoundException, a missing directory
/// DirectoryNotFoundException, a denied permission SecurityException, anything else
/// IOException; each message holds the path and the system's error text.
#pragma once

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {

/// How a file stream opens a path.
enum class FileMode {
  CreateNew = 1,     ///< creates the file; IOException when it exists
  Create = 2,        ///< creates the file, or empties the existing one
  Open = 3,          ///< opens the existing file; FileNotFoundException when missing
  OpenOrCreate = 4,  ///< opens the file, creating it when missing
  Truncate = 5,      ///< opens the existing file and empties it
  Append = 6,        ///< opens or creates the file for writing at its end (see FileStream)
};

/// What a file stream may do with the file.
enum class FileAccess {
  Read = 1,
  Write = 2,
  ReadWrite = 3,
};

/// What other openers of the same file may do, as far as the system can enforce it.
/// On POSIX systems this becomes an advisory `flock`: `None` takes an exclusive lock,
/// any other value a shared one, so `None` excludes every other stream that locks
/// (every `FileStream`, in this process or another) but not programs that ignore
/// locks. `Inheritable` lets child processes inherit the descriptor.
enum class FileShare {
  None = 0,
  Read = 1,
  Write = 2,
  ReadWrite = 3,
  Delete = 4,
  Inheritable = 16,
};

/// Combines sharing flags.
constexpr FileShare operator|(FileShare a, FileShare b) noexcept {
  return static_cast<FileShare>(static_cast<int>(a) | static_cast<int>(b));
}

/// A buffered stream over a file descriptor (opened with close-on-exec unless
/// `FileShare::Inheritable` is given). Seekable when the file is (regular files and
/// block devices). Interrupted system calls are repeated and short writes continued.
///
/// `FileMode::Append` opens the file with `O_APPEND`: every write lands at the current
/// end of the file, also when other processes append at the same time. Seeking or
/// truncating before the length the file had when it was opened raises IOException.
///
/// Used by one thread at a time.
class CALVARON_API FileStream : public Stream {
 public:
  /// The buffer size used when none is given.
  static constexpr int DefaultBufferSize = 4096;

  /// Opens `path` with `mode`; the access is `Write` for `FileMode::Append` and
  /// `ReadWrite` otherwise, sharing `FileShare::Read`.
  FileStream(std::u16string_view path, FileMode mode);
  /// Opens `path` with `mode` and `access`, sharing `FileShare::Read`.
  FileStream(std::u16string_view path, FileMode mode, FileAccess access);
  /// Opens `path`. An empty path or one holding U+0000 raises ArgumentException; an
  /// unknown enumerator ArgumentOutOfRangeException; a mode that changes the file
  /// (`CreateNew`, `Create`, `Truncate`, `Append`) with `FileAccess::Read`, or
  /// `Append` with read access, ArgumentException. `bufferSize` 0 or 1 means
  /// unbuffered, below 0 raises ArgumentOutOfRangeException. A file that another
  /// stream holds against `share` raises IOException without changing the file. Open
  /// errors as the file overview says.
  FileStream(std::u16string_view path, FileMode mode, FileAccess access, FileShare share,
             int bufferSize = DefaultBufferSize);
  /// Wraps an open file descriptor (a pipe end, standard output). With `ownsHandle`
  /// the descriptor is closed with the stream; otherwise it stays open. A negative
  /// descriptor raises ArgumentOutOfRangeException, a bad one IOException.
  FileStream(int fileDescriptor, FileAccess access, bool ownsHandle = true,
             int bufferSize = DefaultBufferSize);
  ~FileStream() override;

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

  /// The path as given to the constructor (empty for a wrapped descriptor).
  const std::u16string& Name() const noexcept { return path_; }
  /// The file descriptor, -1 after close. Writing to it directly while the stream has
  /// buffered data mixes up the order of bytes; call `Flush()` first.
  int Handle() const noexcept { return fd_; }

  /// Writes buffered bytes to the system and, when `flushToDisk`, waits until the
  /// system has them on the device (`fsync`). Errors as `Flush()`; IOException when the
  /// device reports a failure.
  void Flush(bool flushToDisk);
  using Stream::Flush;

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override;
  void WriteCore(std::span<const std::uint8_t> bytes) override;
  int ReadByteCore() override;
  void WriteByteCore(std::uint8_t value) override;
  void FlushCore() override;
  std::int64_t SeekCore(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t PositionCore() const override;
  std::int64_t LengthCore() const override;
  void SetLengthCore(std::int64_t value) override;
  void CloseCore() override;

 private:
  void Initialize(int bufferSize);
  void FlushWriteBuffer();
  // Drops read-ahead bytes and moves the descriptor back to the logical position.
  void DiscardReadBuffer();
  void WriteFully(std::span<const std::uint8_t> bytes);
  int ReadOnce(std::span<std::uint8_t> buffer);
  void SeekDescriptor(std::int64_t position);
  [[noreturn]] void ThrowIo(const char16_t* action, int error) const;

  friend class File;  // names the replaced file in errors of the temporary file's stream
  std::u16string path_;
  int fd_ = -1;
  bool ownsHandle_ = true;
  bool canRead_ = false;
  bool canWrite_ = false;
  bool canSeek_ = false;
  bool append_ = false;
  std::int64_t appendStart_ = 0;   // the length when opened for appending
  std::int64_t filePosition_ = 0;  // where the descriptor is, when seekable
  int bufferSize_ = 0;             // 0: unbuffered
  std::vector<std::uint8_t> buffer_;
  int readPosition_ = 0;  // next unread byte of read-ahead data in buffer_
  int readLength_ = 0;    // bytes of read-ahead data in buffer_
  int writeLength_ = 0;   // bytes waiting to be written in buffer_
};

/// Whole-file helpers. Replacing writes (`WriteAllBytes`, `WriteAllText`,
/// `WriteAtomically`) write a temporary file in the target's directory, force it to
/// the device and rename it over the target, so a failure at any point leaves the old
/// file as it was (and no temporary file behind). A replaced file keeps the
/// permission bits of the file it replaces, and its owner and group as far as the
/// caller may set them (the superuser always); a symbolic link at the path is replaced
/// by the new file, not written through. A file that opening for writing would refuse
/// is not replaced either: one without any write permission bit (mode 0444, also for
/// the superuser) or one the caller may not write raises SecurityException before
/// anything is written. Temporary files are named ".name.PID.N.tmp"; a replacement
/// removes those of earlier replacements of the same file whose process no longer
/// runs (left by a crash). Errors as the file overview says; errors while writing name
/// the file being replaced.
class CALVARON_API File {
 public:
  File() = delete;

  /// Whether `path` names an existing file (not a directory). Never throws for a bad
  /// path; false then.
  static bool Exists(std::u16string_view path) noexcept;
  /// All bytes of the file.
  static std::vector<std::uint8_t> ReadAllBytes(std::u16string_view path);
  /// The text of the file in UTF-8, or in the encoding its byte-order mark announces
  /// (UTF-8, UTF-16, UTF-32); the mark is not part of the text.
  static std::u16string ReadAllText(std::u16string_view path);
  /// The text of the file in `encoding`, unless a byte-order mark announces another.
  static std::u16string ReadAllText(std::u16string_view path, const Encoding& encoding);
  /// Replaces the file's content with `bytes`.
  static void WriteAllBytes(std::u16string_view path, std::span<const std::uint8_t> bytes);
  /// Replaces the file's content with `text` in UTF-8 without byte-order mark.
  static void WriteAllText(std::u16string_view path, std::u16string_view text);
  /// Replaces the file's content with the preamble of `encoding` and `text`.
  static void WriteAllText(std::u16string_view path, std::u16string_view text,
                           const Encoding& encoding);
  /// Replaces the file with what `write` writes to the stream it is given (a
  /// writable, seekable stream over the temporary file; `write` must not keep it).
  /// When `write` raises, the error propagates and the file stays unchanged.
  static void WriteAtomically(std::u16string_view path,
                              const std::function<void(Stream& stream)>& write);
};

}  // namespace Calvaron::Framework::IO
