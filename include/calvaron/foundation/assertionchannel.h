/// @file
/// The diagnostic assertion channel: where failed checks are reported instead of raised.
///
/// `Check` hands its text to this channel while `Check::UseAssertions()` is on, and the
/// deprecated `Check::Trace...` forms always do. By default the channel writes the text
/// and a line break to standard error as UTF-8; a program can route it elsewhere (its
/// log, a test recorder, a debugger break) with `AssertionChannel::SetHandler`. The
/// channel never raises: an error from a handler is dropped.
///
/// @code
/// auto previous = AssertionChannel::SetHandler(
///     [](std::u16string_view text) { myLog.Warn(text); });
/// ...
/// AssertionChannel::SetHandler(std::move(previous));   // restore
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <functional>
#include <string_view>

namespace Calvaron::Framework {

/// Process-wide sink of failed diagnostic checks. Static only.
class CALVARON_API AssertionChannel final {
 public:
  /// Receives the text of one failed check. May be called from any thread, also
  /// concurrently; an error it raises is dropped.
  using Handler = std::function<void(std::u16string_view text)>;

  AssertionChannel() = delete;

  /// Reports `text` to the current handler when `condition` is false; does nothing
  /// when it is true. Never raises: an error from the handler (or from writing to
  /// standard error) is swallowed.
  static void Report(bool condition, std::u16string_view text) noexcept;

  /// Installs `handler` for every thread and returns the one it replaces (an empty
  /// handler when the default was in use). An empty `handler` restores the default,
  /// which writes to standard error. The swap is atomic: a report running concurrently
  /// goes wholly to the old or wholly to the new handler, and a replaced handler is
  /// kept alive until reports that started with it have finished.
  static Handler SetHandler(Handler handler);

  /// The default handler: writes `text` and a line break to standard error in UTF-8.
  static void WriteToStandardError(std::u16string_view text) noexcept;
};

}  // namespace Calvaron::Framework
