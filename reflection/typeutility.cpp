/*
 * Answers questions about how types relate, by reading the interfaces, generic arguments and base
 * types that a Type reports. IsGenericCollectionOf combines two of the other checks, and
 * GetQualifiedName forwards to the XML serialization helper.
 */
#include <calvaron/reflection/typeutility.h>
#include <calvaron/xmlserialization/typeutility.h>

namespace Calvaron::Framework::Reflection {

bool TypeUtility::IsAssignableTo(const Type& type, const Type& baseType) {
  return baseType.IsAssignableFrom(type);
}

// Returns null both for no arguments and for several, so a map-like type with two arguments has no
// single one.
const Type* TypeUtility::GetSingleGenericArgument(const Type& type) {
  const auto arguments = type.GenericArguments();
  return arguments.size() == 1 ? arguments.front() : nullptr;
}

bool TypeUtility::ImplementsInterface(const Type& type, const Type& interfaceType) {
  for (const Type* implemented : type.Interfaces()) {
    // Compares names, not Type objects. The type's own name is not looked at, only its interfaces.
    if (implemented->Name() == interfaceType.Name()) return true;
  }
  return false;
}

bool TypeUtility::IsGenericOf(const Type& type, const Type& interfaceType) {
  // A non-generic type is refused even if it implements a generic interface.
  if (!type.IsGeneric()) return false;
  const std::u16string wanted = interfaceType.GenericDefinitionName();
  for (const Type* implemented : type.Interfaces()) {
    if (implemented->GenericDefinitionName() == wanted) return true;
  }
  return false;
}

bool TypeUtility::IsGenericCollectionOf(const Type& type, const Type& interfaceType,
                                        const Type& elementType) {
  // The element type must be the same Type object; a derived element type does not match.
  return GetSingleGenericArgument(type) == &elementType && IsGenericOf(type, interfaceType);
}

Value TypeUtility::GetDefaultValue(const Type& type) { return type.DefaultValue(); }

bool TypeUtility::IsOrDerivesFrom(const Type* type, std::u16string_view fullName) {
  // The walk starts at the type itself, and a null type gives false.
  for (const Type* t = type; t != nullptr; t = t->BaseType()) {
    if (t->FullName() == fullName) return true;
  }
  return false;
}

std::u16string TypeUtility::GetQualifiedName(const Type& type) {
  return XmlSerialization::TypeUtility::GetQualifiedName(type);
}

}  // namespace Calvaron::Framework::Reflection
