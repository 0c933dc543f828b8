#include <calvaron/foundation/profiler.h>

#include <calvaron/platform/clock.h>
#include <calvaron/platform/text.h>

#include <string>

namespace Calvaron::Framework {

// --- PerformanceTimer ------------------------------------------------------------------

PerformanceTimer::PerformanceTimer(std::u16string_view name)
    : name_(name), startTicks_(Clock::MonotonicTicks()) {}

PerformanceTimer::~PerformanceTimer() = default;

TimeSpan PerformanceTimer::Elapsed() const noexcept {
  const std::int64_t stop = stopTicks_.load(std::memory_order_acquire);
  return TimeSpan((stop != 0 ? stop : Clock::MonotonicTicks()) - startTicks_);
}

void PerformanceTimer::Dispose() {
  // Monotonic ticks are positive, so 0 is free to mean "running". Only the first
  // dispose stores its time.
  std::int64_t running = 0;
  std::int64_t now = Clock::MonotonicTicks();
  if (now == 0) now = 1;
  stopTicks_.compare_exchange_strong(running, now, std::memory_order_acq_rel);
}

void PerformanceTimer::Log(std::u16string_view /*name*/) noexcept {}

PerformanceTimer& PerformanceTimer::Global() {
  static auto* global = new PerformanceTimer(GlobalName);
  return *global;
}

void PerformanceTimer::Stop(std::u16string_view /*name*/) { Global().Dispose(); }

// --- Profiler --------------------------------------------------------------------------

namespace {

struct Section {
  std::u16string name;
  Stopwatch watch;
};

Section& ThreadSection() {
  thread_local Section section;
  return section;
}

}  // namespace

void Profiler::BeginSection(std::u16string_view name) {
  auto& section = ThreadSection();
  section.name = name;
  section.watch.Restart();
}

void Profiler::EndSection() noexcept { ThreadSection().watch.Stop(); }

std::u16string Profiler::SectionName() { return ThreadSection().name; }

TimeSpan Profiler::SectionElapsed() noexcept { return ThreadSection().watch.Elapsed(); }

bool Profiler::IsSectionRunning() noexcept { return ThreadSection().watch.IsRunning(); }

void Profiler::Start() noexcept {}

void Profiler::Stop() noexcept {}

std::shared_ptr<PerformanceTimer> Profiler::CreateTimer(std::u16string_view name) {
  std::u16string full(TimerPrefix);
  full += name;
  return std::make_shared<PerformanceTimer>(full);
}

namespace {

// The last scope component of `scope` ("Ns::Outer<int>::Inner" gives "Inner"), without
// template arguments; empty when there is none.
std::string_view LastComponent(std::string_view scope) {
  while (!scope.empty() && scope.back() == '>') {
    int depth = 0;
    std::size_t i = scope.size();
    while (i > 0) {
      --i;
      if (scope[i] == '>') ++depth;
      if (scope[i] == '<' && --depth == 0) break;
    }
    if (depth != 0) return {};
    scope = scope.substr(0, i);
  }
  const auto colon = scope.rfind("::");
  if (colon != std::string_view::npos) scope.remove_prefix(colon + 2);
  const auto space = scope.find_last_of(" *&");
  if (space != std::string_view::npos) scope.remove_prefix(space + 1);
  return scope;
}

}  // namespace

std::u16string Profiler::CallerNameOf(std::string_view functionName) {
  const std::string operation = Detail::UnqualifiedFunctionName(functionName);
  if (operation.empty()) return {};
  // The operation's name stands right after "Type::" (possibly "Type<...>::"); its
  // last occurrence followed by the parameter list or template arguments is the one
  // that names it (earlier ones may be in the return type).
  std::string_view type;
  const std::string marker = "::" + operation;
  for (std::size_t at = functionName.rfind(marker); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : functionName.rfind(marker, at - 1)) {
    const std::size_t after = at + marker.size();
    if (after < functionName.size() && (functionName[after] == '(' || functionName[after] == '<')) {
      type = LastComponent(functionName.substr(0, at));
      break;
    }
  }
  std::u16string text;
  if (!type.empty()) {
    text = FromUtf8(type);
    text += CallerSeparator;
  }
  text += FromUtf8(operation);
  return text;
}

}  // namespace Calvaron::Framework
