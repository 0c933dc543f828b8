// Section: case conversion under Turkish rules, a unique name, an exact decimal, and a
// few of the everyday text utilities.
#include <calvaron/platform.h>
#include <calvaron/text.h>

#include <iostream>
#include <string>
#include <vector>

#include "sections.h"

namespace CalvaronDemo {

void Text() {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Text;
  std::cout << "\n== Text ==\n";
  const CultureInfo saved = CultureInfo::CurrentCulture();

  // Case conversion follows the current culture: Turkish has a dotted and a dotless i.
  // One character in, one out, so "ß" stays and lengths never change.
  for (const char16_t* name : {u"en-US", u"tr-TR"}) {
    CultureInfo::SetCurrentCulture(CultureInfo::Get(name));
    std::cout << ToUtf8(name) << ": upper \"istanbul straße\" = \""
              << ToUtf8(CaseConverter::ToUpperCase(u"istanbul straße")) << "\", lower \"ISPARTA\" = \""
              << ToUtf8(CaseConverter::ToLowerCase(u"ISPARTA")) << "\", \"Irmak\" equals \"ırmak\" ignoring case: "
              << (StringTools::EqualsIgnoreCase(u"Irmak", u"ırmak") ? "yes" : "no") << '\n';
  }
  CultureInfo::SetCurrentCulture(CultureInfo::Get(u"en-US"));

  // A unique name: the base name is tried first, then the pattern with 1, 2, ...;
  // taken names compare ignoring case.
  const std::vector<std::u16string> taken{u"report", u"Report (1)"};
  std::cout << "unique name for \"Report\" next to \"report\", \"Report (1)\": \""
            << ToUtf8(UniqueNames::GenerateUnqiueName(u"Report", taken)) << "\"\n";

  // The exact decimal value of the double nearest to 0.1, and of 1e-5.
  std::cout << "0.1 is exactly  " << ToUtf8(ExactDecimalText::FormatExact(0.1)) << '\n';
  std::cout << "1e-5 is exactly " << ToUtf8(ExactDecimalText::FormatExact(1e-5)) << '\n';

  // Markers, escapes and URLs.
  std::cout << "between the first [ and the last ]: \""
            << ToUtf8(StringTools::Between(u"a[b]c]d", u"[", u"]").value_or(u"")) << "\"\n";
  std::cout << "escaped: " << ToUtf8(UnicodeEscaper::EscapeNonAscii(u"Grüße \\u0041"))
            << "  back: " << ToUtf8(UnicodeEscaper::Unescape(UnicodeEscaper::EscapeNonAscii(u"Grüße \\u0041")))
            << '\n';
  std::cout << "query URL: "
            << ToUtf8(UrlText::BuildQueryUrl(u"http://example.com/search", {u"q", u"lang"},
                                             {u"grüne äpfel", u"de"}))
            << '\n';
  std::cout << "canonical: " << ToUtf8(UrlText::Canonicalize(u"HTTP://Example.COM:80/a/./b/../%7Euser"))
            << '\n';
  CultureInfo::SetCurrentCulture(saved);
}

}  // namespace CalvaronDemo
