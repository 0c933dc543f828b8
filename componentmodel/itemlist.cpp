// The out-of-line parts of the item list contracts (the lists themselves are templates).
#include <calvaron/componentmodel/itemlist.h>

namespace Calvaron::Framework::ComponentModel {

IItemList::~IItemList() = default;

}  // namespace Calvaron::Framework::ComponentModel
