#include <calvaron/foundation/errorreport.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <csignal>
#endif

namespace Calvaron::Framework {

// Report and Handle are deliberately empty but out of line: they are the breakpoint
// target for every error that the library swallows, so they must stay real functions.

bool ErrorReport::Handle(const std::exception& /*error*/) noexcept { return true; }

bool ErrorReport::Handle(const std::exception_ptr& /*error*/) noexcept { return true; }

void ErrorReport::Report(const std::exception& /*error*/) noexcept {}

void ErrorReport::Report(const std::exception_ptr& /*error*/) noexcept {}

void ErrorReport::Report(const std::exception& /*error*/, std::u16string_view /*text*/) noexcept {}

void ErrorReport::ReportAndBreak(const std::exception& error) noexcept {
  Report(error);
#if defined(__linux__)
  // Raised only when traced: an untraced SIGTRAP would kill the process.
  if (IsDebuggerAttached()) std::raise(SIGTRAP);
#endif
}

void ErrorReport::ReportAndBreak(const std::exception_ptr& error) noexcept {
  Report(error);
#if defined(__linux__)
  if (IsDebuggerAttached()) std::raise(SIGTRAP);
#endif
}

bool ErrorReport::IsDebuggerAttached() noexcept {
#if defined(__linux__)
  // C stdio rather than streams: this must not allocate through anything that throws.
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return false;
  bool traced = false;
  char line[256];
  constexpr char kKey[] = "TracerPid:";
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
      traced = std::strtol(line + sizeof kKey - 1, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(status);
  return traced;
#else
  return false;
#endif
}

}  // namespace Calvaron::Framework
