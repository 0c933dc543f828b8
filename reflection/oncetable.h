// A table of values made at most once per key, shared between threads.
//
// The table lock is held only to find or add a key's slot; a value is made under the
// slot's own lock, so a constructor may use the table again for other keys (services
// whose constructors ask for other services). A thread that asks for the key it is
// making itself gets `InvalidOperationException` instead of a deadlock. Threads asking
// for a key while another thread makes it wait and then share the made value.
#pragma once

#include <calvaron/platform/exceptions.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Calvaron::Framework::Detail {

template <class Key, class V, class Hash = std::hash<Key>>
class OnceTable {
 public:
  /// The value kept for `key`, or the result of `make()`. A result that `keep` rejects
  /// (a null service) is returned but not kept, so the next call makes a new one. When
  /// `make` raises, nothing is kept and the error propagates. `recursionMessage()` gives
  /// the text of the error for a thread that asks for the key it is making.
  template <class Make, class Keep, class Message>
  V GetOrMake(const Key& key, Make&& make, Keep&& keep, Message&& recursionMessage) {
    const std::shared_ptr<Slot> slot = SlotFor(key);
    // Only this thread can have stored its own id, so a stale read never matches.
    if (slot->maker.load(std::memory_order_acquire) == std::this_thread::get_id()) {
      throw InvalidOperationException(recursionMessage());
    }
    std::lock_guard slotLock(slot->mutex);
    if (slot->value) return *slot->value;
    slot->maker.store(std::this_thread::get_id(), std::memory_order_release);
    struct ClearMaker {
      Slot& slot;
      ~ClearMaker() { slot.maker.store(std::thread::id(), std::memory_order_release); }
    } clear{*slot};
    V made = make();
    if (keep(made)) slot->value = made;
    return made;
  }

  /// The value kept for `key`, without making one. A thread asking while it makes the
  /// value itself gets nothing; other threads wait for the value being made.
  std::optional<V> Find(const Key& key) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(mutex_);
      auto found = slots_.find(key);
      if (found == slots_.end()) return std::nullopt;
      slot = found->second;
    }
    if (slot->maker.load(std::memory_order_acquire) == std::this_thread::get_id()) {
      return std::nullopt;
    }
    std::lock_guard slotLock(slot->mutex);
    return slot->value;
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::atomic<std::thread::id> maker{};
    std::optional<V> value;
  };

  std::shared_ptr<Slot> SlotFor(const Key& key) {
    std::lock_guard lock(mutex_);
    auto& slot = slots_[key];
    if (!slot) slot = std::make_shared<Slot>();
    return slot;
  }

  std::mutex mutex_;
  std::unordered_map<Key, std::shared_ptr<Slot>, Hash> slots_;
};

}  // namespace Calvaron::Framework::Detail
