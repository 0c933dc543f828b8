// Private to the platform threading sources: the pieces of the interruption machinery
// that the shared pool needs.
#pragma once

#include <calvaron/platform/thread.h>

#include <memory>

namespace Calvaron::Framework::Detail {

/// The innermost open interruption scope of the calling thread, or null.
InterruptionState* CurrentInterruptionState() noexcept;
/// A new scope state owned by the calling thread.
std::shared_ptr<InterruptionState> MakeInterruptionState();
/// Requests interruption of an open scope; false when it has closed.
bool RequestInterruption(InterruptionState& state) noexcept;

/// The shared pool's view of a signal's registered waits.
struct WaitHandleAccess {
  static void AddRegistration(WaitHandle& handle) noexcept;
  static void RemoveRegistration(WaitHandle& handle) noexcept;
};

/// Called by `WaitHandle::Set` when registered waits watch the signal: wakes the pool's
/// supervisor so it can serve them. Defined with the shared pool.
void WakeRegisteredWaits() noexcept;

}  // namespace Calvaron::Framework::Detail
