// Built with DBC_CHECK_INVARIANT (tests/foundation/CMakeLists.txt).
#include "check_levels.h"

namespace CheckLevels {

Probe InvariantLevel() { return RunLevelProbe(); }

}  // namespace CheckLevels
