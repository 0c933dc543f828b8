/// @file
/// The runtime layer: text, errors, values, the type catalogue, events, time, streams and
/// culture, on which every subsystem of the library stands.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/text.h>
