// Built with NDEBUG (tests/foundation/CMakeLists.txt), like release builds of client code.
#include <calvaron/foundation/log.h>
#include <calvaron/foundation/profiler.h>

#include <string>

namespace Calvaron::Framework {

// Returns how many macro arguments were evaluated, so 0 means that none were. CALVARON_CALLER_NAME
// has no argument to count; a non-empty result from it adds one instead.
int DebugLogArgumentsEvaluatedWithNdebug() {
  int evaluated = 0;
  [[maybe_unused]] auto count = [&evaluated] { return ++evaluated; };
  CALVARON_LOG_DEBUG(count());
  CALVARON_LOG_DEBUG(count(), count());
  CALVARON_LOG_DEBUG_FORMATTED(u"{0}", count());
  // The extra parentheses make the comma expression a single macro argument that counts and then
  // yields the text.
  CALVARON_PROFILER_BEGIN_SECTION((count(), u"section"));
  CALVARON_PROFILER_END_SECTION();
  CALVARON_PROFILER_START();
  CALVARON_PROFILER_STOP();
  CALVARON_PERFORMANCE_TIMER((count(), u"timer"));
  CALVARON_PERFORMANCE_TIMER_STOP((count(), u"stop"));
  const std::u16string caller = CALVARON_CALLER_NAME();
  return caller.empty() ? evaluated : evaluated + 1;
}

}  // namespace Calvaron::Framework
