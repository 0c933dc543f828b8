#include <calvaron/platform/exceptions.h>
#include <calvaron/reflection/assemblyattributeprocessor.h>

#include <memory>

namespace Calvaron::Framework::Reflection {

AssemblyAttributeProcessorBase::~AssemblyAttributeProcessorBase() = default;

void AssemblyAttributeProcessorBase::Start() {
  std::shared_ptr<AssemblyAttributeProcessorBase> self;
  try {
    self = std::static_pointer_cast<AssemblyAttributeProcessorBase>(shared_from_this());
  } catch (const std::bad_weak_ptr&) {
    throw InvalidOperationException(
        u"An attribute processor must be owned by a std::shared_ptr before it starts.");
  }
  if (started_.exchange(true)) return;
  // Subscribing first means no module loaded during the walk below is missed.
  subscription_ = Module::SubscribeLoaded(
      [self](const Module& module) { self->CurrentDomainAssemblyLoad(module); });
  for (const Module* module : Module::LoadedModules()) ProcessAssembly(*module);
}

void AssemblyAttributeProcessorBase::ProcessAssembly(const Module& module) {
  LoadByAssemblyAttribute(module);
}

void AssemblyAttributeProcessorBase::CurrentDomainAssemblyLoad(const Module& module) {
  ProcessAssembly(module);
}

}  // namespace Calvaron::Framework::Reflection
