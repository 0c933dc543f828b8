#include <calvaron/text/exactdecimal.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Calvaron::Text {

// A positive decimal number: `digitValues` read as an integer × 10^(−`pointPosition`),
// most significant digit first, with neither leading nor trailing zeros.
class ExactDecimalText::DigitString {
 public:
  explicit DigitString(std::uint64_t n) {
    do {
      digitValues_.insert(digitValues_.begin(), static_cast<std::uint8_t>(n % 10));
      n /= 10;
    } while (n != 0);
    TrimZeros();
  }

  // Multiplies by `factor` (1 to 2^32 − 1) with schoolbook carries from the least
  // significant digit, into a new array as long as the carries need.
  void MultiplyDigits(std::uint32_t factor) {
    std::vector<std::uint8_t> reversed;
    reversed.reserve(digitValues_.size() + 10);
    std::uint64_t carry = 0;
    for (auto it = digitValues_.rbegin(); it != digitValues_.rend(); ++it) {
      const std::uint64_t total = std::uint64_t{*it} * factor + carry;
      reversed.push_back(static_cast<std::uint8_t>(total % 10));
      carry = total / 10;
    }
    for (; carry != 0; carry /= 10) reversed.push_back(static_cast<std::uint8_t>(carry % 10));
    digitValues_.assign(reversed.rbegin(), reversed.rend());
    TrimZeros();
  }

  // Moves the point `amount` places to the left (to the right when negative).
  void Shift(int amount) { pointPosition_ += amount; }

  void TrimZeros() {
    std::size_t first = 0, last = digitValues_.size();
    while (first < last && digitValues_[first] == 0) ++first;
    while (last > first && digitValues_[last - 1] == 0) --last;
    if (first == 0 && last == digitValues_.size()) return;
    pointPosition_ -= static_cast<int>(digitValues_.size() - last);
    digitValues_ = std::vector<std::uint8_t>(digitValues_.begin() + static_cast<std::ptrdiff_t>(first),
                                             digitValues_.begin() + static_cast<std::ptrdiff_t>(last));
  }

  std::u16string ToString() const {
    const int d = static_cast<int>(digitValues_.size()), p = pointPosition_;
    std::u16string out;
    auto digits = [&](int from, int to) {
      for (int i = from; i < to; ++i) out += static_cast<char16_t>(u'0' + digitValues_[static_cast<std::size_t>(i)]);
    };
    if (p <= 0) {
      digits(0, d);
      out.append(static_cast<std::size_t>(-p), u'0');
    } else if (p >= d) {
      out += FractionPrefixText;
      out.append(static_cast<std::size_t>(p - d), u'0');
      digits(0, d);
    } else {
      digits(0, d - p);
      out += PointText;
      digits(d - p, d);
    }
    return out;
  }

 private:
  std::vector<std::uint8_t> digitValues_;
  int pointPosition_ = 0;
};

std::u16string ExactDecimalText::FormatExact(double value) {
  if (value == INFINITY) return std::u16string(PositiveInfinityText);
  if (value == -INFINITY) return std::u16string(NegativeInfinityText);
  if (std::isnan(value)) return std::u16string(NaNText);

  const auto bits = std::bit_cast<std::int64_t>(value);
  const bool negative = bits < 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = static_cast<std::uint64_t>(bits) & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0) {
    exponent = 1;  // zero or subnormal: no implicit bit
  } else {
    fraction |= std::uint64_t{1} << 52;
  }
  exponent -= 1075;  // the bias and the 52 fraction bits: value = ±fraction × 2^exponent
  if (fraction == 0) return std::u16string(ZeroText);  // both zeros
  const int zeros = std::countr_zero(fraction);
  fraction >>= zeros;
  exponent += zeros;

  DigitString digits(fraction);
  // Multiplying by 5 k times and moving the point k places left divides by 2^k. The
  // factors are grouped into the largest powers that fit one multiplication.
  constexpr std::uint32_t FivePower13 = 1220703125;  // 5^13
  constexpr std::uint32_t TwoPower31 = 2147483648u;  // 2^31
  if (exponent < 0) {
    int k = -exponent;
    for (; k >= 13; k -= 13) digits.MultiplyDigits(FivePower13);
    std::uint32_t rest = 1;
    for (; k > 0; --k) rest *= 5;
    if (rest != 1) digits.MultiplyDigits(rest);
    digits.Shift(-exponent);
  } else {
    int k = exponent;
    for (; k >= 31; k -= 31) digits.MultiplyDigits(TwoPower31);
    if (k > 0) digits.MultiplyDigits(std::uint32_t{1} << k);
  }
  std::u16string text = digits.ToString();
  return negative ? std::u16string(MinusText) + text : text;
}

}  // namespace Calvaron::Text
