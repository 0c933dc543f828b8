/// @file
/// Threading and synchronisation: the custom thread pool, ordered and timed locks, the abortable work-item pool, asynchronous tasks, timers, the parallel loop and the priority task queue.
#pragma once

#include <calvaron/platform.h>
