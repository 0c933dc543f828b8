/// @file
/// `EventArgs`: the base of event data.
///
/// Every event of the library passes its data as a class derived from `EventArgs`
/// (`PropertyChangedEventArgs`, `ListChangedEventArgs`, ...). `EventArgs` itself carries
/// nothing; events without data of their own raise it with `EventArgs::Empty()`:
///
/// @code
/// Event<EventArgs> Began;
/// Began.Raise(this, EventArgs::Empty());
/// @endcode
///
/// The class is polymorphic, so a handler can ask the data it receives for a richer
/// interface with `dynamic_cast` (for instance a list-changed notification that also
/// carries the affected item).
#pragma once

#include <calvaron/platform/export.h>

namespace Calvaron::Framework {

/// Base of event data; holds nothing. Copyable, so derived data can be copied.
class CALVARON_API EventArgs {
 public:
  EventArgs() noexcept = default;
  virtual ~EventArgs();
  EventArgs(const EventArgs&) noexcept = default;
  EventArgs& operator=(const EventArgs&) noexcept = default;
  EventArgs(EventArgs&&) noexcept = default;
  EventArgs& operator=(EventArgs&&) noexcept = default;

  /// The shared empty event data, for events that carry no data. Since `EventArgs`
  /// holds no state, the one instance may be passed from any thread at the same time.
  static EventArgs& Empty() noexcept;
};

}  // namespace Calvaron::Framework
