/*
 * Turns text into protected text and back, by password with AES or by seed with a keystream, and
 * computes digests. On the AES paths text becomes UTF-8, then ciphertext, then Base64, and
 * decryption runs the same steps backwards through the shared DeriveKey and AesCbc.
 * StringProtector derives both key and IV from the password, while StringCipher draws a random IV
 * and stores it in front of the ciphertext. KeystreamCipher needs Init before use; from the seed
 * it builds a generator, whose output is buffered as positions are needed, and a substitution
 * alphabet. Calls without a password or seed read process-wide default settings.
 */
#include <calvaron/io/endianconverter.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/text/protection.h>

#include "base64.h"
#include "textsetting.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace Calvaron::Text {

using namespace Calvaron::Framework;

namespace {

// Fixed salts: they keep the key derivation of every program using the library the
// same, so texts stay readable between programs. They are not secrets.
constexpr std::string_view ProtectorSalt = "Calvaron.Framework.StringProtector";
constexpr std::string_view CipherSalt = "Calvaron.Framework.StringCipher";
// The round count is not stored in the protected text, so changing it makes texts written earlier
// undecryptable. The same holds for the two salts.
constexpr int Iterations = 1000;
constexpr int KeyLength = 32;
// CBC takes an IV of exactly one AES block. StringCipher also writes this number into its header
// and refuses a text that carries another.
constexpr int IvLength = 16;
constexpr int BlockLength = 16;

constexpr std::u16string_view BuiltInPassword = u"Calvaron-Framework20";  // 20 characters
constexpr std::u16string_view BuiltInSeed = u"Calvaron.Framework.KeystreamSeed";
// The base alphabet of the substitution: 62 characters, an even count. With the
// identity permutation the substitution would change nothing.
constexpr std::u16string_view BaseAlphabet =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Substitute reads indexes up to 52 + 9 = 61, hence at least 62 characters. Init joins the
// characters in pairs, hence the even count.
static_assert(BaseAlphabet.size() >= 62 && BaseAlphabet.size() % 2 == 0);

// A function-local static is built on the first call, so the setting is ready even when another
// file's static initializer asks for it, and the language makes that first construction
// thread-safe.
Detail::TextSetting& DefaultPasswordSetting() {
  static Detail::TextSetting setting(BuiltInPassword);
  return setting;
}

Detail::TextSetting& DefaultSeedSetting() {
  static Detail::TextSetting setting(BuiltInSeed);
  return setting;
}

// One error for every way a decryption can fail, so that the message and the type tell
// nothing about the padding or the place of the damage.
[[noreturn]] void ThrowDecryptionFailed() {
  throw CryptographicException(
      u"The protected text cannot be decrypted: the password is wrong or the data is damaged.");
}

// Wipes key material when it leaves scope.
template <std::size_t N>
struct SecretBytes {
  std::array<std::uint8_t, N> bytes{};
  SecretBytes() = default;
  // Copying is deleted, which also rules out moving, so the key bytes stay in one place and the
  // destructor wipes that place.
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  // OPENSSL_cleanse is used because a plain memset on memory about to die may be optimized away.
  ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  std::uint8_t* data() noexcept { return bytes.data(); }
};

// Fills `out` with N bytes of PBKDF2 (HMAC-SHA-1) over the UTF-8 form of the password.
// StringProtector asks for 48 bytes and StringCipher for 32, each with its own salt, so the same
// password gives the two classes unrelated keys.
template <std::size_t N>
void DeriveKey(std::u16string_view password, std::string_view salt, SecretBytes<N>& out) {
  std::string secret = ToUtf8(password);
  // OpenSSL takes the length as an int, and a larger size would turn into a wrong value in the
  // cast below.
  if (secret.size() > static_cast<std::size_t>(INT_MAX))
    throw ArgumentException(u"The password is too long.", u"password");
  const int ok = PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                   reinterpret_cast<const unsigned char*>(salt.data()),
                                   static_cast<int>(salt.size()), Iterations, EVP_sha1(),
                                   static_cast<int>(N), out.data());
  // Wiped before the result is checked, so the UTF-8 copy of the password is also cleared when the
  // derivation fails.
  OPENSSL_cleanse(secret.data(), secret.size());
  if (ok != 1) throw CryptographicException(u"The key derivation failed.");
}

// Lets unique_ptr free the OpenSSL context on every way out of AesCbc, thrown errors included.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};

