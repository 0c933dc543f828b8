// HTML encoding and decoding, the entity table and the UTF-8 escape writer shared by
// the web subsystem.
#include <calvaron/platform/text.h>
#include <calvaron/web/webencoder.h>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Calvaron::Web::Detail {

namespace {

// The character entity references of HTML 4.01: the special set, the Latin-1 set and
// the symbol set, each in the order of its list.
constexpr HtmlEntity EntityTable[] = {
    // Special: markup-significant and internationalisation characters.
    {u"quot", 0x0022}, {u"amp", 0x0026}, {u"lt", 0x003C}, {u"gt", 0x003E},
    {u"OElig", 0x0152}, {u"oelig", 0x0153}, {u"Scaron", 0x0160}, {u"scaron", 0x0161},
    {u"Yuml", 0x0178}, {u"circ", 0x02C6}, {u"tilde", 0x02DC}, {u"ensp", 0x2002},
    {u"emsp", 0x2003}, {u"thinsp", 0x2009}, {u"zwnj", 0x200C}, {u"zwj", 0x200D},
    {u"lrm", 0x200E}, {u"rlm", 0x200F}, {u"ndash", 0x2013}, {u"mdash", 0x2014},
    {u"lsquo", 0x2018}, {u"rsquo", 0x2019}, {u"sbquo", 0x201A}, {u"ldquo", 0x201C},
    {u"rdquo", 0x201D}, {u"bdquo", 0x201E}, {u"dagger", 0x2020}, {u"Dagger", 0x2021},
    {u"permil", 0x2030}, {u"lsaquo", 0x2039}, {u"rsaquo", 0x203A}, {u"euro", 0x20AC},
    // Latin-1: U+00A0 to U+00FF.
    {u"nbsp", 0x00A0}, {u"iexcl", 0x00A1}, {u"cent", 0x00A2}, {u"pound", 0x00A3},
    {u"curren", 0x00A4}, {u"yen", 0x00A5}, {u"brvbar", 0x00A6}, {u"sect", 0x00A7},
    {u"uml", 0x00A8}, {u"copy", 0x00A9}, {u"ordf", 0x00AA}, {u"laquo", 0x00AB},
    {u"not", 0x00AC}, {u"shy", 0x00AD}, {u"reg", 0x00AE}, {u"macr", 0x00AF},
    {u"deg", 0x00B0}, {u"plusmn", 0x00B1}, {u"sup2", 0x00B2}, {u"sup3", 0x00B3},
    {u"acute", 0x00B4}, {u"micro", 0x00B5}, {u"para", 0x00B6}, {u"middot", 0x00B7},
    {u"cedil", 0x00B8}, {u"sup1", 0x00B9}, {u"ordm", 0x00BA}, {u"raquo", 0x00BB},
    {u"frac14", 0x00BC}, {u"frac12", 0x00BD}, {u"frac34", 0x00BE}, {u"iquest", 0x00BF},
    {u"Agrave", 0x00C0}, {u"Aacute", 0x00C1}, {u"Acirc", 0x00C2}, {u"Atilde", 0x00C3},
    {u"Auml", 0x00C4}, {u"Aring", 0x00C5}, {u"AElig", 0x00C6}, {u"Ccedil", 0x00C7},
    {u"Egrave", 0x00C8}, {u"Eacute", 0x00C9}, {u"Ecirc", 0x00CA}, {u"Euml", 0x00CB},
    {u"Igrave", 0x00CC}, {u"Iacute", 0x00CD}, {u"Icirc", 0x00CE}, {u"Iuml", 0x00CF},
    {u"ETH", 0x00D0}, {u"Ntilde", 0x00D1}, {u"Ograve", 0x00D2}, {u"Oacute", 0x00D3},
    {u"Ocirc", 0x00D4}, {u"Otilde", 0x00D5}, {u"Ouml", 0x00D6}, {u"times", 0x00D7},
    {u"Oslash", 0x00D8}, {u"Ugrave", 0x00D9}, {u"Uacute", 0x00DA}, {u"Ucirc", 0x00DB},
    {u"Uuml", 0x00DC}, {u"Yacute", 0x00DD}, {u"THORN", 0x00DE}, {u"szlig", 0x00DF},
    {u"agrave", 0x00E0}, {u"aacute", 0x00E1}, {u"acirc", 0x00E2}, {u"atilde", 0x00E3},
    {u"auml", 0x00E4}, {u"aring", 0x00E5}, {u"aelig", 0x00E6}, {u"ccedil", 0x00E7},
    {u"egrave", 0x00E8}, {u"eacute", 0x00E9}, {u"ecirc", 0x00EA}, {u"euml", 0x00EB},
    {u"igrave", 0x00EC}, {u"iacute", 0x00ED}, {u"icirc", 0x00EE}, {u"iuml", 0x00EF},
    {u"eth", 0x00F0}, {u"ntilde", 0x00F1}, {u"ograve", 0x00F2}, {u"oacute", 0x00F3},
    {u"ocirc", 0x00F4}, {u"otilde", 0x00F5}, {u"ouml", 0x00F6}, {u"divide", 0x00F7},
    {u"oslash", 0x00F8}, {u"ugrave", 0x00F9}, {u"uacute", 0x00FA}, {u"ucirc", 0x00FB},
    {u"uuml", 0x00FC}, {u"yacute", 0x00FD}, {u"thorn", 0x00FE}, {u"yuml", 0x00FF},
    // Symbols: Latin extended, Greek, punctuation, letter-like, arrows, mathematics,
    // technical, geometric and miscellaneous symbols.
    {u"fnof", 0x0192},
    {u"Alpha", 0x0391}, {u"Beta", 0x0392}, {u"Gamma", 0x0393}, {u"Delta", 0x0394},
    {u"Epsilon", 0x0395}, {u"Zeta", 0x0396}, {u"Eta", 0x0397}, {u"Theta", 0x0398},
    {u"Iota", 0x0399}, {u"Kappa", 0x039A}, {u"Lambda", 0x039B}, {u"Mu", 0x039C},
    {u"Nu", 0x039D}, {u"Xi", 0x039E}, {u"Omicron", 0x039F}, {u"Pi", 0x03A0},
    {u"Rho", 0x03A1}, {u"Sigma", 0x03A3}, {u"Tau", 0x03A4}, {u"Upsilon", 0x03A5},
    {u"Phi", 0x03A6}, {u"Chi", 0x03A7}, {u"Psi", 0x03A8}, {u"Omega", 0x03A9},
    {u"alpha", 0x03B1}, {u"beta", 0x03B2}, {u"gamma", 0x03B3}, {u"delta", 0x03B4},
    {u"epsilon", 0x03B5}, {u"zeta", 0x03B6}, {u"eta", 0x03B7}, {u"theta", 0x03B8},
    {u"iota", 0x03B9}, {u"kappa", 0x03BA}, {u"lambda", 0x03BB}, {u"mu", 0x03BC},
    {u"nu", 0x03BD}, {u"xi", 0x03BE}, {u"omicron", 0x03BF}, {u"pi", 0x03C0},
    {u"rho", 0x03C1}, {u"sigmaf", 0x03C2}, {u"sigma", 0x03C3}, {u"tau", 0x03C4},
    {u"upsilon", 0x03C5}, {u"phi", 0x03C6}, {u"chi", 0x03C7}, {u"psi", 0x03C8},
    {u"omega", 0x03C9}, {u"thetasym", 0x03D1}, {u"upsih", 0x03D2}, {u"piv", 0x03D6},
    {u"bull", 0x2022}, {u"hellip", 0x2026}, {u"prime", 0x2032}, {u"Prime", 0x2033},
    {u"oline", 0x203E}, {u"frasl", 0x2044},
    {u"weierp", 0x2118}, {u"image", 0x2111}, {u"real", 0x211C}, {u"trade", 0x2122},
    {u"alefsym", 0x2135},
    {u"larr", 0x2190}, {u"uarr", 0x2191}, {u"rarr", 0x2192}, {u"darr", 0x2193},
    {u"harr", 0x2194}, {u"crarr", 0x21B5}, {u"lArr", 0x21D0}, {u"uArr", 0x21D1},
    {u"rArr", 0x21D2}, {u"dArr", 0x21D3}, {u"hArr", 0x21D4},
    {u"forall", 0x2200}, {u"part", 0x2202}, {u"exist", 0x2203}, {u"empty", 0x2205},
    {u"nabla", 0x2207}, {u"isin", 0x2208}, {u"notin", 0x2209}, {u"ni", 0x220B},
    {u"prod", 0x220F}, {u"sum", 0x2211}, {u"minus", 0x2212}, {u"lowast", 0x2217},
    {u"radic", 0x221A}, {u"prop", 0x221D}, {u"infin", 0x221E}, {u"ang", 0x2220},
    {u"and", 0x2227}, {u"or", 0x2228}, {u"cap", 0x2229}, {u"cup", 0x222A},
    {u"int", 0x222B}, {u"there4", 0x2234}, {u"sim", 0x223C}, {u"cong", 0x2245},
    {u"asymp", 0x2248}, {u"ne", 0x2260}, {u"equiv", 0x2261}, {u"le", 0x2264},
    {u"ge", 0x2265}, {u"sub", 0x2282}, {u"sup", 0x2283}, {u"nsub", 0x2284},
    {u"sube", 0x2286}, {u"supe", 0x2287}, {u"oplus", 0x2295}, {u"otimes", 0x2297},
    {u"perp", 0x22A5}, {u"sdot", 0x22C5},
    {u"lceil", 0x2308}, {u"rceil", 0x2309}, {u"lfloor", 0x230A}, {u"rfloor", 0x230B},
    {u"lang", 0x2329}, {u"rang", 0x232A},
    {u"loz", 0x25CA},
    {u"spades", 0x2660}, {u"clubs", 0x2663}, {u"hearts", 0x2665}, {u"diams", 0x2666},
};

// HTML 4.01 defines 252 entities, so a line lost or doubled while editing the table stops the
// build. A misspelt name or a wrong code is not noticed here.
static_assert(std::size(EntityTable) == 252);

using EntityMap = std::unordered_map<std::u16string_view, char16_t, Framework::TextHash,
                                     std::equal_to<>>;

// Built on first use; the initialisation of a function-local static is thread-safe,
// and the map is never changed afterwards, so lookups need no lock.
const EntityMap& EntityLookup() {
  static const EntityMap map = [] {
    EntityMap m;
    m.reserve(std::size(EntityTable));
    // The keys are views of the string literals in the table, which live as long as the program,
    // so no name is copied. They are compared exactly, which keeps "dagger" and "Dagger" apart.
    for (const HtmlEntity& e : EntityTable) m.emplace(e.Name, e.Character);
    return m;
  }();
  return map;
}

// Whether HTML encoding changes `c`.
constexpr bool NeedsHtmlEncoding(char16_t c) noexcept {
  // Must agree with the switch in AppendHtmlEncoded: a character accepted here without a case of
  // its own there becomes a decimal reference. Surrogates are not in the set, so a pair passes
  // through unchanged.
  return c == u'&' || c == u'"' || c == u'<' || c == u'>' || (c >= 0xA0 && c <= 0xFF) ||
         c == 0xFF1C || c == 0xFF1E;
}

// A smaller set than for HTML text: `>` and the apostrophe stay as they are, so the result belongs
// between double quotes. AppendHtmlAttributeEncoded relies on there being exactly these three
// characters.
constexpr bool NeedsAttributeEncoding(char16_t c) noexcept {
  return c == u'&' || c == u'"' || c == u'<';
}

void AppendDecimal(std::u16string& output, std::int32_t value) {
  output += Framework::ToText(value);
}

}  // namespace

