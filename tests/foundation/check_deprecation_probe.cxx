// Compiled by check_deprecation.cmake, not part of the test executable: each deprecated
// form must warn with its exact text, and the current forms must not warn.
#include <calvaron/foundation/check.h>

void CallEveryForm() {
  using Calvaron::Framework::Check;
  Check::Require(true);
  Check::Ensure(true, u"m");
  Check::Invariant(true);
  Check::Assert(true, u"m", nullptr);
  Check::TraceRequire(true);
  Check::TraceEnsure(true, u"m");
  Check::TraceInvariant(true);
  Check::TraceAssert(true, u"m");
}
