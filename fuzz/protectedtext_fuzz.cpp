// Feeds arbitrary text to the protected-text decoders: StringCipher::Decrypt,
// StringProtector::Unprotect and KeystreamCipher::FromHex / DecryptText. Malformed
// input may raise only FormatException, CryptographicException or (odd hexadecimal
// length) ArgumentOutOfRangeException.
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/text/protection.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Gives the same text to three decoders in turn, each in its own try block, so that a rejection by
// one does not keep the text from the next. An exception of another type leaves the function and
// ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Text;
  const std::u16string text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    (void)StringCipher::Decrypt(text, u"fuzz password");
  } catch (const FormatException&) {
  } catch (const CryptographicException&) {
  }
  try {
    (void)StringProtector::Unprotect(text, u"fuzz password");
  } catch (const FormatException&) {
  } catch (const CryptographicException&) {
  }
  // Built on the first call and kept for later ones, so the seed is set up once per process.
  static KeystreamCipher cipher = [] {
    KeystreamCipher c;
    c.Init(u"fuzz seed");
    return c;
  }();
  try {
    const auto bytes = KeystreamCipher::FromHex(text);
    // Two digits make one byte, so 6 characters must give exactly 3.
    if (bytes.size() * 2 != text.size()) std::abort();
    if (KeystreamCipher::FromHex(KeystreamCipher::ToHex(bytes)) != bytes) std::abort();
    (void)cipher.DecryptText(text);
  } catch (const FormatException&) {
  } catch (const ArgumentOutOfRangeException&) {
    if (text.size() % 2 == 0) std::abort();
  }
  return 0;
}
