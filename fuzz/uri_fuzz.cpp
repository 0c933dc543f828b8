// Parsing arbitrary text as an absolute URI either fails cleanly or gives parts whose
// canonical text is a fixed point: canonicalising it again changes nothing.
#include <calvaron/platform/text.h>
#include <calvaron/platform/uri.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  const std::u16string text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto parts = TryParseAbsoluteUri(text);
  if (!parts) return 0;
  const std::u16string canonical = parts->ToString();
  const auto again = TryParseAbsoluteUri(canonical);
  if (!again || again->ToString() != canonical) std::abort();
  if (CanonicalizeUri(text) != canonical) std::abort();
  (void)EscapeUriDataString(text);
  return 0;
}
