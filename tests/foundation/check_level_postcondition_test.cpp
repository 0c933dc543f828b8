// Built with DBC_CHECK_POSTCONDITION (tests/foundation/CMakeLists.txt).
#include "check_levels.h"

namespace CheckLevels {

Probe PostconditionLevel() { return RunLevelProbe(); }

}  // namespace CheckLevels
