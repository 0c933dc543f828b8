// URL decoding of arbitrary input, as text and as bytes, never fails and never reads
// outside its input; encoding and decoding again gives the text back (with unpaired
// surrogates as U+FFFD, which is all UTF-8 can carry).
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>
#include <calvaron/web/httputility.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  using Calvaron::Web::HttpUtility;
  const std::span<const std::uint8_t> bytes(data, size);
  // The same input as UTF-16 code units, and as text with mostly ASCII in it.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::u16string ascii(bytes.begin(), bytes.end());

  const std::u16string* const texts[] = {&units, &ascii};
  for (const std::u16string* text : texts) {
    const std::u16string decoded = HttpUtility::DecodeUrl(*text);
    if (decoded.size() > text->size()) std::abort();
    (void)HttpUtility::DecodeUrl(*text, IO::Encoding::Latin1());
    (void)HttpUtility::DecodeUrl(*text, IO::Encoding::Utf16LE());
    (void)HttpUtility::DecodeUrlToBytes(*text);

    // Without %u escapes and surrogates, decoding the text is decoding its bytes as
    // UTF-8: this checks the direct text path against the encoding's decoder.
    bool plain = text->find(u"%u") == std::u16string::npos;
    for (const char16_t c : *text) plain = plain && (c < 0xD800 || c > 0xDFFF);
    if (plain) {
      const std::vector<std::uint8_t> raw = HttpUtility::DecodeUrlToBytes(*text);
      if (decoded != FromUtf8(std::string_view(reinterpret_cast<const char*>(raw.data()),
                                               raw.size()))) {
        std::abort();
      }
    }

    const std::u16string sanitized = FromUtf8(ToUtf8(*text));
    if (HttpUtility::DecodeUrl(HttpUtility::EncodeUrl(*text)) != sanitized) std::abort();
    if (HttpUtility::DecodeUrl(HttpUtility::EncodeUrlToBytes(*text)) != sanitized) std::abort();
    if (HttpUtility::DecodeUrl(HttpUtility::EncodeUrlUnicode(*text)) != sanitized) std::abort();
    // The path form keeps `%` and `+`, which the form decoder reads as escapes.
    if (text->find_first_of(u"%+") == std::u16string::npos &&
        HttpUtility::DecodeUrl(HttpUtility::EncodeUrlPath(*text)) != sanitized) {
      std::abort();
    }
  }

  const std::u16string decoded = HttpUtility::DecodeUrl(bytes);
  if (decoded.size() > size) std::abort();
  (void)HttpUtility::DecodeUrl(bytes, IO::Encoding::Latin1());
  const std::vector<std::uint8_t> raw = HttpUtility::DecodeUrlToBytes(bytes);
  if (raw.size() > size) std::abort();
  // Bytes of the encoding decode alike whether escaped or not.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.find("%u") == std::string_view::npos &&
      decoded != FromUtf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()))) {
    std::abort();
  }
  if (HttpUtility::DecodeUrlToBytes(HttpUtility::EncodeUrlToBytes(bytes)) !=
      std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {
    std::abort();
  }
  // A range taken from the input's first bytes.
  if (size >= 2) {
    const int offset = data[0] % static_cast<int>(size);
    const int count = data[1] % (static_cast<int>(size) - offset + 1);
    (void)HttpUtility::DecodeUrl(bytes, offset, count);
    (void)HttpUtility::DecodeUrlToBytes(bytes, offset, count);
    (void)HttpUtility::EncodeUrl(bytes, offset, count);
  }
  return 0;
}
