// Built with DBC_CHECK_ALL (tests/foundation/CMakeLists.txt).
#include "check_levels.h"

namespace CheckLevels {

Probe AllLevel() { return RunLevelProbe(); }

}  // namespace CheckLevels
