/// @file
/// The fixed texts of the text utilities, and how the utilities read the items of a list
/// as text.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Text {

/// A text that may be absent, where absent and empty mean different things.
using OptionalText = std::optional<std::u16string>;

/// The library's default text, "no text": the empty text.
inline constexpr std::u16string_view DefaultText = u"";
/// Rejoins words that were split at spaces: one space.
inline constexpr std::u16string_view WordSeparatorText = u" ";
/// Written after each initial on request, and between the integer and the fraction
/// digits of an exact decimal text: ".".
inline constexpr std::u16string_view InitialsMark = u".";
/// Appended to a text that `StringTools::TruncateWithMarker` cut: "...".
inline constexpr std::u16string_view TruncationMarker = u"...";

namespace Detail {

/// The text form of one list item: the text itself for anything that is a text, absent
/// for an absent optional, a null pointer or an empty `Value`, and otherwise the text
/// that `Value` gives for the item.
template <class T>
std::optional<std::u16string> ItemText(const T& item) {
  if constexpr (std::is_pointer_v<T>) {
    if (item == nullptr) return std::nullopt;
  }
  if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    return std::u16string(std::u16string_view(item));
  } else if constexpr (requires { item.has_value(); *item; }) {
    if (!item.has_value()) return std::nullopt;
    return ItemText(*item);
  } else if constexpr (std::is_same_v<T, Framework::Value>) {
    if (item.IsEmpty()) return std::nullopt;
    return item.ToString();
  } else {
    if constexpr (std::is_same_v<T, std::nullptr_t> ||
                  requires { item.get(); item == nullptr; }) {
      if (item == nullptr) return std::nullopt;
    }
    return Framework::Value(item).ToString();
  }
}

/// As `ItemText`, raising `ArgumentNullException` for an absent item.
template <class T>
std::u16string RequiredItemText(const T& item) {
  std::optional<std::u16string> text = ItemText(item);
  if (!text) throw Framework::ArgumentNullException(u"list", u"The list holds a null item.");
  return std::move(*text);
}

}  // namespace Detail

}  // namespace Calvaron::Text
