/// @file
/// `Color`: an ARGB colour, optionally one of the named colours.
///
/// A colour is four 8-bit components (alpha, red, green, blue) and, for the named
/// colours (`Color::Red()`, `Color::FromName(u"red")`), a name. `==` compares value
/// identity: components and name, so `Color::Red()` and `Color::FromArgb(255, 255, 0,
/// 0)` differ. Code that cares only about what is painted compares with
/// `Color::ArgbEquals`. The empty colour (`Color()`, `Color::Empty()`) means "no colour"
/// and differs from every other, even transparent black.
///
/// @code
/// Color accent = Color::FromArgb(0x20, 0x80, 0xC0);          // opaque
/// Color veil = Color::FromArgb(128, Color::Black());          // half transparent black
/// Color::FromName(u"Red") == Color::Red();                    // true
/// Color::ArgbEquals(Color::Red(), Color::FromArgb(255, 0, 0)); // true
/// accent.ToString();                                           // u"#FF2080C0"
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

/// An ARGB colour with an optional name. Regular value type, 8 bytes; all members may be
/// used from any thread.
class CALVARON_API Color {
 public:
  /// The empty colour: no components, no name, `IsEmpty()` true.
  constexpr Color() noexcept = default;

  /// The colour of a 32-bit ARGB value (alpha in the top byte, blue in the lowest).
  static constexpr Color FromArgb(std::int32_t argb) noexcept {
    return Color(static_cast<std::uint32_t>(argb), UnnamedState);
  }
  /// The colour of four components. Raises `ArgumentOutOfRangeException` (naming the
  /// component) for a component outside 0-255.
  static Color FromArgb(int alpha, int red, int green, int blue);
  /// An opaque colour (alpha 255). Raises `ArgumentOutOfRangeException` as above.
  static Color FromArgb(int red, int green, int blue) { return FromArgb(255, red, green, blue); }
  /// `baseColor` with another alpha (the name is dropped). Raises
  /// `ArgumentOutOfRangeException` for an alpha outside 0-255.
  static Color FromArgb(int alpha, Color baseColor);

  /// The named colour of `name`, letter case ignored. Raises `ArgumentException` for a
  /// name that is not one of the named colours.
  static Color FromName(std::u16string_view name);
  /// `FromName` that returns no value for an unknown name.
  static std::optional<Color> TryFromName(std::u16string_view name) noexcept;
  /// Reads what `ToString()` writes: a colour name (letter case ignored), "Empty", or
  /// "#RRGGBB" / "#AARRGGBB" in hexadecimal of either case. Raises `FormatException`
  /// otherwise.
  static Color Parse(std::u16string_view text);
  /// `Parse` that returns no value instead of raising.
  static std::optional<Color> TryParse(std::u16string_view text) noexcept;

  /// The empty colour.
  static constexpr Color Empty() noexcept { return Color(); }
  /// Named colours. Green is the web colour (0, 128, 0); Lime is full green.
  static Color Transparent() noexcept;  ///< #00FFFFFF
  static Color Black() noexcept;        ///< #FF000000
  static Color White() noexcept;        ///< #FFFFFFFF
  static Color Red() noexcept;          ///< #FFFF0000
  static Color Lime() noexcept;         ///< #FF00FF00
  static Color Green() noexcept;        ///< #FF008000
  static Color Blue() noexcept;         ///< #FF0000FF
  static Color Yellow() noexcept;       ///< #FFFFFF00
  static Color Cyan() noexcept;         ///< #FF00FFFF
  static Color Magenta() noexcept;      ///< #FFFF00FF
  static Color Gray() noexcept;         ///< #FF808080
  static Color Silver() noexcept;       ///< #FFC0C0C0
  static Color Maroon() noexcept;       ///< #FF800000
  static Color Navy() noexcept;         ///< #FF000080
  static Color Olive() noexcept;        ///< #FF808000
  static Color Purple() noexcept;       ///< #FF800080
  static Color Teal() noexcept;         ///< #FF008080
  static Color Orange() noexcept;       ///< #FFFFA500

  constexpr std::uint8_t A() const noexcept { return static_cast<std::uint8_t>(argb_ >> 24); }
  constexpr std::uint8_t R() const noexcept { return static_cast<std::uint8_t>(argb_ >> 16); }
  constexpr std::uint8_t G() const noexcept { return static_cast<std::uint8_t>(argb_ >> 8); }
  constexpr std::uint8_t B() const noexcept { return static_cast<std::uint8_t>(argb_); }
  /// The 32-bit ARGB value (0 for the empty colour).
  constexpr std::int32_t ToArgb() const noexcept { return static_cast<std::int32_t>(argb_); }

  /// The colour's name ("Red", "Transparent"); the empty text for unnamed colours and
  /// for the empty colour. `ToString()` gives a display text for every colour.
  std::u16string Name() const;
  /// Whether this is the empty colour.
  constexpr bool IsEmpty() const noexcept { return state_ == EmptyState; }
  /// Whether this is one of the named colours.
  constexpr bool IsNamedColor() const noexcept { return state_ >= FirstNamedState; }

  /// The name of a named colour, "Empty" for the empty colour, otherwise "#AARRGGBB"
  /// in upper-case hexadecimal.
  std::u16string ToString() const;

  /// Whether two colours paint the same: equal ARGB values, names not consulted. The
  /// empty colour has ARGB 0 here, like transparent black.
  static constexpr bool ArgbEquals(Color a, Color b) noexcept { return a.argb_ == b.argb_; }

  /// Value identity: components and name (and emptiness).
  friend constexpr bool operator==(Color, Color) noexcept = default;
  /// An arbitrary but fixed total order (ARGB value, then name) for sorted containers;
  /// it says nothing about how colours look.
  friend constexpr std::strong_ordering operator<=>(Color, Color) noexcept = default;

  /// A hash consistent with `==`.
  std::size_t GetHashCode() const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{argb_} << 8) | state_);
  }

 private:
  static constexpr std::uint8_t EmptyState = 0;
  static constexpr std::uint8_t UnnamedState = 1;
  static constexpr std::uint8_t FirstNamedState = 2;
  constexpr Color(std::uint32_t argb, std::uint8_t state) noexcept
      : argb_(argb), state_(state) {}
  static Color Named(int index) noexcept;

  std::uint32_t argb_ = 0;
  std::uint8_t state_ = EmptyState;  // empty, unnamed, or FirstNamedState + table index
};

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::Color> {
  std::size_t operator()(Calvaron::Framework::Color value) const noexcept {
    return value.GetHashCode();
  }
};
