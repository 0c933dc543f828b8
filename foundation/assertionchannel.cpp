#include <calvaron/foundation/assertionchannel.h>
#include <calvaron/platform/text.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Calvaron::Framework {

namespace {

using HandlerPtr = std::shared_ptr<const AssertionChannel::Handler>;

// An immutable handler swapped as a whole: a report takes its own reference under the
// lock and calls the handler outside it, so a concurrent SetHandler never destroys the
// handler under a running report, and a handler may itself report or swap. Null means
// the default. Reports are rare, so a plain mutex serves better than a lock-free
// pointer.
struct HandlerSlot {
  std::mutex mutex;
  HandlerPtr handler;
};

// Never destroyed, so that checks failing in destructors of other statics still report.
HandlerSlot& CurrentHandler() noexcept {
  static HandlerSlot* const slot = new HandlerSlot();
  return *slot;
}

HandlerPtr LoadHandler() noexcept {
  HandlerSlot& slot = CurrentHandler();
  std::lock_guard lock(slot.mutex);
  return slot.handler;
}

}  // namespace

void AssertionChannel::Report(bool condition, std::u16string_view text) noexcept {
  if (condition) return;
  try {
    const HandlerPtr handler = LoadHandler();
    if (handler) {
      (*handler)(text);
      return;
    }
  } catch (...) {
    // The channel is a diagnostic aid; a failing handler must not turn a report into
    // an error of the checked code.
    return;
  }
  WriteToStandardError(text);
}

AssertionChannel::Handler AssertionChannel::SetHandler(Handler handler) {
  HandlerPtr next;
  if (handler) next = std::make_shared<const Handler>(std::move(handler));
  HandlerPtr previous;
  {
    HandlerSlot& slot = CurrentHandler();
    std::lock_guard lock(slot.mutex);
    previous = std::exchange(slot.handler, std::move(next));
  }
  return previous ? *previous : Handler();
}

void AssertionChannel::WriteToStandardError(std::u16string_view text) noexcept {
  try {
    std::string line = ToUtf8(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Nothing sensible is left to do when even the message cannot be built.
  }
}

}  // namespace Calvaron::Framework
