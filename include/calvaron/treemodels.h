/// @file
/// Tree models: the hierarchy-model contract for tree views, concrete models over lists, files and dictionaries, and stand-alone tree nodes.
#pragma once

#include <calvaron/platform.h>
