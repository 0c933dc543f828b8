// Shared data behind a CultureInfo handle. Private to platform/.
#pragma once

#include <calvaron/platform/culture.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct UCollator;

namespace Calvaron::Framework::Detail {

// Made with std::make_shared and never destroyed before the process ends.
struct CultureData : std::enable_shared_from_this<CultureData> {
  CultureData() = default;
  CultureData(const CultureData&) = delete;
  CultureData& operator=(const CultureData&) = delete;
  ~CultureData();

  std::u16string name;         // "de-DE"; empty for the invariant culture
  std::u16string englishName;  // "German (Germany)"
  std::u16string language;     // "de"
  std::string icuLocale;       // "de_DE"; "" (root) for the invariant culture
  bool invariant = true;
  bool turkicCasing = false;  // dotted and dotless i of Turkish and Azeri
  NumberFormatInfo numberFormat;
  DateTimeFormatInfo dateTimeFormat;

  // One collator per combination of IgnoreCase, IgnoreNonSpace and IgnoreSymbols, made
  // on first use. Once published a collator is never changed again, and ICU allows
  // const use of one collator from several threads at once.
  mutable std::array<std::atomic<UCollator*>, 8> collators{};
  mutable std::mutex collatorMutex;
};

}  // namespace Calvaron::Framework::Detail
