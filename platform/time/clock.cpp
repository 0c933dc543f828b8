#include <calvaron/platform/clock.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace Calvaron::Framework {

namespace {

constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

// The installed source; null means the system clock. The snapshot is replaced as a
// whole under a small lock (copying a shared_ptr is all a reader does inside it), so a
// reader never sees a half-installed function, and a reader still running an old source
// keeps it alive through its own reference. The flag lets the common case, no source,
// skip the lock.
struct InstalledSource {
  std::mutex mutex;
  std::shared_ptr<const Clock::Source> source;
  std::atomic<bool> present{false};
};

// Never destroyed, so that clocks read during static destruction still work.
InstalledSource& Installed() noexcept {
  static InstalledSource* const installed = new InstalledSource;
  return *installed;
}

std::shared_ptr<const Clock::Source> MakeShared(Clock::Source source) {
  if (!source) return nullptr;
  return std::make_shared<const Clock::Source>(std::move(source));
}

}  // namespace

DateTime Clock::SystemUtcNow() noexcept {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  std::int64_t ticks = UnixEpochTicks + since / 100;
  if (ticks < 0) ticks = 0;
  if (ticks > DateTime::MaxTicks) ticks = DateTime::MaxTicks;
  return DateTime(ticks, DateTimeKind::Utc);
}

DateTime Clock::UtcNow() {
  InstalledSource& installed = Installed();
  if (!installed.present.load(std::memory_order_acquire)) return SystemUtcNow();
  std::shared_ptr<const Source> source;
  {
    const std::lock_guard<std::mutex> lock(installed.mutex);
    source = installed.source;
  }
  if (!source) return SystemUtcNow();
  const DateTime value = (*source)();
  switch (value.Kind()) {
    case DateTimeKind::Utc:
      return value;
    case DateTimeKind::Local:
      return value.ToUniversalTime();
    case DateTimeKind::Unspecified:
      break;
  }
  return DateTime::SpecifyKind(value, DateTimeKind::Utc);
}

std::shared_ptr<const Clock::Source> Clock::Exchange(
    std::shared_ptr<const Source> source) noexcept {
  InstalledSource& installed = Installed();
  const std::lock_guard<std::mutex> lock(installed.mutex);
  installed.present.store(source != nullptr, std::memory_order_release);
  installed.source.swap(source);
  return source;
}

void Clock::SetSource(Source source) { Exchange(MakeShared(std::move(source))); }

void Clock::ResetSource() noexcept { Exchange(nullptr); }

bool Clock::HasSource() noexcept {
  return Installed().present.load(std::memory_order_acquire);
}

std::int64_t Clock::MonotonicTicks() noexcept {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

Clock::ScopedSource::ScopedSource(Source source)
    : previous_(Exchange(MakeShared(std::move(source)))) {}

Clock::ScopedSource::ScopedSource(DateTime fixed)
    : ScopedSource(Source([fixed] { return fixed; })) {}

Clock::ScopedSource::~ScopedSource() { Exchange(std::move(previous_)); }

Stopwatch Stopwatch::StartNew() noexcept {
  Stopwatch watch;
  watch.Start();
  return watch;
}

void Stopwatch::Start() noexcept {
  if (running_) return;
  startedAt_ = Clock::MonotonicTicks();
  running_ = true;
}

void Stopwatch::Stop() noexcept {
  if (!running_) return;
  elapsed_ += Clock::MonotonicTicks() - startedAt_;
  running_ = false;
}

void Stopwatch::Reset() noexcept {
  elapsed_ = 0;
  running_ = false;
}

void Stopwatch::Restart() noexcept {
  elapsed_ = 0;
  startedAt_ = Clock::MonotonicTicks();
  running_ = true;
}

std::int64_t Stopwatch::ElapsedTicks() const noexcept {
  return running_ ? elapsed_ + (Clock::MonotonicTicks() - startedAt_) : elapsed_;
}

}  // namespace Calvaron::Framework
