// Out-of-line errors of the list templates, so that their messages live in one place.
#include <calvaron/componentmodel/listbase.h>

namespace Calvaron::Framework::Detail {

void ThrowItemListIndex(std::u16string_view paramName) {
  throw ArgumentOutOfRangeException(std::u16string(paramName),
                                    u"The position is outside the list.");
}

void ThrowItemListReadOnly() { throw NotSupportedException(u"The list is read-only."); }

void ThrowItemListTooLong() {
  throw OverflowException(u"The list cannot hold more items than an int position can reach.");
}

void ThrowItemListValueType(std::exception_ptr inner) {
  throw ArgumentException(u"The value does not have the list's item type.", u"value",
                          std::move(inner));
}

}  // namespace Calvaron::Framework::Detail
