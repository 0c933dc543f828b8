/// @file
/// `ArgumentChecks`: the null-argument check shared by the collections and their users.
///
/// @code
/// Repository::Repository(std::shared_ptr<IStore> store) : store_(std::move(store)) {
///   ArgumentChecks::ThrowIfNull(store_, u"store");
/// }
/// @endcode
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Framework::Detail {

/// Whether an argument is null: a null raw or smart pointer, an empty `std::function`
/// (anything comparable with `nullptr`), an empty `std::optional` or an empty `Value`.
template <class T>
constexpr bool IsNullArgument(const T& value) noexcept {
  if constexpr (std::same_as<T, Value>) {
    return value.IsEmpty();
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (requires { { value == nullptr } -> std::convertible_to<bool>; }) {
    return static_cast<bool>(value == nullptr);
  } else {
    return false;
  }
}

[[noreturn]] CALVARON_API void ThrowArgumentNull(std::u16string_view name);

/// Checks the arguments of a `CopyTo(array, arrayIndex)` of `count` elements into an
/// array of `arraySize`: ArgumentOutOfRangeException ("arrayIndex") outside the array,
/// ArgumentException ("array") when the elements do not fit.
inline void CheckArrayCopy(std::size_t arraySize, int arrayIndex, std::size_t count) {
  if (arrayIndex < 0 || static_cast<std::size_t>(arrayIndex) > arraySize) {
    throw ArgumentOutOfRangeException(u"arrayIndex");
  }
  if (arraySize - static_cast<std::size_t>(arrayIndex) < count) {
    throw ArgumentException(u"The destination array is too small.", u"array");
  }
}
[[noreturn]] CALVARON_API void ThrowArgumentNull();

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// Argument checks that raise the library's argument errors.
class ArgumentChecks final {
 public:
  ArgumentChecks() = delete;

  /// Raises `ArgumentNullException` naming `name` when `value` is null (a null pointer,
  /// an empty function, optional or `Value`); values that cannot be null always pass.
  template <class T>
  static void ThrowIfNull(const T& value, std::u16string_view name) {
    if (Detail::IsNullArgument(value)) Detail::ThrowArgumentNull(name);
  }
  /// As above, raising `ArgumentNullException` without a parameter name.
  template <class T>
  static void ThrowIfNull(const T& value) {
    if (Detail::IsNullArgument(value)) Detail::ThrowArgumentNull();
  }
};

}  // namespace Calvaron::Framework::Collections
