#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/guid.h>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Calvaron::Framework {

namespace {

constexpr char16_t HexDigits[] = u"0123456789abcdef";

void AppendHex(std::u16string& out, std::uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(HexDigits[(value >> shift) & 0xF]);
}

int HexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The fields of an identifier while it is read.
struct Fields {
  std::uint32_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;
  std::uint8_t d[8] = {};
};

class Reader {
 public:
  explicit Reader(std::u16string_view text) noexcept : text_(text) {}
  bool AtEnd() const noexcept { return pos_ == text_.size(); }
  bool Take(char16_t c) noexcept {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool Take(std::u16string_view s) noexcept {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  // Exactly `count` hexadecimal digits.
  bool Hex(int count, std::uint64_t& value) noexcept {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= text_.size()) return false;
      const int v = HexValue(text_[pos_]);
      if (v < 0) return false;
      value = (value << 4) | static_cast<std::uint64_t>(v);
      ++pos_;
    }
    return true;
  }
  // "0x" and one to `max` hexadecimal digits.
  bool PrefixedHex(int max, std::uint64_t& value) noexcept {
    if (!Take(u"0x") && !Take(u"0X")) return false;
    value = 0;
    int count = 0;
    while (count < max && pos_ < text_.size() && HexValue(text_[pos_]) >= 0) {
      value = (value << 4) | static_cast<std::uint64_t>(HexValue(text_[pos_]));
      ++pos_;
      ++count;
    }
    return count > 0 && (pos_ >= text_.size() || HexValue(text_[pos_]) < 0);
  }

 private:
  std::u16string_view text_;
  std::size_t pos_ = 0;
};

bool ReadDigits(Reader& r, bool hyphens, Fields& f) noexcept {
  std::uint64_t v = 0;
  if (!r.Hex(8, v)) return false;
  f.a = static_cast<std::uint32_t>(v);
  if (hyphens && !r.Take(u'-')) return false;
  if (!r.Hex(4, v)) return false;
  f.b = static_cast<std::uint16_t>(v);
  if (hyphens && !r.Take(u'-')) return false;
  if (!r.Hex(4, v)) return false;
  f.c = static_cast<std::uint16_t>(v);
  if (hyphens && !r.Take(u'-')) return false;
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && hyphens && !r.Take(u'-')) return false;
    if (!r.Hex(2, v)) return false;
    f.d[i] = static_cast<std::uint8_t>(v);
  }
  return true;
}

bool ReadX(Reader& r, Fields& f) noexcept {
  std::uint64_t v = 0;
  if (!r.Take(u'{') || !r.PrefixedHex(8, v)) return false;
  f.a = static_cast<std::uint32_t>(v);
  if (!r.Take(u',') || !r.PrefixedHex(4, v)) return false;
  f.b = static_cast<std::uint16_t>(v);
  if (!r.Take(u',') || !r.PrefixedHex(4, v)) return false;
  f.c = static_cast<std::uint16_t>(v);
  if (!r.Take(u',') || !r.Take(u'{')) return false;
  for (int i = 0; i < 8; ++i) {
    if (i > 0 && !r.Take(u',')) return false;
    if (!r.PrefixedHex(2, v)) return false;
    f.d[i] = static_cast<std::uint8_t>(v);
  }
  return r.Take(u'}') && r.Take(u'}');
}

bool ReadForm(std::u16string_view text, char16_t form, Fields& f) noexcept {
  Reader r(text);
  bool ok = false;
  switch (form) {
    case u'D':
      ok = ReadDigits(r, true, f);
      break;
    case u'N':
      ok = ReadDigits(r, false, f);
      break;
    case u'B':
      ok = r.Take(u'{') && ReadDigits(r, true, f) && r.Take(u'}');
      break;
    case u'P':
      ok = r.Take(u'(') && ReadDigits(r, true, f) && r.Take(u')');
      break;
    case u'X':
      ok = ReadX(r, f);
      break;
    default:
      return false;
  }
  return ok && r.AtEnd();
}

