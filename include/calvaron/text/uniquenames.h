/// @file
/// `UniqueNames`: the first free name among a base name and the base name with a counter.
///
/// @code
/// std::vector<std::u16string> taken{u"item", u"Item (1)"};
/// UniqueNames::GenerateUnqiueName(u"Item", taken);          // u"Item (2)"
/// UniqueNames::GenerateUnqiueName(u"Item", taken, u"{0}_{1}");  // u"Item_1"
/// @endcode
#pragma once

#include <calvaron/platform/culture.h>
#include <calvaron/platform/export.h>
#include <calvaron/text/texts.h>

#include <concepts>
#include <functional>
#include <ranges>
#include <string>
#include <string_view>

namespace Calvaron::Text {

/// The pattern of the counted candidates when none is given: the base name, a space and
/// the counter in parentheses ("Item (2)").
inline constexpr std::u16string_view DefaultUniqueNamePattern = u"{0} ({1})";

namespace Detail {
/// The search behind `GenerateUnqiueName`, with the first counter given (for tests of
/// the counter's end).
CALVARON_API std::u16string GenerateUniqueName(
    std::u16string_view baseName, const std::function<bool(std::u16string_view)>& isAvailable,
    const OptionalText& pattern, int firstCounter);
}  // namespace Detail

/// Unique names. All functions are static; they call the predicate or walk the names on
/// the calling thread and keep no state.
class CALVARON_API UniqueNames {
 public:
  UniqueNames() = delete;

  /// The base name when `isAvailable` accepts it; otherwise the first candidate that it
  /// accepts among `pattern` formatted with the base name as argument 0 and the counter
  /// 1, 2, 3, ... as argument 1 (composite formatting in the current culture;
  /// `DefaultUniqueNamePattern` when `pattern` is absent).
  ///
  /// Raises `ArgumentException` when the pattern gives the same text for different
  /// counters (it does not use argument 1) and `FormatException` for a malformed
  /// pattern, both before the predicate is called; `OverflowException` when the counter
  /// would pass `INT_MAX` (a predicate that accepts nothing). Errors of the predicate
  /// propagate.
  static std::u16string GenerateUnqiueName(
      std::u16string_view baseName, const std::function<bool(std::u16string_view)>& isAvailable,
      const OptionalText& pattern = std::nullopt);

  /// As above, a candidate being available when no name of `items` equals it in the
  /// current culture ignoring case (`StringTools::EqualsIgnoreCase`); the names are
  /// walked anew for every candidate. Items are texts or optional texts (an absent name
  /// takes nothing).
  template <std::ranges::input_range Items>
    requires(!std::is_convertible_v<const Items&, std::function<bool(std::u16string_view)>>)
  static std::u16string GenerateUnqiueName(std::u16string_view baseName, const Items& items,
                                           const OptionalText& pattern = std::nullopt) {
    return GenerateUnqiueName(baseName, items, [](const auto& item) -> const auto& { return item; }, pattern);
  }

  /// As above, the names being those that `nameSelector` gives for the items.
  template <std::ranges::input_range Items, class Selector>
    requires std::invocable<const Selector&, std::ranges::range_reference_t<const Items&>>
  static std::u16string GenerateUnqiueName(std::u16string_view baseName, const Items& items,
                                           const Selector& nameSelector,
                                           const OptionalText& pattern = std::nullopt) {
    const Framework::CultureInfo culture = Framework::CultureInfo::CurrentCulture();
    return GenerateUnqiueName(
        baseName,
        [&](std::u16string_view candidate) {
          for (auto&& item : items) {
            const auto name = Detail::ItemText(nameSelector(item));
            if (name && culture.Equals(*name, candidate, Framework::CompareOptions::IgnoreCase))
              return false;
          }
          return true;
        },
        pattern);
  }
};

}  // namespace Calvaron::Text
