/*
 * Turns list-changed notifications into calls of one raise function, either on the calling thread
 * or through an ISynchronizeInvoke context. Deliver raises at once when there is no context or the
 * context needs no switch, blocks in Invoke when the caller wants to wait, and otherwise queues a
 * copy and posts a drain. A direct raise first drains the queue, so what was queued earlier comes
 * out ahead of it. Posted work shares ownership of the state and may outlive the delivery object;
 * Detach empties that state, so late work finds nothing to raise.
 */
#include <calvaron/componentmodel/listdelivery.h>

#include <calvaron/platform/exceptions.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

ValueItemListChangedEventArgs::~ValueItemListChangedEventArgs() = default;

}  // namespace Calvaron::Framework::ComponentModel

namespace Calvaron::Framework::Detail {

using ComponentModel::IItemProvider;
using ComponentModel::ListChangedEventArgs;
using ComponentModel::ListChangedType;

namespace {

// A negative index passes through unshifted. The sum is taken in 64 bits, so index 2147483647 with
// offset 1 gives 2147483648 and throws instead of wrapping. With a non-negative index the sum
// cannot fall below the int range, so only the upper end is tested.
int Shift(int index, int offset) {
  if (index < 0 || offset == 0) return index;
  const std::int64_t shifted = std::int64_t{index} + offset;
  if (shifted > INT32_MAX) throw OverflowException(u"The position does not fit in an int.");
  return static_cast<int>(shifted);
}

ListChangedEventArgs Shifted(const ListChangedEventArgs& data, int offset) {
  switch (data.ListChangedType()) {
    case ListChangedType::Reset:
      return data;
    case ListChangedType::ItemMoved:
      return ListChangedEventArgs(data.ListChangedType(), Shift(data.NewIndex(), offset),
                                  Shift(data.OldIndex(), offset));
    case ListChangedType::ItemChanged:
      return ListChangedEventArgs(data.ListChangedType(), Shift(data.NewIndex(), offset),
                                  data.PropertyDescriptor());
    default:
      return ListChangedEventArgs(data.ListChangedType(), Shift(data.NewIndex(), offset),
                                  Shift(data.OldIndex(), offset));
  }
}

}  // namespace

// Shifted yields a plain ListChangedEventArgs, which would lose an item carried by data. The item
// is therefore read from the original through IItemProvider and put into a
// ValueItemListChangedEventArgs.
std::unique_ptr<ListChangedEventArgs> CopyListChanged(const ListChangedEventArgs& data,
                                                      int offset) {
  ListChangedEventArgs copy = Shifted(data, offset);
  if (const auto* provider = dynamic_cast<const IItemProvider*>(&data)) {
    return std::make_unique<ComponentModel::ValueItemListChangedEventArgs>(copy,
                                                                           provider->Item());
  }
  return std::make_unique<ListChangedEventArgs>(copy);
}

// `raising` is held while handlers run and by `Detach`, so a list being destroyed waits
// for a raising in progress and nothing is raised after it. It is recursive because
// handlers on the owner thread may change the list again. `queueMutex` guards only the
// queue, so a sending thread never waits for handlers when it queues.
struct ListChangedDelivery::State {
  std::recursive_mutex raising;
  std::mutex queueMutex;
  std::deque<std::unique_ptr<ListChangedEventArgs>> queue;
  Raiser raise;
  Copier copy;

  void Drain() {
    std::lock_guard lock(raising);
    DrainHeld();
  }
  void DrainThenRaise(ListChangedEventArgs& data) {
    std::lock_guard lock(raising);
    DrainHeld();
    if (raise) raise(data);
  }

 private:
  // The caller must hold `raising`. An entry leaves the queue before it is raised, so a nested
  // drain from a handler goes on with the next one; when a raise throws, the rest stays queued.
  void DrainHeld() {
    while (raise) {
      std::unique_ptr<ListChangedEventArgs> next;
      {
        std::lock_guard lock(queueMutex);
        if (queue.empty()) return;
        next = std::move(queue.front());
        queue.pop_front();
      }
      raise(*next);
    }
  }
};

ListChangedDelivery::ListChangedDelivery(Raiser raise, Copier copy)
    : state_(std::make_shared<State>()) {
  state_->raise = std::move(raise);
  state_->copy = copy != nullptr ? copy
                                 : [](const ListChangedEventArgs& data) {
                                     return CopyListChanged(data);
                                   };
}

ListChangedDelivery::~ListChangedDelivery() { Detach(); }

void ListChangedDelivery::Deliver(ComponentModel::ISynchronizeInvoke* context, bool hasHandlers,
                                  bool waiting, ListChangedEventArgs& data) {
  if (context == nullptr) {
    state_->DrainThenRaise(data);
    return;
  }
  if (!hasHandlers) return;
  if (!context->InvokeRequired()) {
    state_->DrainThenRaise(data);
    return;
  }
  auto state = state_;
  if (waiting) {
    // Capturing data by reference works only because Invoke does not return before the call has
    // run.
    context->Invoke([state, &data] { state->DrainThenRaise(data); });
    return;
  }
  std::unique_ptr<ListChangedEventArgs> copy = state->copy(data);
  ListChangedEventArgs* queued = copy.get();
  {
    std::lock_guard lock(state->queueMutex);
    state->queue.push_back(std::move(copy));
  }
  try {
    context->BeginInvoke([state] { state->Drain(); });
  } catch (...) {
    // The dispatcher refused the work: the notification is not left behind to surface
    // out of order later.
    std::lock_guard lock(state->queueMutex);
    // Matched by address alone: a drain may already have raised and freed the entry, so the
    // pointer must not be dereferenced.
    for (auto it = state->queue.begin(); it != state->queue.end(); ++it) {
      if (it->get() == queued) {
        state->queue.erase(it);
        break;
      }
    }
    throw;
  }
}

void ListChangedDelivery::Flush() { state_->Drain(); }

void ListChangedDelivery::Detach() noexcept {
  // Declared ahead of the locks, so the dropped entries and the old raise function are destroyed
  // after both mutexes are released.
  std::deque<std::unique_ptr<ListChangedEventArgs>> dropped;
  Raiser raise;
  {
    std::lock_guard lock(state_->raising);
    raise = std::move(state_->raise);
    state_->raise = nullptr;
    std::lock_guard queueLock(state_->queueMutex);
    dropped.swap(state_->queue);
  }
}

}  // namespace Calvaron::Framework::Detail
