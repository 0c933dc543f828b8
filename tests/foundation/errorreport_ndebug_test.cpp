// Built with NDEBUG (tests/foundation/CMakeLists.txt), like release builds of client code.
#include <calvaron/foundation/errorreport.h>

#include <stdexcept>

namespace Calvaron::Framework {

int DebugReportArgumentsEvaluatedWithNdebug() {
  int evaluated = 0;
  [[maybe_unused]] auto error = [&evaluated]() -> const std::exception& {
    static const std::runtime_error e("e");
    ++evaluated;
    return e;
  };
  CALVARON_DEBUG_REPORT(error(), u"text");
  return evaluated;
}

}  // namespace Calvaron::Framework
