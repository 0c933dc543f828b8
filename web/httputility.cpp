// URL encoding and decoding and query parsing. The UTF-8 paths work on the text
// directly (no intermediate byte array); other encodings go through the encoding's
// bytes as the general form describes.
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/textwriter.h>
#include <calvaron/web/httputility.h>
#include <calvaron/web/webencoder.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace Calvaron::Web {

using Detail::WebEncoder;
using Framework::ArgumentOutOfRangeException;
using Framework::IO::Encoding;
using Framework::IO::TextWriter;

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

// How the form encoding writes one byte: 0 escaped, 1 unchanged, 2 as `+`.
constexpr std::array<std::uint8_t, 256> FormClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 0x80; ++b) {
    table[static_cast<std::size_t>(b)] = WebEncoder::IsUrlSafe(static_cast<char16_t>(b)) ? 1 : 0;
  }
  table[u' '] = 2;
  return table;
}();

constexpr bool IsHighSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

bool IsUtf8(const Encoding& encoding) noexcept {
  return dynamic_cast<const Framework::IO::Utf8Encoding*>(&encoding) != nullptr;
}

// Writes the form escape of one byte at `out`, returning the position after it.
template <class Char>
Char* PutFormByte(Char* out, std::uint8_t b) noexcept {
  switch (FormClass[b]) {
    case 1:
      *out++ = static_cast<Char>(b);
      break;
    case 2:
      *out++ = static_cast<Char>('+');
      break;
    default:
      *out++ = static_cast<Char>('%');
      *out++ = static_cast<Char>(WebEncoder::HexDigits[b >> 4]);
      *out++ = static_cast<Char>(WebEncoder::HexDigits[b & 0xF]);
      break;
  }
  return out;
}

std::size_t FormLength(std::span<const std::uint8_t> bytes) noexcept {
  std::size_t length = 0;
  for (const std::uint8_t b : bytes) length += FormClass[b] == 0 ? 3 : 1;
  return length;
}

// The form encoding of bytes, into a text or a byte array.
template <class Result>
Result EncodeFormBytes(std::span<const std::uint8_t> bytes) {
  Result result(FormLength(bytes), typename Result::value_type{});
  auto* out = result.data();
  for (const std::uint8_t b : bytes) out = PutFormByte(out, b);
  return result;
}

