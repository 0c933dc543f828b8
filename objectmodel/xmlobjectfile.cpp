/*
 * Saves and loads an object's XML file so that an interrupted save can be undone. A save copies
 * the old file to a backup, writes the new one and deletes the backup last, so a backup still
 * present marks a save that did not finish. A load can put that backup back first; it reports
 * errors instead of raising them, and can copy an unreadable file to a dated name.
 */
#include <calvaron/objectmodel/xmlobjectfile.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xmlserializer.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Calvaron::Framework {

namespace {

std::filesystem::path NativePath(std::u16string_view path) {
  return std::filesystem::path(ToUtf8(path));
}

[[noreturn]] void ThrowFileError(std::u16string_view action, std::u16string_view path,
                                 const std::error_code& error) {
  throw IOException(std::u16string(action) + u" " + std::u16string(path) + u": " +
                    FromUtf8(error.message()));
}

// The size of an existing regular file, or -1.
std::int64_t FileSize(std::u16string_view path) noexcept {
  std::error_code error;
  const auto native = NativePath(path);
  if (!std::filesystem::is_regular_file(native, error)) return -1;
  const auto size = std::filesystem::file_size(native, error);
  if (error) return -1;
  return static_cast<std::int64_t>(size);
}

// Copies `source` over `target` through a temporary file beside the target, so the
// target is either the old file or a complete copy.
void CopyFileAtomically(std::u16string_view source, std::u16string_view target) {
  IO::FileStream input(source, IO::FileMode::Open, IO::FileAccess::Read);
  IO::File::WriteAtomically(target, [&input](IO::Stream& output) {
    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (;;) {
      // A read may fill only part of the buffer, so just `read` bytes are written: with full
      // reads, 150,000 bytes go as 65,536, 65,536 and 18,928.
      const int read = input.Read(buffer);
      if (read == 0) break;
      output.Write(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(read)));
    }
  });
}

void DeleteFile(std::u16string_view path) {
  std::error_code error;
  // Removing a missing file is no error. A first save relies on this: it makes no backup but still
  // drops one.
  std::filesystem::remove(NativePath(path), error);
  if (error) ThrowFileError(u"Cannot delete", path, error);
}

}  // namespace

// ---- SafeFileSave --------------------------------------------------------------------

std::u16string SafeFileSave::BackupPath(std::u16string_view path) {
  std::u16string backup(path);
  backup += BackupSuffix;
  return backup;
}

void SafeFileSave::MakeBackup(std::u16string_view path) {
  if (IO::File::Exists(path)) CopyFileAtomically(path, BackupPath(path));
}

void SafeFileSave::DropBackup(std::u16string_view path) { DeleteFile(BackupPath(path)); }

void SafeFileSave::DropBackupIfPresent(std::u16string_view path) {
  if (FileSize(path) > 0) DropBackup(path);
}

bool SafeFileSave::HasBackup(std::u16string_view path) noexcept {
  try {
    return FileSize(BackupPath(path)) > 0;
  } catch (...) {
    return false;  // a path that cannot even be formed has no backup
  }
}

void SafeFileSave::RestoreBackup(std::u16string_view path, bool dropBackup) {
  // Copy first, delete second: if the copy fails, the backup is still there for another try.
  CopyFileAtomically(BackupPath(path), path);
  if (dropBackup) DropBackup(path);
}

std::u16string SafeFileSave::DatedCopyPath(std::u16string_view path) {
  const DateTime now = DateTime::Now();
  char stamp[32];
  // Zero padding gives fixed-width fields: 14:07:09.042 ends the name with `140709-042`. Two calls
  // within one millisecond give the same name.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", now.Year(), now.Month(),
                now.Day(), now.Hour(), now.Minute(), now.Second(), now.Millisecond());
  std::u16string copy(path);
  copy += DatedCopySeparator;
  copy += FromUtf8(stamp);
  return copy;
}

std::u16string SafeFileSave::KeepDatedCopy(std::u16string_view path) {
  std::u16string copy = DatedCopyPath(path);
  CopyFileAtomically(path, copy);
  return copy;
}

// ---- XmlObjectFile -------------------------------------------------------------------

namespace Detail {

Value LoadXmlObjectFile(std::u16string_view path, const Type& type, bool keepErrorCopy,
                        bool restoreFromBackup) noexcept {
  try {
    if (restoreFromBackup && SafeFileSave::HasBackup(path)) SafeFileSave::RestoreBackup(path, true);
    // A missing file must leave here; further down, its empty result would pass for unreadable
    // content and a dated copy would be tried.
    if (!IO::File::Exists(path)) return Value();
  } catch (...) {
    ErrorReport::Report(std::current_exception());
    return Value();
  }
  Value loaded;
  try {
    const XmlSerializer serializer(type);
    loaded = ObjectSerializer::LoadXml(path, serializer);
  } catch (...) {
    ErrorReport::Report(std::current_exception());
    loaded = Value();
  }
  // LoadXml reports bad content itself and returns the empty Value, so the result is tested here;
  // the catch above sees only errors such as a failed open.
  if (loaded.IsEmpty() && keepErrorCopy) {
    try {
      SafeFileSave::KeepDatedCopy(path);
    } catch (...) {
      ErrorReport::Report(std::current_exception());
    }
  }
  return loaded;
}

void SaveXmlObjectFile(const Value& object, std::u16string_view path, bool keepCopy) {
  if (object.IsEmpty()) throw ArgumentNullException(u"object");
  if (path.empty()) throw ArgumentException(u"The path is empty.", u"path");
  if (keepCopy && IO::File::Exists(path)) SafeFileSave::KeepDatedCopy(path);
  // The backup must be complete before the write starts and may go only after it succeeds; if
  // SaveXml throws, it stays for a later restore. Saves and restoring loads of one path must not
  // overlap, or the load would take a live backup for a leftover and put the old content back.
  SafeFileSave::MakeBackup(path);
  ObjectSerializer::SaveXml(object, path);
  SafeFileSave::DropBackup(path);
}

}  // namespace Detail

}  // namespace Calvaron::Framework
