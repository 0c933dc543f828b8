/// @file
/// Reflection, services, type conversion and resources: the service locator and shared instances, plug-in loading, member access by name, type converters, resources and data member accessors.
#pragma once

#include <calvaron/platform.h>
