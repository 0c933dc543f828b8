/// @file
/// Small operations on text builders (`std::u16string`) and arrays (any range).
///
/// @code
/// std::u16string text;
/// TextBuilderExtensions::AppendFormatLine(text, u"{0} + {1}", 1, 2);   // "1 + 2\n"
/// ArrayExtensions::Contains(std::vector<int>{1, 2}, 2);               // true
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/unicode.h>
#include <calvaron/platform/value.h>

#include <cstddef>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

namespace Calvaron::Text {

/// Appending lines to a text being built.
class CALVARON_API TextBuilderExtensions {
 public:
  TextBuilderExtensions() = delete;

  /// Appends the text form of `value` and `EnvironmentNewLine`; an empty `Value`
  /// appends nothing.
  static void AppendLineIfNotNull(std::u16string& builder, const Framework::Value& value);
  /// Appends `format` formatted with `objects` (current culture) and `EnvironmentNewLine`.
  /// Raises `FormatException` as `Framework::Format`, appending nothing.
  static void AppendFormatLine(std::u16string& builder, std::u16string_view format,
                               std::span<const Framework::Value> objects);
  /// As above with the arguments, each wrapped in a `Value`.
  template <class... Args>
  static void AppendFormatLine(std::u16string& builder, std::u16string_view format,
                               Args&&... args) {
    builder += Framework::Format(format, std::forward<Args>(args)...);
    builder += Framework::EnvironmentNewLine;
  }
};

/// Tests on arrays and other ranges.
class ArrayExtensions {
 public:
  ArrayExtensions() = delete;

  /// True when some element satisfies `predicate`.
  template <std::ranges::input_range Array, class Predicate>
  static bool Exists(const Array& array, Predicate predicate) {
    for (const auto& element : array)
      if (predicate(element)) return true;
    return false;
  }
  /// True when some element equals `value` (by `==`).
  template <std::ranges::input_range Array, class T>
  static bool Contains(const Array& array, const T& value) {
    for (const auto& element : array)
      if (element == value) return true;
    return false;
  }
  /// True for an array of no elements.
  template <std::ranges::sized_range Array>
  static bool IsNullOrEmpty(const Array& array) {
    return std::ranges::size(array) == 0;
  }
  /// True for a null pointer and a pointer to an array of no elements.
  template <std::ranges::sized_range Array>
  static bool IsNullOrEmpty(const Array* array) {
    return array == nullptr || std::ranges::size(*array) == 0;
  }
  /// True: the null array.
  static constexpr bool IsNullOrEmpty(std::nullptr_t) noexcept { return true; }
};

}  // namespace Calvaron::Text
