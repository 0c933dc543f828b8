/// @file
/// `ParallelLoop`: a handler run over the items of a list on the shared thread pool, with
/// a bound on the number in flight, progress reporting and cancellation.
///
/// @code
/// std::vector<std::u16string> files = ...;
/// ParallelLoop::ForEach(files, [](const std::u16string& file, int index) { Convert(file); },
///                       4, [&](int percent) {
///                         bar.SetValue(percent);
///                         return userPressedCancel.load();  // true cancels
///                       });
/// @endcode
///
/// How it runs: the calling thread takes part in the work, and up to `max - 1` pool
/// threads help it; each of them takes the next item that nobody has taken yet. So a loop
/// started on a pool thread, or while the pool is saturated, never waits for pool threads
/// that cannot come: in the worst case the calling thread runs every item itself.
///
/// Progress: before each item the callback is asked with the percentage of items finished
/// so far (`completed * 100 / count`, computed in 64 bits); true cancels the loop. After
/// the last item it is called once with 100 (its answer ignored); a cancelled loop makes
/// no such call. The callback is called by one thread at a time and sees non-decreasing
/// percentages, so it needs no locking of its own. An empty list makes one call with 100.
///
/// Handler errors are handed to `ErrorReport::Report` and dropped; the item counts as
/// finished. `ForEach` returns only when no item is in flight any more, also when the loop
/// was cancelled: items already begun run to their end first, and nothing of the loop
/// (handler, callback, list) is used after it returns. A `ThreadInterruptedException`
/// raised by the handler on the calling thread cancels the loop and, once the items in
/// flight have ended, leaves `ForEach`.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/thread.h>
#include <calvaron/threading/progress.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework::Threading {

/// Parallel loops over lists. Static only; safe from any thread.
class CALVARON_API ParallelLoop final {
 public:
  ParallelLoop() = delete;

  /// Runs `handler(items[i], i)` for every item of `items` (a random-access list with
  /// `size()` or `Count()` and `operator[]`), at most `max` at once. `progress` may be
  /// empty (`Progress::NeverCancel`). Returns when every item has been handled, or when
  /// the loop was cancelled and the items in flight have ended.
  /// @throws ArgumentOutOfRangeException ("max") below 1, before any effect.
  /// @throws ArgumentNullException ("handler") for an empty handler.
  template <class TList, class Handler>
  static void ForEach(const TList& items, Handler handler, int max,
                      ProgressCallback progress = nullptr) {
    const int count = CountOf(items);
    Run(count,
        [&items, &handler](int index) { std::invoke(handler, items[Index(items, index)], index); },
        max, std::move(progress), IsEmpty(handler));
  }

  /// Runs the same loop on the shared thread pool and returns at once. The list is copied
  /// (moved) into the loop; the handler and callback are kept until it ends. The returned
  /// signal is set when the loop has ended.
  /// @throws ArgumentOutOfRangeException ("max") below 1; ArgumentNullException
  /// ("handler") for an empty handler.
  template <class TList, class Handler>
  static std::shared_ptr<ManualResetEvent> BeginForEach(TList items, Handler handler, int max,
                                                        ProgressCallback progress = nullptr) {
    CheckArguments(max, IsEmpty(handler));
    auto list = std::make_shared<const TList>(std::move(items));
    return Begin(
        [list, handler = std::move(handler), max](ProgressCallback callback) {
          ForEach(*list, handler, max, std::move(callback));
        },
        std::move(progress));
  }

  /// The untyped core: runs `body(index)` for every index below `count`.
  /// @throws ArgumentOutOfRangeException ("count") below 0 or ("max") below 1;
  /// ArgumentNullException ("body") for an empty body.
  static void ForEachIndex(int count, const std::function<void(int index)>& body, int max,
                           ProgressCallback progress = nullptr);

  /// The percentage `completed * 100 / count` in 64-bit arithmetic (100 for an empty
  /// count), so lists longer than 21,474,836 items report right.
  static int PercentDone(std::int64_t completed, std::int64_t count) noexcept {
    return count <= 0 ? 100 : static_cast<int>(completed * 100 / count);
  }

 private:
  template <class TList>
  static int CountOf(const TList& items) {
    std::uint64_t size = 0;
    if constexpr (requires { items.Count(); }) {
      size = static_cast<std::uint64_t>(items.Count());
    } else {
      size = static_cast<std::uint64_t>(std::size(items));
    }
    if (size > static_cast<std::uint64_t>(INT_MAX)) ThrowTooLong();
    return static_cast<int>(size);
  }
  template <class TList>
  static auto Index(const TList& items, int index) {
    if constexpr (requires { items.Count(); }) {
      return index;
    } else {
      return static_cast<std::size_t>(index);
    }
  }
  template <class T>
  struct IsFunction : std::false_type {};
  template <class S>
  struct IsFunction<std::function<S>> : std::true_type {};

  template <class Handler>
  static bool IsEmpty(const Handler& handler) {
    if constexpr (std::is_pointer_v<Handler> || std::is_member_pointer_v<Handler>) {
      return handler == nullptr;
    } else if constexpr (IsFunction<Handler>::value) {
      return !handler;
    } else {
      return false;
    }
  }

  static void CheckArguments(int max, bool emptyHandler);
  [[noreturn]] static void ThrowTooLong();
  static void Run(int count, const std::function<void(int)>& body, int max,
                  ProgressCallback progress, bool emptyHandler);
  static std::shared_ptr<ManualResetEvent> Begin(std::function<void(ProgressCallback)> loop,
                                                 ProgressCallback progress);
};

}  // namespace Calvaron::Framework::Threading