// AES-256-CBC with PKCS #7 padding. A failure while decrypting raises the uniform
// decryption error.
std::vector<std::uint8_t> AesCbc(bool encrypt, const std::uint8_t* key, const std::uint8_t* iv,
                                 std::span<const std::uint8_t> data) {
  // Padded CBC output is at least one block long and a whole number of blocks, so 0 or 17 bytes
  // cannot be valid and are refused before OpenSSL is called.
  if (!encrypt && (data.empty() || data.size() % BlockLength != 0)) ThrowDecryptionFailed();
  // The lengths pass through OpenSSL as int. The margin of two blocks keeps the input size and the
  // padded output size within that range.
  if (data.size() > static_cast<std::size_t>(INT_MAX - 2 * BlockLength))
    throw ArgumentException(u"The text is too long to encrypt.", u"text");
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context) throw std::bad_alloc();
  // Padding adds 1 to 16 bytes, so one extra block is always enough: 20 bytes of plain text become
  // 32, and 16 bytes also become 32.
  std::vector<std::uint8_t> out(data.size() + BlockLength);
  int written = 0;
  int last = 0;
  // The chain stops at the first step that fails. Final writes directly behind the `written` bytes
  // of Update, and when decrypting it is the step that checks and strips the padding.
  const bool ok =
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) ==
          1 &&
      EVP_CipherUpdate(context.get(), out.data(), &written, data.data(),
                       static_cast<int>(data.size())) == 1 &&
      EVP_CipherFinal_ex(context.get(), out.data() + written, &last) == 1;
  if (!ok) {
    if (!encrypt) ThrowDecryptionFailed();
    throw CryptographicException(u"The text could not be encrypted.");
  }
  // The buffer was sized for the worst case; this cuts it to the bytes really produced, which
  // after decryption excludes the padding.
  out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
  return out;
}

