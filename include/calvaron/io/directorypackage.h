/// @file
/// `DirectoryPackage`: a whole directory tree in one gzip-compressed package file.
///
/// The decompressed package is a sequence of entries, one per file, with nothing before
/// the first or after the last:
///
/// | Field       | Size            | Content                                          |
/// |-------------|-----------------|--------------------------------------------------|
/// | name length | 4               | int32 little-endian: UTF-16 code units of name   |
/// | name        | 2 × name length | relative path, UTF-16LE, levels separated by `/` |
/// | data length | 4               | int32 little-endian: file size in bytes          |
/// | data        | data length     | the file's bytes                                 |
///
/// An identified package starts with the version byte 1 and a 16-byte identifier (a
/// random UUID) before the gzip stream; `Deploy` extracts it into a directory only when
/// that directory does not hold the same identifier already.
///
/// Extraction never writes outside the target directory: names are normalised (`\` read
/// as `/`, empty and `.` levels dropped, `..` resolved) and refused when they are
/// absolute, leave the target, hold U+0000 or unpaired surrogates, or exceed the system's
/// name limits; every level is opened without following symbolic links, and each file is
/// written to a temporary name and renamed into place, so a link planted in the target is
/// replaced, never written through. Lengths read from the package are bounded and data is
/// streamed in chunks, never allocated by its declared size. A package that ends inside an
/// entry, or with 1 to 3 stray bytes, raises InvalidDataException; a negative length
/// OverflowException. Files extracted before an error stay in place.
///
/// Packing takes regular files only (symbolic links and special files are skipped, the
/// package itself too), refuses names that are not valid UTF-8 and files beyond the
/// 32-bit length, raises IOException when a file changes size while it is read, and
/// replaces the package file atomically.
///
/// @code
/// DirectoryPackage::Pack(u"site", u"site.pkg");
/// DirectoryPackage::Unpack(u"site.pkg", u"restored",
///                          [](std::u16string_view name) { Log(name); });
/// std::u16string where = DirectoryPackage::Deploy(u"app.pkg", u"/var/lib/app");
/// @endcode
///
/// Stateless; calls on different packages may run on different threads. Two processes
/// deploying into the same directory take turns (a lock file beside the directory).
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {

/// Packs directory trees into package files and extracts them.
class CALVARON_API DirectoryPackage {
 public:
  DirectoryPackage() = delete;

  /// Receives each file's relative name just before it is packed or extracted.
  using ProgressCallback = std::function<void(std::u16string_view relativeName)>;

  /// The file inside an extracted directory that holds the identifier of its package.
  static constexpr std::u16string_view IdFileName = u".package-id";
  /// The text `Deploy` removes from a package's file name to name its directory.
  static constexpr std::u16string_view PackageExtension = u".pkg";
  /// What `Deploy` appends to a package file name without `PackageExtension`.
  static constexpr std::u16string_view DeploySuffix = u".files";
  /// The longest entry name accepted, in UTF-16 code units (the system's path limit).
  static constexpr int MaxNameLength = 4096;
  /// The format version byte of an identified package.
  static constexpr std::uint8_t Version = 1;

  /// Writes a package of every regular file under `directory` to `packagePath`,
  /// replacing it atomically. A missing directory raises DirectoryNotFoundException; a
  /// name that is not valid UTF-8, a file beyond 2 GiB or one that changes size while
  /// read IOException (the old package stays). File errors as `FileStream`.
  static void Pack(std::u16string_view directory, std::u16string_view packagePath,
                   const ProgressCallback& progress = {});
  /// As `Pack`, writing an identified package with a new identifier.
  static void PackWithId(std::u16string_view directory, std::u16string_view packagePath,
                         const ProgressCallback& progress = {});

  /// Extracts the package file at `packagePath` into `targetDirectory`, which is made on
  /// the first file (an empty package makes nothing). Errors as the file overview says.
  static void Unpack(std::u16string_view packagePath, std::u16string_view targetDirectory,
                     const ProgressCallback& progress = {});
  /// Extracts a plain package read from `package` (the gzip stream, from its position).
  static void Unpack(Stream& package, std::u16string_view targetDirectory,
                     const ProgressCallback& progress = {});
  /// Extracts an identified package and then writes its identifier file into
  /// `targetDirectory` (made when missing, so an empty package deploys too). A package
  /// shorter than its header raises InvalidDataException.
  static void UnpackWithId(std::u16string_view packagePath, std::u16string_view targetDirectory,
                           const ProgressCallback& progress = {});

  /// The 16 identifier bytes of an identified package; a shorter file raises
  /// InvalidDataException.
  static std::vector<std::uint8_t> ReadPackageId(std::u16string_view packagePath);
  /// The content of the directory's identifier file (at most 64 bytes are read), or
  /// `std::nullopt` when it has none.
  static std::optional<std::vector<std::uint8_t>> ReadInstalledId(std::u16string_view directory);

  /// Extracts the identified package into `baseDirectory`/<package file name without
  /// `PackageExtension`> unless that directory holds the same identifier already, and
  /// returns the directory's path. The old identifier file is removed before extraction
  /// and the new one written after it, so an interrupted deploy is repeated next time;
  /// concurrent deploys into the same directory, from any process, take turns.
  static std::u16string Deploy(std::u16string_view packagePath, std::u16string_view baseDirectory);

  /// The command: with two arguments, packs a directory (the first) into a package file
  /// (the second) or extracts a package file into a directory, printing one line per
  /// file to `out`; returns 0 on success. Wrong arguments print a usage text to `out`, a
  /// first argument that is neither a file nor a directory or any failure print a message
  /// to `error`; both return 1.
  static int Run(std::span<const std::u16string> arguments, std::ostream& out,
                 std::ostream& error);
  /// `Run` with the standard output and error streams.
  static int Run(std::span<const std::u16string> arguments);
};

}  // namespace Calvaron::Framework::IO
