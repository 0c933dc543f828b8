#include <calvaron/io/endianconverter.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/text/protection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using Calvaron::Text::KeystreamCipher;
using Calvaron::Text::StringCipher;
using Calvaron::Text::StringProtector;
using Bytes = std::vector<std::uint8_t>;

std::u16string Hex(const Bytes& bytes) { return KeystreamCipher::ToHex(bytes); }

// Independent vectors, computed with the OpenSSL 3.0 command-line tool:
//
//   openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt pass:pa55word
//     -kdfopt salt:Calvaron.Framework.StringProtector -kdfopt iter:1000 PBKDF2
//     -> key 562129F2...5C9B4CEC, IV AA3957B6...6A6183B3 (first 32, next 16 bytes)
//   printf 'Grüße, world' | openssl enc -aes-256-cbc -K <key> -iv <IV> | base64
//     -> 5BXxjaThOETRQ84dIMYktg==
//
//   The same with the empty password (-kdfopt hexpass: in place of pass:pa55word):
//   printf 'tiger' | openssl enc ... | base64 -> 6K+5dSkRh6QxG3JkcuCWzw==
//
//   openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:pa55word
//     -kdfopt salt:Calvaron.Framework.StringCipher -kdfopt iter:1000 PBKDF2
//     -> 83A92891B92797258BB6D516C0989B6B9D1FA4123C33B397AE3D407158717868
//   ( printf '\x10\x00\x00\x00'; printf '\x00\x01...\x0f';
//     printf 'tiger 🐯' | openssl enc -aes-256-cbc -K <key> -iv 000102030405060708090A0B0C0D0E0F
//   ) | base64
//     -> EAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgwev
//
//   printf 'abc' | openssl dgst -md5 (-sha1, -sha256, -sha384, -sha512)
//   printf 'Grüße' | openssl dgst -sha256
//
//   RC4 with the key 'Seed1234' in UTF-16LE (53006500650064003100320033003400):
//   head -c 32 /dev/zero | openssl enc -rc4 -K 5300...3400 -provider legacy -provider default
//     -> e297fb6fb3343e20dc0043a7848a2b3c3f46fb5a62d1838e85a62a2fe9201667
//   printf 'Hello' | openssl enc -rc4 -K 5300...3400 -provider legacy -provider default
//     -> AAF29703DC
constexpr std::u16string_view Password = u"pa55word";

TEST(StringProtector, MatchesOpenSslKeyIvAndCiphertext) {
  EXPECT_EQ(StringProtector::Protect(u"Grüße, world", Password), u"5BXxjaThOETRQ84dIMYktg==");
  EXPECT_EQ(StringProtector::Unprotect(u"5BXxjaThOETRQ84dIMYktg==", Password), u"Grüße, world");
  EXPECT_EQ(StringProtector::Protect(u"x", Password), StringProtector::Protect(u"x", Password));
  EXPECT_NE(StringProtector::Protect(u"x", Password), StringProtector::Protect(u"x", u"other"));
  EXPECT_EQ(StringProtector::Protect(u"", Password), u"");
  EXPECT_EQ(StringProtector::Unprotect(u"", Password), u"");
  const std::u16string long_(1000, u'\u00E9');
  EXPECT_EQ(StringProtector::Unprotect(StringProtector::Protect(long_, Password), Password), long_);
}

// The empty password is a password: it derives its own key and IV.
TEST(StringProtector, EmptyPasswordIsAPassword) {
  EXPECT_EQ(StringProtector::Protect(u"tiger", u""), u"6K+5dSkRh6QxG3JkcuCWzw==");
  EXPECT_EQ(StringProtector::Unprotect(u"6K+5dSkRh6QxG3JkcuCWzw==", u""), u"tiger");
  EXPECT_THROW(StringProtector::Unprotect(StringProtector::Protect(u"tiger", Password), u""),
               CryptographicException);
}

TEST(StringCipher, DecryptsAMessageBuiltWithOpenSsl) {
  EXPECT_EQ(StringCipher::Decrypt(u"EAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgwev", Password),
            u"tiger \U0001F42F");
}

