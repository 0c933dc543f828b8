/// @file
/// Collections, comparers and algorithms: the random-access queue, ranges, LRU cache, extended lists and dictionaries, comparers, sorting, sequence operations, list views and sets.
#pragma once

#include <calvaron/platform.h>
