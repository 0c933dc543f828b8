/*
 * Expands composite format text, in which items such as {0,-8:N2} name an argument, an optional
 * alignment and an optional format string. The public functions pass a callback to
 * FormatComposite, which copies literal text, parses each item and appends the padded text the
 * callback returns. Malformed input ends in BadComposite, whose exception discards the output
 * built so far.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <optional>
#include <string>

// Composite formatting: the format-item parser over `Value` arguments. The number
// formatter that numeric format strings reach is in text/numberformat.cpp.

namespace Calvaron::Framework {

namespace {

// The position is a zero-based index in UTF-16 units, not a count of visible characters.
[[noreturn]] void BadComposite(std::size_t position, const char16_t* problem) {
  std::u16string message = u"The format text is not valid at position ";
  message += ToText(static_cast<std::uint64_t>(position));
  message += u": ";
  message += problem;
  message += u".";
  throw FormatException(std::move(message));
}

// Reads decimal digits at `i` into a value below MaxFormatWidth.
std::optional<int> ReadBounded(std::u16string_view format, std::size_t& i) {
  // A missing number is not an error here; `i` stays put and the caller reports what it expected
  // at that place.
  if (i >= format.size() || format[i] < u'0' || format[i] > u'9') return std::nullopt;
  std::int64_t value = 0;
  const std::size_t start = i;
  while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
    value = value * 10 + (format[i] - u'0');
    // Tested after every digit, so the value cannot overflow however long the digit run is.
    if (value >= MaxFormatWidth) BadComposite(start, u"the number is too large");
    ++i;
  }
  return static_cast<int>(value);
}

void SkipSpaces(std::u16string_view format, std::size_t& i) {
  while (i < format.size() && format[i] == u' ') ++i;
}

// Parses `format` and appends literal text and, for each format item, the text that
// `argument(index, formatString)` gives, padded to the item's alignment.
template <typename Argument>
std::u16string FormatComposite(std::u16string_view format, std::size_t argumentCount,
                               Argument&& argument) {
  std::u16string out;
  out.reserve(format.size() + 16 * argumentCount);
  std::u16string itemFormat;
  std::size_t i = 0;
  const std::size_t n = format.size();
  while (i < n) {
    // Literal text up to the next brace.
    const std::size_t brace = format.find_first_of(u"{}", i);
    if (brace == std::u16string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, brace - i));
    i = brace;
    if (format[i] == u'}') {
      if (i + 1 < n && format[i + 1] == u'}') {
        out.push_back(u'}');
        i += 2;
        continue;
      }
      BadComposite(i, u"a '}' without '{' (write \"}}\" for a brace)");
    }
    // Doubled braces are literal: "{{0}}" gives "{0}" and no item is parsed.
    if (i + 1 < n && format[i + 1] == u'{') {
      out.push_back(u'{');
      i += 2;
      continue;
    }
    const std::size_t itemStart = i;
    ++i;
    // No space is skipped before the index, so "{ 0}" is rejected while "{0 }" is accepted.
    const std::optional<int> index = ReadBounded(format, i);
    if (!index) BadComposite(i, u"an argument index is expected");
    SkipSpaces(format, i);
    int alignment = 0;
    if (i < n && format[i] == u',') {
      ++i;
      SkipSpaces(format, i);
      bool left = false;
      if (i < n && format[i] == u'-') {
        left = true;
        ++i;
      }
      const std::optional<int> width = ReadBounded(format, i);
      if (!width) BadComposite(i, u"an alignment is expected");
      // The sign carries the side: "{0,-6}" stores -6 and pads on the right, "{0,6}" pads on the
      // left.
      alignment = left ? -*width : *width;
      SkipSpaces(format, i);
    }
    itemFormat.clear();
    if (i < n && format[i] == u':') {
      ++i;
      for (;;) {
        if (i >= n) BadComposite(itemStart, u"the format item is not closed");
        const char16_t c = format[i];
        // A doubled brace is taken as an escape before a single one can close the item, so
        // "{0:N2}}}" passes the format string "N2}" and then closes.
        if (c == u'}') {
          if (i + 1 < n && format[i + 1] == u'}') {
            itemFormat.push_back(u'}');
            i += 2;
            continue;
          }
          break;
        }
        if (c == u'{') {
          if (i + 1 < n && format[i + 1] == u'{') {
            itemFormat.push_back(u'{');
            i += 2;
            continue;
          }
          BadComposite(i, u"a '{' inside a format string");
        }
        itemFormat.push_back(c);
        ++i;
      }
    }
    // Also catches stray text after the index or alignment, as in "{0 x}".
    if (i >= n || format[i] != u'}') BadComposite(i, u"'}' is expected");
    ++i;
    // Reported at the item's opening brace, since `i` has already moved past the item.
    if (static_cast<std::size_t>(*index) >= argumentCount)
      BadComposite(itemStart, u"the index names no argument");
    const std::u16string text = argument(static_cast<std::size_t>(*index), itemFormat);
    const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
    // Width counts UTF-16 units and never cuts: "42" in "{0,5}" gets three leading spaces, while a
    // text of 7 units is appended whole.
    const std::size_t padding = text.size() < width ? width - text.size() : 0;
    if (alignment > 0) out.append(padding, u' ');
    out.append(text);
    if (alignment < 0) out.append(padding, u' ');
  }
  return out;
}

}  // namespace

std::u16string Format(const CultureInfo& culture, std::u16string_view format,
                      std::span<const Value> args) {
  return FormatComposite(format, args.size(),
                         [&](std::size_t index, std::u16string_view itemFormat) {
                           const Value& value = args[index];
                           // An empty value gives empty text, which FormatComposite still pads to
                           // the item's width.
                           if (value.IsEmpty()) return std::u16string();
                           return value.ToString(itemFormat, culture);
                         });
}

std::u16string Format(std::u16string_view format, std::span<const Value> args) {
  return Format(CultureInfo::CurrentCulture(), format, args);
}

}  // namespace Calvaron::Framework