TEST(StringCipher, EncryptUsesAFreshIvAndTheDocumentedLayout) {
  const std::u16string a = StringCipher::Encrypt(u"tiger", Password);
  const std::u16string b = StringCipher::Encrypt(u"tiger", Password);
  EXPECT_NE(a, b);
  EXPECT_EQ(StringCipher::Decrypt(a, Password), u"tiger");
  EXPECT_EQ(StringCipher::Decrypt(b, Password), u"tiger");
  // 4 + 16 + 16 bytes: 48 Base64 characters starting with the length 10 00 00 00.
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.substr(0, 5), u"EAAAA");
  const std::u16string longer = StringCipher::Encrypt(std::u16string(16, u'a'), Password);
  EXPECT_EQ(longer.size(), 4 * ((4 + 16 + 32 + 2) / 3));

  EXPECT_EQ(StringCipher::Encrypt(u""), u"");
  EXPECT_EQ(StringCipher::Decrypt(u""), u"");
  EXPECT_THROW(StringCipher::EncryptCore(u"", Password), ArgumentNullException);
  EXPECT_THROW(StringCipher::EncryptCore(u"x", u""), ArgumentNullException);
  EXPECT_THROW(StringCipher::DecryptCore(u"", Password), ArgumentNullException);
  // A leading U+FEFF survives the round trip.
  EXPECT_EQ(StringCipher::Decrypt(StringCipher::Encrypt(u"\uFEFFx", Password), Password), u"\uFEFFx");
}

TEST(StringCipher, DefaultPasswordIsAProcessWideSetting) {
  ASSERT_EQ(StringCipher::DefaultPassword(), StringCipher::BuiltInDefaultPassword());
  EXPECT_EQ(StringCipher::BuiltInDefaultPassword().size(), 20u);
  const std::u16string sealed = StringCipher::Encrypt(u"tiger");
  EXPECT_EQ(StringCipher::Decrypt(sealed, StringCipher::BuiltInDefaultPassword()), u"tiger");
  StringCipher::SetDefaultPassword(u"my own password");
  // Another password fails on the padding, or (about 1 in 256) decrypts to other text.
  try {
    EXPECT_NE(StringCipher::Decrypt(sealed), u"tiger");
  } catch (const CryptographicException&) {
  }
  EXPECT_EQ(StringCipher::Decrypt(StringCipher::Encrypt(u"lion")), u"lion");
  StringCipher::SetDefaultPassword(StringCipher::BuiltInDefaultPassword());
  EXPECT_EQ(StringCipher::Decrypt(sealed), u"tiger");
  EXPECT_THROW(StringCipher::SetDefaultPassword(u""), ArgumentNullException);
}

// Every way a message can be wrong gives the same error and message.
TEST(StringCipher, EveryDecryptionFailureIsOneUniformError) {
  const std::vector<std::u16string> bad = {
      u"AAAA",                                              // shorter than the header
      u"EAAAAAABAgMEBQYHCAkKCwwNDg8=",                       // header only, no ciphertext
      u"IAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgwev",   // IV length 32
      u"/////wABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgwev",   // IV length -1
      u"EAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgw==",   // ciphertext not whole blocks
  };
  std::u16string message;
  for (const std::u16string& text : bad) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    try {
      (void)StringCipher::Decrypt(text, Password);
      ADD_FAILURE() << "no error";
    } catch (const CryptographicException& e) {
      if (message.empty()) message = e.Message();
      EXPECT_EQ(e.Message(), message);
      EXPECT_EQ(std::string(e.what()).find("padding"), std::string::npos);
    }
  }
  // A changed ciphertext byte and a wrong password fail on the padding unless the
  // garbled last block happens to end in valid padding (about 1 in 256 for a fresh random
  // IV); the error is the same.
  int flippedFailures = 0;
  int wrongPasswordFailures = 0;
  for (int i = 0; i < 8; ++i) {
    std::u16string flipped = StringCipher::Encrypt(u"tiger", Password);
    flipped[30] = flipped[30] == u'A' ? u'B' : u'A';
    try {
      (void)StringCipher::Decrypt(flipped, Password);
    } catch (const CryptographicException& e) {
      EXPECT_EQ(e.Message(), message);
      ++flippedFailures;
    }
    try {
      (void)StringCipher::Decrypt(StringCipher::Encrypt(u"tiger", Password), u"wrong");
    } catch (const CryptographicException& e) {
      EXPECT_EQ(e.Message(), message);
      ++wrongPasswordFailures;
    }
  }
  EXPECT_GE(flippedFailures, 6);
  EXPECT_GE(wrongPasswordFailures, 6);
  EXPECT_THROW(StringProtector::Unprotect(u"5BXxjaThOETRQ84dIMYktg==", u"wrong"),
               CryptographicException);
}

