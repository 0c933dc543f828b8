/// @file
/// Selectors and caller names: property names without string literals.
///
/// A selector is a pointer to a registered getter or data member, `&Person::Name`;
/// `PropertyNameOf` maps it to the name under which the type declared it. The caller
/// helpers take a defaulted `SourceLocation` (`std::source_location` where the
/// standard library has it), so a setter can announce its own property without naming
/// it.
///
/// @code
/// PropertyNameOf(&Person::Name);                    // u"Name"
/// PropertyNameOf<&Person::Name>();                  // the same, looked up once
///
/// void Person::SetName(const std::u16string& value) {
///   name_ = value;
///   NotifyPropertyChanged(CallerPropertyName());     // u"Name"
/// }
/// @endcode
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace Calvaron::Framework {

#if defined(__cpp_lib_source_location)
/// The position of a call, taken by a defaulted parameter: `std::source_location`.
using SourceLocation = std::source_location;
#else
/// The position of a call, taken by a defaulted parameter. Standard libraries that lack
/// `std::source_location` for this compiler get this stand-in with the same members;
/// its `function_name()` is the function's unqualified name.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    SourceLocation location;
    location.file_ = file;
    location.function_ = function;
    location.line_ = line;
    location.column_ = column;
    return location;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

namespace Detail {

/// The name of the property or field of `type` (and its bases) whose getter is the
/// selector; raises `ArgumentException` when there is none.
CALVARON_API const std::u16string& SelectorName(const Type& type, const std::type_info& selectorType,
                                                const void* selector);

}  // namespace Detail

/// The property name for a selector: a pointer to the getter (const member function)
/// or data member under which a property or field of `C` or of its bases was declared.
/// Raises `ArgumentException` for a pointer the catalogue does not know.
template <class M, class C>
const std::u16string& PropertyNameOf(M C::*selector) {
  return Detail::SelectorName(TypeOf<C>(), typeid(selector), &selector);
}

/// As `PropertyNameOf(selector)`, looked up once per selector and then kept.
template <auto Selector>
  requires std::is_member_pointer_v<decltype(Selector)>
const std::u16string& PropertyNameOf() {
  static const std::u16string& name = PropertyNameOf(Selector);
  return name;
}

namespace Detail {
/// The unqualified name of the function that `functionName` (a
/// `std::source_location::function_name()` of g++ or clang) describes: the last name
/// before its parameter list, without scope, template arguments or qualifiers;
/// "operator==" and "operator()" keep their symbols; inside a lambda, the enclosing
/// function. Empty when nothing is found.
CALVARON_API std::string UnqualifiedFunctionName(std::string_view functionName);

/// `UnqualifiedFunctionName(functionName)` as UTF-16 text.
CALVARON_API std::u16string FunctionNameText(std::string_view functionName);
}  // namespace Detail

/// `name` without a leading setter prefix "Set" ("SetName" gives "Name"). A name
/// without the prefix, the prefix alone, and a name that goes on in lower case
/// ("Settings") are returned unchanged.
CALVARON_API std::u16string PropertyNameFromSetter(std::u16string_view name);

/// The unqualified name of the calling function ("SetName" when called from
/// `void Person::SetName(const std::u16string&)`).
inline std::u16string CallerName(SourceLocation location = SourceLocation::current()) {
  return Detail::FunctionNameText(location.function_name());
}

/// The property name of the calling setter: `PropertyNameFromSetter(CallerName())`.
inline std::u16string CallerPropertyName(SourceLocation location = SourceLocation::current()) {
  return PropertyNameFromSetter(Detail::FunctionNameText(location.function_name()));
}

}  // namespace Calvaron::Framework
