// Feeds arbitrary text to Guid::Parse. Texts in none of the forms raise FormatException;
// a parsed identifier must read back from each of its forms.
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  const std::u16string text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Guid id;
  try {
    id = Guid::Parse(text);
  } catch (const FormatException&) {
    return 0;
  }
  for (const char16_t* format : {u"D", u"N", u"B", u"P", u"X"}) {
    if (Guid::ParseExact(id.ToString(format), format) != id) std::abort();
  }
  if (Guid(id.ToByteArray()) != id) std::abort();
  return 0;
}