// Encodes one code point as UTF-8 and writes each byte as a percent sign and two hexadecimal
// digits. ASCII is escaped as well, so the caller decides which characters need it. A surrogate
// pair has to be combined into one code point beforehand. For example, U+20AC takes the three-byte
// branch and gives the bytes E2, 82 and AC.
void WebEncoder::AppendUtf8Escaped(std::u16string& output, char32_t codePoint) {
  std::uint8_t bytes[4];
  int count = 0;
  if (codePoint < 0x80) {
    bytes[count++] = static_cast<std::uint8_t>(codePoint);
  } else if (codePoint < 0x800) {
    // The lead byte takes the bits above the lowest six, and each continuation byte carries six
    // bits under the prefix 0x80. U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    bytes[count++] = static_cast<std::uint8_t>(0xC0 | (codePoint >> 6));
    bytes[count++] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    bytes[count++] = static_cast<std::uint8_t>(0xE0 | (codePoint >> 12));
    bytes[count++] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
  } else {
    // Characters beyond U+FFFF need four bytes, the full size of the buffer: U+1F600 gives F0, 9F,
    // 98 and 80.
    bytes[count++] = static_cast<std::uint8_t>(0xF0 | (codePoint >> 18));
    bytes[count++] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[count++] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
  }
  for (int i = 0; i < count; ++i) {
    output.push_back(u'%');
    // The high half of the byte comes first, as percent-encoding requires.
    output.push_back(HexDigits[bytes[i] >> 4]);
    output.push_back(HexDigits[bytes[i] & 0xF]);
  }
}

