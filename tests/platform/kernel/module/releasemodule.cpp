// A plug-in built without the debug switch: its module marker says so.
#include <calvaron/platform/module.h>

CALVARON_MODULE(CALVARON_MODULE_NAME, u"3.0.0.0") {}
