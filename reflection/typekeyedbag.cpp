/*
 * Raises the two errors of a bag keyed by type, for a duplicate and for a missing value; neither
 * function returns, and both put the readable type name in the message.
 */
#include <calvaron/reflection/typekeyedbag.h>

#include <calvaron/platform/exceptions.h>

#include "demangle.h"

namespace Calvaron::Framework::Detail {

void ThrowBagTypePresent(const std::type_info& type) {
  throw ArgumentException(
      u"The bag already holds a value of type " + ReadableTypeName(type) + u".", u"value");
}

void ThrowBagTypeMissing(const std::type_info& type) {
  throw KeyNotFoundException(u"The bag holds no value of type " + ReadableTypeName(type) + u".");
}

}  // namespace Calvaron::Framework::Detail
