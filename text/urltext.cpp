/*
 * Edits and compares URLs as text, leaving host parsing, canonical form and value escaping to the
 * platform's URI functions. The methods that add a query append to a copy of the URL without
 * parsing it.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/uri.h>
#include <calvaron/text/urltext.h>

namespace Calvaron::Text {

using Framework::CompareOptions;
using Framework::CultureInfo;

OptionalText UrlText::RemovePrefix(const OptionalText& text) {
  if (!text || text->empty()) return std::nullopt;
  // The match follows the current culture, so the cut uses the end position it returns, not the
  // prefix's own length. A negative end means no match.
  const int end = CultureInfo::CurrentCulture().MatchPrefix(*text, UrlPrefixText);
  if (end < 0) return text;
  return text->substr(static_cast<std::size_t>(end));
}

// Only text loses its prefix; other is compared as given. A null or empty text equals nothing, not
// even another null.
bool UrlText::EqualsWithoutPrefix(const OptionalText& text, const OptionalText& other) {
  const OptionalText stripped = RemovePrefix(text);
  if (!stripped || !other) return false;
  return CultureInfo::CurrentCulture().Equals(*stripped, *other, CompareOptions::IgnoreCase);
}

OptionalText UrlText::GetHost(std::u16string_view url) noexcept {
  try {
    const auto parts = Framework::TryParseAbsoluteUri(url);
    if (!parts) return std::nullopt;
    return parts->Host;
  } catch (...) {
    return std::nullopt;
  }
}

std::u16string UrlText::Canonicalize(std::u16string_view url) {
  return Framework::CanonicalizeUri(url);
}

std::u16string UrlText::JoinQuery(std::u16string_view url, std::u16string_view query) {
  std::u16string out(url);
  out += u'?';
  out += query;
  return out;
}

std::u16string UrlText::BuildQueryUrl(std::u16string_view url,
                                      const std::vector<std::u16string>& names,
                                      const std::vector<std::u16string>& values) {
  // Checked first because the loop indexes values by the position in names; surplus values are
  // ignored.
  if (values.size() < names.size())
    throw Framework::IndexOutOfRangeException(u"There are fewer values than names.");
  std::u16string out(url);
  out += u'?';
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += names[i];
    out += u'=';
    // Only the value is escaped; the name goes in as given.
    out += Framework::EscapeUriDataString(values[i]);
    out += u'&';
  }
  out.pop_back();  // the last "&", or the "?" when there are no names
  return out;
}

std::u16string UrlText::BuildQueryUrl(std::u16string_view url,
                                      const std::vector<std::u16string>& namesAndValues) {
  // An even count keeps i + 1 in range in the loop below.
  if (namesAndValues.size() % 2 != 0)
    throw Framework::IndexOutOfRangeException(u"The last name has no value.");
  std::vector<std::u16string> names, values;
  for (std::size_t i = 0; i < namesAndValues.size(); i += 2) {
    names.push_back(namesAndValues[i]);
    values.push_back(namesAndValues[i + 1]);
  }
  return BuildQueryUrl(url, names, values);
}

bool UrlText::AreSame(std::u16string_view a, std::u16string_view b) {
  return CultureInfo::CurrentCulture().Equals(a, b);
}

OptionalText UrlText::RemoveQuery(const OptionalText& url) {
  if (!url) return std::nullopt;
  const std::size_t at = url->find(u'?');
  if (at == std::u16string::npos) return url;
  // Drops the "?" and everything after it, including a fragment that follows the query.
  return url->substr(0, at);
}

std::u16string UrlText::AddQueryParameter(std::u16string_view url, std::u16string_view name,
                                          std::u16string_view value) {
  std::u16string out(url);
  // "p" gains "?b=2", while "p?a=1" gains "&b=2". Name and value are appended unescaped, so the
  // caller must pass them ready for use.
  out += url.find(u'?') != std::u16string_view::npos ? u'&' : u'?';
  out += name;
  out += u'=';
  out += value;
  return out;
}

}  // namespace Calvaron::Text
