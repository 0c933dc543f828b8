/*
 * Routes the loading and saving of objects to a provider chosen by type, with a default for types
 * that have none. The map and the default share one registry under one mutex, which is released
 * before a provider is called, so a provider may itself use DataPortal. Until a default is set,
 * NullDataProvider stands in: it loads nothing and discards what is saved.
 */
#include <calvaron/objectmodel/dataportal.h>

#include <calvaron/platform/exceptions.h>

#include <mutex>

namespace Calvaron::DataModel {

using Framework::Type;
using Framework::Value;

IDataProvider::~IDataProvider() = default;
IFileDataProvider::~IFileDataProvider() = default;

NullDataProvider::~NullDataProvider() = default;

Value NullDataProvider::LoadObject(const Value& storageInfo) {
  static_cast<void>(storageInfo);
  return Value();
}

void NullDataProvider::SaveObject(const Value& data, const Value& storageInfo) {
  static_cast<void>(data);
  static_cast<void>(storageInfo);
}

namespace Detail {

FileDataProviderBase::~FileDataProviderBase() = default;

// A non-empty string in storageInfo wins over filePath_. An empty string, or a value of another
// type, falls back to filePath_, and with that empty too the call throws.
std::u16string FileDataProviderBase::PathFor(const Value& storageInfo) const {
  if (const auto* path = storageInfo.TryGet<std::u16string>()) {
    if (!path->empty()) return *path;
  }
  if (filePath_.empty()) {
    throw Framework::ArgumentException(
        u"No file: the storage info is not a path and FilePath is not set.", u"storageInfo");
  }
  return filePath_;
}

}  // namespace Detail

namespace {

// The registry is made on first use and never destroyed, so objects saving themselves
// while the process shuts down still find it.
struct Registry {
  std::mutex mutex;
  // Keyed by the address of the Type, so lookup matches exactly that type and does not try its
  // bases. No null provider is stored, as SetProvider treats null as removal.
  std::unordered_map<const Type*, std::shared_ptr<IDataProvider>> providers;
  std::shared_ptr<IDataProvider> defaultProvider = std::make_shared<NullDataProvider>();
};

Registry& TheRegistry() {
  static auto* registry = new Registry();
  return *registry;
}

// Throws only when the type has no provider and the default was set to null.
std::shared_ptr<IDataProvider> RequireProvider(const Type& type, const Value& storageInfo) {
  auto provider = DataPortal::GetProvider(type, storageInfo);
  if (provider == nullptr) throw Framework::Exception();
  return provider;
}

}  // namespace

// Returns a copy, so the caller can walk it without the lock and later changes do not show in it.
std::unordered_map<const Type*, std::shared_ptr<IDataProvider>> DataPortal::Providers() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.providers;
}

void DataPortal::SetProvider(const Type& type, std::shared_ptr<IDataProvider> provider) {
  auto& registry = TheRegistry();
  // Locals are destroyed in reverse order, so this one goes after the lock. If it released the
  // last reference under the lock, a provider whose destructor calls DataPortal would deadlock on
  // the mutex.
  std::shared_ptr<IDataProvider> replaced;  // released outside the lock
  std::lock_guard lock(registry.mutex);
  if (provider == nullptr) {
    if (auto found = registry.providers.find(&type); found != registry.providers.end()) {
      replaced = std::move(found->second);
      registry.providers.erase(found);
    }
    return;
  }
  auto& slot = registry.providers[&type];
  replaced = std::exchange(slot, std::move(provider));
}

void DataPortal::RemoveProvider(const Type& type) { SetProvider(type, nullptr); }

std::shared_ptr<IDataProvider> DataPortal::DefaultProvider() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.defaultProvider;
}

void DataPortal::SetDefaultProvider(std::shared_ptr<IDataProvider> provider) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // The swap leaves the old default in the parameter, which outlives the lock, so it too is
  // released after unlocking. Null is accepted, and Load and Save then throw for types without a
  // provider.
  std::swap(registry.defaultProvider, provider);
}

std::shared_ptr<IDataProvider> DataPortal::GetProvider(const Type& type, const Value& storageInfo) {
  static_cast<void>(storageInfo);
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (auto found = registry.providers.find(&type); found != registry.providers.end()) {
    return found->second;
  }
  return registry.defaultProvider;
}

Value DataPortal::Load(const Type& type, const Value& storageInfo) {
  auto provider = RequireProvider(type, storageInfo);
  Value loaded = provider->LoadObject(storageInfo);
  // An object of an unsuitable type is dropped and looks to the caller the same as nothing found.
  if (loaded.IsEmpty() || !type.IsAssignableFrom(loaded.GetType())) return Value();
  return loaded;
}

void DataPortal::Save(const Value& object, const Value& storageInfo) {
  if (object.IsEmpty()) throw Framework::ArgumentNullException(u"object");
  // The provider is chosen by the object's own type, while Load uses the type the caller names.
  // Saving a derived object and loading by its base can therefore reach different providers.
  RequireProvider(object.GetType(), storageInfo)->SaveObject(object, storageInfo);
}

}  // namespace Calvaron::DataModel
