/// @file
/// Foundation: contract checks, the library's own error types, the change-notification
/// contracts, the owner-thread dispatcher and the swallowed-error hook.
///
/// - `Check` (check.h): design-by-contract checks `Require`, `Ensure`, `Invariant` and
///   `Assert`, raising `PreconditionException` and its siblings (exceptions.h) or
///   reporting to the `AssertionChannel` (assertionchannel.h); the `CALVARON_REQUIRE`
///   family of macros follows the `DBC_CHECK_*` build switches of the calling code.
/// - `ImpossibleException` and `ComponentModel::UserCancelException` for client code.
/// - `ErrorReport` (errorreport.h): the hook through which every error that library code
///   swallows passes.
/// - Change-notification contracts (namespace `Calvaron::Framework::ComponentModel`),
///   shared by observable objects, lists, the history and tree models:
///   `INotifyPropertyChanged` and `PropertyChangedEventArgs`
///   (notifypropertychanged.h); `ListChangedType`, `ListChangedEventArgs` and
///   `IItemProvider` (listchanged.h); the binding-list contracts (bindinglist.h); plain
///   event data such as `ItemEventArgs<T>` and `ValueChangedEventArgs<T>`
///   (genericeventargs.h); disposable scopes (`IDisposable`, `DisposableAction`,
///   `Using`, from the runtime layer).
/// - `Log` (log.h), `ILogger`/`TextWriterLogger`/`ConsoleWriter` (logger.h), `Globals`
///   (globals.h): the logging facade, the current logger and the registry by type;
///   `Profiler`/`PerformanceTimer` (profiler.h): debug-only diagnostics.
/// - `ISynchronizeInvoke` and `Dispatcher` (synchronizeinvoke.h, dispatcher.h): running
///   work on the thread that owns a set of objects.
///
/// @code
/// void Transfer(Account& from, Account& to, int amount) {
///   Check::Require(amount > 0, u"amount must be positive");     // always checked
///   CALVARON_INVARIANT(from.Balance() >= 0);                    // only with a switch
///   ...
/// }
/// @endcode
#pragma once

#include <calvaron/platform.h>

#include <calvaron/foundation/assertionchannel.h>
#include <calvaron/foundation/bindinglist.h>
#include <calvaron/foundation/check.h>
#include <calvaron/foundation/dispatcher.h>
#include <calvaron/foundation/errorreport.h>
#include <calvaron/foundation/exceptions.h>
#include <calvaron/foundation/genericeventargs.h>
#include <calvaron/foundation/globals.h>
#include <calvaron/foundation/listchanged.h>
#include <calvaron/foundation/log.h>
#include <calvaron/foundation/logger.h>
#include <calvaron/foundation/notifypropertychanged.h>
#include <calvaron/foundation/profiler.h>
#include <calvaron/foundation/synchronizeinvoke.h>
#include <calvaron/platform/disposable.h>
