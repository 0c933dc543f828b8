/// @file
/// XML serialisation: the XML forms of the serialisable list and dictionary, and custom object serializers.
#pragma once

#include <calvaron/platform.h>
