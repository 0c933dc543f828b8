/*
 * Builds colours from components, names and text, and turns them back into text. A colour carries
 * a 32-bit ARGB value and a state that marks it as unnamed or points to an entry of the
 * NamedColors table. Lookups by name and the fixed colour methods go through Named, which sets
 * both parts from one table entry, while FromArgb and hexadecimal text give an unnamed colour even
 * if the value equals a named one. Parse and FromName wrap their Try counterparts and throw where
 * those return nothing.
 */
#include <calvaron/platform/color.h>
#include <calvaron/platform/exceptions.h>

#include <string>

namespace Calvaron::Framework {

namespace {

struct NamedColor {
  std::u16string_view name;
  // Alpha is in the top byte, followed by red, green and blue: Orange, 0xFFFFA500, is opaque with
  // red 255, green 165 and blue 0.
  std::uint32_t argb;
};

// The state of a named colour is FirstNamedState plus its index here; the order is
// fixed, since it decides the ordering of colours with equal ARGB values.
constexpr NamedColor NamedColors[] = {
    {u"Transparent", 0x00FFFFFFu}, {u"Black", 0xFF000000u},  {u"White", 0xFFFFFFFFu},
    {u"Red", 0xFFFF0000u},         {u"Lime", 0xFF00FF00u},   {u"Green", 0xFF008000u},
    {u"Blue", 0xFF0000FFu},        {u"Yellow", 0xFFFFFF00u}, {u"Cyan", 0xFF00FFFFu},
    {u"Magenta", 0xFFFF00FFu},     {u"Gray", 0xFF808080u},   {u"Silver", 0xFFC0C0C0u},
    {u"Maroon", 0xFF800000u},      {u"Navy", 0xFF000080u},   {u"Olive", 0xFF808000u},
    {u"Purple", 0xFF800080u},      {u"Teal", 0xFF008080u},   {u"Orange", 0xFFFFA500u},
};
constexpr int NamedCount = static_cast<int>(std::size(NamedColors));

// The enumerators index NamedColors directly, so both lists must keep the same order. An entry
// inserted in one of them alone would give the colours after it the wrong value and name.
enum Index {
  TransparentIndex,
  BlackIndex,
  WhiteIndex,
  RedIndex,
  LimeIndex,
  GreenIndex,
  BlueIndex,
  YellowIndex,
  CyanIndex,
  MagentaIndex,
  GrayIndex,
  SilverIndex,
  MaroonIndex,
  NavyIndex,
  OliveIndex,
  PurpleIndex,
  TealIndex,
  OrangeIndex,
};

// Folds A to Z only, so name matching does not depend on a locale.
char16_t AsciiLower(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Returns the table index, or -1 when no name matches.
int FindName(std::u16string_view name) noexcept {
  for (int i = 0; i < NamedCount; ++i)
    if (EqualsIgnoreCase(name, NamedColors[i].name)) return i;
  return -1;
}

void CheckComponent(int value, const char16_t* name) {
  if (value < 0 || value > 255)
    throw ArgumentOutOfRangeException(name, u"A colour component must lie between 0 and 255.");
}

int HexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = AsciiLower(c);
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

// `index` is not checked; it must be a valid position in NamedColors, as the enumerators and
// successful FindName results are.
Color Color::Named(int index) noexcept {
  return Color(NamedColors[index].argb, static_cast<std::uint8_t>(FirstNamedState + index));
}

Color Color::FromArgb(int alpha, int red, int green, int blue) {
  CheckComponent(alpha, u"alpha");
  CheckComponent(red, u"red");
  CheckComponent(green, u"green");
  CheckComponent(blue, u"blue");
  // The components are made unsigned before shifting because an alpha of 128 or more, moved up 24
  // bits, does not fit a signed 32-bit int.
  return Color(static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(red) << 16 |
                   static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue),
               UnnamedState);
}

// Keeps the red, green and blue of the base colour and replaces its alpha. The name is lost even
// when the alpha stays the same.
Color Color::FromArgb(int alpha, Color baseColor) {
  CheckComponent(alpha, u"alpha");
  return Color((baseColor.argb_ & 0x00FFFFFFu) | static_cast<std::uint32_t>(alpha) << 24,
               UnnamedState);
}

std::optional<Color> Color::TryFromName(std::u16string_view name) noexcept {
  const int index = FindName(name);
  if (index < 0) return std::nullopt;
  return Named(index);
}

Color Color::FromName(std::u16string_view name) {
  if (auto color = TryFromName(name)) return *color;
  throw ArgumentException(u"There is no colour of that name.", u"name");
}

std::optional<Color> Color::TryParse(std::u16string_view text) noexcept {
  // "Empty" is no table entry, so it has to be recognised before the name lookup. Together with
  // the names and the eight-digit form, this lets the text from ToString be read back.
  if (EqualsIgnoreCase(text, u"Empty")) return Color();
  // Any other length after "#" falls through to the name lookup and fails there, since no name
  // starts with that character.
  if (!text.empty() && text.front() == u'#' && (text.size() == 7 || text.size() == 9)) {
    std::uint32_t argb = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      const int v = HexValue(text[i]);
      if (v < 0) return std::nullopt;
      // Each digit moves the earlier ones up four bits, so eight digits fill the value exactly,
      // with alpha first.
      argb = argb << 4 | static_cast<std::uint32_t>(v);
    }
    // Six digits leave the alpha byte zero; it is set to opaque, so "#1234AB" becomes 0xFF1234AB.
    if (text.size() == 7) argb |= 0xFF000000u;
    return Color(argb, UnnamedState);
  }
  return TryFromName(text);
}

Color Color::Parse(std::u16string_view text) {
  if (auto color = TryParse(text)) return *color;
  throw FormatException(u"The text is not a colour name or a #RRGGBB or #AARRGGBB value.");
}

Color Color::Transparent() noexcept { return Named(TransparentIndex); }
Color Color::Black() noexcept { return Named(BlackIndex); }
Color Color::White() noexcept { return Named(WhiteIndex); }
Color Color::Red() noexcept { return Named(RedIndex); }
Color Color::Lime() noexcept { return Named(LimeIndex); }
Color Color::Green() noexcept { return Named(GreenIndex); }
Color Color::Blue() noexcept { return Named(BlueIndex); }
Color Color::Yellow() noexcept { return Named(YellowIndex); }
Color Color::Cyan() noexcept { return Named(CyanIndex); }
Color Color::Magenta() noexcept { return Named(MagentaIndex); }
Color Color::Gray() noexcept { return Named(GrayIndex); }
Color Color::Silver() noexcept { return Named(SilverIndex); }
Color Color::Maroon() noexcept { return Named(MaroonIndex); }
Color Color::Navy() noexcept { return Named(NavyIndex); }
Color Color::Olive() noexcept { return Named(OliveIndex); }
Color Color::Purple() noexcept { return Named(PurpleIndex); }
Color Color::Teal() noexcept { return Named(TealIndex); }
Color Color::Orange() noexcept { return Named(OrangeIndex); }

std::u16string Color::Name() const {
  if (!IsNamedColor()) return {};
  return std::u16string(NamedColors[state_ - FirstNamedState].name);
}

std::u16string Color::ToString() const {
  if (IsEmpty()) return u"Empty";
  if (IsNamedColor()) return Name();
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  // The string starts as nine "#" characters. The loop overwrites positions 8 down to 1 from the
  // lowest four bits upwards, and the first character remains as the prefix.
  std::u16string out(9, u'#');
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(8 - i)] = Digits[(argb_ >> (4 * i)) & 0xFu];
  return out;
}

}  // namespace Calvaron::Framework
