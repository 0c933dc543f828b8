#include <calvaron/platform/attribute.h>

namespace Calvaron::Framework {

Attribute::~Attribute() = default;

}  // namespace Calvaron::Framework
