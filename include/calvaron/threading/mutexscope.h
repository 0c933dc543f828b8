/// @file
/// `MutexScope`: holds a named system-wide mutex for the length of a scope.
///
/// @code
/// {
///   auto scope = Using(MutexScope::Acquire(u"MyApp.Settings"));
///   RewriteSettingsFile();          // no other process of the user is in here
/// }                                 // released here, on every path
/// @endcode
///
/// The mutex is a `NamedMutex` (see `<calvaron/platform/namedsync.h>`): the name becomes
/// one escaped file-name component inside the library's private lock directory, so no
/// name can point outside it.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/namedsync.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace Calvaron::Framework::Threading {

/// One hold of a named system-wide mutex. Dispose it on the thread that acquired it.
class CALVARON_API MutexScope final : public IDisposable {
 public:
  /// Opens or creates the mutex `name` and waits for it without limit (an interruption
  /// point of the library's threads). The scope holds it exactly once. The mutex is
  /// created unowned and then taken, so `initiallyOwned` makes no difference to the
  /// outcome; it is accepted for the callers that pass it.
  /// @throws ArgumentException for an empty or over-long name; IOException when the lock
  /// directory or file is refused.
  static std::shared_ptr<MutexScope> Acquire(std::u16string_view name, bool initiallyOwned = false);

  /// Releases the hold (if still held) and closes the mutex.
  ~MutexScope() override;

  /// The mutex this scope holds; null once disposed.
  std::shared_ptr<NamedMutex> Mutex() const;

  /// Releases the hold once; a second call does nothing.
  /// @throws InvalidOperationException when called from a thread other than the one that
  /// acquired the scope; the hold is kept then.
  void Dispose() override;

  /// Made by `Acquire` only.
  explicit MutexScope(std::shared_ptr<NamedMutex> mutex) noexcept : mutex_(std::move(mutex)) {}

 private:
  mutable std::mutex lock_;
  std::shared_ptr<NamedMutex> mutex_;
};

}  // namespace Calvaron::Framework::Threading
