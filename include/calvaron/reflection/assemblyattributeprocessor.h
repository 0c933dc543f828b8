/// @file
/// `AssemblyAttributeProcessor<T>`: reports every module-level attribute of kind `T` of
/// every module loaded now or later.
///
/// @code
/// auto shapes = std::make_shared<AssemblyAttributeProcessor<ExportTypeAttribute>>();
/// shapes->AttributeProcessed += [](Object*, ItemEventArgs<const ExportTypeAttribute*>& e) {
///   palette.Add(e.Item()->TypeId(), e.Item()->GlobalType());
/// };
/// shapes->Start();   // the modules loaded so far at once, later ones as they load
/// @endcode
///
/// Derived processors override `ProcessAttribute` (or the two module-level steps) to
/// act on the attributes themselves.
#pragma once

#include <calvaron/foundation/genericeventargs.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/module.h>
#include <calvaron/platform/object.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Calvaron::Framework::Reflection {

/// The part of every attribute processor that does not depend on the attribute kind.
class CALVARON_API AssemblyAttributeProcessorBase : public Object {
 public:
  ~AssemblyAttributeProcessorBase() override;

  /// Subscribes to the announcement of module loads, then processes every module
  /// already loaded, in load order (a module loaded during that walk may be processed
  /// twice). The subscription holds the processor (a `std::shared_ptr`) for the life of
  /// the process. A second call does nothing. Raises `InvalidOperationException` for a
  /// processor not owned by a `std::shared_ptr`; errors of processing reach the caller
  /// (later ones, of modules loaded afterwards, reach whoever loads those modules, as
  /// `Module::SubscribeLoaded` tells).
  void Start();
  /// Whether `Start` has run.
  bool IsStarted() const noexcept { return started_.load(); }

  /// Processes one module: `LoadByAssemblyAttribute(module)`.
  virtual void ProcessAssembly(const Module& module);
  /// Hands every attribute of the kind to `ProcessAttribute`, in the module's order.
  virtual void LoadByAssemblyAttribute(const Module& module) = 0;

 protected:
  AssemblyAttributeProcessorBase() = default;

 private:
  void CurrentDomainAssemblyLoad(const Module& module);

  std::atomic<bool> started_{false};
  std::shared_ptr<IDisposable> subscription_;
};

/// Reports the module-level attributes of kind `T` (derived kinds included) through
/// `AttributeProcessed`. Make it with `std::make_shared`. `ProcessAttribute` runs on
/// whatever thread loads a module, so handlers may run on several threads.
template <class T>
class AssemblyAttributeProcessor : public AssemblyAttributeProcessorBase {
 public:
  /// Raised once per attribute and module, in module load order and attribute order,
  /// with the processor as sender.
  Event<ComponentModel::ItemEventArgs<const T*>> AttributeProcessed;

  void LoadByAssemblyAttribute(const Module& module) override {
    for (const T* attribute : module.GetAttributes<T>()) ProcessAttribute(*attribute);
  }

  /// Raises `AttributeProcessed` when it has subscribers.
  virtual void ProcessAttribute(const T& attribute) {
    if (!AttributeProcessed.HasHandlers()) return;
    ComponentModel::ItemEventArgs<const T*> e(&attribute);
    AttributeProcessed.Raise(this, e);
  }
};

}  // namespace Calvaron::Framework::Reflection