// The form encoding of the UTF-8 bytes of `text`, computed from the text directly.
// An unpaired surrogate is encoded as U+FFFD, as the UTF-8 encoding does.
template <class Result>
Result EncodeFormUtf8(std::u16string_view text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      length += FormClass[c] == 0 ? 3 : 1;
    } else if (c < 0x800) {
      length += 6;
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      length += 12;
      ++i;
    } else {
      length += 9;
    }
  }
  Result result(length, typename Result::value_type{});
  auto* out = result.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out = PutFormByte(out, static_cast<std::uint8_t>(c));
      continue;
    }
    char32_t cp = c;
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      cp = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      cp = ReplacementCharacter;
    }
    if (cp < 0x800) {
      out = PutFormByte(out, static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
    } else {
      if (cp < 0x10000) {
        out = PutFormByte(out, static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
      } else {
        out = PutFormByte(out, static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
        out = PutFormByte(out, static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
      }
      out = PutFormByte(out, static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out = PutFormByte(out, static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  }
  return result;
}

template <class Result>
Result EncodeFormText(std::u16string_view text, const Encoding& encoding) {
  if (IsUtf8(encoding)) return EncodeFormUtf8<Result>(text);
  return EncodeFormBytes<Result>(encoding.GetBytes(text));
}

// The range check of the encoders and of DecodeUrlToBytes: an offset equal to the size
// is rejected, as is any range not inside the bytes.
void CheckRangeBelowSize(std::span<const std::uint8_t> bytes, int offset, int count) {
  const auto size = bytes.size();
  if (offset < 0 || static_cast<std::size_t>(offset) >= size) {
    throw ArgumentOutOfRangeException(u"offset");
  }
  if (count < 0 || static_cast<std::size_t>(count) > size - static_cast<std::size_t>(offset)) {
    throw ArgumentOutOfRangeException(u"count");
  }
}

template <class Result>
Result EncodeUnicode(std::u16string_view text) {
  std::size_t length = 0;
  for (const char16_t c : text) {
    length += c > 0xFF ? 6 : c > 0x7F ? 6 : FormClass[c] == 0 ? 3 : 1;
  }
  Result result(length, typename Result::value_type{});
  auto* out = result.data();
  using Char = typename Result::value_type;
  const auto hex = [](unsigned v) { return static_cast<Char>(WebEncoder::HexDigits[v & 0xF]); };
  for (const char16_t c : text) {
    if (c > 0x7F) {
      *out++ = static_cast<Char>('%');
      *out++ = static_cast<Char>('u');
      *out++ = hex(c >> 12u);
      *out++ = hex(c >> 8u);
      *out++ = hex(c >> 4u);
      *out++ = hex(c);
    } else {
      out = PutFormByte(out, static_cast<std::uint8_t>(c));
    }
  }
  return result;
}

// The value of `digits` hexadecimal digits at `p`, or -1 when one is not a digit.
template <class Char>
int HexNumber(const Char* p, int digits) noexcept {
  int value = 0;
  for (int k = 0; k < digits; ++k) {
    const auto c = p[k];
    // Every value above 0x7F is refused before it is narrowed.
    if (c > 0x7F) return -1;
    const int v = WebEncoder::HexValue(static_cast<char16_t>(c));
    if (v < 0) return -1;
    value = value * 16 + v;
  }
  return value;
}

// How a UTF-8 lead byte starts a sequence: the continuation bytes it needs (0 for a
// byte that starts none), its payload bits, and the range allowed for the first
// continuation byte, which rules out overlong forms, surrogates and values above
// U+10FFFF.
struct Utf8Lead {
  int need = 0;
  char32_t bits = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
};

constexpr Utf8Lead ClassifyUtf8Lead(std::uint8_t b) noexcept {
  Utf8Lead lead;
  if (b >= 0xC2 && b <= 0xDF) {
    lead.need = 1;
    lead.bits = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    lead.need = 2;
    lead.bits = b & 0x0Fu;
    if (b == 0xE0) lead.lo = 0xA0;
    if (b == 0xED) lead.hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    lead.need = 3;
    lead.bits = b & 0x07u;
    if (b == 0xF0) lead.lo = 0x90;
    if (b == 0xF4) lead.hi = 0x8F;
  }
  return lead;
}

// Writes a valid code point as one or two UTF-16 units.
inline void PutCodePoint(char16_t*& out, char32_t cp) noexcept {
  if (cp < 0x10000) {
    *out++ = static_cast<char16_t>(cp);
  } else {
    *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// Writes the UTF-8 decoding of `n` bytes at `out` (at most n characters), exactly as the UTF-8
// encoding decodes: each maximal malformed subsequence becomes one U+FFFD. Inline because URL
// decoding calls it for every run of escapes.
char16_t* DecodeUtf8(char16_t* out, const std::uint8_t* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      *out++ = (b);
      ++i;
      continue;
    }
    const Utf8Lead lead = ClassifyUtf8Lead(b);
    if (lead.need == 0) {
      *out++ = ReplacementCharacter;
      ++i;
      continue;
    }
    const int need = lead.need;
    char32_t cp = lead.bits;
    std::uint8_t lo = lead.lo;
    std::uint8_t hi = lead.hi;
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n || p[j] < lo || p[j] > hi) {
        complete = false;
        break;
      }
      lo = 0x80;
      hi = 0xBF;
      cp = (cp << 6) | (p[j] & 0x3Fu);
    }
    if (!complete) {
      *out++ = (ReplacementCharacter);  // the byte at j starts afresh
    } else {
      PutCodePoint(out, cp);
    }
    i = j;
  }
  return out;
}

// Appends the decoding of `bytes` in `encoding` to `output` and clears `bytes`.
void FlushBytes(std::u16string& output, std::vector<std::uint8_t>& bytes,
                const Encoding& encoding) {
  if (bytes.empty()) return;
  const std::size_t old = output.size();
  output.resize(old +
                static_cast<std::size_t>(encoding.GetMaxCharCount(static_cast<int>(bytes.size()))));
  const int written =
      encoding.GetChars(bytes, std::span<char16_t>(output.data() + old, output.size() - old));
  output.resize(old + static_cast<std::size_t>(written));
  bytes.clear();
}

// DecodeUrl for a UTF-8 encoding, writing characters straight to the result. The
// characters between byte escapes form runs that would be encoded as a whole and
// decoded again; for UTF-8 that keeps every character and surrogate pair and turns an
// unpaired surrogate into U+FFFD, which is what the run handling below does.
std::u16string DecodeUrlUtf8(std::u16string_view text) {
  // The result is never longer than the text: an escape of three or six characters
  // gives at most one character, anything else one for one.
  const std::size_t n = text.size();
  std::u16string output(n, u'\0');
  char16_t* out = output.data();
  std::vector<std::uint8_t> bytes(n / 3 + 1);
  std::size_t pending = 0;  // escaped bytes waiting in `bytes`
  char16_t high = 0;        // a high surrogate waiting for its partner in the same run
  const auto flushBytes = [&] {
    if (pending != 0) {
      out = DecodeUtf8(out, bytes.data(), pending);
      pending = 0;
    }
  };
  const auto putChar = [&](char16_t c) {
    flushBytes();
    if (high != 0) {
      if (IsLowSurrogate(c)) {
        *out++ = high;
        *out++ = c;
        high = 0;
        return;
      }
      *out++ = ReplacementCharacter;
      high = 0;
    }
    if (IsHighSurrogate(c)) {
      high = c;
    } else {
      *out++ = IsLowSurrogate(c) ? ReplacementCharacter : c;
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'%' && i + 2 < n && text[i + 1] != u'%') {
      if (text[i + 1] == u'u' && i + 5 < n) {
        const int value = HexNumber(text.data() + i + 2, 4);
        if (value >= 0) {
          putChar(static_cast<char16_t>(value));
          i += 5;
          continue;
        }
      }
      const int value = HexNumber(text.data() + i + 1, 2);
      if (value >= 0) {
        if (high != 0) {
          *out++ = ReplacementCharacter;
          high = 0;
        }
        bytes[pending++] = static_cast<std::uint8_t>(value);
        i += 2;
        continue;
      }
    }
    if (c == u'+') {
      putChar(u' ');
    } else if (!IsSurrogate(c) && high == 0) {
      // The common case: plain characters; copy the run of them at once.
      flushBytes();
      *out++ = c;
      while (i + 1 < n && text[i + 1] != u'%' && text[i + 1] != u'+' && !IsSurrogate(text[i + 1])) {
        *out++ = text[++i];
      }
    } else {
      putChar(c);
    }
  }
  if (high != 0) *out++ = ReplacementCharacter;
  flushBytes();
  output.resize(static_cast<std::size_t>(out - output.data()));
  return output;
}

// Hexadecimal digit values by byte, -1 for every other byte.
constexpr std::array<std::int8_t, 256> HexByteValue = [] {
  std::array<std::int8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[static_cast<std::size_t>(b)] =
        static_cast<std::int8_t>(b < 0x80 ? WebEncoder::HexValue(static_cast<char16_t>(b)) : -1);
  }
  return table;
}();

// Whether none of the 8 bytes at `p` is `%` or above 0x7F, tested a word at a time (the
// zero-byte test has no false negatives, and with no high bit set no false positives).
inline bool NoEscapeOrHighByte(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t x = v ^ (ones * '%');
  return ((v & highs) | ((x - ones) & ~x & highs)) == 0;
}

// An ASCII byte other than `%` as the byte decoder writes it: `+` is a space.
constexpr char16_t PlainChar(std::uint8_t b) noexcept {
  return b == '+' ? u' ' : static_cast<char16_t>(b);
}

// A whole UTF-8 sequence written as escapes ("%C3%A9"), whose lead byte `lead` was
// escaped at `p[i]`, decoded at once into `out`. A valid sequence decodes the same
// whatever follows it, so when nothing is held it needs no holding either. Returns the
// number of input bytes used, or 0 when the escapes do not form a valid sequence (the
// general path then holds the bytes and decodes them with their neighbours).
std::size_t DecodeEscapedSequence(const std::uint8_t* p, std::size_t i, std::size_t n,
                                  std::uint8_t lead, char16_t*& out) noexcept {
  const Utf8Lead first = ClassifyUtf8Lead(lead);
  if (first.need == 0) return 0;
  const int need = first.need;
  char32_t cp = first.bits;
  std::uint8_t lo = first.lo;
  std::uint8_t hi = first.hi;
  std::size_t at = i + 3;
  for (int k = 0; k < need; ++k, at += 3) {
    if (at + 2 >= n || p[at] != '%') return 0;
    const int high = HexByteValue[p[at + 1]];
    const int low = HexByteValue[p[at + 2]];
    if ((high | low) < 0) return 0;
    const auto b = static_cast<std::uint8_t>(high * 16 + low);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  PutCodePoint(out, cp);
  return at - i;
}

// The byte form of DecodeUrl for UTF-8. Escaped bytes gather in `held` until anything
// else interrupts them, then decode as one UTF-8 sequence; every other byte, ASCII or
// not, is the character with the same code (a raw Latin-1 byte stays that character),
// and runs of ASCII are copied straight to the result. Every input byte yields at most one
// character (an escape of three or six bytes one, UTF-8 never more characters than
// bytes), so the result is sized once up front.
std::u16string DecodeUrlBytesUtf8(const std::uint8_t* p, std::size_t n) {
  std::u16string output(n, u'\0');
  char16_t* out = output.data();
  std::unique_ptr<std::uint8_t[]> held;  // made on the first escaped or non-ASCII byte
  std::size_t pending = 0;
  const auto hold = [&](std::uint8_t b) {
    if (!held) held.reset(new std::uint8_t[n]);
    held[pending++] = b;
  };
  const auto flush = [&] {
    if (pending != 0) {
      out = DecodeUtf8(out, held.get(), pending);
      pending = 0;
    }
  };
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = p[i];
    if (b < 0x80 && b != '%') {
      flush();
      while (i + 8 <= n && NoEscapeOrHighByte(p + i)) {
        for (std::size_t k = 0; k < 8; ++k) out[k] = PlainChar(p[i + k]);
        out += 8;
        i += 8;
      }
      while (i < n && p[i] < 0x80 && p[i] != '%') *out++ = PlainChar(p[i++]);
      continue;
    }
    if (b == '%' && i + 2 < n) {
      if (p[i + 1] == 'u') {
        // `%u` is never a byte escape ('u' is no digit), so only the character form fits.
        if (i + 5 < n) {
          const int value = HexNumber(p + i + 2, 4);
          if (value >= 0) {
            flush();
            *out++ = static_cast<char16_t>(value);
            i += 6;
            continue;
          }
        }
      } else {
        const int high = HexByteValue[p[i + 1]];
        const int low = HexByteValue[p[i + 2]];
        if ((high | low) >= 0) {
          const auto value = static_cast<std::uint8_t>(high * 16 + low);
          if (value < 0x80) {
            // An ASCII byte is never part of a longer sequence: it ends the held bytes.
            flush();
            *out++ = static_cast<char16_t>(value);
            i += 3;
          } else if (const std::size_t used =
                         pending == 0 ? DecodeEscapedSequence(p, i, n, value, out) : 0) {
            i += used;
          } else {
            hold(value);
            i += 3;
          }
          continue;
        }
      }
    }
    flush();
    // Not an escape: `%` itself, or a byte above 0x7F standing for its own code.
    *out++ = static_cast<char16_t>(b);
    ++i;
  }
  flush();
  output.resize(static_cast<std::size_t>(out - output.data()));
  return output;
}

// DecodeUrl for any other encoding: the characters between byte escapes are encoded
// as one run (so a surrogate pair stays together), the escapes add their bytes, and
// the whole byte sequence is decoded at the end.
std::u16string DecodeUrlGeneral(std::u16string_view text, const Encoding& encoding) {
  std::vector<std::uint8_t> bytes;
  std::u16string run;
  const auto flushRun = [&] {
    if (run.empty()) return;
    const std::vector<std::uint8_t> encoded = encoding.GetBytes(run);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    run.clear();
  };
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'%' && i + 2 < n && text[i + 1] != u'%') {
      if (text[i + 1] == u'u' && i + 5 < n) {
        const int value = HexNumber(text.data() + i + 2, 4);
        if (value >= 0) {
          run.push_back(static_cast<char16_t>(value));
          i += 5;
          continue;
        }
      }
      const int value = HexNumber(text.data() + i + 1, 2);
      if (value >= 0) {
        flushRun();
        bytes.push_back(static_cast<std::uint8_t>(value));
        i += 2;
        continue;
      }
    }
    run.push_back(c == u'+' ? u' ' : c);
  }
  flushRun();
  return encoding.GetString(bytes);
}

