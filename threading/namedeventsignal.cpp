/*
 * Sets named events that already exist, reporting exceptions rather than passing them on; a static
 * flag keeps later calls from repeating one fixed event.
 */
#include <calvaron/threading/namedeventsignal.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/namedsync.h>

#include <atomic>

namespace Calvaron::Framework::Threading {

void NamedEventSignal::Signal(std::u16string_view name) noexcept {
  try {
    if (auto event = NamedEvent::OpenExisting(name)) event->Set();
  } catch (...) {
    ErrorReport::Report(std::current_exception());
  }
}

void NamedEventSignal::SignalOnce() noexcept {
  static std::atomic<bool> signalled{false};
  if (signalled.load()) return;
  // Stored before the attempt, so later calls do not retry even when no event was opened.
  signalled.store(true);
  Signal(OnceEventName);
}

}  // namespace Calvaron::Framework::Threading