// Copies stretches of unchanged text in one piece and puts a reference in place of each character
// that NeedsHtmlEncoding picks. For "a<" followed by U+00E9 it appends "a", then "&lt;", then
// "&#233;". `text` must not be a view of `output`, whose buffer can move while the text is still
// being read.
void WebEncoder::AppendHtmlEncoded(std::u16string& output, std::u16string_view text) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!NeedsHtmlEncoding(c)) continue;
    output.append(text.substr(runStart, i - runStart));
    // The next run starts behind the replaced character. With two such characters in a row the run
    // between them is empty and appends nothing.
    runStart = i + 1;
    switch (c) {
      case u'&': output += u"&amp;"; break;
      case u'"': output += u"&quot;"; break;
      case u'<': output += u"&lt;"; break;
      case u'>': output += u"&gt;"; break;
      default:
        // U+00A0 to U+00FF and the two full-width brackets: decimal references.
        output += u"&#";
        AppendDecimal(output, c);
        output.push_back(u';');
        break;
    }
  }
  // The rest after the last replaced character; when nothing was replaced, this is the whole text.
  output.append(text.substr(runStart));
}

// Works in runs like AppendHtmlEncoded but with the attribute set, so characters from U+00A0 to
// U+00FF stay as they are.
void WebEncoder::AppendHtmlAttributeEncoded(std::u16string& output, std::u16string_view text) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!NeedsAttributeEncoding(c)) continue;
    output.append(text.substr(runStart, i - runStart));
    runStart = i + 1;
    // The last branch can only be `<`, since NeedsAttributeEncoding lets nothing else through. A
    // character added there needs a branch here, or it would be written as "&lt;".
    output += c == u'&' ? u"&amp;" : c == u'"' ? u"&quot;" : u"&lt;";
  }
  output.append(text.substr(runStart));
}

