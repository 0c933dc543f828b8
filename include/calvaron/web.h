/// @file
/// Web and HTTP: URL and HTML encoding and decoding, query strings, form posts and web request utilities (namespace Calvaron::Web).
#pragma once

#include <calvaron/platform.h>
