/// @file
/// Threading and synchronisation.
///
/// - Locks (`threading/locks.h`): `TimedLock` (named, re-entrant, gives up after a
///   timeout), `OrderedLock` (a timed lock with a declared acquisition order that refuses
///   out-of-order takes before waiting), `ReadWriteLock` (shared and exclusive scopes),
///   their `LockHolder` and errors.
/// - Pools: `CustomThreadPool` and `WorkItem` (priorities, self-adjusting worker counts,
///   events around each item), `AbortableWorkPool` (items cancelled before they start or
///   interrupted at their next interruption point).
/// - Tasks: `AsyncTask` (one interruptible run at a time, cancellation and time-outs that
///   reach only their own run, named tasks), `TaskQueue` and `FIFOQueue<T>`,
///   `ThreadController` (a worker thread with stop requests and error events).
/// - Timers and loops: `PoolTimer` and `ComponentTimer` (`ITimer`), `ParallelLoop` with
///   `Progress`, and the system-wide `MutexScope` and `NamedEventSignal`.
///
/// Waits and sleeps of the library are interruption points: a cancelled or aborted run
/// stops at its next one with `ThreadInterruptedException`; code that never reaches one
/// runs to its end.
///
/// @code
/// TimedLock pool(u"buffer pool", 5000);
/// {
///   LockHolder hold = pool.Lock();  // LockTimeoutException after 5 s
///   // ... work on the pool ...
/// }                                 // released here, on every path
/// @endcode
#pragma once

#include <calvaron/platform.h>
#include <calvaron/threading/abortableworkpool.h>
#include <calvaron/threading/asynctask.h>
#include <calvaron/threading/customthreadpool.h>
#include <calvaron/threading/fifoqueue.h>
#include <calvaron/threading/locks.h>
#include <calvaron/threading/mutexscope.h>
#include <calvaron/threading/namedeventsignal.h>
#include <calvaron/threading/parallelloop.h>
#include <calvaron/threading/progress.h>
#include <calvaron/threading/taskqueue.h>
#include <calvaron/threading/threadcontroller.h>
#include <calvaron/threading/timers.h>
#include <calvaron/threading/workitem.h>
