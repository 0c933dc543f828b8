// Test helpers: run a check under each of the cultures that matter to the text
// utilities, with the current culture restored afterwards.
#pragma once

#include <calvaron/platform/culture.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Calvaron::Text::Testing {

class CultureScope {
 public:
  explicit CultureScope(std::u16string_view name)
      : saved_(Framework::CultureInfo::CurrentCulture()) {
    Framework::CultureInfo::SetCurrentCulture(Framework::CultureInfo::Get(name));
  }
  ~CultureScope() { Framework::CultureInfo::SetCurrentCulture(saved_); }
  CultureScope(const CultureScope&) = delete;
  CultureScope& operator=(const CultureScope&) = delete;

 private:
  Framework::CultureInfo saved_;
};

inline constexpr std::u16string_view Cultures[] = {u"", u"en-US", u"de-DE", u"tr-TR"};

// Runs `check` with each culture current in turn; failures name the culture.
template <class Check>
void InEachCulture(Check check) {
  for (const std::u16string_view name : Cultures) {
    const CultureScope scope(name);
    SCOPED_TRACE("culture \"" + Framework::ToUtf8(name) + "\"");
    check();
  }
}

}  // namespace Calvaron::Text::Testing
