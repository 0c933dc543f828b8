#include <calvaron/foundation/genericeventargs.h>
#include <calvaron/foundation/listchanged.h>
#include <calvaron/foundation/notifypropertychanged.h>

namespace Calvaron::Framework::ComponentModel {

// Out-of-line destructors anchor the vtables of the contract types in the library.

PropertyChangedEventArgs::~PropertyChangedEventArgs() = default;

INotifyPropertyChanged::~INotifyPropertyChanged() = default;

ListChangedEventArgs::~ListChangedEventArgs() = default;

IItemProvider::~IItemProvider() = default;

ObjectEventArgs::~ObjectEventArgs() = default;

}  // namespace Calvaron::Framework::ComponentModel
