/// @file
/// `Event<Args>`: an ordered list of handlers, raised by its owner.
///
/// An event is a public member of the object that raises it. Handlers are `Delegate`s
/// (see delegate.h): `void(Object* sender, Args& e)`, or plain callbacks `void()` for
/// `Event<>`.
///
/// @code
/// class Model : public Object {
///  public:
///   Event<PropertyChangedEventArgs> PropertyChanged;
///  protected:
///   virtual void OnPropertyChanged(std::u16string_view name) {
///     if (PropertyChanged.HasHandlers()) PropertyChanged.Raise(this, PropertyChangedEventArgs(name));
///   }
/// };
///
/// model.PropertyChanged += Delegate<PropertyChangedEventArgs>(&view, &View::OnChanged);
/// model.PropertyChanged.Subscribe(&view, &View::OnChanged);      // the same
/// model.PropertyChanged -= Delegate<PropertyChangedEventArgs>(&view, &View::OnChanged);
/// ScopedSubscription token = model.PropertyChanged.SubscribeScoped(
///     [](Object*, PropertyChangedEventArgs& e) { Log(e.PropertyName()); });
/// @endcode
///
/// Semantics:
/// - Subscribing appends; a handler subscribed twice is called twice. Unsubscribing
///   removes the most recent equal subscription and does nothing when there is none.
/// - Raising calls the handlers in subscription order on the raising thread. An error
///   raised by a handler propagates to the raiser and the handlers after it are not
///   called.
/// - Raising works on a snapshot of the handler list taken when it starts: a handler
///   subscribed during a raise is called from the next raise on; a handler unsubscribed
///   during a raise before its turn is still called by that raise (a weak binding whose
///   target died in the meantime is skipped). To stop a handler that another handler of
///   the same raise may destroy, bind it weakly.
/// - Subscribing, unsubscribing and raising are safe from any thread at the same time.
///   The handler list is copied on every change and published atomically; a raise
///   marks itself in a slot of its thread (no atomic read-modify-write), and a list
///   that was replaced while raises were running is freed by the last of them. Raising
///   an event without handlers costs one load and a branch. A change of subscriptions
///   that frees a list costs one process-wide memory barrier (a system call, about a
///   microsecond) once threads other than the caller's have raised events.
/// - A handler's function object, and what it captures, is destroyed when its
///   subscription is removed, or, when raises were running at that moment, when the last
///   of them ends.
/// - Lifetime: the event must outlive its raises (a handler must not destroy the
///   event's owner while it is raised), and a handler's target must outlive its
///   subscription: unsubscribe in the target's destructor, keep a `ScopedSubscription`
///   there, or bind weakly (`Delegate<Args>::Weak`). Only the weak binding also covers a
///   target that dies on another thread during a raise, since the call holds a strong
///   reference. A lambda that captures a `std::shared_ptr` to the event's owner makes a
///   cycle that keeps both alive forever; capture a `std::weak_ptr`.
#pragma once

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework {

class ScopedSubscription;

namespace Detail {

/// A process-wide unique, non-zero subscription number.
CALVARON_API std::uint64_t NextSubscriptionId() noexcept;

/// Handler lists taken out of an event, to be freed once no lock is held (freeing runs
/// the destructors of function objects, which may call into events again).
struct EventGarbage {
  void* list = nullptr;
  void (*destroy)(void* list) noexcept = nullptr;
  void Dispose() noexcept {
    if (list != nullptr) destroy(std::exchange(list, nullptr));
  }
};

/// Joins the `ScopedSubscription`s of one event to it. Shared by the event and its
/// tokens, so a token finds out safely whether its event still exists.
struct CALVARON_API EventLink {
  std::mutex mutex;
  void* event = nullptr;  // null once the event is destroyed; guarded by mutex
  EventGarbage (*remove)(void* event, std::uint64_t id) noexcept = nullptr;
};

/// How many raises one thread can have running at once (nested through handlers) with
/// the cheap marking; deeper raises are counted on the event instead.
inline constexpr int kRaiseSlotCount = 8;

/// What a thread tells writers about the raises it is running. Only the thread itself
/// writes it; writers on other threads read `slots`.
struct RaiseThreadState {
  /// The events this thread is raising, outermost first; null past `depth`.
  std::atomic<const void*> slots[kRaiseSlotCount];
  /// How many slots are in use.
  int depth;
  /// 0: not yet announced to writers; 1: announced, the slots are read by writers;
  /// -1: the slots are not used (no asymmetric barrier on this system, or the thread is
  /// ending), raises are counted on the event.
  int mode;
};

#if defined(__GNUC__) || defined(__clang__)
#define CALVARON_DETAIL_TLS_INITIAL_EXEC __attribute__((tls_model("initial-exec")))
#else
#define CALVARON_DETAIL_TLS_INITIAL_EXEC
#endif

/// The raise state of the calling thread.
extern CALVARON_API constinit thread_local RaiseThreadState
    currentRaiseState CALVARON_DETAIL_TLS_INITIAL_EXEC;

/// Announces the calling thread's raise state to writers (mode becomes 1 or -1). Called
/// once per thread, by its first raise.
CALVARON_API void AnnounceRaiseThread() noexcept;

/// For a writer that has just published a new handler list of `event` and retired the
/// old one: whether a raise on any thread may still be using a list of `event` taken
/// before. Makes every other thread's raise marks visible first (a process-wide
/// barrier, skipped while no other thread has raised an event).
CALVARON_API bool RaiseSlotsHold(const void* event) noexcept;

/// The same for a last raise leaving `event`, which needs no barrier: every list it may
/// free was retired by a writer that made the marks visible already.
CALVARON_API bool RaiseSlotsHoldNoBarrier(const void* event) noexcept;

/// The writers' lock of one event: four bytes, sleeps in the kernel under contention.
class EventLock {
 public:
  void lock() noexcept {
    std::uint32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      LockContended();
    }
  }
  void unlock() noexcept {
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  void LockContended() noexcept {
    // 2 marks "locked, maybe with sleepers", so that unlock knows to wake one.
    while (state_.exchange(2, std::memory_order_acquire) != 0) {
      state_.wait(2, std::memory_order_relaxed);
    }
  }

  std::atomic<std::uint32_t> state_{0};
};

template <typename D>
struct HandlerEntry {
  D handler;
  std::uint64_t id;  // non-zero for subscriptions made through SubscribeScoped
};

/// An immutable handler list: a header followed by its entries in one allocation.
template <typename D>
class HandlerList {
 public:
  using Entry = HandlerEntry<D>;
  static_assert(std::is_nothrow_copy_constructible_v<Entry>);

  HandlerList(const HandlerList&) = delete;
  HandlerList& operator=(const HandlerList&) = delete;

  int Count() const noexcept { return count_; }
  const Entry* begin() const noexcept { return Data(); }
  const Entry* end() const noexcept { return Data() + count_; }

  /// The position of the last live entry whose handler equals `handler`, or -1. A dead
  /// weak entry is skipped: its target's address may belong to a new object by now.
  int FindLast(const D& handler) const noexcept {
    const Entry* entries = Data();
    for (int i = count_ - 1; i >= 0; --i) {
      if (entries[i].handler == handler && entries[i].handler.IsAlive()) return i;
    }
    return -1;
  }
  /// The position of the entry with subscription number `id`, or -1.
  int FindId(std::uint64_t id) const noexcept {
    const Entry* entries = Data();
    for (int i = 0; i < count_; ++i) {
      if (entries[i].id == id) return i;
    }
    return -1;
  }

  /// A new list of the entries of `source` (may be null) at the positions `keep`
  /// accepts and whose handlers are alive, followed by `extra` (may be null). Returns
  /// null for an empty result. Only allocation can fail, before any effect.
  template <typename Keep>
  static HandlerList* Build(const HandlerList* source, Keep keep, const Entry* extra) {
    int capacity = extra != nullptr ? 1 : 0;
    if (source != nullptr) {
      const Entry* entries = source->Data();
      for (int i = 0; i < source->count_; ++i) {
        if (keep(i) && entries[i].handler.IsAlive()) ++capacity;
      }
    }
    if (capacity == 0) return nullptr;
    void* memory = ::operator new(Offset() + sizeof(Entry) * static_cast<std::size_t>(capacity));
    auto* list = ::new (memory) HandlerList();
    auto* out = reinterpret_cast<Entry*>(static_cast<std::byte*>(memory) + Offset());
    int count = 0;
    if (source != nullptr) {
      const Entry* entries = source->Data();
      // A weak target may die between the two passes but never comes back, so the
      // second pass keeps at most what the first one counted.
      const int room = capacity - (extra != nullptr ? 1 : 0);
      for (int i = 0; i < source->count_ && count < room; ++i) {
        if (keep(i) && entries[i].handler.IsAlive()) ::new (out + count++) Entry(entries[i]);
      }
    }
    if (extra != nullptr) ::new (out + count++) Entry(*extra);
    list->count_ = count;
    if (count == 0) {
      DestroyChain(list);
      return nullptr;
    }
    return list;
  }

  /// Frees `list` (may be null) and every list chained to it through `nextRetired`.
  static void DestroyChain(HandlerList* list) noexcept {
    while (list != nullptr) {
      HandlerList* next = list->nextRetired;
      Entry* entries = list->Data();
      for (int i = 0; i < list->count_; ++i) entries[i].~Entry();
      list->~HandlerList();
      ::operator delete(static_cast<void*>(list));
      list = next;
    }
  }
  static void DestroyChainErased(void* list) noexcept {
    DestroyChain(static_cast<HandlerList*>(list));
  }

  /// Lists replaced while raises were running, waiting for the last of them; written
  /// only under the event's lock.
  HandlerList* nextRetired = nullptr;

 private:
  HandlerList() noexcept = default;
  ~HandlerList() = default;

  static constexpr std::size_t Offset() noexcept {
    return (sizeof(HandlerList) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
  }
  Entry* Data() noexcept {
    return std::launder(reinterpret_cast<Entry*>(reinterpret_cast<std::byte*>(this) + Offset()));
  }
  const Entry* Data() const noexcept {
    return std::launder(
        reinterpret_cast<const Entry*>(reinterpret_cast<const std::byte*>(this) + Offset()));
  }

  int count_ = 0;
};

template <typename Signature>
class EventCore;

/// The implementation of `Event<Args>` for handlers `void(P...)`.
template <typename... P>
class EventCore<void(P...)> {
 public:
  /// The handler type.
  using Handler = DelegateImpl<void(P...)>;

  EventCore() noexcept = default;
  EventCore(const EventCore&) = delete;
  EventCore& operator=(const EventCore&) = delete;
  EventCore(EventCore&&) = delete;
  EventCore& operator=(EventCore&&) = delete;

  /// Frees the handlers. Tokens of `SubscribeScoped` outlive the event safely; a raise
  /// still running on the event is the caller's error.
  ~EventCore() {
    if (link_ != nullptr) {
      std::lock_guard guard(link_->mutex);
      link_->event = nullptr;
    }
    List::DestroyChain(retired_.load(std::memory_order_relaxed));
    List::DestroyChain(head_.load(std::memory_order_relaxed));
  }

  /// Appends `handler`; it is called once per subscription. Safe from any thread.
  /// @throws ArgumentNullException when `handler` is empty.
  void Subscribe(Handler handler) {
    if (handler.IsEmpty()) throw ArgumentNullException(u"handler");
    Append(typename List::Entry{std::move(handler), 0});
  }
  /// Appends a handler bound to `object` and its member function `method`.
  /// @throws ArgumentNullException when `object` or `method` is null.
  template <typename T, typename M>
    requires std::is_member_function_pointer_v<M>
  void Subscribe(T* object, M method) {
    Subscribe(Handler(object, method));
  }

  /// Appends `handler` and returns a token that removes exactly this subscription when
  /// it is destroyed, also when the event is gone by then. Keep the token as a member of
  /// the handler's target to unsubscribe in its destructor.
  /// @throws ArgumentNullException when `handler` is empty.
  [[nodiscard]] ScopedSubscription SubscribeScoped(Handler handler);

  /// Removes the most recent subscription equal to `handler`; does nothing and returns
  /// false when there is none. Safe from any thread; a raise already running still
  /// calls the handler (see the file overview).
  bool Unsubscribe(const Handler& handler) {
    if (handler.IsEmpty()) return false;
    bool found = false;
    List::DestroyChain(Change([&handler, &found](const List* old, List*& fresh) {
      const int index = old != nullptr ? old->FindLast(handler) : -1;
      found = index >= 0;
      if (found) fresh = List::Build(old, [index](int i) { return i != index; }, nullptr);
      return found;
    }));
    return found;
  }
  /// Removes the most recent subscription of `object` and `method`.
  template <typename T, typename M>
    requires std::is_member_function_pointer_v<M>
  bool Unsubscribe(T* object, M method) {
    return Unsubscribe(Handler(object, method));
  }
  /// A lambda or function object made at the call has an identity of its own and can
  /// never match a subscription: keep the delegate, or use `SubscribeScoped`.
  template <typename F>
    requires(!std::is_base_of_v<Handler, std::remove_cvref_t<F>>) &&
            (!std::is_pointer_v<std::decay_t<F>>)
  bool Unsubscribe(F&& callable) = delete;

  /// Removes every subscription. Safe from any thread; never fails.
  void Clear() noexcept {
    List::DestroyChain(Change([](const List* old, List*& fresh) noexcept {
      fresh = nullptr;
      return old != nullptr;
    }));
  }

  /// Whether at least one handler is subscribed (a weak handler whose target died
  /// counts until the next change of subscriptions drops it). Use it to skip building
  /// event data nobody receives.
  bool HasHandlers() const noexcept { return head_.load(std::memory_order_acquire) != nullptr; }

  /// The number of subscriptions.
  int HandlerCount() const noexcept {
    RaiseScope scope(*this);
    const List* list = head_.load(std::memory_order_seq_cst);
    return list != nullptr ? list->Count() : 0;
  }

  /// Calls every handler of the current list in subscription order (see the file
  /// overview for snapshots and threads). An error raised by a handler propagates and
  /// the remaining handlers are not called.
  void Raise(P... args) const {
    if (head_.load(std::memory_order_acquire) != nullptr) RaiseHandlers(args...);
  }

  /// `Subscribe(handler)`.
  EventCore& operator+=(Handler handler) {
    Subscribe(std::move(handler));
    return *this;
  }
  /// `Unsubscribe(handler)`.
  EventCore& operator-=(const Handler& handler) {
    Unsubscribe(handler);
    return *this;
  }
  /// See `Unsubscribe(F&&)`: a fresh lambda never matches.
  template <typename F>
    requires(!std::is_base_of_v<Handler, std::remove_cvref_t<F>>) &&
            (!std::is_pointer_v<std::decay_t<F>>)
  EventCore& operator-=(F&& callable) = delete;

 private:
  using List = HandlerList<Handler>;

  // A raise marks itself in a slot of its thread's raise state (a plain store and a
  // compiler barrier), then reads the list. A writer publishes the new list, makes
  // every thread's marks visible with a process-wide barrier (RaiseSlotsHold) and frees
  // the old list only when no slot holds the event; otherwise it chains it to retired_
  // and the last raise to leave frees it. Either the barrier finds a raise's
  // mark, or that raise's read of the list comes after the barrier and sees the new
  // list; likewise a raise leaving after the barrier sees the chained list. Raises
  // nested deeper than the slots, and every raise where no such barrier exists, are
  // counted in readers_ with sequentially consistent operations instead. No list is
  // ever freed while a raise may hold it, and a raise on a thread that already marked
  // itself costs no atomic read-modify-write.
  class RaiseScope {
   public:
    /// `reclaim` false: the scope leaves a chain it would free to the caller
    /// (`TakeReclaimable`), for writers that must not run destructors where they are.
    explicit RaiseScope(const EventCore& event, bool reclaim = true) noexcept
        : event_(event), reclaim_(reclaim) {
      RaiseThreadState& state = currentRaiseState;
      if (state.mode == 0) AnnounceRaiseThread();
      const int depth = state.depth;
      if (state.mode > 0 && depth < kRaiseSlotCount) {
        slot_ = &state.slots[depth];
        slot_->store(&event, std::memory_order_relaxed);
        state.depth = depth + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
      } else {
        event_.readers_.fetch_add(1, std::memory_order_seq_cst);
      }
    }
    RaiseScope(const RaiseScope&) = delete;
    RaiseScope& operator=(const RaiseScope&) = delete;
    [[gnu::always_inline]] ~RaiseScope() {
      if (slot_ != nullptr) {
        slot_->store(nullptr, std::memory_order_release);
        --currentRaiseState.depth;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (reclaim_ && event_.retired_.load(std::memory_order_seq_cst) != nullptr) {
          event_.ReclaimRetired();
        }
      } else if (event_.readers_.fetch_sub(1, std::memory_order_seq_cst) == 1 && reclaim_ &&
                 event_.retired_.load(std::memory_order_seq_cst) != nullptr) {
        event_.ReclaimRetired();
      }
    }

   private:
    const EventCore& event_;
    std::atomic<const void*>* slot_ = nullptr;
    bool reclaim_;
  };

  // Kept apart from Raise so that the test for "no handlers" inlines into every caller.
  void RaiseHandlers(P... args) const {
    RaiseScope scope(*this);
    const List* list = head_.load(std::memory_order_seq_cst);
    if (list == nullptr) return;
    for (const auto& entry : *list) entry.handler.InvokeUnchecked(args...);
  }

  void Append(const typename List::Entry& entry) {
    List::DestroyChain(Change([&entry](const List* old, List*& fresh) {
      fresh = List::Build(old, [](int) { return true; }, &entry);
      return true;
    }));
  }

  // Writers take no lock: each builds its list from the current one and publishes it
  // with a compare-and-swap (sequentially consistent, so that raises counted in
  // readers_ and threads announcing themselves order against it), trying again when
  // another writer came first. While it reads the current list a writer is marked
  // like a raise, so that no other writer frees that list under it. `make(old, fresh)`
  // sets the replacement and returns true, or returns false to change nothing.
  // Returns the lists the caller frees once it holds no lock.
  template <typename Make>
  List* Change(Make make) {
    List* old = nullptr;
    {
      RaiseScope scope(*this, /*reclaim=*/false);
      old = head_.load(std::memory_order_seq_cst);
      for (;;) {
        List* fresh = nullptr;
        if (!make(static_cast<const List*>(old), fresh)) {
          old = nullptr;
          break;
        }
        if (head_.compare_exchange_weak(old, fresh, std::memory_order_seq_cst,
                                        std::memory_order_seq_cst)) {
          break;
        }
        List::DestroyChain(fresh);
      }
    }
    List* garbage = Retire(old);
    if (retired_.load(std::memory_order_seq_cst) != nullptr) {
      garbage = Join(garbage, TakeReclaimable());
    }
    return garbage;
  }

  // The replaced list `old` (may be null): returned when no raise or writer can hold it
  // (marks are made visible first), else chained to retired_ for the last of them.
  // Chaining is checked again under the lock, since a holder may have left meanwhile.
  List* Retire(List* old) noexcept {
    if (old == nullptr) return nullptr;
    if (!RaiseSlotsHold(this) && readers_.load(std::memory_order_seq_cst) == 0) return old;
    std::lock_guard guard(lock_);
    old->nextRetired = retired_.load(std::memory_order_relaxed);
    retired_.store(old, std::memory_order_seq_cst);
    if (RaiseSlotsHold(this) || readers_.load(std::memory_order_seq_cst) != 0) return nullptr;
    return retired_.exchange(nullptr, std::memory_order_seq_cst);
  }

  // The chained lists when no raise holds one any more, else null. Every chained list
  // was retired after its writer made the marks visible, so no barrier is needed here.
  List* TakeReclaimable() const noexcept {
    std::lock_guard guard(lock_);
    if (readers_.load(std::memory_order_seq_cst) != 0 || RaiseSlotsHoldNoBarrier(this)) {
      return nullptr;
    }
    return retired_.exchange(nullptr, std::memory_order_seq_cst);
  }

  static List* Join(List* first, List* second) noexcept {
    if (first == nullptr) return second;
    List* last = first;
    while (last->nextRetired != nullptr) last = last->nextRetired;
    last->nextRetired = second;
    return first;
  }

  // Out of line, so that the end of a raise inlines into every raiser.
  [[gnu::noinline, gnu::cold]] void ReclaimRetired() const noexcept {
    List::DestroyChain(TakeReclaimable());
  }

  EventGarbage RemoveId(std::uint64_t id) noexcept {
    // Removing a subscription in a destructor cannot report a failed allocation: the
    // noexcept ends the program then, as for any allocation failure in a destructor.
    List* garbage = Change([id](const List* old, List*& fresh) {
      const int index = old != nullptr ? old->FindId(id) : -1;
      if (index >= 0) fresh = List::Build(old, [index](int i) { return i != index; }, nullptr);
      return index >= 0;
    });
    return {garbage, &List::DestroyChainErased};
  }
  static EventGarbage RemoveIdErased(void* event, std::uint64_t id) noexcept {
    return static_cast<EventCore*>(event)->RemoveId(id);
  }

  std::atomic<List*> head_{nullptr};
  mutable std::atomic<std::uint32_t> readers_{0};
  mutable EventLock lock_;
  mutable std::atomic<List*> retired_{nullptr};
  std::shared_ptr<EventLink> link_;  // made by the first SubscribeScoped; guarded by lock_
  // lock_ guards link_ and the chaining of retired_; head_ changes by compare-and-swap.
};

}  // namespace Detail

/// A token for one subscription made with `SubscribeScoped`: destroying it (or calling
/// `Unsubscribe`) removes that subscription, and does nothing when the event has been
/// destroyed already. Move-only. Using one token from several threads at once is not
/// safe; tokens of the same event on different threads are.
class CALVARON_API ScopedSubscription {
 public:
  /// A token that holds no subscription.
  ScopedSubscription() noexcept = default;
  ScopedSubscription(ScopedSubscription&& other) noexcept;
  /// Removes the subscription this token held, then takes over `other`'s.
  ScopedSubscription& operator=(ScopedSubscription&& other) noexcept;
  ScopedSubscription(const ScopedSubscription&) = delete;
  ScopedSubscription& operator=(const ScopedSubscription&) = delete;
  /// Removes the subscription.
  ~ScopedSubscription();

  /// Removes the subscription now; a second call does nothing. Never fails.
  void Unsubscribe() noexcept;
  /// Gives up the token without removing the subscription.
  void Release() noexcept;
  /// Whether the token still holds a subscription of an event that exists.
  bool IsActive() const noexcept;

 private:
  template <typename Signature>
  friend class Detail::EventCore;

  ScopedSubscription(std::shared_ptr<Detail::EventLink> link, std::uint64_t id) noexcept
      : link_(std::move(link)), id_(id) {}

  std::shared_ptr<Detail::EventLink> link_;
  std::uint64_t id_ = 0;
};

template <typename... P>
ScopedSubscription Detail::EventCore<void(P...)>::SubscribeScoped(Handler handler) {
  if (handler.IsEmpty()) throw ArgumentNullException(u"handler");
  const std::uint64_t id = NextSubscriptionId();
  typename List::Entry entry{std::move(handler), id};
  std::shared_ptr<EventLink> link;
  {
    std::lock_guard guard(lock_);
    if (link_ == nullptr) {
      auto made = std::make_shared<EventLink>();
      made->event = this;
      made->remove = &RemoveIdErased;
      link_ = std::move(made);
    }
    link = link_;
  }
  Append(entry);
  return ScopedSubscription(std::move(link), id);
}

/// An event: the ordered handler list of the file overview. `Args` is the event data
/// (normally derived from `EventArgs`), handlers are `Delegate<Args>`;
/// `Event<>` holds plain callbacks `void()` raised with `Raise()`. Not copyable, not
/// movable: an event belongs to the object that raises it.
template <typename Args = void>
class Event : public Detail::EventCore<typename Detail::HandlerSignature<Args>::Type> {
  using Base = Detail::EventCore<typename Detail::HandlerSignature<Args>::Type>;

 public:
  using EventData = Args;
  using Base::Raise;

  Event() noexcept = default;

  /// Raises the event with temporary event data.
  void Raise(Object* sender, Args&& e) const { Base::Raise(sender, e); }
};

/// An event of plain callbacks `void()`, raised with `Raise()`.
template <>
class Event<void> : public Detail::EventCore<void()> {
 public:
  using EventData = void;
  Event() noexcept = default;
};

}  // namespace Calvaron::Framework
