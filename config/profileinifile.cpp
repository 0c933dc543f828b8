#include <calvaron/config/inifilefactory.h>
#include <calvaron/config/profileinifile.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/profile.h>
#include <calvaron/platform/text.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace Calvaron::Framework {
namespace {

using IO::PrivateProfile;

// Resolves against the current directory at the time of the call, so a later change of directory
// does not move the file: in /srv, "conf/../app.ini" becomes "/srv/app.ini". The ".." is removed
// by text alone, without consulting links on disk, and the file need not exist.
std::u16string FullPath(std::u16string_view path) {
  if (path.empty()) throw ArgumentException(u"The path is empty.", u"path");
  if (Contains(path, u'\0')) throw ArgumentException(u"The path holds U+0000.", u"path");
  try {
    return FromUtf8(std::filesystem::absolute(std::filesystem::path(ToUtf8(path)))
                        .lexically_normal()
                        .string());
  } catch (const std::filesystem::filesystem_error& error) {
    throw IOException(u"Could not resolve the path \"" + std::u16string(path) +
                      u"\": " + FromUtf8(error.code().message()));
  }
}

// The items of a listing: each item is followed by U+0000.
std::vector<std::u16string> SplitListing(std::u16string_view listing) {
  std::vector<std::u16string> items;
  std::size_t start = 0;
  // "a\0b\0" gives "a" and "b": after the second item start is 4, the size of the text, so the
  // closing U+0000 adds no empty item.
  while (start < listing.size()) {
    std::size_t end = listing.find(u'\0', start);
    // A last item without its U+0000 is still taken.
    if (end == std::u16string_view::npos) end = listing.size();
    // Items are copies, so they stay valid when the listing, often a temporary of the caller, is
    // gone.
    items.emplace_back(listing.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

ProfileIniFile::ProfileIniFile(std::u16string_view path) : path_(FullPath(path)) {}

// Stored as given: unlike the constructor, the setter does not resolve a relative path,
// which is then taken against the current directory at each call. U+0000 is refused, as
// it would cut the name short where the file system receives it.
void ProfileIniFile::SetPath(std::u16string_view value) {
  if (Contains(value, u'\0')) throw ArgumentException(u"The path holds U+0000.", u"value");
  path_ = value;
}

void ProfileIniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  WriteProfileValue(section, key, std::nullopt);
}

void ProfileIniFile::DeleteSection(std::u16string_view section) {
  WriteProfileValue(section, std::nullopt, std::nullopt);
}

// Falls back to the default for an empty value as well as for a missing key, since both read as
// the empty text. Other text must be a number: "1e999" raises OverflowException, while "-Infinity"
// is returned as such.
double ProfileIniFile::GetDouble(std::u16string_view section, std::u16string_view key,
                                 double defaultValue) {
  const std::u16string text = GetString(section, key);
  if (text.empty()) return defaultValue;
  const std::optional<double> value = TryParseDouble(text, CultureInfo::InvariantCulture(),
                                                     NumberStyles::Float);
  if (!value)
    throw FormatException(u"The value \"" + text + u"\" of key \"" + std::u16string(key) +
                          u"\" in section \"" + std::u16string(section) +
                          u"\" is not a number.");
  // The parser turns a number beyond the range of double into an infinity; only the
  // texts of the infinities themselves stand for one.
  if (std::isinf(*value) && !EqualsIgnoreCase(TrimView(text), u"Infinity") &&
      !EqualsIgnoreCase(TrimView(text), u"-Infinity") &&
      !EqualsIgnoreCase(TrimView(text), u"+Infinity"))
    throw OverflowException(u"The value \"" + text + u"\" of key \"" + std::u16string(key) +
                            u"\" lies outside the range of a double.");
  return *value;
}

// The range is checked after reading as 32 bits, so 40000 raises instead of wrapping to -25536.
int ProfileIniFile::GetInt16(std::u16string_view section, std::u16string_view key,
                             std::int16_t defaultValue) {
  const int value = GetInt32(section, key, defaultValue);
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max())
    throw OverflowException(u"The value " + ToText(value) + u" of key \"" + std::u16string(key) +
                            u"\" lies outside the range of a 16-bit integer.");
  return value;
}

// To tell a missing key from a stored 0, use the overload that takes a default.
int ProfileIniFile::GetInt32(std::u16string_view section, std::u16string_view key) {
  return GetInt32(section, key, 0);
}

int ProfileIniFile::GetInt32(std::u16string_view section, std::u16string_view key,
                             int defaultValue) {
  return PrivateProfile::GetInt(section, key, defaultValue, path_);
}

std::vector<std::u16string> ProfileIniFile::GetKeyNames(std::u16string_view section) {
  return SplitListing(PrivateProfile::GetKeyNames(section, path_));
}

std::vector<std::u16string> ProfileIniFile::GetSectionNames() {
  return SplitListing(PrivateProfile::GetSectionNames(path_));
}

IniSectionValues ProfileIniFile::GetSectionValues(std::u16string_view section) {
  IniSectionValues values;
  for (auto& [key, value] : GetSectionValuesAsList(section))
    values.try_emplace(std::move(key), std::move(value));  // the first occurrence wins (exact key)
  return values;
}

IniSectionEntries ProfileIniFile::GetSectionValuesAsList(std::u16string_view section) {
  IniSectionEntries entries;
  for (std::u16string& item : SplitListing(PrivateProfile::GetSection(section, path_))) {
    // Keys never hold '=', so the first one ends the key.
    const std::size_t equals = item.find(u'=');
    // A line without '=' becomes a key with an empty value, the same result as "key=".
    if (equals == std::u16string::npos) {
      entries.emplace_back(std::move(item), std::u16string());
    } else {
      // Later '=' characters belong to the value: "a=b=c" gives "a" and "b=c".
      entries.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    }
  }
  return entries;
}

std::u16string ProfileIniFile::GetString(std::u16string_view section, std::u16string_view key,
                                         std::u16string_view defaultValue) {
  return PrivateProfile::GetString(section, key, defaultValue, path_);
}

std::u16string ProfileIniFile::GetString(std::u16string_view section, std::u16string_view key) {
  return GetString(section, key, std::u16string_view());
}

void ProfileIniFile::WriteValue(std::u16string_view section, std::u16string_view key,
                                std::u16string_view value) {
  WriteProfileValue(section, key, value);
}

void ProfileIniFile::WriteValue(std::u16string_view section, std::u16string_view key,
                                std::int32_t value) {
  // The temporary text lives until the end of this statement, so the view is valid throughout the
  // call.
  WriteValue(section, key, std::u16string_view(ToText(value)));
}

void ProfileIniFile::WriteValue(std::u16string_view section, std::u16string_view key,
                                double value) {
  WriteValue(section, key,
             std::u16string_view(FormatNumber(value, u"G15", CultureInfo::InvariantCulture())));
}

void ProfileIniFile::WriteValue(std::u16string_view section, std::u16string_view key,
                                std::int16_t value) {
  // The conversion selects the 32-bit overload; passing value as it is would call this method
  // again without end.
  WriteValue(section, key, std::int32_t{value});
}

void ProfileIniFile::WriteValue(std::u16string_view section, std::u16string_view key,
                                float value) {
  WriteValue(section, key,
             std::u16string_view(FormatNumber(value, u"G7", CultureInfo::InvariantCulture())));
}

void ProfileIniFile::WriteProfileValue(std::u16string_view section,
                                       std::optional<std::u16string_view> key,
                                       std::optional<std::u16string_view> value) {
  // The key is tested first: without one the whole section goes, whatever value holds. An empty
  // value is not an absent one; it is written as an empty text and the key stays.
  if (!key) {
    PrivateProfile::DeleteSection(section, path_);
  } else if (!value) {
    PrivateProfile::DeleteKey(section, *key, path_);
  } else {
    PrivateProfile::WriteString(section, *key, *value, path_);
  }
}

// Path errors surface here, because the constructor resolves the path.
std::shared_ptr<IIniFile> IniFileFactory::Create(std::u16string_view path) {
  return std::make_shared<ProfileIniFile>(path);
}

}  // namespace Calvaron::Framework
