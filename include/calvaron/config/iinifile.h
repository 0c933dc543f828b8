/// @file
/// `IIniFile`: value-level access to an INI file: typed reads with defaults, writes,
/// deletions and listings by section and key. It gives values, not layout; the
/// layout-keeping document model of the configuration subsystem is the other way in.
///
/// @code
/// std::shared_ptr<IIniFile> ini = IniFileFactory::Create(u"settings.ini");
/// ini->WriteValue(u"Window", u"Width", 640);
/// int width = ini->GetInt32(u"Window", u"Width", 800);
/// for (const std::u16string& key : ini->GetKeyNames(u"Window")) Use(key);
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

/// The values of a section by key. Keys compare exactly (case matters), although the
/// file's own lookups ignore case: a section holding "Width" and "WIDTH" gives both.
using IniSectionValues = std::map<std::u16string, std::u16string>;

/// The entries of a section in file order: (key, value) pairs, repeated keys included.
using IniSectionEntries = std::vector<std::pair<std::u16string, std::u16string>>;

/// Value-level access to one INI file. Section and key names compare ignoring case;
/// values are trimmed. Errors common to all members: a section, key or value holding a
/// line break or U+0000 raises ArgumentException before the file is touched; file
/// errors raise IOException. Missing files, sections and keys are no error on reading:
/// the default, 0, an empty text or an empty list results.
class CALVARON_API IIniFile {
 public:
  virtual ~IIniFile() = default;

  /// Removes the key (every occurrence) from the section; a missing one is no error.
  virtual void DeleteKey(std::u16string_view section, std::u16string_view key) = 0;
  /// Removes the section with all its keys; a missing one is no error.
  virtual void DeleteSection(std::u16string_view section) = 0;

  /// The value as a 64-bit float, read in the invariant format (decimal point, no
  /// grouping; "NaN", "Infinity" and "-Infinity" as written). An empty or missing value
  /// gives `defaultValue`; other text raises FormatException, a number beyond the range
  /// of a double OverflowException.
  virtual double GetDouble(std::u16string_view section, std::u16string_view key,
                           double defaultValue) = 0;
  /// The value as a 16-bit integer, widened to `int`. Integer reading as `GetInt32`; a
  /// value outside -32768..32767 raises OverflowException.
  virtual int GetInt16(std::u16string_view section, std::u16string_view key,
                       std::int16_t defaultValue) = 0;
  /// `GetInt32(section, key, 0)`.
  virtual int GetInt32(std::u16string_view section, std::u16string_view key) = 0;
  /// The value as a 32-bit integer: an optional sign and the decimal digits at the
  /// start of the value. `defaultValue` when the key is missing or its value starts with
  /// no digits; a value beyond the range of `int` raises OverflowException.
  virtual int GetInt32(std::u16string_view section, std::u16string_view key,
                       int defaultValue) = 0;

  /// The key names of the section in file order, each once.
  virtual std::vector<std::u16string> GetKeyNames(std::u16string_view section) = 0;
  /// The section names of the file in file order, each once.
  virtual std::vector<std::u16string> GetSectionNames() = 0;
  /// The values of the section by key; for a key repeated exactly the first occurrence
  /// wins, keys that differ in case are kept apart.
  virtual IniSectionValues GetSectionValues(std::u16string_view section) = 0;
  /// The entries of the section in file order, repeated keys included.
  virtual IniSectionEntries GetSectionValuesAsList(std::u16string_view section) = 0;

  /// The value, or `defaultValue` when the section or key is missing.
  virtual std::u16string GetString(std::u16string_view section, std::u16string_view key,
                                   std::u16string_view defaultValue) = 0;
  /// The value, or the empty text when the section or key is missing.
  virtual std::u16string GetString(std::u16string_view section, std::u16string_view key) = 0;

  /// The path of the file: the absolute form of the constructor's path, or the value
  /// `SetPath` stored.
  virtual std::u16string Path() const = 0;
  /// Sets the file, stored as given (a relative path is taken against the current
  /// directory at each later call). A path holding U+0000 raises ArgumentException.
  virtual void SetPath(std::u16string_view value) = 0;

  /// Stores the text (trimmed) under the key, adding the key or the section as needed
  /// and creating the file when it is missing. A key that is empty, holds `=` or starts
  /// with `;`, `#` or `[`, and a section name holding `]`, raise ArgumentException.
  virtual void WriteValue(std::u16string_view section, std::u16string_view key,
                          std::u16string_view value) = 0;
  /// Stores the decimal text of `value`.
  virtual void WriteValue(std::u16string_view section, std::u16string_view key,
                          std::int32_t value) = 0;
  /// Stores the invariant general form with at most 15 significant digits ("0.1",
  /// "1E+20", "0.333333333333333", "NaN", "Infinity"), so a value need not read back
  /// bit for bit.
  virtual void WriteValue(std::u16string_view section, std::u16string_view key,
                          double value) = 0;
  /// Stores the decimal text of `value`.
  virtual void WriteValue(std::u16string_view section, std::u16string_view key,
                          std::int16_t value) = 0;
  /// Stores the invariant general form with at most 7 significant digits ("0.3333333").
  virtual void WriteValue(std::u16string_view section, std::u16string_view key,
                          float value) = 0;

 protected:
  IIniFile() = default;
  IIniFile(const IIniFile&) = default;
  IIniFile& operator=(const IIniFile&) = default;
};

}  // namespace Calvaron::Framework