// Replaces character references in a single pass with a small state machine. Text copies
// characters until an ampersand; the character after it selects Named or Numeric, and a semicolon
// closes the reference. In "&lt;" the name "lt" is looked up and gives `<`; in "&#65;" the digits
// build 65 and give "A". A reference that is unknown or never closed stays in the output as text.
void WebEncoder::AppendHtmlDecoded(std::u16string& output, std::u16string_view text) {
  // Text without an ampersand holds no reference and is copied whole, without running the state
  // machine.
  const std::size_t first = text.find(u'&');
  if (first == std::u16string_view::npos) {
    output.append(text);
    return;
  }
  output.append(text.substr(0, first));

  enum class State { Text, Ampersand, Named, Numeric };
  State state = State::Text;
  std::u16string pending;  // the reference read so far, from its `&`
  // The value of a numeric reference wraps around modulo 2^32 and is read as a signed
  // 32-bit number: overlong references keep a defined, stable result. Unsigned
  // arithmetic gives the wrap-around without undefined behaviour.
  std::uint32_t number = 0;
  bool hexadecimal = false;
  // True while `number` holds digits that are not in `pending`. Digits are gathered only as a
  // number, so a reference that turns out to be plain text needs them written back by flushDigits.
  bool digitsPending = false;
  const auto value = [&] { return static_cast<std::int32_t>(number); };
  const auto flushDigits = [&] {
    if (digitsPending) {
      AppendDecimal(pending, value());
      digitsPending = false;
    }
  };

  for (std::size_t i = first; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (state == State::Text) {
      if (c == u'&') {
        pending.assign(1, u'&');
        state = State::Ampersand;
      } else {
        output.push_back(c);
      }
      continue;
    }
    // Tested ahead of the switch because an ampersand restarts a reference from each of the other
    // states: "&am&lt;" gives "&am" and then `<`.
    if (c == u'&') {
      // A new reference abandons the one pending, which stays as text.
      flushDigits();
      output += pending;
      pending.assign(1, u'&');
      state = State::Ampersand;
      continue;
    }
    switch (state) {
      case State::Ampersand:
        // An ampersand directly followed by a semicolon names nothing and is kept as it stands.
        if (c == u';') {
          output += u"&;";
          state = State::Text;
        } else {
          // Each reference starts from zero and in decimal; values left by an earlier one would
          // otherwise leak into this one.
          number = 0;
          hexadecimal = false;
          pending.push_back(c);
          state = c == u'#' ? State::Numeric : State::Named;
        }
        break;
      case State::Named:
        // The semicolon is stored before the lookup, so an unknown reference can be written back
        // complete. The name is `pending` without its first and last character: "&lt;" has 4
        // units, and the 2 from position 1 are "lt".
        pending.push_back(c);
        if (c == u';') {
          const std::u16string_view name =
              std::u16string_view(pending).substr(1, pending.size() - 2);
          if (const auto found = LookupEntity(name)) {
            output.push_back(*found);
          } else {
            output += pending;
          }
          state = State::Text;
        }
        break;
      case State::Numeric: {
        const int hex = HexValue(c);
        if (c == u';') {
          // A value above 0xFFFF does not fit one UTF-16 unit and is written back as a decimal
          // reference, so "&#128512;" stays as it is.
          if (value() > 0xFFFF) {
            output += u"&#";
            AppendDecimal(output, value());
            output.push_back(u';');
          } else {
            output.push_back(static_cast<char16_t>(number & 0xFFFF));
          }
          // The digits have been used. If the flag stayed set, "&#65;&a" would end as "A&a0",
          // because the final flush would write the number of the second reference.
          digitsPending = false;
          state = State::Text;
        } else if (hexadecimal && hex >= 0) {
          number = number * 16u + static_cast<std::uint32_t>(hex);
          digitsPending = true;
        } else if (c >= u'0' && c <= u'9') {
          number = number * 10u + static_cast<std::uint32_t>(c - u'0');
          digitsPending = true;
        } else if ((c == u'x' || c == u'X') && number == 0) {
          hexadecimal = true;
        } else {
          // Not a number after all: the digits go back into `pending` ahead of this character, and
          // the reference continues as a name. "&#12z;" is then looked up as "#12z", not found,
          // and kept.
          flushDigits();
          pending.push_back(c);
          state = State::Named;
        }
        break;
      }
      // Handled at the top of the loop; the case is here so that the switch covers the whole
      // enumeration.
      case State::Text:
        break;
    }
  }
  // The text ended inside a reference, so what was read of it is written out: "a &lt" keeps its
  // last three characters.
  if (state != State::Text) {
    flushDigits();
    output += pending;
  }
}

// Expects the bare name, without ampersand and semicolon, in its exact case: "Dagger" gives U+2021
// and "dagger" U+2020. An unknown name gives nullopt, which AppendHtmlDecoded takes as a sign to
// leave the text alone.
std::optional<char16_t> WebEncoder::LookupEntity(std::u16string_view name) {
  const EntityMap& map = EntityLookup();
  const auto found = map.find(name);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// A view of the static table in its listed order; it stays valid for the whole run of the program.
std::span<const HtmlEntity> WebEncoder::Entities() { return EntityTable; }

}  // namespace Calvaron::Web::Detail
