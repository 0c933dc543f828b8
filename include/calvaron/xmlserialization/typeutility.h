/// @file
/// `TypeUtility`: the qualified type names written into `type` attributes of XML lists.
///
/// A qualified name is the type's full name, a comma and a space, and the name of the
/// module that declares the type cut before its first ", Version=" (the whole name when
/// it has none): "MyApp.Circle, MyApp". Resolution goes through the type catalogue.
///
/// @code
/// std::u16string name = TypeUtility::GetQualifiedName(TypeOf<Circle>());
/// const Type* back = TypeUtility::ResolveQualifiedName(name);          // &TypeOf<Circle>()
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

#include <string>
#include <string_view>

namespace Calvaron::Framework::XmlSerialization {

/// Qualified type names (see the file overview). Stateless; thread-safe.
class CALVARON_API TypeUtility {
 public:
  TypeUtility() = delete;

  /// The separator between the full type name and the module name.
  static constexpr std::u16string_view Separator = u", ";
  /// The marker before which the module's name is cut.
  static constexpr std::u16string_view ModuleNameMarker = u", Version=";

  /// The qualified name of `type`.
  static std::u16string GetQualifiedName(const Type& type);
  /// The type a qualified name names, or null when the catalogue holds none (also for
  /// an empty or malformed text). A text without module part is looked up as a full
  /// name. Never raises.
  static const Type* ResolveQualifiedName(std::u16string_view qualifiedName) noexcept;
};

}  // namespace Calvaron::Framework::XmlSerialization
