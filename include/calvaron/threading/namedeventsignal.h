/// @file
/// `NamedEventSignal`: sets a named system-wide event that another process waits for.
///
/// @code
/// // In a second instance of the program: wake the first one, then quit.
/// NamedEventSignal::Signal(u"MyApp.Activate");
/// @endcode
///
/// The event is a `NamedEvent` (see `<calvaron/platform/namedsync.h>`); the waiting
/// process creates it and waits with `NamedEvent::Wait`.
#pragma once

#include <calvaron/platform/export.h>

#include <string_view>

namespace Calvaron::Framework::Threading {

/// Setting named events. Static only.
class CALVARON_API NamedEventSignal final {
 public:
  NamedEventSignal() = delete;

  /// The fixed event name `SignalOnce` sets.
  static constexpr std::u16string_view OnceEventName = u"Calvaron.Framework.SignalOnce";

  /// Opens the existing event `name`, sets it and closes it. Every error (above all: no
  /// such event, an invalid name) is ignored. Never raises.
  static void Signal(std::u16string_view name) noexcept;
  /// `Signal(OnceEventName)` the first time it is called in the process; nothing later.
  /// Two threads calling it at the same moment may both signal. Never raises.
  static void SignalOnce() noexcept;
};

}  // namespace Calvaron::Framework::Threading