// A view without a copy, valid only while `text` lives and is unchanged. Callers therefore keep
// the UTF-8 string in a local variable instead of passing a temporary.
std::span<const std::uint8_t> AsBytes(const std::string& text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::u16string TextOf(const std::vector<std::uint8_t>& bytes) {
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Finds the digest by name, ignoring case and accepting the spelling with or without the hyphen.
// An unknown name raises ArgumentException, so callers never receive a null from a failed lookup.
const EVP_MD* DigestByName(std::u16string_view name) {
  struct Entry {
    std::u16string_view name;
    const EVP_MD* (*digest)();
  };
  // The table holds the OpenSSL functions rather than their results, which are not compile-time
  // constants; the function is called only for the matching entry.
  static constexpr Entry Entries[] = {
      {u"MD5", &EVP_md5},         {u"SHA1", &EVP_sha1},       {u"SHA-1", &EVP_sha1},
      {u"SHA256", &EVP_sha256},   {u"SHA-256", &EVP_sha256},  {u"SHA384", &EVP_sha384},
      {u"SHA-384", &EVP_sha384},  {u"SHA512", &EVP_sha512},   {u"SHA-512", &EVP_sha512},
  };
  for (const Entry& entry : Entries)
    if (EqualsIgnoreCase(entry.name, name)) return entry.digest();
  throw ArgumentException(u"The hash algorithm is not known: " + std::u16string(name) + u".",
                          u"algorithm");
}

}  // namespace

// --- StringProtector ------------------------------------------------------------------

std::u16string StringProtector::Protect(std::u16string_view text, std::u16string_view password) {
  // Empty text stays empty and skips the key derivation; Unprotect mirrors this, so the round trip
  // holds for it as well.
  if (text.empty()) return {};
  // One derivation yields 48 bytes: the first 32 are the AES key and the last 16 the IV. Both come
  // from the password, so the output needs no header, and Unprotect must split the bytes in the
  // same way.
  SecretBytes<KeyLength + IvLength> keyAndIv;
  DeriveKey(password, ProtectorSalt, keyAndIv);
  const std::string plain = ToUtf8(text);
  return Detail::Base64Encode(
      AesCbc(true, keyAndIv.data(), keyAndIv.data() + KeyLength, AsBytes(plain)));
}

std::u16string StringProtector::Unprotect(std::u16string_view protectedText,
                                          std::u16string_view password) {
  if (protectedText.empty()) return {};
  // Text that is not canonical Base64 raises FormatException here, before any key is derived.
  // Damage found later, in AesCbc, raises the uniform decryption error instead.
  const std::vector<std::uint8_t> data = Detail::Base64Decode(protectedText);
  SecretBytes<KeyLength + IvLength> keyAndIv;
  DeriveKey(password, ProtectorSalt, keyAndIv);
  return TextOf(AesCbc(false, keyAndIv.data(), keyAndIv.data() + KeyLength, data));
}

// --- StringCipher ---------------------------------------------------------------------

std::u16string StringCipher::DefaultPassword() { return *DefaultPasswordSetting().Get(); }

// Replaces the password for later calls that pass none. Texts encrypted under the previous default
// then need that password passed explicitly. An empty password is refused because EncryptCore and
// DecryptCore reject it too.
void StringCipher::SetDefaultPassword(std::u16string_view password) {
  if (password.empty()) throw ArgumentNullException(u"password");
  DefaultPasswordSetting().Set(password);
}

std::u16string_view StringCipher::BuiltInDefaultPassword() noexcept { return BuiltInPassword; }

std::u16string StringCipher::Encrypt(std::u16string_view text) {
  // Returned early because EncryptCore throws on empty text. Decrypt does the same, so empty text
  // passes through both directions unchanged.
  if (text.empty()) return std::u16string(text);
  return EncryptCore(text, *DefaultPasswordSetting().Get());
}

std::u16string StringCipher::Encrypt(std::u16string_view text, std::u16string_view password) {
  if (text.empty()) return std::u16string(text);
  return EncryptCore(text, password);
}

std::u16string StringCipher::Decrypt(std::u16string_view text) {
  if (text.empty()) return std::u16string(text);
  return DecryptCore(text, *DefaultPasswordSetting().Get());
}

std::u16string StringCipher::Decrypt(std::u16string_view text, std::u16string_view password) {
  if (text.empty()) return std::u16string(text);
  return DecryptCore(text, password);
}

// Builds the message as a 4-byte little-endian IV length, the 16 IV bytes and the ciphertext, all
// encoded as one Base64 text. Five ASCII characters give 16 bytes of ciphertext, a message of 4 +
// 16 + 16 = 36 bytes and 48 Base64 characters. DecryptCore depends on this exact layout.
std::u16string StringCipher::EncryptCore(std::u16string_view text, std::u16string_view password) {
  if (text.empty()) throw ArgumentNullException(u"text");
  if (password.empty()) throw ArgumentNullException(u"password");
  SecretBytes<KeyLength> key;
  DeriveKey(password, CipherSalt, key);
  std::array<std::uint8_t, IvLength> iv{};
  // A fresh IV for each call makes the same text and password give a different result each time;
  // this is why the IV has to travel with the message.
  if (RAND_bytes(iv.data(), IvLength) != 1)
    throw CryptographicException(u"The random source failed.");
  const std::string plain = ToUtf8(text);
  const std::vector<std::uint8_t> cipher = AesCbc(true, key.data(), iv.data(), AsBytes(plain));
  std::vector<std::uint8_t> message(4 + IvLength + cipher.size());
  Framework::Conversion::EndianConverter::Little().CopyBytes(std::int32_t{IvLength}, message, 0);
  std::copy(iv.begin(), iv.end(), message.begin() + 4);
  std::copy(cipher.begin(), cipher.end(), message.begin() + 4 + IvLength);
  return Detail::Base64Encode(message);
}

std::u16string StringCipher::DecryptCore(std::u16string_view text, std::u16string_view password) {
  if (text.empty()) throw ArgumentNullException(u"text");
  if (password.empty()) throw ArgumentNullException(u"password");
  const std::vector<std::uint8_t> message = Detail::Base64Decode(text);
  // The length field comes from the data: only the length the library writes is
  // accepted, before it is used for anything.
  if (message.size() < 4 + static_cast<std::size_t>(IvLength)) ThrowDecryptionFailed();
  // The size check above guarantees the four bytes that are read here.
  if (Framework::Conversion::EndianConverter::Little().ToInt32(message, 0) != IvLength)
    ThrowDecryptionFailed();
  SecretBytes<KeyLength> key;
  DeriveKey(password, CipherSalt, key);
  const std::span<const std::uint8_t> all(message);
  // A message of exactly 20 bytes passes the checks above but leaves an empty ciphertext, which
  // AesCbc refuses with the same uniform error.
  return TextOf(AesCbc(false, key.data(), message.data() + 4, all.subspan(4 + IvLength)));
}

std::vector<std::uint8_t> StringCipher::ComputeHash(std::span<const std::uint8_t> bytes,
                                                    std::u16string_view algorithm) {
  const EVP_MD* digest = DigestByName(algorithm);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(EVP_MD_get_size(digest)));
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, digest, nullptr) != 1)
    throw CryptographicException(u"The digest could not be computed.");
  // Cut to the length that the digest reported, for example 32 bytes for SHA-256.
  out.resize(length);
  return out;
}

