/// @file
/// Text and formatting: the named-placeholder formatter, string utilities and case conversion, text protection, exact decimal text of floating-point numbers, unique names, parsing and escapes.
#pragma once

#include <calvaron/platform.h>
