/// @file
/// `IniFileFactory`: where client code gets its `IIniFile`, without naming the class
/// behind it.
///
/// @code
/// std::shared_ptr<IIniFile> ini = IniFileFactory::Create(u"settings.ini");
/// @endcode
#pragma once

#include <calvaron/config/iinifile.h>
#include <calvaron/platform/export.h>

#include <memory>
#include <string_view>

namespace Calvaron::Framework {

/// Makes `IIniFile` objects. A static utility class.
class CALVARON_API IniFileFactory {
 public:
  IniFileFactory() = delete;

  /// A new `IIniFile` for the file at `path` (a `ProfileIniFile`; a relative path is
  /// resolved against the current directory now). An empty path, or one holding
  /// U+0000, raises ArgumentException. The file need not exist.
  static std::shared_ptr<IIniFile> Create(std::u16string_view path);
};

}  // namespace Calvaron::Framework
