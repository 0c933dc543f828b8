// HTML decoding of arbitrary text never fails; encoded text decodes back unchanged.
#include <calvaron/web/httputility.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads the input twice, as little-endian UTF-16 units and as one character per byte, and puts
// both texts through the decoder and the two encoders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Calvaron::Web::HttpUtility;
  // An odd last byte is dropped here: 5 bytes give 2 units, while the byte text still covers all
  // 5.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::u16string ascii(data, data + size);
  const std::u16string* const texts[] = {&units, &ascii};
  for (const std::u16string* text : texts) {
    const std::u16string decoded = HttpUtility::DecodeHtml(*text);
    (void)HttpUtility::DecodeHtml(decoded);
    if (HttpUtility::DecodeHtml(HttpUtility::EncodeHtml(*text)) != *text) std::abort();
    if (HttpUtility::DecodeHtml(HttpUtility::EncodeHtmlAttribute(*text)) != *text) std::abort();
  }
  return 0;
}