char16_t FormLetter(std::u16string_view format) noexcept {
  if (format.size() != 1) return 0;
  const char16_t c = format[0];
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsWhite(char16_t c) noexcept { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string_view Trim(std::u16string_view text) noexcept {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The form a trimmed text is written in, judged by its length and brackets.
char16_t GuessForm(std::u16string_view text) noexcept {
  if (text.size() == 32) return u'N';
  if (text.size() == 36) return u'D';
  if (text.size() == 38 && text.front() == u'{') return u'B';
  if (text.size() == 38 && text.front() == u'(') return u'P';
  if (text.size() > 2 && text.front() == u'{') return u'X';
  return 0;
}

[[noreturn]] void ThrowNotAGuid() {
  throw FormatException(u"The text is not a valid identifier.");
}

void FillRandom(std::uint8_t* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = getrandom(buffer + filled, size - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (filled == size) return;
  // Kernels without getrandom: fall back on the device.
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CryptographicException(u"The system random source cannot be opened.");
  while (filled < size) {
    const ssize_t n = ::read(fd, buffer + filled, size - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      ::close(fd);
      throw CryptographicException(u"The system random source cannot be read.");
    }
  }
  ::close(fd);
}

}  // namespace

Guid::Guid(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 16)
    throw ArgumentException(u"An identifier takes exactly 16 bytes.", u"bytes");
  a_ = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
       static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  b_ = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  c_ = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  for (int i = 0; i < 8; ++i) d_[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(8 + i)];
}

Guid::Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::span<const std::uint8_t> d)
    : a_(a), b_(b), c_(c) {
  if (d.size() != 8) throw ArgumentException(u"The last part takes exactly 8 bytes.", u"d");
  for (std::size_t i = 0; i < 8; ++i) d_[i] = d[i];
}

Guid::Guid(std::u16string_view text) : Guid(Parse(text)) {}

Guid Guid::NewGuid() {
  std::uint8_t bytes[16];
  FillRandom(bytes, sizeof bytes);
  bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Guid(std::span<const std::uint8_t>(bytes));
}

std::array<std::uint8_t, 16> Guid::ToByteArray() const noexcept {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a_ >> (8 * i));
  bytes[4] = static_cast<std::uint8_t>(b_);
  bytes[5] = static_cast<std::uint8_t>(b_ >> 8);
  bytes[6] = static_cast<std::uint8_t>(c_);
  bytes[7] = static_cast<std::uint8_t>(c_ >> 8);
  for (std::size_t i = 0; i < 8; ++i) bytes[8 + i] = d_[i];
  return bytes;
}

std::u16string Guid::ToString() const { return ToString(u"D"); }

std::u16string Guid::ToString(std::u16string_view format) const {
  const char16_t form = format.empty() ? u'D' : FormLetter(format);
  std::u16string out;
  if (form == u'X') {
    out.reserve(68);
    out += u"{0x";
    AppendHex(out, a_, 8);
    out += u",0x";
    AppendHex(out, b_, 4);
    out += u",0x";
    AppendHex(out, c_, 4);
    out += u",{";
    for (std::size_t i = 0; i < 8; ++i) {
      if (i > 0) out.push_back(u',');
      out += u"0x";
      AppendHex(out, d_[i], 2);
    }
    out += u"}}";
    return out;
  }
  if (form != u'D' && form != u'N' && form != u'B' && form != u'P')
    throw FormatException(u"The identifier format must be one of D, N, B, P and X.");
  const bool hyphens = form != u'N';
  out.reserve(38);
  if (form == u'B') out.push_back(u'{');
  if (form == u'P') out.push_back(u'(');
  AppendHex(out, a_, 8);
  if (hyphens) out.push_back(u'-');
  AppendHex(out, b_, 4);
  if (hyphens) out.push_back(u'-');
  AppendHex(out, c_, 4);
  if (hyphens) out.push_back(u'-');
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 2 && hyphens) out.push_back(u'-');
    AppendHex(out, d_[i], 2);
  }
  if (form == u'B') out.push_back(u'}');
  if (form == u'P') out.push_back(u')');
  return out;
}

std::u16string Guid::ToString(std::u16string_view format, const CultureInfo&) const {
  return ToString(format);
}

std::optional<Guid> Guid::TryParse(std::u16string_view text) noexcept {
  text = Trim(text);
  Fields f;
  if (!ReadForm(text, GuessForm(text), f)) return std::nullopt;
  return Guid(f.a, f.b, f.c, f.d[0], f.d[1], f.d[2], f.d[3], f.d[4], f.d[5], f.d[6], f.d[7]);
}

std::optional<Guid> Guid::TryParseExact(std::u16string_view text,
                                        std::u16string_view format) noexcept {
  text = Trim(text);
  Fields f;
  if (!ReadForm(text, FormLetter(format), f)) return std::nullopt;
  return Guid(f.a, f.b, f.c, f.d[0], f.d[1], f.d[2], f.d[3], f.d[4], f.d[5], f.d[6], f.d[7]);
}

Guid Guid::Parse(std::u16string_view text) {
  if (auto g = TryParse(text)) return *g;
  ThrowNotAGuid();
}

Guid Guid::ParseExact(std::u16string_view text, std::u16string_view format) {
  const char16_t form = FormLetter(format);
  if (form != u'D' && form != u'N' && form != u'B' && form != u'P' && form != u'X')
    throw FormatException(u"The identifier format must be one of D, N, B, P and X.");
  if (auto g = TryParseExact(text, format)) return *g;
  ThrowNotAGuid();
}

}  // namespace Calvaron::Framework

std::size_t std::hash<Calvaron::Framework::Guid>::operator()(
    const Calvaron::Framework::Guid& value) const noexcept {
  const auto bytes = value.ToByteArray();
  std::uint64_t lo = 0, hi = 0;
  std::memcpy(&lo, bytes.data(), 8);
  std::memcpy(&hi, bytes.data() + 8, 8);
  // Random identifiers are already well mixed; a multiply spreads structured ones.
  const std::uint64_t h = (lo ^ (hi * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h ^ (h >> 31));
}
