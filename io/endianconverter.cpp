#include <calvaron/io/endianconverter.h>
#include <calvaron/platform/exceptions.h>

namespace Calvaron::Framework::Conversion {

// Constant-initialised (constexpr constructors, trivial destructors): no guard and no
// order-of-initialisation hazard, whichever thread or static initialiser asks first.
constinit const LittleEndianConverter EndianConverter::littleInstance_;
constinit const BigEndianConverter EndianConverter::bigInstance_;

const EndianConverter& EndianConverter::For(Conversion::Endianness order) {
  switch (order) {
    case Conversion::Endianness::LittleEndian:
      return Little();
    case Conversion::Endianness::BigEndian:
      return Big();
  }
  // Reached only when the enum holds some other number, for example after a cast from an integer.
  throw ArgumentOutOfRangeException(u"order", u"The byte order is not known.");
}

void EndianConverter::ThrowReadRange(int startIndex) {
  throw ArgumentOutOfRangeException(
      u"startIndex", startIndex < 0 ? u"The start index is negative."
                                    : u"Too few bytes follow the start index for the value.");
}

void EndianConverter::ThrowWriteRange(std::size_t size, int index, std::size_t width) {
  // The room test comes first, with the true sum (no wrap-around), so a negative index
  // whose end still lies before the end of the destination gets past it.
  if (static_cast<long long>(size) < static_cast<long long>(index) + static_cast<long long>(width))
    throw ArgumentOutOfRangeException(u"index",
                                      u"The destination has no room for the value at the index.");
  throw IndexOutOfRangeException(u"The index lies before the start of the array.");
}

// The one check for 16 bytes covers all four loads, so startIndex + offset stays inside the span
// for offsets 0, 4, 8 and 12.
Decimal EndianConverter::ToDecimal(std::span<const std::uint8_t> value, int startIndex) const {
  CheckRead(value.size(), startIndex, 16);
  const auto word = [&](int offset) {
    return static_cast<std::int32_t>(Load<std::uint32_t>(value, startIndex + offset));
  };
  return Decimal::FromBits(word(0), word(4), word(8), word(12));
}

// The words keep their order whatever the converter: word w lands at byte 4 * w, and only the
// bytes inside a word pass through Ordered. The array starts uninitialised, and the four rounds
// fill all 16 bytes.
std::array<std::uint8_t, 16> EndianConverter::GetBytes(const Decimal& value) const noexcept {
  std::array<std::uint8_t, 16> bytes;
  const auto bits = value.GetBits();
  for (std::size_t w = 0; w < 4; ++w) {
    const std::uint32_t word = Ordered(static_cast<std::uint32_t>(bits[w]));
    std::memcpy(bytes.data() + 4 * w, &word, 4);
  }
  return bytes;
}

void EndianConverter::CopyBytes(const Decimal& value, std::span<std::uint8_t> destination,
                                int index) const {
  if (!Fits(destination.size(), index, 16))
    throw IndexOutOfRangeException(u"The destination has no room for 16 bytes at the index.");
  const auto bytes = GetBytes(value);
  std::memcpy(destination.data() + index, bytes.data(), bytes.size());
}

std::u16string EndianConverter::ToHexString(std::span<const std::uint8_t> value) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text;
  // Without this return, 0 * 3 - 1 would wrap round to a huge size in the resize below.
  if (value.empty()) return text;
  // Two digits a byte and a dash between neighbours: the 3 bytes 0A 1B FF give 3 * 3 - 1 = 8
  // characters, "0A-1B-FF".
  text.resize(value.size() * 3 - 1);
  std::size_t at = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) text[at++] = u'-';
    text[at++] = Digits[value[i] >> 4];
    text[at++] = Digits[value[i] & 0xF];
  }
  return text;
}

// A start index equal to the size is allowed and gives an empty text.
std::u16string EndianConverter::ToHexString(std::span<const std::uint8_t> value, int startIndex) {
  if (startIndex < 0 || static_cast<std::size_t>(startIndex) > value.size())
    throw ArgumentOutOfRangeException(u"startIndex", u"The start index lies outside the array.");
  return ToHexString(value.subspan(static_cast<std::size_t>(startIndex)));
}

std::u16string EndianConverter::ToHexString(std::span<const std::uint8_t> value, int startIndex,
                                            int length) {
  if (startIndex < 0 || static_cast<std::size_t>(startIndex) > value.size())
    throw ArgumentOutOfRangeException(u"startIndex", u"The start index lies outside the array.");
  if (length < 0) throw ArgumentOutOfRangeException(u"length", u"The length is negative.");
  // Compares by subtraction, so start plus length cannot overflow; the check of startIndex above
  // keeps the difference from wrapping. With 10 bytes and start 8, a length of 3 exceeds the 2
  // left and throws.
  if (static_cast<std::size_t>(length) > value.size() - static_cast<std::size_t>(startIndex))
    throw ArgumentException(u"The range runs past the end of the array.", u"length");
  return ToHexString(value.subspan(static_cast<std::size_t>(startIndex),
                                   static_cast<std::size_t>(length)));
}

}  // namespace Calvaron::Framework::Conversion