// Hashes the UTF-8 form of the text, not its UTF-16 code units, so the result equals a hash over
// the same text stored as UTF-8.
std::vector<std::uint8_t> StringCipher::ComputeHash(std::u16string_view text,
                                                    std::u16string_view algorithm) {
  const std::string bytes = ToUtf8(text);
  return ComputeHash(AsBytes(bytes), algorithm);
}

// --- KeystreamCipher ------------------------------------------------------------------

KeystreamCipher::KeystreamCipher() noexcept = default;
KeystreamCipher::~KeystreamCipher() = default;
KeystreamCipher::KeystreamCipher(KeystreamCipher&&) noexcept = default;
KeystreamCipher& KeystreamCipher::operator=(KeystreamCipher&&) noexcept = default;

std::u16string KeystreamCipher::DefaultSeed() { return *DefaultSeedSetting().Get(); }

// Affects only later Init calls that fall back to the default; a cipher that is already
// initialized keeps its state. Empty seeds are refused here because Init would reject them.
void KeystreamCipher::SetDefaultSeed(std::u16string_view seed) {
  if (seed.empty()) throw ArgumentException(u"The seed must not be empty.", u"seed");
  DefaultSeedSetting().Set(seed);
}

std::u16string_view KeystreamCipher::BuiltInDefaultSeed() noexcept { return BuiltInSeed; }

// A value that is not a string, an empty value included, selects the default seed. A string that
// is present but empty does not: it reaches the other overload and raises ArgumentException.
void KeystreamCipher::Init(const Framework::Value& seed) {
  if (seed.Is<std::u16string>()) {
    Init(std::u16string_view(seed.As<std::u16string>()));
  } else {
    Init(std::u16string_view(*DefaultSeedSetting().Get()));
  }
}

// Rebuilds the generator and the substitution alphabet from the seed. Calling it again restarts
// the keystream at position 0, even with the same seed.
void KeystreamCipher::Init(std::u16string_view seed) {
  // The key schedule takes the key length as a divisor.
  if (seed.empty()) throw ArgumentException(u"The seed must not be empty.", u"seed");
  std::vector<std::uint8_t> key;
  key.reserve(seed.size() * 2);
  // Each UTF-16 unit gives two key bytes, low byte first, whatever the machine's byte order: the
  // seed \"A1\" becomes 41 00 31 00 in hexadecimal.
  for (char16_t c : seed) {
    key.push_back(static_cast<std::uint8_t>(c & 0xFF));
    key.push_back(static_cast<std::uint8_t>(c >> 8));
  }

  for (std::size_t i = 0; i < 256; ++i) state_[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  // The RC4 key schedule. `j` is a byte, so the sum wraps modulo 256 and stays a valid index, and
  // since entries are only swapped, state_ remains a permutation of 0 to 255.
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + state_[i] + key[i % key.size()]);
    std::swap(state_[i], state_[j]);
  }
  i_ = 0;
  j_ = 0;
  generated_ = 0;  // the table, if reserved already, is refilled as positions are used

  const std::size_t n = BaseAlphabet.size();
  std::u16string alphabet(BaseAlphabet);
  // Swaps each position with a later one picked by a key byte. For i = 0 and byte 65 the partner
  // is 65 % 61 + 0 + 1 = 5. The loop ends at i = 60, where the divisor is 1, so it never becomes
  // zero.
  for (std::size_t i = 0; i + 1 < n; ++i)
    std::swap(alphabet[i], alphabet[(key[i % key.size()] % (n - i - 1)) + i + 1]);
  const std::u16string snapshot = alphabet;
  // Neighbours in the shuffled snapshot become partners that map to each other. If it starts with
  // \"fb\", then a = 5 and b = 1, so f maps to b and b to f. Every character has exactly one
  // partner other than itself, which makes the substitution its own inverse.
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    const std::size_t a = BaseAlphabet.find(snapshot[i]);
    const std::size_t b = BaseAlphabet.find(snapshot[i + 1]);
    alphabet[a] = BaseAlphabet[b];
    alphabet[b] = BaseAlphabet[a];
  }
  alphabet_ = std::move(alphabet);
  // Set last, so a first Init that throws leaves the object still refused by
  // ThrowIfNotInitialized.
  initialized_ = true;
}

void KeystreamCipher::ThrowIfNotInitialized() const {
  if (!initialized_)
    throw InvalidOperationException(u"The keystream cipher is used before Init.");
}

