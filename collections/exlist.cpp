// The errors of the extended lists, kept out of line so the templates stay small.
#include <calvaron/collections/exlist.h>

#include <calvaron/platform/exceptions.h>

namespace Calvaron::Framework::Detail {

void ThrowPositionItemMissing() {
  throw ArgumentOutOfRangeException(u"positionItem", u"The list holds no item equal to the position item.");
}

}  // namespace Calvaron::Framework::Detail
