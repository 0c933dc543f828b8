/// @file
/// Undo/redo history: recording, grouping, merging and replaying reversible actions,
/// and the lists and property setters that record their edits.
///
/// - `HistoryManager` keeps the undo and redo lists of closed groups, opens nested
///   groups, and undoes, redoes and rolls back (historymanager.h).
/// - Actions: `IHistoryAction`, `DelegateHistoryAction`, `PropertyHistoryAction`
///   (historyaction.h) and `HistoryActionGroup` (historyactiongroup.h).
/// - Producers: `HistoryTrackableList<T>` records list edits (historytrackablelist.h);
///   `HistoryExtensions` stores properties and records their old values
///   (historyextensions.h); `EditContext` reverts or commits whole edits
///   (editcontext.h).
/// - Contracts: `IHistoryTrackable`, `IModifiable`, `IExecutable`.
///
/// @code
/// auto history = std::make_shared<HistoryManager>();
/// auto rows = std::make_shared<HistoryTrackableList<int>>(history);
/// {
///   auto group = Using(history->BeginGroup(u"Fill"));
///   rows->Add(1);
///   rows->Add(2);
/// }
/// history->Undo();   // rows is empty
/// history->Redo();   // 1, 2
/// @endcode
///
/// `HistoryActionGroup`, `IHistoryTrackable` and `HistoryTrackableList<T>` live in
/// `Calvaron::Framework`; the other types in `Calvaron::Framework::ComponentModel`.
/// Everything belongs to the thread of the recorded objects.
#pragma once

#include <calvaron/platform.h>

#include <calvaron/history/editcontext.h>
#include <calvaron/history/executable.h>
#include <calvaron/history/historyaction.h>
#include <calvaron/history/historyactiongroup.h>
#include <calvaron/history/historyextensions.h>
#include <calvaron/history/historymanager.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/history/historytrackablelist.h>
#include <calvaron/history/modifiable.h>
