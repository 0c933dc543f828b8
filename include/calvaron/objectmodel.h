/// @file
/// Domain object model: identifier generators and identified objects; the domain item
/// base, identity maps, repositories, entity relations and whole-object persistence
/// join them as they are built.
#pragma once

#include <calvaron/platform.h>

#include <calvaron/objectmodel/identifiers.h>
