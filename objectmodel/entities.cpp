/*
 * Defines the defaulted destructor of IOrdered outside its class.
 */
#include <calvaron/objectmodel/entityservice.h>

namespace Calvaron::ObjectModel {

IOrdered::~IOrdered() = default;

}  // namespace Calvaron::ObjectModel
