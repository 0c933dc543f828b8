/*
 * Implements decimal arithmetic on a 96-bit coefficient, a scale of 0 to 28 decimals and a sign.
 * Operations load coefficients into Big, a fixed-size integer wide enough for exact intermediate
 * results, and store the outcome through DecimalAccess. Where a result may have too many digits,
 * Finish rounds it half to even or raises the overflow exception; Truncate, Floor, Ceiling, Round
 * and the integer conversions use DropDigits instead. Text and binary floating point pass through
 * decimal digit strings, read by FromDigits and produced by CoefficientDigits.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/numberformat.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace Calvaron::Framework {

namespace {

// Indexed by the exponent. 10^9 is the largest power of ten that fits 32 bits, which is why digits
// are handled in groups of nine.
constexpr std::uint32_t Pow10_32[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

// An unsigned integer of up to ten 32-bit limbs, least significant first, enough for
// every intermediate result: a 96-bit coefficient times 10^57 needs 286 bits.
struct Big {
  static constexpr int Capacity = 10;
  std::array<std::uint32_t, Capacity> w{};
  int n = 0;  // limbs in use; w[n - 1] != 0 unless n == 0

  // Starts with three limbs in use and lets Trim find the real count, so zero ends with n == 0.
  static Big From96(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi) noexcept {
    Big b;
    b.w[0] = lo;
    b.w[1] = mid;
    b.w[2] = hi;
    b.n = 3;
    b.Trim();
    return b;
  }
  static Big From64(std::uint64_t v) noexcept {
    return From96(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32), 0);
  }

  // Restores the rule that the top limb in use is nonzero. Compare, Fits96, Fits64 and IsZero
  // judge by `n` alone, so an operation that can clear high limbs must end with this call.
  void Trim() noexcept {
    while (n > 0 && w[static_cast<std::size_t>(n - 1)] == 0) --n;
  }
  bool IsZero() const noexcept { return n == 0; }
  bool Fits96() const noexcept { return n <= 3; }
  bool Fits64() const noexcept { return n <= 2; }
  // Limbs beyond `n` read as zero, so callers can fetch three limbs from a shorter number.
  std::uint32_t Limb(int i) const noexcept { return i < n ? w[static_cast<std::size_t>(i)] : 0; }
  // Ignores anything above the second limb; callers test Fits64 first.
  std::uint64_t Low64() const noexcept {
    return std::uint64_t{Limb(0)} | (std::uint64_t{Limb(1)} << 32);
  }
  bool IsOdd() const noexcept { return (Limb(0) & 1u) != 0; }

  // Replaces the value by value * m + add. On an empty number the loop does nothing and `add`
  // becomes the first limb, which lets a digit string be built up from zero by repeated calls with
  // 10. The 64-bit intermediate cannot overflow: a full 32-bit product still has room for a 32-bit
  // carry.
  void MulAdd(std::uint32_t m, std::uint32_t add) noexcept {
    std::uint64_t carry = add;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t t = std::uint64_t{w[static_cast<std::size_t>(i)]} * m + carry;
      w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // The capacity covers every product the callers form; see the struct comment.
    if (carry != 0) w[static_cast<std::size_t>(n++)] = static_cast<std::uint32_t>(carry);
    Trim();
  }
  // Works on zero too: the loop is skipped and the addend is stored as a new limb. Floor depends
  // on this when it takes -0.5 to -1.
  void AddSmall(std::uint32_t a) noexcept {
    std::uint64_t carry = a;
    for (int i = 0; i < n && carry != 0; ++i) {
      const std::uint64_t t = std::uint64_t{w[static_cast<std::size_t>(i)]} + carry;
      w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) w[static_cast<std::size_t>(n++)] = static_cast<std::uint32_t>(carry);
  }
  // Divides in place and returns the remainder.
  std::uint32_t DivSmall(std::uint32_t d) noexcept {
    // Goes from the top limb down, carrying the remainder along. Since the remainder is below `d`,
    // each partial quotient fits 32 bits.
    std::uint64_t r = 0;
    for (int i = n - 1; i >= 0; --i) {
      const std::uint64_t cur = (r << 32) | w[static_cast<std::size_t>(i)];
      w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(cur / d);
      r = cur % d;
    }
    Trim();
    return static_cast<std::uint32_t>(r);
  }
  void MulPow10(int k) noexcept {
    // Multiplies by 10^9 as often as possible and then by the rest: 20 becomes 9, 9 and 2. A `k`
    // of zero changes nothing.
    for (; k >= 9; k -= 9) MulAdd(Pow10_32[9], 0);
    if (k > 0) MulAdd(Pow10_32[k], 0);
  }

  static int Compare(const Big& a, const Big& b) noexcept {
    // With trimmed operands the one with more limbs is larger, so limbs need comparing only when
    // the counts agree.
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; --i) {
      const auto x = a.w[static_cast<std::size_t>(i)], y = b.w[static_cast<std::size_t>(i)];
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  }
  void Add(const Big& o) noexcept {
    const int m = n > o.n ? n : o.n;
    std::uint64_t carry = 0;
    for (int i = 0; i < m; ++i) {
      const std::uint64_t t = std::uint64_t{Limb(i)} + o.Limb(i) + carry;
      w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // No trimming is needed: the top limb of the sum can become zero only when a carry leaves it,
    // and that carry is then stored above it.
    n = m;
    if (carry != 0) w[static_cast<std::size_t>(n++)] = static_cast<std::uint32_t>(carry);
  }
  // *this -= o, where *this >= o.
  void Sub(const Big& o) noexcept {
    // Each difference is formed in signed 64-bit arithmetic; a negative one takes 2^32 from the
    // next limb. If *this were smaller than `o`, the last borrow would be lost, so callers compare
    // first.
    std::int64_t borrow = 0;
    for (int i = 0; i < n; ++i) {
      std::int64_t t = std::int64_t{w[static_cast<std::size_t>(i)]} - o.Limb(i) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t);
    }
    Trim();
  }
  // Schoolbook multiplication. The operands' limb counts must add up to no more than Capacity;
  // Decimal coefficients have at most three each. A product plus the stored limb plus the carry is
  // at most 2^64 - 1, so `t` just fits.
  static Big Mul(const Big& a, const Big& b) noexcept {
    Big r;
    if (a.IsZero() || b.IsZero()) return r;
    for (int i = 0; i < a.n; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < b.n; ++j) {
        const auto k = static_cast<std::size_t>(i + j);
        const std::uint64_t t = std::uint64_t{a.w[static_cast<std::size_t>(i)]} *
                                    b.w[static_cast<std::size_t>(j)] + r.w[k] + carry;
        r.w[k] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      // Earlier rows have not reached this limb yet, so the carry is assigned and not added.
      r.w[static_cast<std::size_t>(i + b.n)] = static_cast<std::uint32_t>(carry);
    }
    r.n = a.n + b.n;
    r.Trim();
    return r;
  }
  // Long division (Knuth's algorithm D); b must not be zero.
  static void DivMod(const Big& a, const Big& b, Big& q, Big& r) noexcept {
    // The outputs are cleared before the inputs are read, so `q` and `r` must not refer to the
    // same objects as `a` and `b`.
    q = Big();
    r = Big();
    if (Compare(a, b) < 0) {
      r = a;
      return;
    }
    // The general method looks at the two top limbs of the divisor, so a single-limb divisor needs
    // its own route.
    if (b.n == 1) {
      q = a;
      r = From64(q.DivSmall(b.w[0]));
      return;
    }
    const int n = b.n, m = a.n;
    // Both operands are shifted left until the divisor's top bit is set. That keeps each quotient
    // estimate at most two too large. The tests for s == 0 avoid a shift by 32, which is undefined
    // for a 32-bit value.
    const int s = std::countl_zero(b.w[static_cast<std::size_t>(n - 1)]);
    std::uint32_t vn[Capacity] = {};
    std::uint32_t un[Capacity + 1] = {};
    for (int i = n - 1; i > 0; --i)
      vn[i] = (b.w[static_cast<std::size_t>(i)] << s) |
              (s == 0 ? 0 : b.w[static_cast<std::size_t>(i - 1)] >> (32 - s));
    vn[0] = b.w[0] << s;
    // The dividend gets an extra top limb for the bits shifted out, hence the array with Capacity
    // + 1 entries.
    un[m] = s == 0 ? 0 : a.w[static_cast<std::size_t>(m - 1)] >> (32 - s);
    for (int i = m - 1; i > 0; --i)
      un[i] = (a.w[static_cast<std::size_t>(i)] << s) |
              (s == 0 ? 0 : a.w[static_cast<std::size_t>(i - 1)] >> (32 - s));
    un[0] = a.w[0] << s;
    constexpr std::uint64_t Base = std::uint64_t{1} << 32;
    for (int j = m - n; j >= 0; --j) {
      // Estimates one quotient limb from the top two limbs of the current remainder and the top
      // limb of the divisor.
      const std::uint64_t num = (std::uint64_t{un[j + n]} << 32) | un[j + n - 1];
      std::uint64_t qhat = num / vn[n - 1];
      std::uint64_t rhat = num % vn[n - 1];
      // Refines the estimate with the divisor's second limb. Once `rhat` reaches 2^32 the
      // condition can no longer hold, and shifting it would lose bits, so the loop stops there.
      while (qhat >= Base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
        --qhat;
        rhat += vn[n - 1];
        if (rhat >= Base) break;
      }
      // Subtracts qhat times the divisor in place. `k` combines the high half of each product with
      // the borrow: t >> 32 is negative after a borrow, so subtracting it raises `k`.
      std::int64_t k = 0;
      std::int64_t t = 0;
      for (int i = 0; i < n; ++i) {
        const std::uint64_t p = qhat * vn[i];
        t = std::int64_t{un[i + j]} - k - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
        un[i + j] = static_cast<std::uint32_t>(t);
        k = static_cast<std::int64_t>(p >> 32) - (t >> 32);
      }
      t = std::int64_t{un[j + n]} - k;
      un[j + n] = static_cast<std::uint32_t>(t);
      if (t < 0) {
        // The estimate was one too large: add the divisor back.
        --qhat;
        std::uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
          const std::uint64_t sum = std::uint64_t{un[i + j]} + vn[i] + carry;
          un[i + j] = static_cast<std::uint32_t>(sum);
          carry = sum >> 32;
        }
        // The carry out of this limb is dropped on purpose, because it cancels the borrow that
        // made `t` negative.
        un[j + n] = static_cast<std::uint32_t>(un[j + n] + carry);
      }
      q.w[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(qhat);
    }
    q.n = m - n + 1;
    q.Trim();
    // The shift multiplied both operands by 2^s, which leaves the quotient alone but scales the
    // remainder, so it is shifted back here.
    for (int i = 0; i < n; ++i)
      r.w[static_cast<std::size_t>(i)] =
          (un[i] >> s) | (s == 0 ? 0 : static_cast<std::uint32_t>(std::uint64_t{un[i + 1]} << (32 - s)));
    r.n = n;
    r.Trim();
  }
};

}  // namespace

// Reads and builds values without the public checks.
struct DecimalAccess {
  static Big Coefficient(const Decimal& d) noexcept { return Big::From96(d.lo_, d.mid_, d.hi_); }
  // Nothing is checked: limbs above the third would be lost, so callers make sure that the
  // coefficient fits 96 bits and the scale is 0 to 28. A zero coefficient drops the sign, so
  // results built here are not negative zeros.
  static Decimal Make(const Big& coefficient, int scale, bool negative) noexcept {
    return Decimal(Decimal::RawTag{}, coefficient.Limb(0), coefficient.Limb(1),
                   coefficient.Limb(2),
                   (static_cast<std::uint32_t>(scale) << 16) |
                       (negative && !coefficient.IsZero() ? Decimal::SignMask : 0u));
  }
  static std::uint32_t Flags(const Decimal& d) noexcept { return d.flags_; }
};

namespace {

using A = DecimalAccess;

[[noreturn]] void ThrowDecimalOverflow() {
  throw OverflowException(u"The value is too large or too small for a Decimal.");
}

// Only bit 31, the sign, and bits 16 to 23, the scale, may be set.
bool FlagsValid(std::uint32_t flags) noexcept {
  return (flags & ~0x80FF0000u) == 0 && ((flags >> 16) & 0xFFu) <= 28;
}

// The value (-1)^negative × coefficient / 10^scale, rounded half to even to at most 28
// decimals and 96 bits. `sticky` says that nonzero digits were already dropped below
// the coefficient's last digit; callers that drop digits keep at least one extra digit
// in the coefficient, so the rounding digit is always in view. Sets `inexact` when the
// result differs from the exact value. Raises `OverflowException` when even scale 0
// does not fit.
Decimal Finish(Big coefficient, int scale, bool negative, bool sticky = false,
               bool* inexact = nullptr) {
  // Starting below any digit means that a value needing no shortening passes the tests below as
  // exact and unrounded.
  int last = -1;  // the most recently dropped digit
  // Far from fitting, drop all digits but the last needed one in large steps: each
  // 32-bit limb beyond three holds more than nine decimal digits.
  int bulk = scale - Decimal::MaxScale;
  // The top limb may hold as little as one bit, so only the limbs between it and the lowest three
  // count for nine digits each: six limbs give 18.
  if (coefficient.n > 3) {
    const int byBits = (coefficient.n - 3) * 9 - 9;
    if (byBits > bulk) bulk = byBits;
  }
  if (bulk > scale) bulk = scale;
  // One digit fewer than computed is dropped in bulk, so that the loop below removes the final one
  // and `last` holds a true rounding digit. Nonzero remainders of the large steps survive in
  // `sticky`.
  for (bulk -= 1; bulk > 0;) {
    const int step = bulk > 9 ? 9 : bulk;
    if (coefficient.DivSmall(Pow10_32[step]) != 0) sticky = true;
    scale -= step;
    bulk -= step;
  }
  while (scale > Decimal::MaxScale || !coefficient.Fits96()) {
    // At scale 0 a further division would remove integral digits, so the value is out of range.
    if (scale == 0) ThrowDecimalOverflow();
    // The digit dropped before now lies below the rounding digit and matters only as zero or
    // nonzero.
    if (last > 0) sticky = true;
    last = static_cast<int>(coefficient.DivSmall(10));
    --scale;
  }
  if (inexact) *inexact = sticky || last > 0;
  // More than half rounds up, and an exact half goes to the even neighbour: 12 followed by 5 stays
  // 12, 13 followed by 5 becomes 14. With `sticky` set the five is above half and rounds up in
  // both cases.
  if (last > 5 || (last == 5 && (sticky || coefficient.IsOdd()))) {
    coefficient.AddSmall(1);
    if (!coefficient.Fits96()) {
      // Rounding up reached 2^96, whose last digit is 6: one more digit, rounded up.
      if (scale == 0) ThrowDecimalOverflow();
      coefficient.DivSmall(10);
      coefficient.AddSmall(1);
      --scale;
    }
  }
  return A::Make(coefficient, scale, negative);
}

// Removes trailing zeros while the scale stays at least `minScale`.
Decimal StripZeros(const Decimal& value, int minScale) {
  Big c = A::Coefficient(value);
  int scale = value.Scale();
  while (scale > minScale && !c.IsZero()) {
    // DivSmall changes its number in place, so the division is tried on a copy that is kept only
    // if the remainder was zero.
    Big t = c;
    if (t.DivSmall(10) != 0) break;
    c = t;
    --scale;
  }
  // Zero would divide by ten without end, so the loop skips it and its scale is lowered directly.
  if (c.IsZero() && scale > minScale) scale = minScale;
  return A::Make(c, scale, value.IsNegative());
}

// Both coefficients brought to the larger scale.
int Align(const Decimal& a, const Decimal& b, Big& x, Big& y) noexcept {
  // Scales differ by at most 28, so an aligned coefficient stays within 190 bits, or six limbs.
  // For 1.5 and 0.25 the coefficients 15 and 25 become 150 and 25 at scale 2.
  x = A::Coefficient(a);
  y = A::Coefficient(b);
  const int sa = a.Scale(), sb = b.Scale();
  if (sa < sb) x.MulPow10(sb - sa);
  if (sb < sa) y.MulPow10(sa - sb);
  return sa > sb ? sa : sb;
}

// Subtraction is addition with the sign of `b` flipped. Equal signs add the magnitudes; different
// signs subtract the smaller from the larger and take the larger one's sign: 1.5 - 2.25 aligns to
// 150 and 225 and gives -0.75.
Decimal AddSigned(const Decimal& a, const Decimal& b, bool negateB) {
  const bool na = a.IsNegative();
  const bool nb = b.IsNegative() != negateB;
  const auto ba = a.GetBits(), bb = b.GetBits();
  if (a.Scale() == b.Scale() && ba[2] == 0 && bb[2] == 0) {
    // Both coefficients below 2^64 at the same scale: the common case needs no
    // alignment, and the result always fits 96 bits.
    const std::uint64_t x = static_cast<std::uint32_t>(ba[0]) |
                            std::uint64_t{static_cast<std::uint32_t>(ba[1])} << 32;
    const std::uint64_t y = static_cast<std::uint32_t>(bb[0]) |
                            std::uint64_t{static_cast<std::uint32_t>(bb[1])} << 32;
    Big r;
    bool negative = na;
    if (na == nb) {
      // The sum may wrap at 2^64; it is then smaller than either operand, and the lost carry
      // becomes the third limb.
      const std::uint64_t sum = x + y;
      r = Big::From96(static_cast<std::uint32_t>(sum), static_cast<std::uint32_t>(sum >> 32),
                      sum < x ? 1u : 0u);
    } else if (x >= y) {
      r = Big::From64(x - y);
    } else {
      r = Big::From64(y - x);
      negative = nb;
    }
    return A::Make(r, a.Scale(), negative);
  }
  Big x, y;
  const int scale = Align(a, b, x, y);
  if (na == nb) {
    x.Add(y);
    // Aligning may have pushed the coefficient past 96 bits, so this sum, unlike the one in the
    // short path, may need rounding.
    return Finish(x, scale, na);
  }
  if (Big::Compare(x, y) >= 0) {
    x.Sub(y);
    return Finish(x, scale, na);
  }
  y.Sub(x);
  return Finish(y, scale, nb);
}

// The coefficient divided by 10^scale: the integral part, with the first dropped digit
// and whether anything below it was nonzero.
struct Split {
  Big integral;
  int last = 0;
  bool sticky = false;
};

// Digits go one at a time so that the highest dropped one ends up in `last`, with the others
// summed up in `sticky`. Dropping two digits from 2567 leaves 25, last 6 and sticky true.
Split DropDigits(Big c, int digits) noexcept {
  Split s;
  for (int i = 0; i < digits; ++i) {
    if (s.last != 0) s.sticky = true;
    s.last = static_cast<int>(c.DivSmall(10));
  }
  s.integral = c;
  return s;
}

std::string CoefficientDigits(Big c) {
  if (c.IsZero()) return "0";
  // A 96-bit coefficient has at most 29 digits, so 32 characters are enough.
  char buffer[32];
  int pos = 32;
  while (!c.IsZero()) {
    std::uint32_t chunk = c.DivSmall(Pow10_32[9]);
    // A group below higher digits must keep its leading zeros, while the topmost group must not.
    // For 1,000,000,005 the first group is written as "000000005" and the second as "1".
    for (int i = 0; i < 9 && (chunk != 0 || !c.IsZero()); ++i) {
      buffer[--pos] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  return std::string(buffer + pos, buffer + 32);
}

// The value from a decimal digit string and exponent (digits without leading zeros,
// "0" for zero): rounding half to even, overflow beyond the range.
Decimal FromDigits(std::string_view digits, std::int64_t exponent, bool negative) {
  // Leading zeros are removed so that `n` counts significant digits, on which the range tests
  // below depend.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    // A zero keeps its decimals up to 28: the digit "0" with exponent -2 becomes 0.00.
    const std::int64_t scale = exponent < 0 ? (-exponent > 28 ? 28 : -exponent) : 0;
    return A::Make(Big(), static_cast<int>(scale), false);
  }
  digits.remove_prefix(first);
  const auto n = static_cast<std::int64_t>(digits.size());
  // The value is at least 10^(n + exponent - 1): beyond 29 integral digits it overflows.
  if (exponent > 29 - n) ThrowDecimalOverflow();
  // The value is below 10^29 here and so needs at most 97 bits; the exact limit of 96 bits is
  // tested after multiplying.
  if (exponent >= 0) {
    Big c;
    for (const char ch : digits) c.MulAdd(10, static_cast<std::uint32_t>(ch - '0'));
    c.MulPow10(static_cast<int>(exponent));
    if (!c.Fits96()) ThrowDecimalOverflow();
    return A::Make(c, 0, negative);
  }
  std::int64_t scale = -exponent;
  // Below half of the smallest step: zero at scale 28.
  if (scale - Decimal::MaxScale > n) return A::Make(Big(), Decimal::MaxScale, false);
  // 31 digits are more than the coefficient holds, so the rounding digit is among them;
  // the rest only matter as nonzero or not.
  constexpr std::int64_t Kept = 31;
  const std::int64_t used = n < Kept ? n : Kept;
  Big c;
  for (std::int64_t i = 0; i < used; ++i)
    c.MulAdd(10, static_cast<std::uint32_t>(digits[static_cast<std::size_t>(i)] - '0'));
  // The digits beyond the kept ones affect the result only by breaking a tie, so one flag replaces
  // them.
  const bool sticky =
      digits.find_first_not_of('0', static_cast<std::size_t>(used)) != std::string_view::npos;
  // Each digit left out was a decimal, so 35 digits with exponent -10 are kept as 31 digits at
  // scale 6.
  scale -= n - used;
  if (scale < 0) ThrowDecimalOverflow();  // 31 kept digits with integral digits to spare
  return Finish(c, static_cast<int>(scale), negative, sticky);
}

// A double or float in its shortest scientific text with `precision` significant
// digits, read back as a decimal.
template <typename F>
Decimal FromBinaryFloat(F value, int precision) {
  // Infinities and NaN have no decimal counterpart and are reported as overflow.
  if (!std::isfinite(value)) ThrowDecimalOverflow();
  if (value == 0) return Decimal();
  char buffer[64];
  // Scientific format puts one digit before the point, so precision - 1 follow it. Rounding to
  // `precision` digits hides the binary error: the double 0.1 prints as 1.00000000000000e-01 and
  // becomes exactly 0.1.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                    precision - 1);
  if (ec != std::errc()) ThrowDecimalOverflow();
  // "-d.ddde+XX"
  const char* p = buffer;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::string digits;
  while (p < end && *p != 'e') {
    if (*p != '.') digits.push_back(*p);
    ++p;
  }
  // The exponent ends at `end`; the buffer is not terminated.
  ++p;
  // std::from_chars does not accept a leading plus sign, so it is skipped by hand.
  if (p < end && *p == '+') ++p;
  int exponent = 0;
  std::from_chars(p, end, exponent);
  // d.ddd x 10^exponent is the digit string as an integer x 10^(exponent - count + 1).
  digits.resize(digits.find_last_not_of('0') + 1);
  // For 123.456 the digits are "123456" and the exponent is 2, giving 2 - 6 + 1 = -3.
  const std::int64_t e10 = exponent - static_cast<std::int64_t>(digits.size()) + 1;
  // A value too small for 28 decimals comes back as a zero of scale 28, which the stripping
  // reduces to a plain 0.
  return StripZeros(FromDigits(digits, e10, negative), 0);
}

template <typename F>
F ToBinaryFloat(const Decimal& value) noexcept {
  // The value is written as coefficient, "e" and negative scale, so 12.5 becomes "125e-1", and is
  // parsed in one step. That rounds once, whereas converting the coefficient first and then
  // dividing by a power of ten could round twice.
  const std::string digits = CoefficientDigits(A::Coefficient(value));
  std::string text;
  if (value.IsNegative() && !value.IsZero()) text.push_back('-');
  text += digits;
  text += 'e';
  text += std::to_string(-value.Scale());
  F result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

Decimal::Decimal(double value) : Decimal(FromBinaryFloat(value, 15)) {}

// Seven significant digits turn 0.1f into 0.1 and not into 0.100000001490116.
Decimal::Decimal(float value) : Decimal(FromBinaryFloat(value, 7)) {}

Decimal::Decimal(std::int32_t lo, std::int32_t mid, std::int32_t hi, bool isNegative,
                 std::uint8_t scale)
    : lo_(static_cast<std::uint32_t>(lo)),
      mid_(static_cast<std::uint32_t>(mid)),
      hi_(static_cast<std::uint32_t>(hi)),
      flags_((static_cast<std::uint32_t>(scale) << 16) | (isNegative ? SignMask : 0u)) {
  // `scale` is unsigned, so only the upper bound needs a test. A sign given with a zero
  // coefficient is stored here, which is why the text conversions test IsZero as well as the sign.
  if (scale > MaxScale)
    throw ArgumentOutOfRangeException(u"scale", u"The scale must lie between 0 and 28.");
}

Decimal::Decimal(std::span<const std::int32_t> bits) {
  if (bits.size() != 4)
    throw ArgumentException(u"A Decimal takes exactly four 32-bit words.", u"bits");
  *this = FromBits(bits[0], bits[1], bits[2], bits[3]);
}

Decimal Decimal::FromBits(std::int32_t lo, std::int32_t mid, std::int32_t hi,
                          std::int32_t flags) {
  // Any 96 bits form a valid coefficient, so the flags word is the one part that can be wrong.
  const auto f = static_cast<std::uint32_t>(flags);
  if (!FlagsValid(f))
    throw ArgumentException(u"The flags word of a Decimal is not valid.", u"flags");
  return Decimal(RawTag{}, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(mid),
                 static_cast<std::uint32_t>(hi), f);
}

std::array<std::uint8_t, 16> Decimal::GetBytes() const noexcept {
  std::array<std::uint8_t, 16> bytes{};
  // Lowest word and lowest byte come first. The bytes are taken by shifting, so the layout does
  // not depend on the machine's byte order.
  const std::uint32_t words[4] = {lo_, mid_, hi_, flags_};
  for (std::size_t w = 0; w < 4; ++w)
    for (std::size_t b = 0; b < 4; ++b)
      bytes[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  return bytes;
}

// Reverses GetBytes; FromBits then rejects an invalid flags word.
Decimal Decimal::FromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 16)
    throw ArgumentException(u"A Decimal takes exactly 16 bytes.", u"bytes");
  std::int32_t words[4];
  for (std::size_t w = 0; w < 4; ++w) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < 4; ++b) v |= std::uint32_t{bytes[w * 4 + b]} << (8 * b);
    words[w] = static_cast<std::int32_t>(v);
  }
  return FromBits(words[0], words[1], words[2], words[3]);
}

void Decimal::ThrowOverflow() { ThrowDecimalOverflow(); }

// --- Arithmetic -----------------------------------------------------------------------------

Decimal Decimal::Add(const Decimal& a, const Decimal& b) { return AddSigned(a, b, false); }

Decimal Decimal::Subtract(const Decimal& a, const Decimal& b) { return AddSigned(a, b, true); }

// The exact product has at most 192 bits and a scale of up to 56, which Finish brings back into
// range. Trailing zeros are kept if there is room: 1.10 * 2.0 is 2200 at scale 3, that is 2.200.
Decimal Decimal::Multiply(const Decimal& a, const Decimal& b) {
  const Big product = Big::Mul(A::Coefficient(a), A::Coefficient(b));
  return Finish(product, a.Scale() + b.Scale(), a.IsNegative() != b.IsNegative());
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b) {
  if (b.IsZero()) throw DivideByZeroException(u"Division of a Decimal by zero.");
  const bool negative = a.IsNegative() != b.IsNegative();
  const int sa = a.Scale(), sb = b.Scale();
  // The quotient at scale 29, one digit beyond the finest the result can have, so that
  // Finish sees the rounding digit; the remainder tells whether anything lies below.
  const int k = MaxScale + 1 - sa + sb;
  // The power `k` lies between 1 and 57, and its upper end sets the capacity Big needs.
  Big x = A::Coefficient(a);
  x.MulPow10(k);
  Big q, r;
  Big::DivMod(x, A::Coefficient(b), q, r);
  bool inexact = false;
  // For 1 / 3 the quotient has 29 threes and a remainder; the last three is dropped and the result
  // keeps 28 decimals.
  const Decimal result = Finish(q, MaxScale + 1, negative, !r.IsZero(), &inexact);
  // A rounded quotient keeps its digits as they are; only an exact one is shortened.
  if (inexact) return result;
  // Exact: the fewest decimals that show it, but no fewer than the operands imply.
  const int minScale = sa - sb > 0 ? sa - sb : 0;
  return StripZeros(result, minScale);
}

Decimal Decimal::Remainder(const Decimal& a, const Decimal& b) {
  if (b.IsZero()) throw DivideByZeroException(u"Division of a Decimal by zero.");
  Big x, y;
  const int scale = Align(a, b, x, y);
  Big q, r;
  // At a common scale the remainder of the coefficients is the coefficient of the remainder: 5.5
  // and 2 become 55 and 20, leaving 15, that is 1.5. The result takes the sign of `a`, so -7 and 3
  // give -1.
  Big::DivMod(x, y, q, r);
  // The remainder is below both aligned operands, one of which is unscaled: it fits.
  return A::Make(r, scale, a.IsNegative());
}

// Discarding digits of the magnitude rounds toward zero, so -0.5 becomes 0, without a sign.
Decimal Decimal::Truncate(const Decimal& value) {
  const Split s = DropDigits(A::Coefficient(value), value.Scale());
  return A::Make(s.integral, 0, value.IsNegative());
}

Decimal Decimal::Floor(const Decimal& value) {
  Split s = DropDigits(A::Coefficient(value), value.Scale());
  // For a negative value, rounding down makes the magnitude larger: -2.1 drops to 2 and is raised
  // to 3.
  if (value.IsNegative() && (s.last != 0 || s.sticky)) s.integral.AddSmall(1);
  return A::Make(s.integral, 0, value.IsNegative());
}

Decimal Decimal::Ceiling(const Decimal& value) {
  Split s = DropDigits(A::Coefficient(value), value.Scale());
  // The mirror image of Floor: 2.1 is raised to 3, while -2.1 just loses its decimals and becomes
  // -2.
  if (!value.IsNegative() && (s.last != 0 || s.sticky)) s.integral.AddSmall(1);
  return A::Make(s.integral, 0, value.IsNegative());
}

Decimal Decimal::Round(const Decimal& value, int decimals, MidpointRounding mode) {
  if (decimals < 0 || decimals > MaxScale)
    throw ArgumentOutOfRangeException(u"decimals", u"The decimals must lie between 0 and 28.");
  // The unsigned comparison also rejects negative values cast to the enumeration. It treats
  // ToPositiveInfinity as the highest valid mode.
  if (static_cast<unsigned>(mode) > static_cast<unsigned>(MidpointRounding::ToPositiveInfinity))
    throw ArgumentException(u"The rounding mode is not a MidpointRounding.", u"mode");
  // A value with few enough decimals is returned as it is, not padded with zeros: 1.5 rounded to
  // three decimals stays 1.5.
  if (value.Scale() <= decimals) return value;
  Split s = DropDigits(A::Coefficient(value), value.Scale() - decimals);
  const bool dropped = s.last != 0 || s.sticky;
  bool up = false;
  switch (mode) {
    case MidpointRounding::ToEven:
      // To zero decimals, 2.5 gives 2 and 3.5 gives 4, but 2.51 gives 3, because the dropped 1
      // sets `sticky`.
      up = s.last > 5 || (s.last == 5 && (s.sticky || s.integral.IsOdd()));
      break;
    case MidpointRounding::AwayFromZero:
      up = s.last >= 5;
      break;
    case MidpointRounding::ToZero:
      break;
    case MidpointRounding::ToNegativeInfinity:
      // `up` means a larger magnitude, so rounding toward negative infinity raises negative values
      // only: -1.21 to one decimal becomes -1.3.
      up = dropped && value.IsNegative();
      break;
    case MidpointRounding::ToPositiveInfinity:
      up = dropped && !value.IsNegative();
      break;
  }
  if (up) s.integral.AddSmall(1);  // at most (2^96 - 1) / 10 + 1: still fits
  return A::Make(s.integral, decimals, value.IsNegative());
}

int Decimal::Compare(const Decimal& a, const Decimal& b) noexcept {
  // Signs decide first, so the costlier alignment is needed only for two nonzero values of the
  // same sign.
  const int signA = a.Sign(), signB = b.Sign();
  if (signA != signB) return signA < signB ? -1 : 1;
  if (signA == 0) return 0;
  int c = 0;
  if (a.Scale() == b.Scale()) {
    c = Big::Compare(A::Coefficient(a), A::Coefficient(b));
  } else {
    Big x, y;
    Align(a, b, x, y);
    c = Big::Compare(x, y);
  }
  // Magnitudes were compared, and for negative values the larger magnitude is the smaller number.
  return signA < 0 ? -c : c;
}

std::size_t Decimal::GetHashCode() const noexcept {
  // Zeros compare equal whatever their scale or stored sign, so they must share one hash.
  if (IsZero()) return 0;
  // Equal values have equal coefficients once trailing zeros are gone.
  const Decimal n = StripZeros(*this, 0);
  const std::uint64_t low = std::uint64_t{n.lo_} | (std::uint64_t{n.mid_} << 32);
  std::uint64_t h = low * 0x9E3779B97F4A7C15ull;
  // The flags can be mixed in because stripping has given equal values the same scale; 1.0 and
  // 1.00 both hash as 1.
  h ^= (std::uint64_t{n.hi_} << 32 | n.flags_) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// --- Conversions ----------------------------------------------------------------------------

std::int64_t Decimal::ToInt64(const Decimal& value) {
  // Decimals are cut off before the range test, so 9223372036854775807.9 still converts.
  const Split s = DropDigits(A::Coefficient(value), value.Scale());
  if (!s.integral.Fits64()) ThrowDecimalOverflow();
  const std::uint64_t magnitude = s.integral.Low64();
  constexpr std::uint64_t Limit = std::uint64_t{1} << 63;
  if (value.IsNegative()) {
    // A magnitude of exactly 2^63 is allowed for negative values only. The unsigned negation maps
    // it to the minimum without signed overflow.
    if (magnitude > Limit) ThrowDecimalOverflow();
    return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
  }
  if (magnitude >= Limit) ThrowDecimalOverflow();
  return static_cast<std::int64_t>(magnitude);
}

std::uint64_t Decimal::ToUInt64(const Decimal& value) {
  const Split s = DropDigits(A::Coefficient(value), value.Scale());
  if (!s.integral.Fits64()) ThrowDecimalOverflow();
  // Negative values above -1 truncate to zero and are accepted; -1 and below overflow.
  if (value.IsNegative() && !s.integral.IsZero()) ThrowDecimalOverflow();
  return s.integral.Low64();
}

double Decimal::ToDouble(const Decimal& value) noexcept { return ToBinaryFloat<double>(value); }

float Decimal::ToSingle(const Decimal& value) noexcept { return ToBinaryFloat<float>(value); }

// --- Text -----------------------------------------------------------------------------------

std::u16string Decimal::ToString() const {
  const std::string digits = CoefficientDigits(A::Coefficient(*this));
  const int scale = Scale();
  std::u16string out;
  out.reserve(digits.size() + 4);
  if (IsNegative() && !IsZero()) out.push_back(u'-');
  const int n = static_cast<int>(digits.size());
  if (scale == 0) {
    out.append(digits.begin(), digits.end());
    return out;
  }
  // The digits do not reach past the decimal point, so zeros fill the gap: 5 at scale 3 gives
  // "0.005", and zero at scale 2 gives "0.00".
  if (n <= scale) {
    out += u"0.";
    out.append(static_cast<std::size_t>(scale - n), u'0');
    out.append(digits.begin(), digits.end());
    return out;
  }
  // The last `scale` digits are the decimals: 12345 at scale 2 becomes "123.45".
  out.append(digits.begin(), digits.end() - scale);
  out.push_back(u'.');
  out.append(digits.end() - scale, digits.end());
  return out;
}

std::u16string Decimal::ToString(std::u16string_view format) const {
  return ToString(format, CultureInfo::CurrentCulture());
}

std::u16string Decimal::ToString(std::u16string_view format, const CultureInfo& culture) const {
  const std::string digits = CoefficientDigits(A::Coefficient(*this));
  // The number is handed over as sign, digits and a power of ten: 12.50 is "1250" with exponent
  // -2, so its trailing zero is still visible to the formatter.
  const DecimalDigits number{IsNegative() && !IsZero(), digits, -Scale()};
  return FormatNumber(number, format.empty() ? std::u16string_view(u"G") : format, culture);
}

Decimal Decimal::Parse(std::u16string_view text) {
  return Parse(text, CultureInfo::InvariantCulture());
}

Decimal Decimal::Parse(std::u16string_view text, const CultureInfo& culture) {
  const ParsedNumber parsed =
      ParseNumberDigits(text, culture, NumberStyles::Number | NumberStyles::AllowExponent);
  // Surplus decimals are rounded half to even by FromDigits and do not cause an error; a value
  // beyond the range does.
  return FromDigits(parsed.Digits, parsed.Exponent, parsed.Negative);
}

std::optional<Decimal> Decimal::TryParse(std::u16string_view text) noexcept {
  return TryParse(text, CultureInfo::InvariantCulture());
}

std::optional<Decimal> Decimal::TryParse(std::u16string_view text,
                                         const CultureInfo& culture) noexcept {
  // Parse reports failure by throwing, and an exception leaving this noexcept method would end the
  // program.
  try {
    return Parse(text, culture);
  } catch (...) {
    // Malformed, out of range or out of memory: no value, as the caller asked.
  }
  return std::nullopt;
}

}  // namespace Calvaron::Framework