TEST(StringCipher, Base64IsStrict) {
  for (std::u16string_view text :
       {u"EAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgwe",    // length not a multiple of 4
        u"EAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRL Rhsgwev",   // white space
        u"EAAAAAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRL*RhsJgwe",   // outside the alphabet
        u"EA==AAABAgMEBQYHCAkKCwwNDg9zuMVZK8CDjxRLRhsJgwev",   // padding inside
        u"EAB=", u"EB==",                                      // non-zero trailing bits
        u"E===", u"\u00C9AAA"}) {
    EXPECT_THROW(StringCipher::Decrypt(text, Password), FormatException);
    EXPECT_THROW(StringProtector::Unprotect(text, Password), FormatException);
  }
}

TEST(StringCipher, ComputeHashMatchesOpenSsl) {
  struct Case {
    std::u16string_view name;
    std::u16string_view hex;
  };
  const Case cases[] = {
      {u"MD5", u"900150983CD24FB0D6963F7D28E17F72"},
      {u"SHA1", u"A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {u"sha-256", u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {u"SHA384",
       u"CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA1"
       u"34C825A7"},
      {u"SHA512",
       u"DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23"
       u"A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
  };
  const Bytes abc{'a', 'b', 'c'};
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(StringCipher::ComputeHash(abc, c.name)), c.hex);
    EXPECT_EQ(Hex(StringCipher::ComputeHash(u"abc", c.name)), c.hex);
  }
  EXPECT_EQ(Hex(StringCipher::ComputeHash(u"Grüße", u"SHA256")),
            u"F83E039796C6453A10F5519E39FD113901572316A1A8EA07CB525D2801DFD074");
  EXPECT_THROW(StringCipher::ComputeHash(abc, u"SHA3"), ArgumentException);
  EXPECT_THROW(StringCipher::ComputeHash(abc, u""), ArgumentException);
}

TEST(KeystreamCipher, KeystreamIsRc4OfTheSeedInUtf16) {
  KeystreamCipher cipher;
  cipher.Init(u"Seed1234");
  Bytes zeros(32, 0);
  cipher.Apply(zeros, 0);
  EXPECT_EQ(Hex(zeros), u"E297FB6FB3343E20DC0043A7848A2B3C3F46FB5A62D1838E85A62A2FE9201667");
  EXPECT_EQ(cipher.EncryptText(u"Hello"), u"AAF29703DC");
  EXPECT_EQ(cipher.DecryptText(u"aaf29703dc"), u"Hello");

  // Offsets: a slice starts where it says, and positions repeat after 64 MiB.
  Bytes slice(4, 0);
  cipher.Apply(slice, 28);
  EXPECT_EQ(Hex(slice), u"E9201667");
  Bytes wrapped(4, 0);
  cipher.Apply(wrapped, KeystreamCipher::KeystreamLength + 28);
  EXPECT_EQ(wrapped, slice);
  Bytes across(8, 0);
  cipher.Apply(across, KeystreamCipher::KeystreamLength - 4);  // crosses the end
  EXPECT_EQ(Hex(Bytes(across.begin() + 4, across.end())), u"E297FB6F");
  Bytes negative(4, 0);
  cipher.Apply(negative, -KeystreamCipher::KeystreamLength + 28);
  EXPECT_EQ(negative, slice);
}

