/// @file
/// `PrivateProfile`: value-level access to INI files in the manner of the classic
/// private-profile functions: read a value or an integer, list the key names of a
/// section, its `key=value` entries or the section names, write a value, delete a key
/// or a whole section. Every call reads the file afresh; nothing is cached.
///
/// @code
/// using Calvaron::Framework::IO::PrivateProfile;
/// PrivateProfile::WriteString(u"Window", u"Width", u"640", u"app.ini");
/// int width = PrivateProfile::GetInt(u"window", u"WIDTH", 800, u"app.ini");   // 640
/// std::u16string keys = PrivateProfile::GetKeyNames(u"Window", u"app.ini");   // u"Width\0"
/// PrivateProfile::DeleteSection(u"Window", u"app.ini");
/// @endcode
///
/// File format. Lines end at LF, CR LF or CR. After trimming white space a line is
/// blank; a comment when it starts with `;` or `#`; a section line `[name]` when it
/// starts with `[` and holds a `]` (the name is the trimmed text up to the first `]`,
/// anything after it is ignored); an entry `key=value` when it holds a `=` with a
/// non-empty key before it (key and value trimmed); anything else is kept but has no
/// meaning. Entries before the first section line belong to no section. Section and key
/// names compare ignoring case (simple case folding). A section may appear in several
/// blocks; they act as one section, and a key that occurs more than once reads as its
/// first occurrence. Files are UTF-8, or UTF-16/UTF-32 when a byte-order mark says so;
/// a file created by a write is UTF-8 without byte-order mark.
///
/// Writes change only the lines they must: a replaced value keeps its line's key
/// spelling and spacing, a new key goes after the last entry of its section, a new
/// section is appended at the end of the file. All other lines, the line ends and the
/// byte-order mark are written back byte for byte. The file is replaced atomically
/// (`File::WriteAtomically`), so a reader in any thread or process sees the old file or
/// the new one, never a mixture.
///
/// Listings are given as the classic profile functions give them: every item followed
/// by U+0000, so the text's `size()` is the character count of the listing and an
/// empty listing is the empty text; nothing is cut off.
///
/// Thread and process safety: all functions may be called from any thread. Writes to
/// one file are serialised by a mutex per file within the process and an advisory
/// `flock` on the file across processes (programs that ignore advisory locks are not
/// held back), so concurrent writes of different keys are never lost.
///
/// Errors: a section name, key or value holding a line break (CR or LF) or U+0000
/// raises ArgumentException, since it would forge lines or listing items; so does an
/// empty path or one holding U+0000. A missing file or directory reads as an empty file.
/// Other file errors raise IOException (SecurityException when permission is denied)
/// with the path and the system's error text.
#pragma once

#include <calvaron/platform/export.h>

#include <string>
#include <string_view>

namespace Calvaron::Framework::IO {

/// The private-profile functions over INI files (see the file overview). A static
/// utility class.
class CALVARON_API PrivateProfile {
 public:
  PrivateProfile() = delete;

  /// The value of `key` in `section`, or `defaultValue` when the file, the section or
  /// the key is missing. The value is trimmed of white space.
  static std::u16string GetString(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view defaultValue, std::u16string_view path);

  /// The integer value of `key` in `section`: an optional sign and the decimal digits
  /// at the start of the value (`"12 px"` gives 12). `defaultValue` when the key is
  /// missing or its value starts with no digits. A value beyond the range of `int`
  /// raises OverflowException.
  static int GetInt(std::u16string_view section, std::u16string_view key, int defaultValue,
                    std::u16string_view path);

  /// The key names of `section` in file order, each once (in its first spelling), as
  /// a listing.
  static std::u16string GetKeyNames(std::u16string_view section, std::u16string_view path);

  /// The entries of `section` as a listing of `key=value` items, in file order with
  /// repeated keys included.
  static std::u16string GetSection(std::u16string_view section, std::u16string_view path);

  /// The section names of the file in file order, each once (in its first spelling), as
  /// a listing.
  static std::u16string GetSectionNames(std::u16string_view path);

  /// Stores `value` under `key` in `section`: replaces the first occurrence of the key,
  /// or adds the key to the section, or adds the section with the key; creates the file
  /// when it is missing (not its directory). Names and the value are stored trimmed.
  /// Besides the errors of the file overview, raises ArgumentException for a key that
  /// is empty after trimming, holds `=` or starts with `;`, `#` or `[`, and for a
  /// section name holding `]`, since either would read back as something else.
  static void WriteString(std::u16string_view section, std::u16string_view key,
                          std::u16string_view value, std::u16string_view path);

  /// Removes every occurrence of `key` from `section`. A missing file, section or key
  /// is no error and leaves the file untouched.
  static void DeleteKey(std::u16string_view section, std::u16string_view key,
                        std::u16string_view path);

  /// Removes every block of `section` with all its lines; comment lines right before
  /// the next section line stay, as they describe that section. A missing file or
  /// section is no error and leaves the file untouched.
  static void DeleteSection(std::u16string_view section, std::u16string_view path);
};

}  // namespace Calvaron::Framework::IO
