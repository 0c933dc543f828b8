/// @file
/// `ModulePreparer`: a low-priority warm-up of the methods of modules.
///
/// Native code needs no preparation before it runs, so preparing a method only walks
/// the catalogue: every instance method and every property accessor of every type of
/// the module is offered, each gives true and one information line in the library log.
/// After several modules the process returns freed heap memory to the system
/// (`malloc_trim`). Background preparations run on threads of the lowest priority,
/// which are ordinary threads: the preparer waits for them when the process ends.
///
/// @code
/// ModulePreparer::Default().PrepareLoaded();   // returns at once
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/module.h>
#include <calvaron/platform/type.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Calvaron::Framework::Reflection {

struct ModulePreparerThreads;

/// See the file overview. All members are safe from any thread: the list of prepared
/// modules takes a small lock.
class CALVARON_API ModulePreparer final {
 public:
  /// The process-wide instance, made on first use. At the end of the process it waits
  /// for its running background preparations.
  static ModulePreparer& Default();

  ModulePreparer();
  /// Waits for the background preparations this preparer started.
  ~ModulePreparer();
  ModulePreparer(const ModulePreparer&) = delete;
  ModulePreparer& operator=(const ModulePreparer&) = delete;

  /// The modules prepared so far (or being prepared), in the order they were taken up.
  std::vector<const Module*> PreparedModules() const;

  /// Nothing when every loaded module is prepared; otherwise
  /// `PrepareInBackground(Module::LoadedModules())`.
  void PrepareLoaded();
  /// Starts a lowest-priority thread that runs `Prepare(modules)`. Raises
  /// `SystemException` when no thread can be made.
  void PrepareInBackground(std::vector<const Module*> modules);
  /// Starts a lowest-priority thread that runs `Prepare(module)`.
  void PrepareInBackground(const Module& module);
  /// `Prepare` of the module holding the calling code, on the calling thread; nothing
  /// when that code is in no known module.
  [[gnu::noinline]] void PrepareCaller();
  /// The same on a new lowest-priority thread.
  [[gnu::noinline]] void PrepareCallerInBackground();

  /// `Prepare` of each module, then returns freed heap memory to the system.
  void Prepare(const std::vector<const Module*>& modules);
  /// Prepares one module once: a module already taken up is skipped; otherwise it is
  /// added to the list first, then for each of its types every instance method declared
  /// by the type (public and non-public), then every accessor of every property it
  /// declares (static and instance), is offered to `TryPrepare`.
  void Prepare(const Module& module);

  /// Prepares one method: true, and an information line naming the type and the
  /// method; false for "no method".
  static bool TryPrepare(const MethodDescriptor& method);
  /// Prepares the getter (or, with `setter`, the setter) of a property: true and an
  /// information line; false for "no property" or a setter it does not have.
  static bool TryPrepare(const PropertyDescriptor& property, bool setter);

 private:
  void Start(std::vector<const Module*> modules);

  mutable std::mutex mutex_;
  std::vector<const Module*> prepared_;
  std::unique_ptr<ModulePreparerThreads> threads_;
};

}  // namespace Calvaron::Framework::Reflection
