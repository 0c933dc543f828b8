// Feeds arbitrary text to Decimal::Parse. Malformed and out-of-range texts raise
// FormatException or OverflowException; anything that parses must survive its text form
// and the 16-byte form unchanged, scale included.
#include <calvaron/platform/culture.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  const std::u16string text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Decimal value;
  try {
    value = Decimal::Parse(text);
  } catch (const FormatException&) {
    return 0;
  } catch (const OverflowException&) {
    return 0;
  }
  const Decimal again = Decimal::Parse(value.ToString());
  if (again != value || again.Scale() != value.Scale()) std::abort();
  if (Decimal::FromBytes(value.GetBytes()).GetBits() != value.GetBits()) std::abort();
  // Arithmetic on parsed values raises only the library's arithmetic errors.
  try {
    (void)(value * value + value / Decimal(7) - Decimal::Round(value, 2));
    (void)(value % Decimal(3));
  } catch (const OverflowException&) {
  }
  (void)static_cast<double>(value);
  (void)value.ToString(u"N2", CultureInfo::InvariantCulture());
  return 0;
}
