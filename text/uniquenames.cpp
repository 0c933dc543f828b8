/*
 * Finds a free name by trying the base name itself, then names formatted from a pattern and a
 * rising counter, until the caller's predicate accepts one.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/text/uniquenames.h>

#include <climits>

namespace Calvaron::Text {

namespace Detail {

std::u16string GenerateUniqueName(std::u16string_view baseName,
                                  const std::function<bool(std::u16string_view)>& isAvailable,
                                  const OptionalText& pattern, int firstCounter) {
  if (!isAvailable) throw Framework::ArgumentNullException(u"isAvailable");
  const std::u16string_view format = pattern ? std::u16string_view(*pattern)
                                             : DefaultUniqueNamePattern;
  const std::u16string base(baseName);
  // A pattern that ignores the counter would give one candidate forever.
  if (Framework::Format(format, base, 1) == Framework::Format(format, base, 2)) {
    throw Framework::ArgumentException(
        u"The name pattern must use the counter (argument 1): it gives the same name for "
        u"every counter.",
        u"pattern");
  }
  // The bare base name comes before any counter, so the pattern shapes only the later candidates.
  // It is checked after the pattern, so a bad pattern throws even when the base name is free.
  if (isAvailable(baseName)) return base;
  for (int counter = firstCounter;; ++counter) {
    std::u16string candidate = Framework::Format(format, base, counter);
    if (isAvailable(candidate)) return candidate;
    // Tested before the loop's ++counter, which would overflow a signed int; INT_MAX itself has
    // been tried by then.
    if (counter == INT_MAX)
      throw Framework::OverflowException(u"No unique name was found before the counter ran out.");
  }
}

}  // namespace Detail

std::u16string UniqueNames::GenerateUnqiueName(
    std::u16string_view baseName, const std::function<bool(std::u16string_view)>& isAvailable,
    const OptionalText& pattern) {
  return Detail::GenerateUniqueName(baseName, isAvailable, pattern, 1);
}

}  // namespace Calvaron::Text
