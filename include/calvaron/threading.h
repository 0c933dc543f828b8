/// @file
/// Threading and synchronisation.
///
/// - `<calvaron/threading/locks.h>`: `TimedLock` (named, re-entrant, gives up after a
///   timeout), `OrderedLock` (a timed lock with a declared acquisition order that refuses
///   out-of-order takes before waiting), `ReadWriteLock` (shared and exclusive scopes),
///   their `LockHolder` and errors.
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
#include <calvaron/threading/locks.h>
