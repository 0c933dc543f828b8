/// @file
/// Composite formatting: format items filled with the texts of `Value` arguments.
///
/// `Format` replaces the format items of a composite format text with the texts of its
/// arguments. A format item is `{index[,alignment][:formatString]}`: `index` picks the
/// argument (from 0), `alignment` pads the argument's text with spaces to at least that
/// many characters (right-aligned, or left-aligned when negative), and `formatString`
/// is handed to the argument's `Value::ToString(formatString, culture)`. `{{` and `}}`
/// stand for `{` and `}`, also inside a format string. Spaces may follow the index and
/// surround the alignment. An empty `Value` gives the empty text.
///
/// @code
/// Format(u"{0} has {1,5:N0} items", name, 12345);          // "Box has 12,345 items"
/// Format(CultureInfo::Get(u"de-DE"), u"{0:F2}", args);     // "3,14" for 3.14159
/// @endcode
///
/// The number formatter that the numeric format strings reach is in
/// `<calvaron/platform/numberformat.h>`, which this header includes.
#pragma once

#include <calvaron/platform/culture.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/numberformat.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <calvaron/platform/value.h>

namespace Calvaron::Framework {

class Value;

/// Formats `format` with `args` in `culture`. Raises `FormatException` when the format
/// text is malformed (an unmatched `{` or `}`, a bad index or alignment, an index or
/// alignment of `MaxFormatWidth` or more) or names an index without argument; errors of
/// an argument's own `ToString` propagate.
CALVARON_API std::u16string Format(const CultureInfo& culture, std::u16string_view format,
                                   std::span<const Value> args);

/// Formats `format` with `args` in the current culture. Errors as the culture form.
CALVARON_API std::u16string Format(std::u16string_view format, std::span<const Value> args);

namespace Detail {
// `V` is always `Value`; naming it through a template parameter lets this header be
// read before `Value` is complete.
template <typename V, typename... Args>
std::u16string FormatArguments(const CultureInfo* culture, std::u16string_view format,
                               Args&&... args) {
  if constexpr (sizeof...(Args) == 0) {
    const std::span<const V> none;
    return culture != nullptr ? Format(*culture, format, none) : Format(format, none);
  } else {
    const std::array<V, sizeof...(Args)> values{V(std::forward<Args>(args))...};
    const std::span<const V> span(values);
    return culture != nullptr ? Format(*culture, format, span) : Format(format, span);
  }
}
}  // namespace Detail

/// Formats `format` with the arguments, each wrapped in a `Value`, in the current
/// culture. Errors as the span form. (Pass a `std::span<const Value>` itself, not a
/// container, to format a sequence of values.)
template <typename... Args>
std::u16string Format(std::u16string_view format, Args&&... args) {
  return Detail::FormatArguments<Value>(nullptr, format, std::forward<Args>(args)...);
}

/// Formats `format` with the arguments, each wrapped in a `Value`, in `culture`.
template <typename... Args>
std::u16string Format(const CultureInfo& culture, std::u16string_view format, Args&&... args) {
  return Detail::FormatArguments<Value>(&culture, format, std::forward<Args>(args)...);
}

}  // namespace Calvaron::Framework
