// Out-of-line errors of the list operations, so that their messages live in one place.
#include <calvaron/collections/lists.h>

#include <cstdint>
#include <string>

namespace Calvaron::Framework::Detail {

int CheckedPosition(std::int64_t position) {
  if (position < INT32_MIN || position > INT32_MAX) ThrowListPosition();
  return static_cast<int>(position);
}

void ThrowListPosition(std::u16string_view name) {
  throw ArgumentOutOfRangeException(std::u16string(name), u"The position is outside the list.");
}

void ThrowNoSuchProperty(std::u16string_view property, const Type& type) {
  throw Exception(u"The type '" + std::u16string(type.FullName()) + u"' has no property '" +
                  std::u16string(property) + u"'.");
}

}  // namespace Calvaron::Framework::Detail
