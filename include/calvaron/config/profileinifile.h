/// @file
/// `ProfileIniFile`: the `IIniFile` over the private-profile functions
/// (`IO::PrivateProfile`). Every operation is one call of those functions, so every
/// read sees the file as it is now and nothing is cached; several objects, threads and
/// processes may use one file at once (see `<calvaron/platform/profile.h>`).
///
/// @code
/// ProfileIniFile ini(u"app.ini");                 // the absolute path is kept
/// ini.WriteValue(u"Net", u"Timeout", 2.5);
/// double timeout = ini.GetDouble(u"Net", u"Timeout", 1.0);   // 2.5
/// @endcode
#pragma once

#include <calvaron/config/iinifile.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

/// An INI file reached through the private-profile functions. It holds nothing but its
/// path: calls on one object from several threads are safe as long as no thread calls
/// `SetPath` at the same time. Errors as `IIniFile` says.
class CALVARON_API ProfileIniFile : public Object, public IIniFile {
 public:
  /// The file at `path`; a relative path is resolved against the current directory now,
  /// so later changes of the current directory do not move the file. An empty path, or
  /// one holding U+0000, raises ArgumentException.
  explicit ProfileIniFile(std::u16string_view path);

  void DeleteKey(std::u16string_view section, std::u16string_view key) override;
  void DeleteSection(std::u16string_view section) override;
  double GetDouble(std::u16string_view section, std::u16string_view key,
                   double defaultValue) override;
  int GetInt16(std::u16string_view section, std::u16string_view key,
               std::int16_t defaultValue) override;
  int GetInt32(std::u16string_view section, std::u16string_view key) override;
  int GetInt32(std::u16string_view section, std::u16string_view key, int defaultValue) override;
  std::vector<std::u16string> GetKeyNames(std::u16string_view section) override;
  std::vector<std::u16string> GetSectionNames() override;
  IniSectionValues GetSectionValues(std::u16string_view section) override;
  IniSectionEntries GetSectionValuesAsList(std::u16string_view section) override;
  std::u16string GetString(std::u16string_view section, std::u16string_view key,
                           std::u16string_view defaultValue) override;
  std::u16string GetString(std::u16string_view section, std::u16string_view key) override;
  std::u16string Path() const override { return path_; }
  void SetPath(std::u16string_view value) override;
  void WriteValue(std::u16string_view section, std::u16string_view key,
                  std::u16string_view value) override;
  void WriteValue(std::u16string_view section, std::u16string_view key,
                  std::int32_t value) override;
  void WriteValue(std::u16string_view section, std::u16string_view key, double value) override;
  void WriteValue(std::u16string_view section, std::u16string_view key,
                  std::int16_t value) override;
  void WriteValue(std::u16string_view section, std::u16string_view key, float value) override;

  /// The path.
  std::u16string ToString() const override { return path_; }

 private:
  // Stores `value` under `key`; no value deletes the key, no key the whole section.
  void WriteProfileValue(std::u16string_view section, std::optional<std::u16string_view> key,
                         std::optional<std::u16string_view> value);

  std::u16string path_;
};

}  // namespace Calvaron::Framework
