// Built with DBC_CHECK_PRECONDITION (tests/foundation/CMakeLists.txt).
#include "check_levels.h"

namespace CheckLevels {

Probe PreconditionLevel() { return RunLevelProbe(); }

}  // namespace CheckLevels
