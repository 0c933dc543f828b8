/// @file
/// Observable objects and binding lists (namespace Calvaron::Framework::ComponentModel).
///
/// - `Transactor`: a nesting counter of begin/end scopes that reports when the outermost
///   scope opens and closes; lists, the history and domain items batch their work with
///   it.
/// - `ObservableObject`: the base class of objects that announce property changes
///   (`INotifyPropertyChanged`), with compare-and-store setters (`SetProperty`), a
///   suspension scope that drops announcements and an update scope that collects them,
///   each name once, until the outermost scope closes.
/// - `PropertyChangedUtility`: whether a notification concerns a given property.
/// - `ListBase<T>`: a list whose changes pass through four overridable steps.
/// - `BindingList<T>`: the observable list (`IBindingList`, add-new protocol, item
///   property changes forwarded as `ItemChanged`, `ListChangeTransactor` batching).
/// - `AdvancedList<T>`: sorting by several properties (`IBindingListView`) with
///   `PropertyComparer<T>` and `PropertyComparerCollection<T>`.
/// - `ItemList<T>`: batched range operations, moves of items and selections, in-place
///   sorting and delivery of notifications on an owner thread (`IItemList`).
/// - `BindingListProxy`, `ItemViewBindingList<T>`, `CompositeBindingList`: binding lists
///   over a replaceable inner list or over several lists, delivering on an owner thread
///   waiting or queued (`bindinglistviews.h`).
/// - Item providers, predicators, data resources, `ItemInfo<T>`, `ItemInfoList<T>`,
///   `Pair`, `ItemAspect<T>` (`itemproviders.h`); `ActionCommand` and `ActivationState`
///   (`commands.h`).
///
/// @code
/// auto person = std::make_shared<Person>();           // a subclass of ObservableObject
/// person->PropertyChanged += [](Object*, PropertyChangedEventArgs& e) { ... };
/// {
///   auto update = Using(person->PropertyUpdater()->Begin());
///   person->SetName(u"Ada");
///   person->SetName(u"Ada Lovelace");
/// }                                                     // one "Name" notification
/// @endcode
///
/// The objects of this layer belong to the thread that uses them; only subscribing and
/// unsubscribing event handlers is safe from any thread.
#pragma once

#include <calvaron/foundation.h>

#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/componentmodel/propertychangedutility.h>
#include <calvaron/componentmodel/transactor.h>
#include <calvaron/componentmodel/listbase.h>
#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/componentmodel/propertycomparer.h>
#include <calvaron/componentmodel/advancedlist.h>
#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/componentmodel/bindinglistviews.h>
#include <calvaron/componentmodel/commands.h>
#include <calvaron/componentmodel/itemproviders.h>
