// Writing a property by name through the type catalogue, shared by the property action
// and the dirty-change helpers.
#pragma once

#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <string_view>

namespace Calvaron::Framework::Detail {

// Writes `value` through the public setter of the public instance property
// `propertyName` of `target`. Returns false, writing nothing, when there is no such
// property or it cannot be written publicly; errors of the setter and of converting the
// value propagate.
bool WritePublicProperty(Object& target, std::u16string_view propertyName, const Value& value);

}  // namespace Calvaron::Framework::Detail
