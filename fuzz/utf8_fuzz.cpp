// Feeds arbitrary bytes through the UTF-8 decoder and back: decoding never throws, and
// re-encoding what was decoded must decode to the same text.
#include <calvaron/platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = FromUtf8(bytes);
  const std::string again = ToUtf8(text);
  if (FromUtf8(again) != text) std::abort();
  // Arbitrary code units (lone surrogates included) must survive the other direction.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  (void)FromUtf8(ToUtf8(units));
  return 0;
}
