/// @file
/// `Snapshot<T>`: a process-wide composite setting held as an immutable value that is
/// replaced as a whole, so readers on any thread see either the old or the new value,
/// never a torn one.
///
/// @code
/// static Snapshot<Options> options{Options{}};
/// std::shared_ptr<const Options> now = options.Get();   // keep it for one operation
/// options.Update([](Options& o) { o.Verbose = true; }); // read-modify-write, no lost update
/// @endcode
///
/// A small mutex guards the pointer; it is held only to copy or swap the pointer (and,
/// in `Update`, while the change runs), never while a reader uses the value.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace Calvaron::Framework {

/// An immutable value replaced atomically. `T` must be copyable for `Update`.
template <class T>
class Snapshot {
 public:
  /// Starts with `initial`.
  explicit Snapshot(T initial) : value_(std::make_shared<const T>(std::move(initial))) {}
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  /// The current value; it never changes, so it can be used without further locking.
  std::shared_ptr<const T> Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  /// Replaces the value.
  void Set(T value) {
    auto next = std::make_shared<const T>(std::move(value));
    std::lock_guard lock(mutex_);
    value_.swap(next);
    // The old value is released after the lock, below, when `next` goes out of scope.
  }

  /// Applies `change` to a copy of the current value and publishes the copy; concurrent
  /// updates are serialised, so none is lost. When `change` raises, nothing changes.
  template <class F>
  void Update(F&& change) {
    std::shared_ptr<const T> old;
    {
      std::lock_guard lock(mutex_);
      auto next = std::make_shared<T>(*value_);
      change(*next);
      old = std::exchange(value_, std::move(next));
    }
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> value_;
};

}  // namespace Calvaron::Framework
