/// @file
/// Text protection: three ways of making a text unreadable and back.
///
/// - `StringProtector`: AES-256-CBC with key and initialisation vector both derived from
///   the password (PBKDF2-HMAC-SHA1, 1000 iterations, fixed salt), so equal inputs give
///   equal outputs; Base64 text.
/// - `StringCipher`: the same key derivation with another salt and a fresh random
///   initialisation vector per message, stored in front of the ciphertext; Base64 text.
///   Also computes digests by algorithm name.
/// - `KeystreamCipher`: XOR with an RC4 keystream derived from a seed (hexadecimal
///   text), and a letter-and-digit substitution through an alphabet permuted by the seed.
///
/// These ciphers guard against casual reading only. The salts are fixed, the keystream
/// cipher is weak by design, and where a program relies on the library's built-in
/// password or seed, that secret ships inside the library. The built-in values are
/// process-wide settings (`StringCipher::SetDefaultPassword`,
/// `KeystreamCipher::SetDefaultSeed`) whose defaults keep existing data readable; a
/// program gives its own secret there or per call. For real secrets use an
/// authenticated cipher with a key kept outside the program.
///
/// Failures: text that is not Base64 raises `FormatException`; anything else that stops
/// a decryption (wrong password, damaged or truncated data, a header that is not the
/// library's) raises one `CryptographicException` with one message, so a caller learns
/// nothing about where the data went wrong.
///
/// @code
/// std::u16string sealed = StringCipher::Encrypt(u"tiger", u"my own password");
/// StringCipher::Decrypt(sealed, u"my own password");        // u"tiger"
/// StringProtector::Protect(u"tiger", u"pw") == StringProtector::Protect(u"tiger", u"pw");
/// KeystreamCipher cipher;
/// cipher.Init(u"seed");
/// cipher.DecryptText(cipher.EncryptText(u"Grüße"));         // u"Grüße"
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Text {

/// Deterministic password-based AES: the same text and password always give the same
/// Base64 text. Stateless and thread-safe.
class CALVARON_API StringProtector final {
 public:
  StringProtector() = delete;

  /// The Base64 form of the text's UTF-8 bytes under AES-256-CBC with key and IV
  /// derived from `password`; the empty text for an empty text. The empty password is a
  /// password like any other.
  static std::u16string Protect(std::u16string_view text, std::u16string_view password);
  /// The text of a `Protect` result; the empty text for an empty input. Input that is
  /// not Base64 raises `FormatException`, a wrong password or damaged data
  /// `CryptographicException`.
  static std::u16string Unprotect(std::u16string_view protectedText,
                                  std::u16string_view password);
};

/// Password-based AES with a random IV per message. The message before Base64 is: the
/// IV length as a little-endian int32 (always 16), the IV, then the AES-256-CBC
/// ciphertext (PKCS #7) of the text's UTF-8 bytes. Thread-safe.
class CALVARON_API StringCipher final {
 public:
  StringCipher() = delete;

  /// The password used when a caller gives none: the built-in one unless a program
  /// set its own. Safe from any thread.
  static std::u16string DefaultPassword();
  /// Replaces the default password for the whole process (an atomic swap, safe from any
  /// thread). Data encrypted under the old one needs that one to decrypt. An empty
  /// password raises `ArgumentNullException`.
  static void SetDefaultPassword(std::u16string_view password);
  /// The built-in default password, for restoring the default.
  static std::u16string_view BuiltInDefaultPassword() noexcept;

  /// `EncryptCore(text, DefaultPassword())`; an empty text is returned unchanged.
  static std::u16string Encrypt(std::u16string_view text);
  /// `EncryptCore(text, password)`; an empty text is returned unchanged.
  static std::u16string Encrypt(std::u16string_view text, std::u16string_view password);
  /// `DecryptCore(text, DefaultPassword())`; an empty text is returned unchanged.
  static std::u16string Decrypt(std::u16string_view text);
  /// `DecryptCore(text, password)`; an empty text is returned unchanged.
  static std::u16string Decrypt(std::u16string_view text, std::u16string_view password);
  /// The Base64 message of `text`. An empty text or password raises
  /// `ArgumentNullException`; a failure of the random source `CryptographicException`.
  static std::u16string EncryptCore(std::u16string_view text, std::u16string_view password);
  /// The text of a message. An empty text or password raises `ArgumentNullException`,
  /// text that is not Base64 `FormatException`, and every other failure (header
  /// shorter than 20 bytes, an IV length other than 16, a ciphertext that is not whole
  /// blocks, wrong password, damaged data) the same `CryptographicException`.
  static std::u16string DecryptCore(std::u16string_view text, std::u16string_view password);

  /// The digest of `bytes` by algorithm name: "MD5", "SHA1", "SHA256", "SHA384" or
  /// "SHA512" (ASCII case ignored; "SHA-1", "SHA-256", ... too). Any other name raises
  /// `ArgumentException`.
  static std::vector<std::uint8_t> ComputeHash(std::span<const std::uint8_t> bytes,
                                               std::u16string_view algorithm);
  /// The digest of the text's UTF-8 bytes.
  static std::vector<std::uint8_t> ComputeHash(std::u16string_view text,
                                               std::u16string_view algorithm);
};

/// XOR with an RC4 keystream of 64 MiB and a seed-dependent substitution alphabet.
///
/// `Init` prepares the cipher from a seed; every other member except `ToHex` and
/// `FromHex` raises `InvalidOperationException` before it. The 64 MiB keystream table
/// is reserved on the first `Apply` (not by the constructor or `Init`) and filled only
/// as far as positions are used, so a cipher for short texts costs a few pages. An
/// instance is used by one thread at a time.
class CALVARON_API KeystreamCipher {
 public:
  /// The length of the keystream; positions repeat after it.
  static constexpr std::int64_t KeystreamLength = 67108864;

  /// An uninitialised cipher; allocates nothing large.
  KeystreamCipher() noexcept;
  ~KeystreamCipher();
  KeystreamCipher(KeystreamCipher&&) noexcept;
  KeystreamCipher& operator=(KeystreamCipher&&) noexcept;

  /// The seed used by `Init` for a seed that is not a text: the built-in one unless a
  /// program set its own. Safe from any thread.
  static std::u16string DefaultSeed();
  /// Replaces the default seed for the whole process (atomic; safe from any thread).
  /// An empty seed raises `ArgumentException`.
  static void SetDefaultSeed(std::u16string_view seed);
  /// The built-in default seed, for restoring the default.
  static std::u16string_view BuiltInDefaultSeed() noexcept;

  /// Prepares keystream and alphabet from `seed`: a text is the key itself, any other
  /// value (empty included) selects `DefaultSeed()`. An empty text raises
  /// `ArgumentException`. May be called again to start over with another seed.
  void Init(const Framework::Value& seed);
  /// `Init` with a text seed.
  void Init(std::u16string_view seed);
  void Init(const char16_t* seed) { Init(std::u16string_view(seed)); }
  void Init(const std::u16string& seed) { Init(std::u16string_view(seed)); }
  /// Whether `Init` has run.
  bool IsInitialized() const noexcept { return initialized_; }

  /// XORs each byte of `data` with the keystream from position `offset` on (positions
  /// taken modulo `KeystreamLength`, so a negative offset wraps too). Applying twice
  /// with the same offset restores the data. May reserve the table on first use; after
  /// that it never allocates.
  void Apply(std::span<std::uint8_t> data, std::int64_t offset);
  /// The text's UTF-8 bytes, applied at offset 0, in `ToHex` form.
  std::u16string EncryptText(std::u16string_view text);
  /// The text of an `EncryptText` result; errors as `FromHex`.
  std::u16string DecryptText(std::u16string_view hex);
  /// Replaces a-z, A-Z and 0-9 through the seed's alphabet; every other character
  /// stays. Not invertible.
  std::u16string Substitute(std::u16string_view text) const;

  /// Two uppercase hexadecimal digits per byte, no separators.
  static std::u16string ToHex(std::span<const std::uint8_t> bytes);
  /// The bytes of a text of hexadecimal pairs (either letter case). An odd length
  /// raises `ArgumentOutOfRangeException`, a character that is not a hexadecimal digit
  /// `FormatException`.
  static std::vector<std::uint8_t> FromHex(std::u16string_view hex);

 private:
  void ThrowIfNotInitialized() const;
  void EnsureGenerated(std::size_t length);

  std::array<std::uint8_t, 256> state_{};  // RC4 permutation after the bytes generated
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
  std::unique_ptr<std::uint8_t[]> keystream_;  // KeystreamLength bytes once reserved
  std::size_t generated_ = 0;                  // keystream bytes filled so far
  std::u16string alphabet_;
  bool initialized_ = false;
};

}  // namespace Calvaron::Text
