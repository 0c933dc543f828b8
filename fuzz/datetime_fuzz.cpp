// Feeds arbitrary text to DateTime::Parse and ParseExact. Texts that are not dates raise
// FormatException; a parsed value must read back from its round-trip text with the same
// ticks and kind.
#include <calvaron/platform/culture.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void CheckRoundTrip(Calvaron::Framework::DateTime value) {
  using namespace Calvaron::Framework;
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  const DateTime back = DateTime::ParseExact(value.ToString(u"o", invariant), u"o", invariant);
  if (back != value || back.Kind() != value.Kind()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  const std::u16string text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    CheckRoundTrip(DateTime::Parse(text, invariant));
  } catch (const FormatException&) {
  }
  // The first line is a pattern, the rest the text it should match.
  const std::size_t newline = text.find(u'\n');
  if (newline != std::u16string::npos) {
    const std::u16string_view format = std::u16string_view(text).substr(0, newline);
    const std::u16string_view rest = std::u16string_view(text).substr(newline + 1);
    try {
      CheckRoundTrip(DateTime::ParseExact(rest, format, invariant));
    } catch (const FormatException&) {
    }
    try {
      (void)DateTime(2009, 6, 15, 13, 45, 30).ToString(format, invariant);
    } catch (const FormatException&) {
    }
  }
  return 0;
}
