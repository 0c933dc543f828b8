/*
 * Classifies single UTF-16 code units by Unicode general category. Each predicate settles values
 * below 0x80 with plain range comparisons and asks ICU only for the rest, so both paths must give
 * the same answer for ASCII.
 */
#include <calvaron/platform/unicode.h>

#include <unicode/uchar.h>

#include <cstdint>

namespace Calvaron::Framework::Unicode {

namespace {

// The general category mask of one code unit; a surrogate has the category Cs and so
// falls into none of the classes below.
std::uint32_t CategoryMask(char16_t c) noexcept {
  // U_MASK turns the category number into a single bit, so one AND can test several categories.
  return U_MASK(u_charType(static_cast<UChar32>(c)));
}

// Titlecase and modifier letters count too: U+01C5 is a letter, yet neither IsUpper nor IsLower
// accepts it.
constexpr std::uint32_t LetterMask = U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK |
                                     U_GC_LM_MASK | U_GC_LO_MASK;
constexpr std::uint32_t NumberMask = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;

}  // namespace

bool IsUpper(char16_t c) noexcept {
  if (c < 0x80) return c >= u'A' && c <= u'Z';
  return (CategoryMask(c) & U_GC_LU_MASK) != 0;
}

bool IsLower(char16_t c) noexcept {
  if (c < 0x80) return c >= u'a' && c <= u'z';
  return (CategoryMask(c) & U_GC_LL_MASK) != 0;
}

bool IsLetter(char16_t c) noexcept {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  return (CategoryMask(c) & LetterMask) != 0;
}

bool IsNumber(char16_t c) noexcept {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return (CategoryMask(c) & NumberMask) != 0;
}

bool IsDecimalDigit(char16_t c) noexcept {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  // U+0663 passes, so a true result does not mean that subtracting u'0' yields the digit's value;
  // U+00BD is No and passes only IsNumber.
  return (CategoryMask(c) & U_GC_ND_MASK) != 0;
}

bool IsLetterOrNumber(char16_t c) noexcept {
  if (c < 0x80)
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  return (CategoryMask(c) & (LetterMask | NumberMask)) != 0;
}

}  // namespace Calvaron::Framework::Unicode
