/// @file
/// Application environment: application paths and portable mode, directory walking, temporary files, process and system functions, file and path utilities, data access and date and geometry functions.
#pragma once

#include <calvaron/platform.h>
