// Escaping any text and unescaping it gives the text back; unescaping and hexadecimal
// parsing of arbitrary text fail only with the library's format and overflow errors.
#include <calvaron/platform/exceptions.h>
#include <calvaron/text.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Text;
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::u16string ascii(data, data + size);
  for (const std::u16string* text : {&units, &ascii}) {
    if (UnicodeEscaper::Unescape(UnicodeEscaper::EscapeNonAscii(*text)) != *text) std::abort();
    if (UnicodeEscaper::Unescape(*text).size() > text->size()) std::abort();
    try {
      (void)HexNumbers::ParseHex(*text);
    } catch (const FormatException&) {
    } catch (const OverflowException&) {
    }
    try {
      (void)UnicodeEscaper::ParseHexUnit(*text);
    } catch (const FormatException&) {
    } catch (const OverflowException&) {
    }
  }
  return 0;
}
