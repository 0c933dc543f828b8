/// @file
/// Undo/redo history: recording, grouping, merging and replaying reversible actions, and the lists and property setters that record their edits (namespace Calvaron::Framework::ComponentModel).
#pragma once

#include <calvaron/platform.h>
