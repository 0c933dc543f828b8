// Feeds arbitrary text to composite formatting, to the number formatter as a format
// string and to the culture's number parsers. Each may reject the text with
// FormatException (and the parsers with OverflowException); nothing else may escape, and
// nothing may crash.
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/value.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace Calvaron::Framework;

const CultureInfo& PickCulture(std::uint8_t selector) {
  static const CultureInfo cultures[] = {
      CultureInfo::InvariantCulture(), CultureInfo::Get(u"en-US"), CultureInfo::Get(u"de-DE"),
      CultureInfo::Get(u"fr-FR"),      CultureInfo::Get(u"hi-IN"), CultureInfo::Get(u"ar-SA")};
  return cultures[selector % (sizeof cultures / sizeof cultures[0])];
}

template <typename F>
void ExpectOnlyFormatErrors(F&& f) {
  try {
    f();
  } catch (const FormatException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const CultureInfo& culture = PickCulture(data[0]);
  const bool utf16 = (data[1] & 1) != 0;
  data += 2;
  size -= 2;
  std::u16string text;
  if (utf16) {
    text.resize(size / 2);
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  } else {
    text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  }

  const Value args[] = {Value(42),
                        Value(-1234.5),
                        Value(u"text"),
                        Value(),
                        Value(std::numeric_limits<std::int64_t>::min()),
                        Value(std::numeric_limits<double>::quiet_NaN())};
  ExpectOnlyFormatErrors([&] { (void)Format(culture, text, std::span<const Value>(args)); });

  // The whole text as a numeric format string, for each kind of number.
  double d = 0;
  std::int64_t i = 0;
  if (size >= sizeof d) std::memcpy(&d, data, sizeof d);
  if (size >= sizeof i) std::memcpy(&i, data, sizeof i);
  ExpectOnlyFormatErrors([&] { (void)FormatNumber(i, text, culture); });
  ExpectOnlyFormatErrors([&] { (void)FormatNumber(static_cast<std::int8_t>(i), text, culture); });
  ExpectOnlyFormatErrors([&] { (void)FormatNumber(d, text, culture); });
  ExpectOnlyFormatErrors([&] { (void)FormatNumber(static_cast<float>(d), text, culture); });
  ExpectOnlyFormatErrors([&] {
    (void)FormatNumber(
        DecimalDigits{i < 0, "79228162514264337593543950335", static_cast<int>(i % 40) - 28}, text,
        culture);
  });

  // The text as a number in the culture.
  try {
    (void)ParseDouble(text, culture, NumberStyles::Any);
  } catch (const FormatException&) {
  }
  try {
    (void)ParseInt64(text, culture, NumberStyles::Any);
  } catch (const FormatException&) {
  } catch (const OverflowException&) {
  }
  try {
    (void)ParseNumberDigits(text, culture, NumberStyles::Any);
  } catch (const FormatException&) {
  } catch (const OverflowException&) {
  }
  return 0;
}
