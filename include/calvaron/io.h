/// @file
/// Binary data, streams and buffers: endian conversion, binary readers and writers, the caching buffer manager, stream adapters and utilities, the directory package format and native memory blocks.
#pragma once

#include <calvaron/platform.h>
