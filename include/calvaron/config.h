/// @file
/// Configuration files: INI files read, edited and written back with their layout, profile-style INI access, commented key-value files and application settings.
#pragma once

#include <calvaron/platform.h>
