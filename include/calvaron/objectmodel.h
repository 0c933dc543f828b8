/// @file
/// Domain object model: the domain item base, identity maps, repositories, entity relations, identifier generators and whole-object persistence to XML and binary files.
#pragma once

#include <calvaron/platform.h>