std::vector<std::uint8_t> DecodeBytesToBytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> output;
  output.reserve(bytes.size());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == '+') {
      output.push_back(' ');
      continue;
    }
    if (b == '%' && i + 2 < n) {
      const int value = HexNumber(bytes.data() + i + 1, 2);
      if (value >= 0) {
        output.push_back(static_cast<std::uint8_t>(value));
        i += 2;
        continue;
      }
    }
    output.push_back(b);
  }
  return output;
}

}  // namespace

// ---- URL encoding --------------------------------------------------------------------

std::u16string HttpUtility::EncodeUrl(std::u16string_view text, const Encoding& encoding) {
  bool unchanged = true;
  for (const char16_t c : text) {
    if (!WebEncoder::IsUrlSafe(c)) {
      unchanged = false;
      break;
    }
  }
  if (unchanged) return std::u16string(text);
  return EncodeFormText<std::u16string>(text, encoding);
}

std::u16string HttpUtility::EncodeUrl(std::span<const std::uint8_t> bytes) {
  return EncodeFormBytes<std::u16string>(bytes);
}

std::u16string HttpUtility::EncodeUrl(std::span<const std::uint8_t> bytes, int offset, int count) {
  if (bytes.empty()) return {};
  CheckRangeBelowSize(bytes, offset, count);
  return EncodeFormBytes<std::u16string>(
      bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

std::vector<std::uint8_t> HttpUtility::EncodeUrlToBytes(std::u16string_view text,
                                                        const Encoding& encoding) {
  return EncodeFormText<std::vector<std::uint8_t>>(text, encoding);
}

std::vector<std::uint8_t> HttpUtility::EncodeUrlToBytes(std::span<const std::uint8_t> bytes) {
  return EncodeFormBytes<std::vector<std::uint8_t>>(bytes);
}

std::vector<std::uint8_t> HttpUtility::EncodeUrlToBytes(std::span<const std::uint8_t> bytes,
                                                        int offset, int count) {
  if (bytes.empty()) return {};
  CheckRangeBelowSize(bytes, offset, count);
  return EncodeFormBytes<std::vector<std::uint8_t>>(
      bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

std::u16string HttpUtility::EncodeUrlUnicode(std::u16string_view text) {
  return EncodeUnicode<std::u16string>(text);
}

std::vector<std::uint8_t> HttpUtility::EncodeUrlUnicodeToBytes(std::u16string_view text) {
  return EncodeUnicode<std::vector<std::uint8_t>>(text);
}

std::u16string HttpUtility::EncodeUrlPath(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  WebEncoder::AppendPercentEncoded(
      result, text, [](char16_t c) { return c >= 0x21 && c <= 0x7E; }, false);
  return result;
}

// ---- URL decoding --------------------------------------------------------------------

std::u16string HttpUtility::DecodeUrl(std::u16string_view text, const Encoding& encoding) {
  if (text.find_first_of(u"%+") == std::u16string_view::npos) return std::u16string(text);
  if (IsUtf8(encoding)) return DecodeUrlUtf8(text);
  return DecodeUrlGeneral(text, encoding);
}

std::u16string HttpUtility::DecodeUrl(std::span<const std::uint8_t> bytes,
                                      const Encoding& encoding) {
  if (bytes.empty()) return {};
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw ArgumentOutOfRangeException(u"bytes");
  }
  return DecodeUrl(bytes, 0, static_cast<int>(bytes.size()), encoding);
}

std::u16string HttpUtility::DecodeUrl(std::span<const std::uint8_t> bytes, int offset, int count,
                                      const Encoding& encoding) {
  if (count == 0) return {};
  const auto size = bytes.size();
  if (offset < 0 || static_cast<std::size_t>(offset) > size) {
    throw ArgumentOutOfRangeException(u"offset");
  }
  if (count < 0 || static_cast<std::size_t>(count) > size - static_cast<std::size_t>(offset)) {
    throw ArgumentOutOfRangeException(u"count");
  }
  if (IsUtf8(encoding)) {
    return DecodeUrlBytesUtf8(bytes.data() + static_cast<std::size_t>(offset),
                              static_cast<std::size_t>(count));
  }
  std::u16string output;
  output.reserve(static_cast<std::size_t>(count));
  std::vector<std::uint8_t> pending;
  const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(count);
  for (std::size_t i = static_cast<std::size_t>(offset); i < end; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == '%' && i + 2 < end && bytes[i + 1] != '%') {
      if (bytes[i + 1] == 'u' && i + 5 < end) {
        FlushBytes(output, pending, encoding);
        const int value = HexNumber(bytes.data() + i + 2, 4);
        if (value >= 0) {
          output.push_back(static_cast<char16_t>(value));
          i += 5;
          continue;
        }
      }
      const int value = HexNumber(bytes.data() + i + 1, 2);
      if (value >= 0) {
        pending.push_back(static_cast<std::uint8_t>(value));
        i += 2;
        continue;
      }
    }
    FlushBytes(output, pending, encoding);
    output.push_back(b == '+' ? u' ' : static_cast<char16_t>(b));
  }
  FlushBytes(output, pending, encoding);
  return output;
}

std::vector<std::uint8_t> HttpUtility::DecodeUrlToBytes(std::u16string_view text,
                                                        const Encoding& encoding) {
  return DecodeBytesToBytes(encoding.GetBytes(text));
}

std::vector<std::uint8_t> HttpUtility::DecodeUrlToBytes(std::span<const std::uint8_t> bytes) {
  return DecodeBytesToBytes(bytes);
}

std::vector<std::uint8_t> HttpUtility::DecodeUrlToBytes(std::span<const std::uint8_t> bytes,
                                                        int offset, int count) {
  if (count == 0) return {};
  CheckRangeBelowSize(bytes, offset, count);
  return DecodeBytesToBytes(
      bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

// ---- HTML ----------------------------------------------------------------------------

std::u16string HttpUtility::EncodeHtml(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  WebEncoder::AppendHtmlEncoded(result, text);
  return result;
}

void HttpUtility::EncodeHtml(std::u16string_view text, TextWriter& output) {
  if (text.empty()) return;
  output.Write(EncodeHtml(text));
}

std::u16string HttpUtility::EncodeHtmlAttribute(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  WebEncoder::AppendHtmlAttributeEncoded(result, text);
  return result;
}

void HttpUtility::EncodeHtmlAttribute(std::u16string_view text, TextWriter& output) {
  if (text.empty()) return;
  output.Write(EncodeHtmlAttribute(text));
}

std::u16string HttpUtility::DecodeHtml(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  WebEncoder::AppendHtmlDecoded(result, text);
  return result;
}

void HttpUtility::DecodeHtml(std::u16string_view text, TextWriter& output) {
  if (text.empty()) return;
  output.Write(DecodeHtml(text));
}

// ---- Query strings -------------------------------------------------------------------

HttpQSCollection HttpUtility::ParseQuery(std::u16string_view query, const Encoding& encoding) {
  HttpQSCollection result;
  if (query.empty() || query == u"?") return result;
  if (query.front() == u'?') query.remove_prefix(1);
  const std::u16string decoded = DecodeHtml(query);
  std::u16string_view rest = decoded;
  if (!rest.empty() && rest.front() == u'?') rest.remove_prefix(1);
  if (rest.empty()) return result;
  // Every `&` ends a pair, so a final `&` leaves one more, empty pair.
  while (true) {
    const std::size_t amp = rest.find(u'&');
    const std::u16string_view pair = rest.substr(0, amp);
    const std::size_t eq = pair.find(u'=');
    if (eq == std::u16string_view::npos) {
      result.Add(std::nullopt, DecodeUrl(pair, encoding));
    } else {
      result.Add(DecodeUrl(pair.substr(0, eq), encoding), DecodeUrl(pair.substr(eq + 1), encoding));
    }
    if (amp == std::u16string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return result;
}

}  // namespace Calvaron::Web
