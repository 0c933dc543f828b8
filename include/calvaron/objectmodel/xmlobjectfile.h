/// @file
/// `XmlObjectFile<T>`: XML object files with a backup copy while they are replaced and
/// an optional dated copy of a file that failed to load; `SafeFileSave`: the backup
/// operations.
///
/// Saving first copies the current file to its backup path (the path followed by
/// `SafeFileSave::BackupSuffix`), writes the new file, and drops the backup once the new
/// file is complete. Should the program die in between, the next
/// `Load(path, false, true)` finds the backup and puts it back first.
///
/// @code
/// XmlObjectFile<Document>::Save(document, u"/home/ada/notes/plan.xml");
/// std::shared_ptr<Document> back = XmlObjectFile<Document>::LoadOrCreate(
///     u"/home/ada/notes/plan.xml", /*keepErrorCopy=*/true);
/// @endcode
///
/// A dated copy is named after the file: the path, `SafeFileSave::DatedCopySeparator`
/// and the local date and time as "yyyyMMdd-HHmmss-fff" (for instance
/// "plan.xml.20261222-193005-042"). Stateless; files are the caller's to coordinate
/// between threads and processes.
#pragma once

#include <calvaron/objectmodel/objectserializer.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Framework {

/// Backup copies of a file (see the file overview). File errors raise IOException (or
/// one of its kinds) with the path and the system's message.
class CALVARON_API SafeFileSave {
 public:
  SafeFileSave() = delete;

  /// The suffix of backup files.
  static constexpr std::u16string_view BackupSuffix = u".bak";
  /// What separates a path from the date and time of its dated copy.
  static constexpr std::u16string_view DatedCopySeparator = u".";

  /// `path` followed by `BackupSuffix`.
  static std::u16string BackupPath(std::u16string_view path);
  /// When the file exists, copies it to the backup path, replacing an earlier backup
  /// (through a temporary file, so a failed copy leaves the earlier backup).
  static void MakeBackup(std::u16string_view path);
  /// Deletes the backup file; nothing when it does not exist.
  static void DropBackup(std::u16string_view path);
  /// `DropBackup` when the file itself exists and is not empty.
  static void DropBackupIfPresent(std::u16string_view path);
  /// Whether the backup file exists and is not empty.
  static bool HasBackup(std::u16string_view path) noexcept;
  /// Copies the backup over the file (replacing it atomically), then, when
  /// `dropBackup`, deletes the backup. @throws FileNotFoundException without backup.
  static void RestoreBackup(std::u16string_view path, bool dropBackup = true);

  /// The dated copy's path for `path` at the current local time.
  static std::u16string DatedCopyPath(std::u16string_view path);
  /// Copies the file to `DatedCopyPath(path)` and returns that path.
  static std::u16string KeepDatedCopy(std::u16string_view path);
};

namespace Detail {
/// The untyped core of `XmlObjectFile<T>::Load`.
CALVARON_API Value LoadXmlObjectFile(std::u16string_view path, const Type& type, bool keepErrorCopy,
                                     bool restoreFromBackup) noexcept;
/// The untyped core of `XmlObjectFile<T>::Save`.
CALVARON_API void SaveXmlObjectFile(const Value& object, std::u16string_view path, bool keepCopy);
}  // namespace Detail

/// XML object files of type `T` (see the file overview; `T` stands for
/// `std::shared_ptr<T>` when it is a polymorphic class).
template <class T>
class XmlObjectFile {
 public:
  using Result = typename Detail::PersistedType<T>::Result;

  XmlObjectFile() = delete;

  /// The object in the file, or the absent result.
  ///
  /// With `restoreFromBackup`, a backup that exists and is not empty is first copied
  /// over the file and deleted. A missing file gives the absent result. Any error while
  /// reading (the file cannot be opened, its content is not a `T`) goes to
  /// `ErrorReport` and gives the absent result; with `keepErrorCopy` the file is then
  /// also copied to its dated copy. Never raises.
  static Result Load(std::u16string_view path, bool keepErrorCopy = false,
                     bool restoreFromBackup = false) noexcept {
    return Detail::PersistedType<T>::From(
        Detail::LoadXmlObjectFile(path, TypeOf<T>(), keepErrorCopy, restoreFromBackup));
  }
  /// `Load(path, keepErrorCopy, false)`; a new `T` (or `T{}`) when that gives nothing.
  static Result LoadOrCreate(std::u16string_view path, bool keepErrorCopy = false) {
    Result loaded = Load(path, keepErrorCopy, false);
    if constexpr (Detail::PersistedType<T>::IsObject) {
      if (loaded == nullptr) return std::make_shared<T>();
    }
    return loaded;
  }
  /// Replaces the file with the XML form of `object`: with `keepCopy` the current file
  /// is first copied to its dated copy; then the backup is made, the file written
  /// (through a temporary file, so a failure leaves the previous file) and the backup
  /// dropped. When writing fails the backup stays and the error propagates.
  /// @throws as `ObjectSerializer::SaveXml` and `SafeFileSave`.
  static void Save(const Result& object, std::u16string_view path, bool keepCopy = false) {
    Detail::SaveXmlObjectFile(Value(object), path, keepCopy);
  }
};

}  // namespace Calvaron::Framework
