/*
 * Defines the two attribute classes' defaulted destructors out of line.
 */
#include <calvaron/platform/attribute.h>

namespace Calvaron::Framework {

Attribute::~Attribute() = default;

BrowsableAttribute::~BrowsableAttribute() = default;

}  // namespace Calvaron::Framework
