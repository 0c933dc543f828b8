/*
 * Builds cultures from ICU locale data and carries out comparison, search, casing and number
 * parsing by their rules. A name is validated into an ICU locale id, and one copy of that locale's
 * data is kept in a process-wide registry for good, so handles and the current-culture pointer
 * stay valid. Comparison options are checked first; ordinal ones go to plain text functions, the
 * others fold case if asked and use a collator opened on first use and cached. Number parsing
 * first splits the text into sign, digits and exponent, then converts these with range checks.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include "text/culturedata.h"
#include "base/messagetext.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Calvaron::Framework {

namespace Detail {

// The collators are opened on demand by GetCollator and owned by this object. Relaxed loads are
// enough because an object being destroyed has no other user left. Registered data is not freed,
// so this runs for a copy that lost the registration race in CultureInfo::Get.
CultureData::~CultureData() {
  for (auto& slot : collators)
    if (UCollator* c = slot.load(std::memory_order_relaxed)) ucol_close(c);
}

}  // namespace Detail

namespace {

using Detail::CultureData;

std::u16string FromIcu(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// ---------------------------------------------------------------------------------------
// The invariant culture: fixed English data, root collation, no special casing.

std::shared_ptr<const CultureData> MakeInvariant() {
  // Number symbols, date patterns and the invariant flag are not set here and keep the defaults of
  // their structures, which is why MakeCulture has to set the flag itself.
  auto data = std::make_shared<CultureData>();
  data->englishName = u"Invariant Language (Invariant Country)";
  data->language = u"iv";
  DateTimeFormatInfo& dt = data->dateTimeFormat;
  dt.MonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
  dt.AbbreviatedMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  // English has one form of each month name, yet the genitive arrays are fields of their own and
  // have to be filled as well.
  dt.MonthGenitiveNames = dt.MonthNames;
  dt.AbbreviatedMonthGenitiveNames = dt.AbbreviatedMonthNames;
  dt.DayNames = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                 u"Thursday", u"Friday", u"Saturday"};
  dt.AbbreviatedDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  return data;
}

// Culture data lives until the process ends (never destroyed, so that formatting from
// destructors of other statics still finds it); this also lets the current culture be a
// plain atomic pointer.
const std::shared_ptr<const CultureData>& InvariantData() {
  static const auto* data = new std::shared_ptr<const CultureData>(MakeInvariant());
  return *data;
}

// ---------------------------------------------------------------------------------------
// ICU patterns to the library's pattern letters.

bool IsPatternLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Characters that the library's date patterns would read as something other than
// themselves.
bool NeedsEscape(char16_t c) {
  return IsPatternLetter(c) || c == u'\'' || c == u'"' || c == u'\\' || c == u'%' || c == u'/' ||
         c == u':';
}

std::u16string NormalizeSpaces(std::u16string s) {
  // ICU puts no-break and narrow no-break spaces in some patterns (before "AM", inside
  // "d. MMMM"); a plain space is what users type and what parsing expects.
  for (char16_t& c : s)
    if (c == u'\u00A0' || c == u'\u202F' || c == u'\u2009') c = u' ';
  return s;
}

// Converts an ICU date-time pattern. Fields without a counterpart (era, time zone, week
// numbers) are dropped together with the literal text that separated them. Two-digit
// years become four-digit years, so that the standard formats read back unambiguously.
std::u16string ConvertPattern(const std::u16string& icu, std::u16string_view dateSeparator,
                              std::u16string_view timeSeparator) {
  // Split into tokens: field runs and literal runs.
  struct Token {
    bool field;
    char16_t letter;
    int count;
    std::u16string text;
  };
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::u16string p = NormalizeSpaces(icu);
  // Quoted and unquoted text next to each other ends up in one literal token, so " 'de' " becomes
  // the single literal " de ". The dropping step below relies on this to remove a separator as a
  // whole.
  auto addLiteral = [&](char16_t c) {
    if (tokens.empty() || tokens.back().field) tokens.push_back({false, 0, 0, {}});
    tokens.back().text.push_back(c);
  };
  while (i < p.size()) {
    const char16_t c = p[i];
    if (c == u'\'') {
      // Two quotes in a row mean one literal quote, outside a quoted section as well as inside it.
      if (i + 1 < p.size() && p[i + 1] == u'\'') {
        addLiteral(u'\'');
        i += 2;
        continue;
      }
      ++i;
      // Inside quotes letters are plain text. A section that is not closed runs to the end of the
      // pattern.
      while (i < p.size()) {
        if (p[i] == u'\'') {
          if (i + 1 < p.size() && p[i + 1] == u'\'') {
            addLiteral(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        addLiteral(p[i++]);
      }
    } else if (IsPatternLetter(c)) {
      std::size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      // A run of one letter is one field, and its length selects the form: "MMM" and "MMMM" are
      // different month formats.
      tokens.push_back({true, c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      addLiteral(c);
      ++i;
    }
  }

  // Gives the library's letters for an ICU field, or the empty text for a field to drop. Counts
  // are capped at the longest form used here, so the five-letter "MMMMM" becomes "MMMM".
  auto mapField = [](char16_t letter, int count) -> std::u16string {
    switch (letter) {
      case u'y':
      case u'u':
      case u'U':
      case u'Y':
        return u"yyyy";
      case u'M':
      case u'L':
        return std::u16string(static_cast<std::size_t>(std::min(count, 4)), u'M');
      case u'd':
        return std::u16string(static_cast<std::size_t>(std::min(count, 2)), u'd');
      case u'E':
        return count >= 4 ? u"dddd" : u"ddd";
      case u'c':
      case u'e':
        // One or two of these letters ask for the weekday as a number, which has no counterpart,
        // so the field is dropped.
        return count >= 4 ? u"dddd" : (count == 3 ? u"ddd" : u"");
      case u'a':
      case u'b':
      case u'B':
        return u"tt";
      // Both 12-hour letters map to "h" and both 24-hour letters to "H"; the difference between
      // counting from 0 and from 1 is lost.
      case u'h':
      case u'K':
        return std::u16string(static_cast<std::size_t>(std::min(count, 2)), u'h');
      case u'H':
      case u'k':
        return std::u16string(static_cast<std::size_t>(std::min(count, 2)), u'H');
      case u'm':
        return std::u16string(static_cast<std::size_t>(std::min(count, 2)), u'm');
      case u's':
        return std::u16string(static_cast<std::size_t>(std::min(count, 2)), u's');
      case u'S':
        return std::u16string(static_cast<std::size_t>(std::min(count, 7)), u'f');
      default:
        return {};
    }
  };

  std::vector<Token> kept;
  // Set when a dropped field had no literal before it. For "G y" the era goes, the space after it
  // is skipped, and "yyyy" remains.
  bool dropNextLiteral = false;
  for (const Token& t : tokens) {
    if (!t.field) {
      if (!dropNextLiteral) kept.push_back(t);
      dropNextLiteral = false;
      continue;
    }
    Token m = t;
    m.text = mapField(t.letter, t.count);
    if (m.text.empty()) {
      // A dropped field takes the literal before it along (" " in "h:mm:ss a z"), or
      // the literal after it when no literal precedes it.
      if (!kept.empty() && !kept.back().field)
        kept.pop_back();
      else
        dropNextLiteral = true;
      continue;
    }
    // A kept field directly after a dropped one ends the search for a literal to remove; later
    // literals belong to the fields around them.
    dropNextLiteral = false;
    kept.push_back(m);
  }

  // Writes the kept tokens out again. "EEEE, d 'de' MMMM" ends as "dddd, d \d\e MMMM", with the
  // letters of the literal escaped so that they are not read as fields.
  std::u16string out;
  for (const Token& t : kept) {
    if (t.field) {
      out += t.text;
      continue;
    }
    // A "/" that is the culture's date separator is written bare and so stays a separator in the
    // result. Any other "/" reaches the loop below and is escaped. Separators such as "." need no
    // escape and pass through that loop unchanged.
    if (!dateSeparator.empty() && t.text == dateSeparator && dateSeparator == u"/") {
      out += u'/';
      continue;
    }
    // The same rule for ":" in times.
    if (!timeSeparator.empty() && t.text == timeSeparator && timeSeparator == u":") {
      out += u':';
      continue;
    }
    for (const char16_t c : t.text) {
      if (NeedsEscape(c)) out += u'\\';
      out += c;
    }
  }
  return out;
}

// The literal after the first field of one of `fieldLetters`, e.g. "." in "dd.MM.yy".
std::u16string FirstSeparator(const std::u16string& icu, std::u16string_view fieldLetters) {
  const std::u16string p = NormalizeSpaces(icu);
  // The first field that occurs decides, whatever its place in the list of letters: "dd.MM.yy"
  // gives "." and "h:mm a" gives ":".
  std::size_t i = p.find_first_of(fieldLetters);
  if (i == std::u16string::npos) return {};
  const char16_t letter = p[i];
  while (i < p.size() && p[i] == letter) ++i;
  // Collection stops at the next field or at a quote. The result may hold several characters, as
  // ". " from "y. M. d.", or none, for which LoadDateTimeFormat puts in a default.
  std::u16string separator;
  while (i < p.size() && !IsPatternLetter(p[i]) && p[i] != u'\'') separator.push_back(p[i++]);
  return separator;
}

// Takes ownership of the format and deletes it, so callers can pass the result of an ICU factory
// function directly. A null format gives the empty text.
std::u16string IcuPattern(icu::DateFormat* format) {
  if (format == nullptr) return {};
  icu::UnicodeString pattern;
  // A format that is not a SimpleDateFormat has no pattern to give; the empty result makes the
  // caller keep its existing pattern.
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format)) simple->toPattern(pattern);
  delete format;
  return FromIcu(pattern);
}

// Where a symbol stands in an ICU number pattern: 0 "n s", 1 "ns", 2 "sn", 3 "s n".
int SymbolPosition(const icu::UnicodeString& pattern, char16_t symbol) {
  std::u16string p = FromIcu(pattern);
  // A part after the semicolon describes negative numbers and must not influence the positive
  // position.
  const std::size_t semicolon = p.find(u';');
  if (semicolon != std::u16string::npos) p.resize(semicolon);
  const std::size_t pos = p.find(symbol);
  // A pattern without the symbol is treated like "ns".
  if (pos == std::u16string::npos) return 1;
  auto isSpace = [](char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F'; };
  // A symbol before the first digit placeholder is a prefix, otherwise a suffix. "#,##0%" has its
  // first placeholder at 0 and the symbol at 5, with no space before it, and gives 1; "% #,##0"
  // gives 3.
  if (pos == 0 || p.find_first_of(u"#0") > pos) {
    return pos + 1 < p.size() && isSpace(p[pos + 1]) ? 3 : 2;
  }
  return pos > 0 && isSpace(p[pos - 1]) ? 0 : 1;
}

// Lists group sizes from the decimal point leftwards. A primary size of 3 and a secondary size of
// 2 give {3, 2}, as in 12,34,567; equal sizes collapse to one entry. The single entry 0 means no
// grouping.
std::vector<int> GroupSizes(const icu::NumberFormat* format) {
  const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format);
  // Without a DecimalFormat there are no sizes to read, so groups of three are assumed.
  if (decimal == nullptr) return {3};
  if (!decimal->isGroupingUsed()) return {0};
  const int primary = decimal->getGroupingSize();
  const int secondary = decimal->getSecondaryGroupingSize();
  if (primary <= 0) return {0};
  if (secondary > 0 && secondary != primary) return {primary, secondary};
  return {primary};
}

void LoadNumberFormat(const icu::Locale& locale, NumberFormatInfo& nf) {
  // Fills the number format in independent steps. A step that fails leaves its fields as they
  // were, so the structure must arrive with usable defaults.
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  using S = icu::DecimalFormatSymbols;
  nf.NumberDecimalSeparator = FromIcu(symbols.getSymbol(S::kDecimalSeparatorSymbol));
  nf.NumberGroupSeparator = FromIcu(symbols.getSymbol(S::kGroupingSeparatorSymbol));
  nf.NegativeSign = FromIcu(symbols.getSymbol(S::kMinusSignSymbol));
  nf.PositiveSign = FromIcu(symbols.getSymbol(S::kPlusSignSymbol));
  nf.PercentSymbol = FromIcu(symbols.getSymbol(S::kPercentSymbol));
  nf.PerMilleSymbol = FromIcu(symbols.getSymbol(S::kPerMillSymbol));
  nf.NaNSymbol = FromIcu(symbols.getSymbol(S::kNaNSymbol));
  nf.PositiveInfinitySymbol = FromIcu(symbols.getSymbol(S::kInfinitySymbol));
  // ICU has no symbol for negative infinity, so it is composed here, which needs both parts to be
  // loaded already.
  nf.NegativeInfinitySymbol = nf.NegativeSign + nf.PositiveInfinitySymbol;
  nf.CurrencySymbol = FromIcu(symbols.getSymbol(S::kCurrencySymbol));
  nf.CurrencyDecimalSeparator = FromIcu(symbols.getSymbol(S::kMonetarySeparatorSymbol));
  nf.CurrencyGroupSeparator = FromIcu(symbols.getSymbol(S::kMonetaryGroupingSeparatorSymbol));

  // ICU functions do nothing when handed a failed status, so the status is reset before each
  // independent step; one failure would otherwise disable all later steps.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(locale, status));
  if (U_SUCCESS(status) && number) nf.NumberGroupSizes = GroupSizes(number.get());

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> percent(
      icu::NumberFormat::createPercentInstance(locale, status));
  if (U_SUCCESS(status) && percent) {
    if (const auto* d = dynamic_cast<const icu::DecimalFormat*>(percent.get())) {
      icu::UnicodeString pattern;
      d->toPattern(pattern);
      nf.PercentPositivePattern = SymbolPosition(pattern, u'%');
    }
  }

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(
      icu::NumberFormat::createCurrencyInstance(locale, status));
  if (U_SUCCESS(status) && currency) {
    // The number of decimals comes from the locale's currency: two for the euro, none for the yen.
    nf.CurrencyDecimalDigits = currency->getMinimumFractionDigits();
    nf.CurrencyGroupSizes = GroupSizes(currency.get());
    if (const auto* d = dynamic_cast<const icu::DecimalFormat*>(currency.get())) {
      icu::UnicodeString pattern;
      d->toPattern(pattern);
      const int position = SymbolPosition(pattern, u'\u00A4');
      // The currency pattern numbers the positions differently from the percent one.
      static constexpr int currencyPattern[] = {3, 1, 0, 2};
      // "#,##0.00 ¤" has position 0 ("n s") and becomes 3; "¤#,##0.00" has position 2 and becomes
      // 0.
      nf.CurrencyPositivePattern = currencyPattern[position];
    }
  }
}

// Copies up to `size` names, starting at source entry `first`. Entries that ICU does not supply
// leave the target as it was. The caller must make sure that `target` has room for `size` names;
// the source array still belongs to the symbols object.
void CopyNames(const icu::UnicodeString* names, int32_t count, int32_t first,
               std::u16string* target, std::size_t size) {
  if (names == nullptr) return;
  for (std::size_t k = 0; k < size; ++k) {
    const auto index = static_cast<int32_t>(k) + first;
    if (index < count) target[k] = FromIcu(names[index]);
  }
}

void LoadDateTimeFormat(const icu::Locale& locale, DateTimeFormatInfo& dt) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DateFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    using D = icu::DateFormatSymbols;
    int32_t count = 0;
    // Standalone names are those used without a day, format names those used beside one. Russian
    // shows the difference: "январь" alone, but "1 января". The format names therefore go into the
    // genitive arrays.
    const icu::UnicodeString* names = symbols.getMonths(count, D::STANDALONE, D::WIDE);
    CopyNames(names, count, 0, dt.MonthNames.data(), 12);
    names = symbols.getMonths(count, D::STANDALONE, D::ABBREVIATED);
    CopyNames(names, count, 0, dt.AbbreviatedMonthNames.data(), 12);
    names = symbols.getMonths(count, D::FORMAT, D::WIDE);
    CopyNames(names, count, 0, dt.MonthGenitiveNames.data(), 12);
    names = symbols.getMonths(count, D::FORMAT, D::ABBREVIATED);
    CopyNames(names, count, 0, dt.AbbreviatedMonthGenitiveNames.data(), 12);
    // ICU's weekday arrays start with an unused entry; Sunday is at 1.
    names = symbols.getWeekdays(count, D::FORMAT, D::WIDE);
    CopyNames(names, count, 1, dt.DayNames.data(), 7);
    names = symbols.getWeekdays(count, D::FORMAT, D::ABBREVIATED);
    CopyNames(names, count, 1, dt.AbbreviatedDayNames.data(), 7);
    names = symbols.getAmPmStrings(count);
    // Both designators are taken together or not at all, so a culture does not mix one of its own
    // with a default.
    if (names != nullptr && count >= 2) {
      dt.AMDesignator = FromIcu(names[0]);
      dt.PMDesignator = FromIcu(names[1]);
    }
  }

  // The full ICU style, with the weekday, serves as the long date, and the medium time style, with
  // seconds, as the long time.
  const std::u16string shortDate =
      IcuPattern(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  const std::u16string longDate =
      IcuPattern(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
  const std::u16string shortTime =
      IcuPattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  const std::u16string longTime =
      IcuPattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
  // The separators must be final before the first conversion below, because the conversion
  // compares literals with them.
  if (!shortDate.empty()) dt.DateSeparator = FirstSeparator(shortDate, u"yMdL");
  if (!shortTime.empty()) dt.TimeSeparator = FirstSeparator(shortTime, u"hHkK");
  if (dt.DateSeparator.empty()) dt.DateSeparator = u"/";
  if (dt.TimeSeparator.empty()) dt.TimeSeparator = u":";

  // Gives the converted pattern, or the fallback when ICU supplied none or when every part of it
  // was dropped.
  auto convert = [&](const std::u16string& p, const std::u16string& fallback) {
    const std::u16string c =
        p.empty() ? std::u16string() : ConvertPattern(p, dt.DateSeparator, dt.TimeSeparator);
    return c.empty() ? fallback : c;
  };
  dt.ShortDatePattern = convert(shortDate, dt.ShortDatePattern);
  dt.LongDatePattern = convert(longDate, dt.LongDatePattern);
  dt.ShortTimePattern = convert(shortTime, dt.ShortTimePattern);
  dt.LongTimePattern = convert(longTime, dt.LongTimePattern);
  // The combined patterns are joined from the converted ones and so have to come after them.
  dt.FullDateTimePattern = dt.LongDatePattern + u" " + dt.LongTimePattern;
  dt.GeneralDateTimePattern = dt.ShortDatePattern + u" " + dt.LongTimePattern;
  dt.GeneralShortDateTimePattern = dt.ShortDatePattern + u" " + dt.ShortTimePattern;

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_SUCCESS(status) && generator) {
    // The generator turns a list of wanted fields into the locale's own order and punctuation. The
    // result is still an ICU pattern and takes the same conversion as the others.
    auto best = [&](const char16_t* skeleton, const std::u16string& fallback) {
      UErrorCode s = U_ZERO_ERROR;
      const icu::UnicodeString p = generator->getBestPattern(icu::UnicodeString(skeleton), s);
      if (U_FAILURE(s)) return fallback;
      return convert(FromIcu(p), fallback);
    };
    dt.MonthDayPattern = best(u"MMMMd", dt.MonthDayPattern);
    dt.YearMonthPattern = best(u"yMMMM", dt.YearMonthPattern);
  }
}

// ---------------------------------------------------------------------------------------
// Culture lookup.

std::string ToAscii(std::u16string_view name) {
  std::string out;
  for (const char16_t c : name) {
    // One character beyond ASCII spoils the whole name. The empty result is what ResolveLocale
    // refuses, so such a name cannot pass in shortened form.
    if (c > 0x7F) return {};
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsAlpha(c) || (c >= '0' && c <= '9'); }

// Locales ICU has data for, and the languages and regions they use.
struct KnownLocales {
  std::set<std::string> locales;
  std::set<std::string> languages;
  std::set<std::string> regions;
};

const KnownLocales& Known() {
  // Collected once, on the first lookup; initialization of a local static is safe between threads,
  // and the sets are only read afterwards.
  static const KnownLocales known = [] {
    KnownLocales k;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
      const char* id = uloc_getAvailable(i);
      k.locales.insert(id);
      char language[ULOC_LANG_CAPACITY] = {};
      UErrorCode status = U_ZERO_ERROR;
      uloc_getLanguage(id, language, ULOC_LANG_CAPACITY, &status);
      if (U_SUCCESS(status)) k.languages.insert(language);
    }
    // The regions come from ICU's list of ISO countries, not from the available locales, so a
    // known language may be combined with a country for which ICU has no locale of its own.
    for (const char* const* c = uloc_getISOCountries(); *c != nullptr; ++c) k.regions.insert(*c);
    return k;
  }();
  return known;
}

// Checks the name's shape (letters and digits in parts of 1 to 8, separated by "-" or
// "_") and that ICU knows the language, and the region if one is given; gives the ICU
// locale id or the empty text.
std::string ResolveLocale(std::u16string_view name) {
  std::string ascii = ToAscii(name);
  // An empty name is refused here as well as one that was not ASCII. The length limit comes before
  // any call to ICU.
  if (ascii.empty() || ascii.size() > 64) return {};
  // Both separators lead to the same id, so "en_US" and "en-US" share one registry entry.
  std::replace(ascii.begin(), ascii.end(), '_', '-');
  std::size_t partLength = 0;
  for (const char c : ascii) {
    if (c == '-') {
      // A separator with nothing before it is refused, as in "-en" or "en--US". A separator at the
      // end is caught after the loop.
      if (partLength == 0) return {};
      partLength = 0;
    } else if (!IsAlnum(c) || ++partLength > 8) {
      return {};
    }
  }
  if (partLength == 0) return {};
  char id[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  uloc_forLanguageTag(ascii.c_str(), id, ULOC_FULLNAME_CAPACITY, &parsed, &status);
  // ICU stops quietly at the first part it cannot read, so the parsed length must cover the whole
  // name. An empty id means the root locale, which is not accepted as a named culture.
  if (U_FAILURE(status) || parsed != static_cast<int32_t>(ascii.size()) || id[0] == '\0') return {};
  const KnownLocales& known = Known();
  // This direct hit must come before the region check: "es-419" is a locale ICU lists, although
  // 419 is not an ISO country code.
  if (known.locales.count(id) != 0) return id;
  char language[ULOC_LANG_CAPACITY] = {};
  char region[ULOC_COUNTRY_CAPACITY] = {};
  status = U_ZERO_ERROR;
  uloc_getLanguage(id, language, ULOC_LANG_CAPACITY, &status);
  uloc_getCountry(id, region, ULOC_COUNTRY_CAPACITY, &status);
  if (U_FAILURE(status) || known.languages.count(language) == 0) return {};
  // A region is optional; "de" passes on the language alone.
  if (region[0] != '\0' && known.regions.count(region) == 0) return {};
  return id;
}

// Builds the data of one locale from an id that ResolveLocale has accepted. Nothing is registered
// here; the caller publishes the result, which is const from then on apart from the collator
// cache.
std::shared_ptr<const CultureData> MakeCulture(const std::string& id) {
  auto data = std::make_shared<CultureData>();
  data->invariant = false;
  data->icuLocale = id;
  const icu::Locale locale(id.c_str());
  char tag[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  // The visible name comes from the ICU id and not from the caller's spelling, so "EN_us" is
  // reported as "en-US". If the tag cannot be made, the id itself serves as the name.
  uloc_toLanguageTag(id.c_str(), tag, ULOC_FULLNAME_CAPACITY, true, &status);
  data->name = FromUtf8(U_SUCCESS(status) ? tag : id.c_str());
  data->language = FromUtf8(locale.getLanguage());
  // Turkish and Azerbaijani pair "i" with "İ" and "ı" with "I"; casing and case folding both
  // consult this flag.
  data->turkicCasing = data->language == u"tr" || data->language == u"az";
  icu::UnicodeString display;
  locale.getDisplayName(icu::Locale::getEnglish(), display);
  data->englishName = FromIcu(display);
  LoadNumberFormat(locale, data->numberFormat);
  LoadDateTimeFormat(locale, data->dateTimeFormat);
  return data;
}

// The mutex guards the map only. The data in it is read without the lock once a handle has been
// given out.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const CultureData>> byId;
};

Registry& CultureRegistry() {
  // Left on the heap for good, so entries stay usable while other statics are destroyed.
  static auto* registry = new Registry;
  return *registry;
}

// Every culture data is immortal (the invariant one and those of the registry), so the
// current culture is published as a raw pointer and turned back into a shared handle
// without any lock.
std::atomic<const CultureData*>& CurrentSlot() {
  // One slot for the whole process, not one per thread; it starts with the invariant culture and
  // so is not null on first use.
  static std::atomic<const CultureData*> slot{InvariantData().get()};
  return slot;
}

// ---------------------------------------------------------------------------------------
// Collation.

unsigned CollatorIndex(CompareOptions options) {
  // Checks the options and gives the collator index from the three culture bits. The public
  // methods call it before anything else, so bad options throw even for empty texts. For ordinal
  // options the index is 0, and callers leave through their ordinal branches before using it.
  const auto bits = static_cast<unsigned>(options);
  constexpr unsigned ordinalBits = static_cast<unsigned>(CompareOptions::Ordinal) |
                                   static_cast<unsigned>(CompareOptions::OrdinalIgnoreCase);
  constexpr unsigned cultureBits = 7;
  if ((bits & ~(ordinalBits | cultureBits)) != 0)
    throw ArgumentException(u"Unknown comparison options.", u"options");
  // An ordinal option must stand alone: combined with a culture option, or with the other ordinal
  // one, it would leave unclear which rule applies.
  if ((bits & ordinalBits) != 0 && bits != static_cast<unsigned>(CompareOptions::Ordinal) &&
      bits != static_cast<unsigned>(CompareOptions::OrdinalIgnoreCase))
    throw ArgumentException(u"An ordinal comparison option cannot be combined with another.",
                            u"options");
  return bits & cultureBits;
}

bool IsOrdinal(CompareOptions options) { return options == CompareOptions::Ordinal; }
bool IsOrdinalIgnoreCase(CompareOptions options) {
  return options == CompareOptions::OrdinalIgnoreCase;
}

// Ignoring case is done by folding both texts with the culture's simple case folding
// and comparing the folded texts at full (tertiary) strength: a collator of lower
// strength would ignore width and kana differences too. With IgnoreNonSpace the primary
// strength ignores case anyway, so that collator is kept.
unsigned CollatorSlot(unsigned index) {
  const bool ignoreCase = (index & 1) != 0, ignoreNonSpace = (index & 2) != 0;
  // Index 1 (ignore case) shares the collator of index 0, and index 5 that of index 4; index 3
  // keeps its own.
  return ignoreCase && !ignoreNonSpace ? index & ~1u : index;
}

// Gives the shared collator for an option index, opening it on first use. The caller must not
// close it, since it belongs to the culture data. Settings are changed only before the collator is
// published, because other threads may use it from then on.
UCollator* GetCollator(const CultureData& data, unsigned index) {
  index = CollatorSlot(index);
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the finished settings, without taking the lock.
  UCollator* c = data.collators[index].load(std::memory_order_acquire);
  if (c != nullptr) return c;
  const std::lock_guard lock(data.collatorMutex);
  // Another thread may have opened the collator while this one waited for the lock; without the
  // second look the slot would be overwritten and the first collator lost.
  c = data.collators[index].load(std::memory_order_relaxed);
  if (c != nullptr) return c;
  UErrorCode status = U_ZERO_ERROR;
  c = ucol_open(data.icuLocale.c_str(), &status);
  if (U_FAILURE(status) || c == nullptr) {
    throw InvalidOperationException(u"The collation of culture " +
                                    Detail::QuoteForMessage(data.name) + u" is not available.");
  }
  const bool ignoreCase = (index & 1) != 0, ignoreNonSpace = (index & 2) != 0,
             ignoreSymbols = (index & 4) != 0;
  if (ignoreNonSpace) {
    ucol_setStrength(c, UCOL_PRIMARY);
    // Primary strength alone would ignore case too; the case level brings it back.
    if (!ignoreCase) ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_ON, &status);
  }
  // Shifted handling makes punctuation and symbols ignorable, so "co-op" compares equal to "coop"
  // under this option.
  if (ignoreSymbols) ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
  // With normalization on, "é" as one unit and "e" followed by U+0301 compare equal even when the
  // marks are not in canonical order.
  ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  // Published last, after all settings are made.
  data.collators[index].store(c, std::memory_order_release);
  return c;
}

// ICU takes 32-bit lengths, so a longer text is refused here; a plain cast would wrap around to a
// negative length.
int32_t Length(std::u16string_view s) {
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw ArgumentOutOfRangeException(u"text", u"The text is too long for collation.");
  return static_cast<int32_t>(s.size());
}

// One code point folded by the culture's simple case folding; the Turkic cultures fold
// "I" to dotless "ı" and "İ" to "i".
char32_t FoldForCulture(char32_t c, bool turkic) noexcept {
  // The Turkic pair must be handled before the ASCII shortcut, which would turn "I" into "i".
  if (turkic) {
    if (c == u'I') return u'\u0131';
    if (c == u'\u0130') return u'i';
  }
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  return FoldCase(c);
}

// A text folded for an ignore-case comparison, with the code unit count kept so that
// positions in the folded text are positions in the original. Holds a copy only when
// folding changed something.
class FoldedText {
 public:
  // Folds each code point in place. `text` must outlive this object, because the view refers to it
  // as long as nothing has changed. Without `fold` the text is passed through as it is.
  FoldedText(std::u16string_view text, bool fold, bool turkic) : view_(text) {
    if (!fold) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t u = text[i];
      // A valid pair is folded as one code point and then skipped as a whole. A surrogate without
      // its partner stays as it is.
      if (u >= 0xD800 && u <= 0xDFFF) {
        if (u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
          const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                              (static_cast<char32_t>(text[i + 1]) - 0xDC00);
          const char32_t f = FoldForCulture(cp, turkic);
          // A folded value that no longer needs a pair would shorten the text and shift all later
          // positions, so the original pair is kept then.
          if (f != cp && f >= 0x10000) {
            Own(text);
            own_[i] = static_cast<char16_t>(0xD800 + ((f - 0x10000) >> 10));
            own_[i + 1] = static_cast<char16_t>(0xDC00 + ((f - 0x10000) & 0x3FF));
          }
          ++i;
        }
        continue;
      }
      const char32_t f = FoldForCulture(u, turkic);
      // Only a fold that is again a single unit is written, for the same reason: positions must
      // not move.
      if (f != u && f < 0x10000 && (f < 0xD800 || f > 0xDFFF)) {
        Own(text);
        own_[i] = static_cast<char16_t>(f);
      }
    }
  }
  // A copy's view would still point into the buffer of the object it was copied from.
  FoldedText(const FoldedText&) = delete;
  FoldedText& operator=(const FoldedText&) = delete;
  std::u16string_view View() const noexcept { return view_; }

 private:
  void Own(std::u16string_view text) {
    // The copy is made once, at the first change. Later folds write into it without altering its
    // size, so the view set here stays valid.
    if (owned_) return;
    own_.assign(text);
    owned_ = true;
    view_ = own_;
  }
  std::u16string_view view_;
  std::u16string own_;
  bool owned_ = false;
};

bool IgnoresCase(unsigned index) { return (index & 1) != 0; }

// True when collation gives `text` no weight at all (a text of ignorable code points).
bool CollatesToNothing(UCollator* collator, std::u16string_view text) {
  // A soft hyphen is such a text, and so is a hyphen when the collator ignores symbols.
  return ucol_strcoll(collator, text.data(), Length(text), u"", 0) == UCOL_EQUAL;
}

// Finds the first collation match of `pattern` in `text` at or after `start` (or the last
// match); gives the start and length of the match, or {-1, 0}. The texts are already
// folded when case is ignored; a pattern without weight is the caller's case.
TextMatch CollationSearch(UCollator* collator, std::u16string_view text,
                          std::u16string_view pattern, int start, bool last) {
  UErrorCode status = U_ZERO_ERROR;
  // The search borrows the collator, and closing the search leaves it open. The null break
  // iterator means that matches need not fall on word or character boundaries.
  UStringSearch* search = usearch_openFromCollator(pattern.data(), Length(pattern), text.data(),
                                                   Length(text), collator, nullptr, &status);
  // A search that cannot be opened counts as no match. ICU refuses an empty pattern or text, so
  // callers deal with those beforehand.
  if (U_FAILURE(status) || search == nullptr) return {};
  const int32_t pos =
      last ? usearch_last(search, &status) : usearch_following(search, start, &status);
  // The length has to be read before the search is closed. It can differ from the pattern's: "é"
  // as one unit can match "e" with U+0301, which is two units.
  const int32_t length = usearch_getMatchedLength(search);
  usearch_close(search);
  if (U_FAILURE(status) || pos == USEARCH_DONE) return {};
  return {pos, length};
}

// A start equal to the text's length is allowed: it is the position after the last unit, where an
// empty value can still be found.
void CheckStart(std::u16string_view text, int startIndex) {
  if (startIndex < 0 || static_cast<std::size_t>(startIndex) > text.size())
    throw ArgumentOutOfRangeException(u"startIndex",
                                      u"The start position lies outside the text.");
}

int ToInt(std::size_t n) { return static_cast<int>(n); }

}  // namespace

// ---------------------------------------------------------------------------------------
// CultureInfo

CultureInfo::CultureInfo() noexcept : data_(InvariantData()) {}

// The data must not be null, since the accessors use it unchecked, and it must live until the
// process ends, because SetCurrentCulture keeps a bare pointer to it.
CultureInfo::CultureInfo(std::shared_ptr<const Detail::CultureData> data) noexcept
    : data_(std::move(data)) {}

// Gives the shared data for a name, building it on first request. An empty name means the
// invariant culture, and a name that ResolveLocale refuses throws. Spellings that lead to one id
// give handles to the same data.
CultureInfo CultureInfo::Get(std::u16string_view name) {
  if (name.empty()) return InvariantCulture();
  const std::string id = ResolveLocale(name);
  if (id.empty())
    throw ArgumentException(u"Culture " + Detail::QuoteForMessage(name) + u" is not supported.",
                            u"name");
  Registry& registry = CultureRegistry();
  {
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.byId.find(id);
    if (found != registry.byId.end()) return CultureInfo(found->second);
  }
  // Built outside the lock: loading ICU data takes a while, and two threads racing on
  // one name end up sharing whichever copy was registered first.
  auto data = MakeCulture(id);
  const std::lock_guard lock(registry.mutex);
  // If another thread registered the id meanwhile, emplace keeps that entry and this copy is
  // dropped. Handles are made from the registered entry only, which keeps the promise that the
  // data they point to is immortal.
  const auto inserted = registry.byId.emplace(id, std::move(data));
  return CultureInfo(inserted.first->second);
}

const CultureInfo& CultureInfo::InvariantCulture() noexcept {
  static const CultureInfo invariant;
  return invariant;
}

CultureInfo CultureInfo::CurrentCulture() noexcept {
  // shared_from_this needs data that is already owned by a shared_ptr, which holds for the
  // invariant data and for the registry entries.
  return CultureInfo(CurrentSlot().load(std::memory_order_acquire)->shared_from_this());
}

void CultureInfo::SetCurrentCulture(const CultureInfo& culture) noexcept {
  // No reference is counted here; the pointer stays valid because culture data is not freed. The
  // change is seen by all threads.
  CurrentSlot().store(culture.data_.get(), std::memory_order_release);
}

const std::u16string& CultureInfo::Name() const noexcept { return data_->name; }
const std::u16string& CultureInfo::EnglishName() const noexcept { return data_->englishName; }
const std::u16string& CultureInfo::TwoLetterLanguageName() const noexcept {
  return data_->language;
}
bool CultureInfo::IsInvariant() const noexcept { return data_->invariant; }
const NumberFormatInfo& CultureInfo::NumberFormat() const noexcept { return data_->numberFormat; }
const DateTimeFormatInfo& CultureInfo::DateTimeFormat() const noexcept {
  return data_->dateTimeFormat;
}

int CultureInfo::Compare(std::u16string_view a, std::u16string_view b,
                         CompareOptions options) const {
  const unsigned index = CollatorIndex(options);
  if (IsOrdinal(options)) return CompareOrdinal(a, b);
  if (IsOrdinalIgnoreCase(options)) return CompareOrdinalIgnoreCase(a, b);
  // Both texts are folded by the same rule, so under a Turkic culture "I" equals "ı" and differs
  // from "i" when case is ignored.
  const FoldedText x(a, IgnoresCase(index), data_->turkicCasing);
  const FoldedText y(b, IgnoresCase(index), data_->turkicCasing);
  const UCollationResult r = ucol_strcoll(GetCollator(*data_, index), x.View().data(),
                                          Length(x.View()), y.View().data(), Length(y.View()));
  // Callers can rely on exactly -1, 0 or 1.
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

bool CultureInfo::Equals(std::u16string_view a, std::u16string_view b,
                         CompareOptions options) const {
  return Compare(a, b, options) == 0;
}

// Hashes the collation sort key and not the text itself, so that texts which Compare finds equal
// under the same options also hash alike. Folding and collator therefore have to be the same as in
// Compare.
std::size_t CultureInfo::GetHashCode(std::u16string_view text, CompareOptions options) const {
  const unsigned index = CollatorIndex(options);
  if (IsOrdinal(options)) return TextHash{}(text);
  if (IsOrdinalIgnoreCase(options)) return IgnoreCaseHash{}(text);
  const UCollator* collator = GetCollator(*data_, index);
  const FoldedText folded(text, IgnoresCase(index), data_->turkicCasing);
  const std::u16string_view t = folded.View();
  std::uint8_t small[256];
  const int32_t length = Length(t);
  // The return value is the size the whole key needs, even when the buffer is too small. A key of
  // up to 256 bytes is used from the stack; a longer one is made again in a buffer of the reported
  // size.
  int32_t size = ucol_getSortKey(collator, t.data(), length, small, sizeof small);
  std::unique_ptr<std::uint8_t[]> large;
  const std::uint8_t* key = small;
  if (size > static_cast<int32_t>(sizeof small)) {
    large = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
    size = ucol_getSortKey(collator, t.data(), length, large.get(), size);
    key = large.get();
  }
  std::uint64_t h = 14695981039346656037ull;
  // Each byte is mixed in by exclusive-or followed by a multiplication, the FNV-1a scheme, with
  // unsigned arithmetic that wraps around.
  for (int32_t i = 0; i < size; ++i) {
    h ^= key[i];
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

// Gives the position in `text` just after the prefix, or -1. Under collation this can differ from
// the prefix's own length, so callers should cut the text at the result and not at prefix.size().
int CultureInfo::MatchPrefix(std::u16string_view text, std::u16string_view prefix,
                             CompareOptions options) const {
  const unsigned index = CollatorIndex(options);
  // Ordinal matches cover as many units as the prefix has, so its size is the end position.
  if (IsOrdinal(options)) return text.starts_with(prefix) ? ToInt(prefix.size()) : -1;
  if (IsOrdinalIgnoreCase(options))
    return StartsWithIgnoreCase(text, prefix) ? ToInt(prefix.size()) : -1;
  UCollator* collator = GetCollator(*data_, index);
  const FoldedText t(text, IgnoresCase(index), data_->turkicCasing);
  const FoldedText p(prefix, IgnoresCase(index), data_->turkicCasing);
  // A prefix without weight matches before anything, even in an empty text, so this test must come
  // before the one for an empty text.
  if (prefix.empty() || CollatesToNothing(collator, p.View())) return 0;
  if (text.empty()) return -1;
  // The earliest match must start at the beginning, or after text that collation
  // ignores altogether (a soft hyphen, symbols under IgnoreSymbols).
  const TextMatch m = CollationSearch(collator, t.View(), p.View(), 0, false);
  if (!m.Found()) return -1;
  // With a soft hyphen followed by "ab" as text and "ab" as prefix, the match is at 1; the part
  // before it has no weight, so the result is 3.
  if (m.Index == 0 || CollatesToNothing(collator, t.View().substr(0, m.Index))) return m.End();
  return -1;
}

// The mirror image of MatchPrefix: gives the position where the suffix starts, or -1. A suffix
// without weight gives the text's length.
int CultureInfo::MatchSuffix(std::u16string_view text, std::u16string_view suffix,
                             CompareOptions options) const {
  const unsigned index = CollatorIndex(options);
  const int size = ToInt(text.size());
  if (IsOrdinal(options))
    return text.ends_with(suffix) ? size - ToInt(suffix.size()) : -1;
  if (IsOrdinalIgnoreCase(options))
    return EndsWithIgnoreCase(text, suffix) ? size - ToInt(suffix.size()) : -1;
  UCollator* collator = GetCollator(*data_, index);
  const FoldedText t(text, IgnoresCase(index), data_->turkicCasing);
  const FoldedText s(suffix, IgnoresCase(index), data_->turkicCasing);
  if (suffix.empty() || CollatesToNothing(collator, s.View())) return size;
  if (text.empty()) return -1;
  // The start argument 0 has no effect here, because the search goes straight to the last match.
  const TextMatch m = CollationSearch(collator, t.View(), s.View(), 0, true);
  if (!m.Found()) return -1;
  const auto end = static_cast<std::size_t>(m.End());
  // What remains after the match must be empty or without weight. Folding keeps the number of
  // units, so the end found in the folded text can be compared with the original length.
  if (end >= text.size() || CollatesToNothing(collator, t.View().substr(end))) return m.Index;
  return -1;
}

bool CultureInfo::StartsWith(std::u16string_view text, std::u16string_view prefix,
                             CompareOptions options) const {
  return MatchPrefix(text, prefix, options) >= 0;
}

bool CultureInfo::EndsWith(std::u16string_view text, std::u16string_view suffix,
                           CompareOptions options) const {
  return MatchSuffix(text, suffix, options) >= 0;
}

// Gives the first match at or after `startIndex`, with positions counted from the beginning of
// `text` and not from the start. The ordinal branches report the value's own length, the collation
// branch the length actually matched.
TextMatch CultureInfo::Find(std::u16string_view text, std::u16string_view value, int startIndex,
                            CompareOptions options) const {
  const unsigned index = CollatorIndex(options);
  CheckStart(text, startIndex);
  const int length = ToInt(value.size());
  if (IsOrdinal(options)) {
    const int at = Framework::IndexOf(text, value, startIndex);
    return at < 0 ? TextMatch{} : TextMatch{at, length};
  }
  if (IsOrdinalIgnoreCase(options)) {
    const int at = IndexOfIgnoreCase(text, value, startIndex);
    return at < 0 ? TextMatch{} : TextMatch{at, length};
  }
  UCollator* collator = GetCollator(*data_, index);
  const FoldedText v(value, IgnoresCase(index), data_->turkicCasing);
  // A value without weight is found at once, at the start position and with length 0. This holds
  // at the very end of the text too, so it comes before the test for an exhausted text.
  if (value.empty() || CollatesToNothing(collator, v.View())) return {startIndex, 0};
  if (static_cast<std::size_t>(startIndex) == text.size()) return {};
  const FoldedText t(text, IgnoresCase(index), data_->turkicCasing);
  return CollationSearch(collator, t.View(), v.View(), startIndex, false);
}

TextMatch CultureInfo::FindLast(std::u16string_view text, std::u16string_view value,
                                CompareOptions options) const {
  const unsigned index = CollatorIndex(options);
  const int length = ToInt(value.size());
  if (IsOrdinal(options)) {
    const int at = Framework::LastIndexOf(text, value);
    return at < 0 ? TextMatch{} : TextMatch{at, length};
  }
  if (IsOrdinalIgnoreCase(options)) {
    const int at = LastIndexOfIgnoreCase(text, value);
    return at < 0 ? TextMatch{} : TextMatch{at, length};
  }
  UCollator* collator = GetCollator(*data_, index);
  const FoldedText v(value, IgnoresCase(index), data_->turkicCasing);
  // The counterpart of the rule in Find: a value without weight is found last at the end of the
  // text.
  if (value.empty() || CollatesToNothing(collator, v.View())) return {ToInt(text.size()), 0};
  if (text.empty()) return {};
  const FoldedText t(text, IgnoresCase(index), data_->turkicCasing);
  return CollationSearch(collator, t.View(), v.View(), 0, true);
}

int CultureInfo::IndexOf(std::u16string_view text, std::u16string_view value,
                         CompareOptions options) const {
  return Find(text, value, 0, options).Index;
}

int CultureInfo::IndexOf(std::u16string_view text, std::u16string_view value, int startIndex,
                         CompareOptions options) const {
  return Find(text, value, startIndex, options).Index;
}

int CultureInfo::LastIndexOf(std::u16string_view text, std::u16string_view value,
                             CompareOptions options) const {
  return FindLast(text, value, options).Index;
}

namespace {

// The simple upper and lower mappings of every BMP code unit, made once on first use
// (256 KB), so that whole texts map by table lookups. A mapping that would leave the
// BMP, and the surrogates, map a unit to itself, as the invariant mapping does.
struct CaseTables {
  std::array<char16_t, 0x10000> upper;
  std::array<char16_t, 0x10000> lower;
};

const CaseTables& Tables() {
  static const CaseTables* tables = [] {
    auto* t = new CaseTables;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
      const auto unit = static_cast<char16_t>(c);
      // Only the one-unit mappings go into the tables; Turkic exceptions and surrogate pairs are
      // left to MapCase, so one set of tables serves all cultures.
      t->upper[c] = ToUpperInvariant(unit);
      t->lower[c] = ToLowerInvariant(unit);
    }
    return t;
  }();
  return *tables;
}

// Maps `text` unit by unit through `table`; a surrogate pair maps as one code point
// (kept when its mapping would not be a pair again). Under Turkic rules `special` maps
// to `specialMapped`.
std::u16string MapCase(std::u16string_view text, const std::array<char16_t, 0x10000>& table,
                       bool upper, bool turkic, char16_t special, char16_t specialMapped) {
  // Works in a copy of the text that keeps its size, since units are replaced one for one and
  // pairs by pairs.
  std::u16string out(text);
  char16_t* p = out.data();
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = p[i];
    // The mask is true for all units outside D800 to DFFF. These take the quick path through the
    // table, and the Turkic exception is tested before it.
    if ((c & 0xF800) != 0xD800) {
      p[i] = (turkic && c == special) ? specialMapped : table[c];
      continue;
    }
    // A surrogate without its partner fails this test and stays unchanged.
    if (c <= 0xDBFF && i + 1 < n && (p[i + 1] & 0xFC00) == 0xDC00) {
      // Whole pairs go through the invariant mapping, which keeps their length.
      const std::u16string pair = upper ? ToUpperInvariant(std::u16string_view(p + i, 2))
                                        : ToLowerInvariant(std::u16string_view(p + i, 2));
      p[i] = pair[0];
      p[i + 1] = pair[1];
      ++i;
    }
  }
  return out;
}

}  // namespace

std::u16string CultureInfo::ToUpper(std::u16string_view text) const {
  // Turkish upper case turns "i" into "İ", with the dot kept; other cultures take "i" through the
  // table.
  return MapCase(text, Tables().upper, true, data_->turkicCasing, u'i', u'\u0130');
}

std::u16string CultureInfo::ToLower(std::u16string_view text) const {
  return MapCase(text, Tables().lower, false, data_->turkicCasing, u'I', u'\u0131');
}

char16_t CultureInfo::ToUpper(char16_t c) const noexcept {
  // The same exception as for whole texts, so that both overloads agree. A single unit cannot hold
  // a pair, so a surrogate is passed on alone.
  if (data_->turkicCasing && c == u'i') return u'\u0130';
  return ToUpperInvariant(c);
}

char16_t CultureInfo::ToLower(char16_t c) const noexcept {
  if (data_->turkicCasing && c == u'I') return u'\u0131';
  return ToLowerInvariant(c);
}

// ---------------------------------------------------------------------------------------
// Number parsing.

namespace {

// Format means that the text is not a number, Overflow that it is one but does not fit. The two
// are kept apart because the throwing functions raise different exceptions for them.
enum class ParseError { None, Format, Overflow };

// The value before it is bound to a type. A finite number is the digits taken as an integer times
// ten to the exponent: "-12.50" has digits "1250", exponent -2 and the negative flag. For
// hexadecimal input only `hex` and `hexBits` count.
struct NumberParts {
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros; "0" for zero
  std::int64_t exponent = 0;
  bool hex = false;
  std::uint64_t hexBits = 0;
  enum { Finite, NaN, PositiveInfinity, NegativeInfinity } special = Finite;
};

constexpr unsigned KnownStyles = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 512;
// Exponents written in the text are clamped here: far beyond any type's range, far from
// overflowing 64-bit arithmetic.
constexpr std::int64_t ExponentClamp = 1'000'000'000'000;

bool Has(NumberStyles styles, NumberStyles flag) {
  return (static_cast<unsigned>(styles) & static_cast<unsigned>(flag)) != 0;
}

void CheckStyles(NumberStyles styles) {
  const auto bits = static_cast<unsigned>(styles);
  if ((bits & ~KnownStyles) != 0) throw ArgumentException(u"Unknown number styles.", u"styles");
  // Besides the hex flag itself, the only companions allowed are those contained in HexNumber.
  const unsigned hexCompatible = static_cast<unsigned>(NumberStyles::HexNumber);
  if (Has(styles, NumberStyles::AllowHexSpecifier) && (bits & ~hexCompatible) != 0)
    throw ArgumentException(u"Hexadecimal numbers allow only white space besides the digits.",
                            u"styles");
}

bool IsNoBreakSpace(char16_t c) { return c == u'\u00A0' || c == u'\u202F'; }

// Matches `symbol` at the front of `s`; a no-break space in the symbol also matches a
// plain space, and the two minus signs (U+002D, U+2212) match each other.
std::size_t MatchSymbol(std::u16string_view s, std::u16string_view symbol) {
  // An empty symbol matches nothing. A match of length 0 could not be told from failure, and a
  // loop over such matches would not advance.
  if (symbol.empty() || s.size() < symbol.size()) return 0;
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    const char16_t a = s[i], b = symbol[i];
    if (a == b) continue;
    // This lets "1 234" typed with a plain space be read in a culture that groups with U+202F. It
    // works one way only: a plain space in the symbol does not match a no-break space in the text.
    if (IsNoBreakSpace(b) && (a == u' ' || IsNoBreakSpace(a))) continue;
    if ((b == u'-' || b == u'\u2212') && (a == u'-' || a == u'\u2212')) continue;
    return 0;
  }
  return symbol.size();
}

// Matches a sign; gives its length and sets `negative`.
std::size_t MatchSign(std::u16string_view s, const NumberFormatInfo& nf, bool& negative) {
  // The culture's own signs come first; plain "-" and "+" are accepted after them, so ordinary
  // input works where the culture's sign is different. Without a match the length is 0 and
  // `negative` is left untouched.
  if (std::size_t n = MatchSymbol(s, nf.NegativeSign)) {
    negative = true;
    return n;
  }
  if (std::size_t n = MatchSymbol(s, nf.PositiveSign)) {
    negative = false;
    return n;
  }
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    return 1;
  }
  return 0;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool MatchesSpecial(std::u16string_view s, std::u16string_view symbol) {
  // The whole text must equal the symbol, and an empty symbol is ruled out so that a missing one
  // matches nothing.
  return !symbol.empty() && EqualsIgnoreCase(s, symbol);
}

// Reads the text from the front, cutting each recognized part off `s`; whatever is left at the end
// makes it a format error. `out` must be freshly made, because fields that do not apply are not
// reset. The result says nothing about fitting a type, except for hexadecimal input of more than
// 64 bits.
ParseError ParseParts(std::u16string_view text, const NumberFormatInfo& nf, NumberStyles styles,
                      bool allowSpecial, NumberParts& out) {
  std::u16string_view s = text;
  if (Has(styles, NumberStyles::AllowLeadingWhite))
    while (!s.empty() && IsWhiteSpace(s.front())) s.remove_prefix(1);
  if (Has(styles, NumberStyles::AllowTrailingWhite))
    while (!s.empty() && IsWhiteSpace(s.back())) s.remove_suffix(1);
  // A text of nothing but white space is a format error, not zero.
  if (s.empty()) return ParseError::Format;

  if (Has(styles, NumberStyles::AllowHexSpecifier)) {
    out.hex = true;
    bool overflow = false;
    for (const char16_t c : s) {
      const int v = HexValue(c);
      if (v < 0) return ParseError::Format;
      // If the top four bits are in use, the next shift pushes them out. Leading zeros do no harm,
      // so a long run of them is accepted. Reading goes on after an overflow, because a bad
      // character further on must still count as a format error.
      if ((out.hexBits >> 60) != 0) overflow = true;
      out.hexBits = (out.hexBits << 4) | static_cast<std::uint64_t>(v);
    }
    return overflow ? ParseError::Overflow : ParseError::None;
  }

  // Only the floating-point functions ask for these values. The integer conversions do not look at
  // `special`, so they have to pass false here.
  if (allowSpecial) {
    if (MatchesSpecial(s, nf.NaNSymbol) || MatchesSpecial(s, u"NaN")) {
      out.special = NumberParts::NaN;
      return ParseError::None;
    }
    for (const std::u16string_view positive :
         {std::u16string_view(nf.PositiveInfinitySymbol), std::u16string_view(u"Infinity"),
          std::u16string_view(u"\u221E")}) {
      if (MatchesSpecial(s, positive)) {
        out.special = NumberParts::PositiveInfinity;
        return ParseError::None;
      }
      // The sign is cut off for this comparison only. When the rest is not an infinity, `s` is
      // unchanged and the sign is read again as part of an ordinary number.
      bool negative = false;
      const std::size_t n = MatchSign(s, nf, negative);
      if (n != 0 && MatchesSpecial(s.substr(n), positive)) {
        out.special = negative ? NumberParts::NegativeInfinity : NumberParts::PositiveInfinity;
        return ParseError::None;
      }
    }
    // Covers a culture whose symbol for negative infinity is not simply a sign followed by the
    // positive one.
    if (MatchesSpecial(s, nf.NegativeInfinitySymbol)) {
      out.special = NumberParts::NegativeInfinity;
      return ParseError::None;
    }
  }

  bool signSeen = false, parentheses = false;
  if (Has(styles, NumberStyles::AllowLeadingSign)) {
    if (const std::size_t n = MatchSign(s, nf, out.negative)) {
      s.remove_prefix(n);
      signSeen = true;
    }
  }
  // Accounting style: "(12)" reads as -12. Parentheses and signs exclude each other, so neither
  // "-(12)" nor "(-12)" is accepted.
  if (!signSeen && Has(styles, NumberStyles::AllowParentheses) && !s.empty() && s.front() == u'(') {
    parentheses = true;
    out.negative = true;
    s.remove_prefix(1);
  }

  // Digits from both sides of the decimal point go into one string, and `fractionDigits` remembers
  // how far the point has to move back.
  std::string digits;
  std::int64_t fractionDigits = 0;
  bool pointSeen = false, integerDigitSeen = false;
  while (!s.empty()) {
    const char16_t c = s.front();
    if (c >= u'0' && c <= u'9') {
      digits.push_back(static_cast<char>(c));
      if (pointSeen)
        ++fractionDigits;
      else
        integerDigitSeen = true;
      s.remove_prefix(1);
      continue;
    }
    // Tried before the group separator, and only once; a second decimal point ends the digits and
    // leads to a format error.
    if (Has(styles, NumberStyles::AllowDecimalPoint) && !pointSeen) {
      if (const std::size_t n = MatchSymbol(s, nf.NumberDecimalSeparator)) {
        pointSeen = true;
        s.remove_prefix(n);
        continue;
      }
    }
    // Group separators count only between the first digit and the decimal point, and the group
    // sizes are not checked: with "," as separator, "1,2,34" reads as 1234.
    if (Has(styles, NumberStyles::AllowThousands) && !pointSeen && integerDigitSeen) {
      if (const std::size_t n = MatchSymbol(s, nf.NumberGroupSeparator)) {
        s.remove_prefix(n);
        continue;
      }
    }
    break;
  }
  // A lone sign or a lone decimal point has no digits; "5." and ".5" both have some and pass.
  if (digits.empty()) return ParseError::Format;

  std::int64_t exponent = 0;
  if (Has(styles, NumberStyles::AllowExponent) && !s.empty() &&
      (s.front() == u'e' || s.front() == u'E')) {
    std::u16string_view e = s.substr(1);
    bool exponentNegative = false;
    e.remove_prefix(MatchSign(e, nf, exponentNegative));
    // After the letter at least one digit is required, so "1e" and "1e+" are errors.
    if (e.empty() || e.front() < u'0' || e.front() > u'9') return ParseError::Format;
    while (!e.empty() && e.front() >= u'0' && e.front() <= u'9') {
      // Clamping at each step keeps the arithmetic small however many digits follow, while all of
      // them are still consumed.
      exponent = std::min(exponent * 10 + (e.front() - u'0'), ExponentClamp);
      e.remove_prefix(1);
    }
    if (exponentNegative) exponent = -exponent;
    s = e;
  }

  // Allowed only when no sign or parenthesis stood in front, so "-5-" is an error. It comes after
  // the exponent, as in "5e3-".
  if (!signSeen && !parentheses && Has(styles, NumberStyles::AllowTrailingSign)) {
    if (const std::size_t n = MatchSign(s, nf, out.negative)) s.remove_prefix(n);
  }
  if (parentheses) {
    if (s.empty() || s.front() != u')') return ParseError::Format;
    s.remove_prefix(1);
  }
  if (!s.empty()) return ParseError::Format;

  // "0.05" collects "005", which is cut to "5" with exponent -2. Zeros alone become a single "0",
  // so later code can test for zero by comparing with that text.
  const std::size_t firstNonZero = digits.find_first_not_of('0');
  out.digits = firstNonZero == std::string::npos ? std::string("0") : digits.substr(firstNonZero);
  // For "1.25e3" the digits are "125" and the exponent is 3 - 2 = 1, which is 1250.
  out.exponent = exponent - fractionDigits;
  return ParseError::None;
}

// Does not return in either branch; callers rely on that and go on to use the parsed value right
// after the check.
[[noreturn]] void ThrowParseError(ParseError error, std::u16string_view text,
                                  std::u16string_view kind) {
  if (error == ParseError::Overflow) {
    throw OverflowException(u"The value " + Detail::QuoteForMessage(text) +
                            u" is outside the range of " + std::u16string(kind) + u".");
  }
  throw FormatException(u"The text " + Detail::QuoteForMessage(text) + u" is not a valid " +
                        std::u16string(kind) + u".");
}

// The integer value of finite parts as a magnitude; overflow when it does not fit or
// when non-zero digits stand after the decimal point.
ParseError Magnitude(const NumberParts& parts, std::uint64_t& magnitude) {
  magnitude = 0;
  std::string_view digits = parts.digits;
  std::int64_t exponent = parts.exponent;
  // A negative exponent means that the last digits stand after the point. "12.00" has digits
  // "1200" and exponent -2: the cut at 2 leaves "12" and drops "00". With "0.5" the cut is 0, the
  // "5" is not zero, and the result is an overflow.
  if (exponent < 0) {
    const std::int64_t fraction = -exponent;
    const std::size_t cut = static_cast<std::int64_t>(digits.size()) > fraction
                                ? digits.size() - static_cast<std::size_t>(fraction)
                                : 0;
    if (digits.substr(cut).find_first_not_of('0') != std::string_view::npos)
      return ParseError::Overflow;
    digits = digits.substr(0, cut);
    exponent = 0;
  }
  for (const char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap around unnoticed. Dividing
    // the remaining room by 10 gives the largest value that can still take this digit.
    if (magnitude > (UINT64_MAX - d) / 10) return ParseError::Overflow;
    magnitude = magnitude * 10 + d;
  }
  // Zero needs no scaling, and the test matters: "0e1000000000000" would otherwise run through the
  // whole clamped exponent. Any other value overflows after at most 20 passes.
  if (magnitude != 0) {
    for (std::int64_t k = 0; k < exponent; ++k) {
      if (magnitude > UINT64_MAX / 10) return ParseError::Overflow;
      magnitude *= 10;
    }
  }
  return ParseError::None;
}

ParseError ToInt64(const NumberParts& parts, std::int64_t& value) {
  if (parts.hex) {
    // Sixteen F digits therefore give -1 and not an overflow.
    value = static_cast<std::int64_t>(parts.hexBits);  // the bit pattern, as written
    return ParseError::None;
  }
  std::uint64_t magnitude = 0;
  if (const ParseError e = Magnitude(parts, magnitude); e != ParseError::None) return e;
  if (!parts.negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return ParseError::Overflow;
    value = static_cast<std::int64_t>(magnitude);
  } else {
    // The negative side reaches one further than the positive one, so 9223372036854775808 is
    // accepted with a minus sign only.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return ParseError::Overflow;
    // That magnitude cannot be held as a positive value and then negated. Taking one off before
    // the cast and again after the negation stays in range throughout.
    value = magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  }
  return ParseError::None;
}

ParseError ToUInt64(const NumberParts& parts, std::uint64_t& value) {
  if (parts.hex) {
    value = parts.hexBits;
    return ParseError::None;
  }
  if (const ParseError e = Magnitude(parts, value); e != ParseError::None) return e;
  // "-0" is accepted and gives 0; any other negative value is out of range.
  if (parts.negative && value != 0) return ParseError::Overflow;
  return ParseError::None;
}

double ToDouble(const NumberParts& parts) {
  // The sign is applied by multiplication at the end, so "-0" gives negative zero.
  const double sign = parts.negative ? -1.0 : 1.0;
  switch (parts.special) {
    case NumberParts::NaN:
      return std::numeric_limits<double>::quiet_NaN();
    case NumberParts::PositiveInfinity:
      return std::numeric_limits<double>::infinity();
    case NumberParts::NegativeInfinity:
      return -std::numeric_limits<double>::infinity();
    case NumberParts::Finite:
      break;
  }
  if (parts.digits == "0") return sign * 0.0;
  // The decimal point position decides overflow and underflow before from_chars sees an
  // exponent it cannot hold.
  const std::int64_t magnitude = static_cast<std::int64_t>(parts.digits.size()) + parts.exponent;
  // `magnitude` is the number of digits before the decimal point: 3 for "125", -1 for "0.05". A
  // double ends near 1.8e308 and 4.9e-324, so beyond 400 either way the result is settled.
  if (magnitude > 400) return sign * std::numeric_limits<double>::infinity();
  if (magnitude < -400) return sign * 0.0;
  // Written without a decimal point, so 12.5 is passed as "125e-1". This form does not depend on
  // any culture.
  std::string ascii = parts.digits;
  ascii += 'e';
  ascii += std::to_string(parts.exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                            std::chars_format::scientific);
  (void)end;
  // from_chars reports values too large and too small with the same error and leaves `value`
  // unset; the position of the decimal point tells the two apart.
  if (error == std::errc::result_out_of_range)
    return magnitude > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
  return sign * value;
}

void CheckNotHex(NumberStyles styles) {
  if (Has(styles, NumberStyles::AllowHexSpecifier))
    throw ArgumentException(u"Hexadecimal numbers are integers only.", u"styles");
}

}  // namespace

// Parses, converts and throws in that order. The conversion runs only after a clean parse, and its
// own error, such as a value that does not fit, takes the same path to the exception.
std::int64_t ParseInt64(std::u16string_view text, const CultureInfo& culture, NumberStyles styles) {
  CheckStyles(styles);
  NumberParts parts;
  ParseError e = ParseParts(text, culture.NumberFormat(), styles, false, parts);
  std::int64_t value = 0;
  if (e == ParseError::None) e = ToInt64(parts, value);
  if (e != ParseError::None) ThrowParseError(e, text, u"a 64-bit integer");
  return value;
}

std::uint64_t ParseUInt64(std::u16string_view text, const CultureInfo& culture,
                          NumberStyles styles) {
  CheckStyles(styles);
  NumberParts parts;
  ParseError e = ParseParts(text, culture.NumberFormat(), styles, false, parts);
  std::uint64_t value = 0;
  if (e == ParseError::None) e = ToUInt64(parts, value);
  if (e != ParseError::None) ThrowParseError(e, text, u"an unsigned 64-bit integer");
  return value;
}

std::optional<std::int64_t> TryParseInt64(std::u16string_view text, const CultureInfo& culture,
                                          NumberStyles styles) {
  // Bad styles throw even from the Try functions: they are a mistake in the call and not in the
  // text. An empty result stands for a format error or an overflow alike.
  CheckStyles(styles);
  NumberParts parts;
  std::int64_t value = 0;
  if (ParseParts(text, culture.NumberFormat(), styles, false, parts) != ParseError::None ||
      ToInt64(parts, value) != ParseError::None)
    return std::nullopt;
  return value;
}

// A number too large for a double gives infinity and not an exception. With hexadecimal styles
// refused beforehand, the only error the parsing can report is a format error.
double ParseDouble(std::u16string_view text, const CultureInfo& culture, NumberStyles styles) {
  CheckStyles(styles);
  CheckNotHex(styles);
  NumberParts parts;
  const ParseError e = ParseParts(text, culture.NumberFormat(), styles, true, parts);
  if (e != ParseError::None) ThrowParseError(e, text, u"number");
  return ToDouble(parts);
}

std::optional<double> TryParseDouble(std::u16string_view text, const CultureInfo& culture,
                                     NumberStyles styles) {
  CheckStyles(styles);
  CheckNotHex(styles);
  NumberParts parts;
  if (ParseParts(text, culture.NumberFormat(), styles, true, parts) != ParseError::None)
    return std::nullopt;
  return ToDouble(parts);
}

// Gives the number as decimal digits and an exponent, so that a caller can convert it without
// going through a binary type. Special values such as NaN are refused as format errors.
ParsedNumber ParseNumberDigits(std::u16string_view text, const CultureInfo& culture,
                               NumberStyles styles) {
  CheckStyles(styles);
  CheckNotHex(styles);
  NumberParts parts;
  const ParseError e = ParseParts(text, culture.NumberFormat(), styles, false, parts);
  if (e != ParseError::None) ThrowParseError(e, text, u"number");
  // The exponent is 64-bit during parsing and clamped far outside the range of int, so this check
  // has to come before the result is filled.
  if (parts.exponent < std::numeric_limits<int>::min() ||
      parts.exponent > std::numeric_limits<int>::max())
    ThrowParseError(ParseError::Overflow, text, u"a number");
  ParsedNumber result;
  result.Negative = parts.negative && parts.digits != "0";
  result.Digits = std::move(parts.digits);
  result.Exponent = parts.exponent;
  return result;
}

// Orders two texts by the chosen rule, giving 0 when they are equal under it. The current culture
// is read anew at each call, so results can change after SetCurrentCulture. A value outside the
// enumeration falls through to the exception.
int CompareText(std::u16string_view a, std::u16string_view b, StringComparison comparison) {
  switch (comparison) {
    case StringComparison::CurrentCulture:
      return CultureInfo::CurrentCulture().Compare(a, b);
    case StringComparison::CurrentCultureIgnoreCase:
      return CultureInfo::CurrentCulture().Compare(a, b, CompareOptions::IgnoreCase);
    case StringComparison::InvariantCulture:
      return CultureInfo::InvariantCulture().Compare(a, b);
    case StringComparison::InvariantCultureIgnoreCase:
      return CultureInfo::InvariantCulture().Compare(a, b, CompareOptions::IgnoreCase);
    case StringComparison::Ordinal:
      return CompareOrdinal(a, b);
    case StringComparison::OrdinalIgnoreCase:
      return CompareOrdinalIgnoreCase(a, b);
  }
  throw ArgumentException(u"Unknown string comparison.", u"comparison");
}

bool TextEquals(std::u16string_view a, std::u16string_view b, StringComparison comparison) {
  // A shortcut: plain equality needs no ordering and can stop early when the lengths differ.
  if (comparison == StringComparison::Ordinal) return a == b;
  return CompareText(a, b, comparison) == 0;
}

}  // namespace Calvaron::Framework