// Extends the buffered keystream to at least `length` bytes. The generator continues from where it
// stopped, so bytes already produced stay the same until the next Init. It changes members without
// a lock, so calls on one object must not overlap.
void KeystreamCipher::EnsureGenerated(std::size_t length) {
  constexpr auto Total = static_cast<std::size_t>(KeystreamLength);
  if (length <= generated_) return;
  // Reserved, not touched: the operating system maps the pages as they are filled.
  if (!keystream_) keystream_ = std::make_unique_for_overwrite<std::uint8_t[]>(Total);
  // Rounds up to whole steps of 4096 bytes, capped at the buffer size, so that many short requests
  // do not each run the generator: 1 becomes 4096 and 4097 becomes 8192.
  const std::size_t target = std::min(Total, (length + 4095) & ~std::size_t{4095});
  std::uint8_t* out = keystream_.get();
  for (std::size_t p = generated_; p < target; ++p) {
    // One RC4 output step. The casts keep the indexes modulo 256, and the swap must come before
    // the output byte is read; another order would give a different stream.
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    out[p] = state_[static_cast<std::uint8_t>(state_[i_] + state_[j_])];
  }
  generated_ = target;
}

// XORs the data in place with the keystream from `offset` on, so a second call with the same
// offset restores the data. The stream repeats after KeystreamLength bytes.
void KeystreamCipher::Apply(std::span<std::uint8_t> data, std::int64_t offset) {
  ThrowIfNotInitialized();
  if (data.empty()) return;
  constexpr auto Total = static_cast<std::uint64_t>(KeystreamLength);
  // Works as a modulus only when KeystreamLength is a power of two.
  constexpr std::uint64_t Mask = Total - 1;
  // Masking also brings negative offsets into range: −1 becomes the last position of the buffer.
  const std::uint64_t start = static_cast<std::uint64_t>(offset) & Mask;
  // Data that runs past the end continues at position 0, so the whole buffer must be generated
  // first; otherwise only the part up to the last byte used is needed.
  const bool wraps = data.size() >= Total || start + data.size() > Total;
  EnsureGenerated(static_cast<std::size_t>(wraps ? Total : start + data.size()));
  const std::uint8_t* stream = keystream_.get();
  std::uint64_t p = start;
  for (std::uint8_t& byte : data) {
    byte ^= stream[p];
    p = (p + 1) & Mask;
  }
}

// Each text starts at keystream position 0, so it can be decrypted without knowing what was
// encrypted before it. The result has two hexadecimal digits for each UTF-8 byte.
std::u16string KeystreamCipher::EncryptText(std::u16string_view text) {
  ThrowIfNotInitialized();
  std::string bytes = ToUtf8(text);
  Apply({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, 0);
  return ToHex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::u16string KeystreamCipher::DecryptText(std::u16string_view hex) {
  ThrowIfNotInitialized();
  std::vector<std::uint8_t> bytes = FromHex(hex);
  Apply(bytes, 0);
  return TextOf(bytes);
}

// Replaces ASCII letters and digits through alphabet_ and leaves other characters alone. Applying
// it twice gives the original text back. The offsets 26 and 52 follow the order of BaseAlphabet: B
// reads index 27 and 9 reads index 61.
std::u16string KeystreamCipher::Substitute(std::u16string_view text) const {
  ThrowIfNotInitialized();
  std::u16string result(text);
  for (char16_t& c : result) {
    if (c >= u'a' && c <= u'z') {
      c = alphabet_[static_cast<std::size_t>(c - u'a')];
    } else if (c >= u'A' && c <= u'Z') {
      c = alphabet_[26 + static_cast<std::size_t>(c - u'A')];
    } else if (c >= u'0' && c <= u'9') {
      c = alphabet_[52 + static_cast<std::size_t>(c - u'0')];
    }
  }
  return result;
}

std::u16string KeystreamCipher::ToHex(std::span<const std::uint8_t> bytes) {
  // The separated form of ToHexString with every separator removed.
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text(bytes.size() * 2, u'0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = Digits[bytes[i] >> 4];
    text[2 * i + 1] = Digits[bytes[i] & 0xF];
  }
  return text;
}

// Accepts upper and lower case digits, two for each byte with the high half first: \"4f\" gives 4
// * 16 + 15 = 79. An odd length and a wrong character raise different exception types, and empty
// text gives no bytes.
std::vector<std::uint8_t> KeystreamCipher::FromHex(std::u16string_view hex) {
  if (hex.size() % 2 != 0)
    throw ArgumentOutOfRangeException(u"hex", u"The hexadecimal text has an odd length.");
  const auto digit = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    throw FormatException(u"The text holds a character that is not a hexadecimal digit.");
  };
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
  return bytes;
}

}  // namespace Calvaron::Text