TEST(KeystreamCipher, TextsRoundTripAndSeedsDecide) {
  KeystreamCipher a;
  KeystreamCipher b;
  a.Init(Value(std::u16string(u"one seed")));
  b.Init(u"one seed");
  const std::u16string text = u"Grüße \U0001F600 and more";
  EXPECT_EQ(a.EncryptText(text), b.EncryptText(text));
  EXPECT_EQ(a.DecryptText(a.EncryptText(text)), text);
  EXPECT_EQ(a.EncryptText(u""), u"");

  KeystreamCipher fallback;
  fallback.Init(Value(42));  // not a text: the default seed
  KeystreamCipher builtIn;
  builtIn.Init(KeystreamCipher::BuiltInDefaultSeed());
  EXPECT_EQ(fallback.EncryptText(u"x"), builtIn.EncryptText(u"x"));
  KeystreamCipher empty;
  empty.Init(Value());
  EXPECT_EQ(empty.EncryptText(u"x"), builtIn.EncryptText(u"x"));

  KeystreamCipher::SetDefaultSeed(u"program seed");
  KeystreamCipher own;
  own.Init(Value(3.5));
  EXPECT_NE(own.EncryptText(u"x"), builtIn.EncryptText(u"x"));
  KeystreamCipher::SetDefaultSeed(KeystreamCipher::BuiltInDefaultSeed());
  EXPECT_THROW(KeystreamCipher::SetDefaultSeed(u""), ArgumentException);
}

TEST(KeystreamCipher, EmptySeedAndUseBeforeInitAreErrors) {
  KeystreamCipher cipher;
  EXPECT_FALSE(cipher.IsInitialized());
  EXPECT_THROW(cipher.Init(u""), ArgumentException);
  EXPECT_THROW(cipher.Init(Value(std::u16string())), ArgumentException);
  Bytes data(3, 0);
  EXPECT_THROW(cipher.Apply(data, 0), InvalidOperationException);
  EXPECT_THROW(cipher.EncryptText(u"x"), InvalidOperationException);
  EXPECT_THROW(cipher.Substitute(u"x"), InvalidOperationException);
}

TEST(KeystreamCipher, SubstituteMapsLettersAndDigitsOnly) {
  KeystreamCipher cipher;
  cipher.Init(u"substitution seed");
  const std::u16string letters =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::u16string mapped = cipher.Substitute(letters);
  // A permutation of the letters and digits.
  std::u16string sorted = mapped;
  std::sort(sorted.begin(), sorted.end());
  std::u16string expected = letters;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_NE(mapped, letters);
  const std::u16string other = cipher.Substitute(u"a-b a.ü€ !?");
  EXPECT_EQ(other[1], u'-');
  EXPECT_EQ(other.substr(5), u".ü€ !?");
  EXPECT_EQ(other[0], other[4]);
  EXPECT_EQ(other[0], mapped[0]);
  // The pairing step makes the permutation its own inverse on the base alphabet.
  EXPECT_EQ(cipher.Substitute(mapped), letters);
}

TEST(KeystreamCipher, HexForms) {
  EXPECT_EQ(KeystreamCipher::ToHex(Bytes{1, 42, 255}), u"012AFF");
  EXPECT_EQ(KeystreamCipher::FromHex(u"012aFF"), (Bytes{1, 42, 255}));
  EXPECT_EQ(KeystreamCipher::FromHex(u""), Bytes{});
  EXPECT_THROW(KeystreamCipher::FromHex(u"012"), ArgumentOutOfRangeException);
  EXPECT_THROW(KeystreamCipher::FromHex(u"0G"), FormatException);
  EXPECT_THROW(KeystreamCipher::FromHex(u"+1"), FormatException);
  EXPECT_THROW(KeystreamCipher::FromHex(u"01-2A"), ArgumentOutOfRangeException);
  EXPECT_THROW(KeystreamCipher::FromHex(u"01-2"), FormatException);
}

}  // namespace
