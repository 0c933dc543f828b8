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
