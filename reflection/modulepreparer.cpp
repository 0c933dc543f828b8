#include <calvaron/foundation/log.h>
#include <calvaron/platform/thread.h>
#include <calvaron/reflection/modulepreparer.h>

#include <malloc.h>

#include <algorithm>
#include <utility>

namespace Calvaron::Framework::Reflection {

/// The background threads a preparer started; finished ones are dropped as new ones
/// start, running ones are joined when the preparer goes.
struct ModulePreparerThreads {
  std::mutex mutex;
  std::vector<Thread> threads;
};

ModulePreparer& ModulePreparer::Default() {
  // A static with a destructor on purpose: the process waits for running preparations.
  static ModulePreparer instance;
  return instance;
}

ModulePreparer::ModulePreparer() : threads_(std::make_unique<ModulePreparerThreads>()) {}

ModulePreparer::~ModulePreparer() {
  std::vector<Thread> running;
  {
    std::lock_guard lock(threads_->mutex);
    running.swap(threads_->threads);
  }
  for (Thread& thread : running) {
    try {
      thread.Join();
    } catch (...) {  // interrupted while waiting: the thread's destructor still joins it
    }
  }
}

std::vector<const Module*> ModulePreparer::PreparedModules() const {
  std::lock_guard lock(mutex_);
  return prepared_;
}

void ModulePreparer::PrepareLoaded() {
  const auto loaded = Module::LoadedModules();
  {
    std::lock_guard lock(mutex_);
    const bool allPrepared = std::all_of(loaded.begin(), loaded.end(), [&](const Module* m) {
      return std::find(prepared_.begin(), prepared_.end(), m) != prepared_.end();
    });
    if (allPrepared) return;
  }
  PrepareInBackground(loaded);
}

void ModulePreparer::Start(std::vector<const Module*> modules) {
  Thread thread(u"Module preparer", [this, modules = std::move(modules)] { Prepare(modules); });
  thread.SetPriority(ThreadPriority::Lowest);
  std::lock_guard lock(threads_->mutex);
  std::erase_if(threads_->threads, [](const Thread& t) { return !t.IsAlive(); });
  thread.Start();
  threads_->threads.push_back(std::move(thread));
}

void ModulePreparer::PrepareInBackground(std::vector<const Module*> modules) {
  Start(std::move(modules));
}

void ModulePreparer::PrepareInBackground(const Module& module) {
  const Module* one = &module;
  Thread thread(u"Module preparer", [this, one] { Prepare(*one); });
  thread.SetPriority(ThreadPriority::Lowest);
  std::lock_guard lock(threads_->mutex);
  std::erase_if(threads_->threads, [](const Thread& t) { return !t.IsAlive(); });
  thread.Start();
  threads_->threads.push_back(std::move(thread));
}

void ModulePreparer::PrepareCaller() {
  if (const Module* caller =
          Module::Containing(__builtin_extract_return_addr(__builtin_return_address(0)))) {
    Prepare(*caller);
  }
}

void ModulePreparer::PrepareCallerInBackground() {
  if (const Module* caller =
          Module::Containing(__builtin_extract_return_addr(__builtin_return_address(0)))) {
    PrepareInBackground(*caller);
  }
}

void ModulePreparer::Prepare(const std::vector<const Module*>& modules) {
  for (const Module* module : modules) {
    if (module != nullptr) Prepare(*module);
  }
  malloc_trim(0);  // the platform's full memory collection
}

void ModulePreparer::Prepare(const Module& module) {
  {
    std::lock_guard lock(mutex_);
    if (std::find(prepared_.begin(), prepared_.end(), &module) != prepared_.end()) return;
    prepared_.push_back(&module);
  }
  constexpr BindingFlags declared = BindingFlags::Public | BindingFlags::NonPublic |
                                    BindingFlags::DeclaredOnly;
  for (const Type* type : module.Types()) {
    for (const MethodDescriptor& method : type->GetMethods(declared | BindingFlags::Instance)) {
      TryPrepare(method);
    }
    for (const PropertyDescriptor& property :
         type->GetProperties(declared | BindingFlags::Instance | BindingFlags::Static)) {
      TryPrepare(property, false);
      TryPrepare(property, true);
    }
  }
}

bool ModulePreparer::TryPrepare(const MethodDescriptor& method) {
  if (!method) return false;
  // Native code is ready to run: there is nothing to prepare but the record of it.
  Log::Info(u"Prepared " + method.DeclaringType().FullName() + u"." + method.Name());
  return true;
}

bool ModulePreparer::TryPrepare(const PropertyDescriptor& property, bool setter) {
  if (!property || (setter && !property.CanWrite())) return false;
  Log::Info(u"Prepared " + property.ComponentType().FullName() + (setter ? u".set_" : u".get_") +
            property.Name());
  return true;
}

}  // namespace Calvaron::Framework::Reflection
