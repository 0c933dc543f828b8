// Private state of the type catalogue, shared by type.cpp, module.cpp,
// typedescriptor.cpp and selector.cpp.
#pragma once

#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/typedescriptor.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Calvaron::Framework::Detail {

/// One module. Records are never freed, so `Module&` and `Type::Module()` stay valid
/// after an unload.
struct ModuleState {
  ModuleState() : handle(*this) {}
  ModuleState(const ModuleState&) = delete;
  ModuleState& operator=(const ModuleState&) = delete;

  static ModuleState& Of(const Module& module) noexcept { return module.state_; }

  Module handle;
  const void* linkMap = nullptr;  // identity of the loaded object; null once unloaded
  // The fields below are guarded by the catalogue's mutex.
  std::u16string name;
  std::u16string version;
  std::u16string location;
  AttributeList attributes;
  std::vector<std::u16string> references;
  std::vector<TypeState*> types;
  bool declared = false;  // named by a CALVARON_MODULE declaration
  bool loaded = true;
  bool isLibrary = false;
  void* dlHandle = nullptr;  // set when Module::Load opened it
  int order = 0;             // position in load order
};

/// One type: the public `Type` plus what only the library sees.
class TypeState {
 public:
  TypeState() { type.state_ = this; }
  TypeState(const TypeState&) = delete;
  TypeState& operator=(const TypeState&) = delete;

  Type type;
  ModuleState* module = nullptr;
  void* (*fromObject)(Object*) = nullptr;
  std::function<Value()> factory;
  TypeGetter base = nullptr;
  std::vector<TypeGetter> interfaces;
  TypeGetter enumUnderlying = nullptr;
  std::vector<PropertyRecord*> properties;
  std::vector<FieldRecord*> fields;
  std::vector<MethodRecord*> methods;
  std::vector<EventRecord*> events;
  std::vector<const MemberRecord*> members;  // every member, in declaration order
  std::u16string genericDefinition;          // "MyApp.Box" for "MyApp.Box<MyApp.Shape>"
  Value (*enumFromNumber)(std::int64_t) = nullptr;
  std::int64_t (*enumToNumber)(const void*) = nullptr;

  // Registration phase, guarded by the catalogue's mutex.
  bool describing = false;
  std::thread::id describer;

  // The public instance property list of TypeDescriptor, made once.
  std::once_flag descriptorsOnce;
  std::vector<PropertyDescriptor> descriptors;

  // Fields of `Type` are private; the catalogue fills them through these.
  void SetNames(std::u16string ns, std::u16string name);
  void SetModule(ModuleState* m) {
    module = m;
    type.module_ = &m->handle;
  }
  void SetKind(const std::type_info& info, TypeKind kind, bool isAbstract) {
    type.typeInfo_ = &info;
    type.kind_ = kind;
    type.isAbstract_ = isAbstract;
  }
  void SetRegistered() { type.isRegistered_ = true; }
  void SetFlags(bool flags) { type.isFlags_ = flags; }
  void SetAttributes(AttributeList a) { type.attributes_ = std::move(a); }
  void SetGenericArguments(std::vector<TypeGetter> a) { type.genericArguments_ = std::move(a); }
  void SetEnumMembers(std::vector<EnumMember> m) { type.enumMembers_ = std::move(m); }
};

/// Where an address lives: the loaded object and its file name.
struct AddressInfo {
  const void* linkMap = nullptr;
  std::string fileName;
};
AddressInfo Locate(const void* address) noexcept;

/// The catalogue: the registry of modules and types. One immortal instance.
class Catalogue {
 public:
  static Catalogue& Instance();

  std::mutex mutex;
  std::condition_variable registered;  // a type finished (or failed) registering

  std::vector<ModuleState*> modules;  // every module ever seen, in order
  std::unordered_map<const void*, ModuleState*> modulesByLinkMap;
  ModuleState* library = nullptr;
  ModuleState* program = nullptr;
  const void* programLinkMap = nullptr;

  std::unordered_map<std::type_index, TypeState*> byTypeInfo;
  std::unordered_map<std::u16string, std::vector<TypeState*>> byFullName;
  std::unordered_map<std::u16string, std::vector<TypeState*>> byName;
  std::vector<TypeState*> allTypes;  // every registered type, kept for ever
  // Changes whenever an entry of byTypeInfo is replaced or removed, so that per-thread
  // caches of run-time types know to start over.
  std::atomic<std::uint64_t> generation{0};

  struct Subscription {
    std::function<void(const Module&)> handler;
    std::atomic<bool> active{true};
  };
  std::vector<std::shared_ptr<Subscription>> subscriptions;
  std::vector<ModuleState*> pendingAnnouncements;

  /// The module record of a located object, made when first seen. Caller holds the
  /// mutex.
  ModuleState* ModuleFor(const AddressInfo& info);
  /// Publishes a described type in its module and the name indexes. Caller holds the
  /// mutex.
  void Index(TypeState& state);
  /// Removes a type from the name indexes. Caller holds the mutex.
  void Unindex(TypeState& state);
  /// Announces the modules seen since the last call to every subscriber. Errors of
  /// handlers go to `ErrorReport`; with `passFirstError` the first one is raised after
  /// all handlers ran (the announcement of `Module::Load`). Caller does not hold the
  /// mutex.
  void Announce(bool passFirstError = false);
  /// Takes a module that `Module::Load` has just opened out of the catalogue again and
  /// closes it. Caller does not hold the mutex.
  void Discard(ModuleState& module);

 private:
  Catalogue();
  void RegisterBuiltins();
};

/// The state of a described type that is complete (or being described by the calling
/// thread); used by descriptor code.
inline TypeState& StateOf(const Type& type) { return type.State(); }

/// Simple case folding comparison of two names.
bool NamesEqualIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept;
bool NamesEqual(std::u16string_view a, std::u16string_view b, bool ignoreCase) noexcept;

/// The catalogue entry of an object's run-time class, made when needed.
const Type& TypeOfObject(const Object& object);

}  // namespace Calvaron::Framework::Detail
