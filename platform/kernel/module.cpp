#include <calvaron/platform/module.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include "kernel/catalogue.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Calvaron::Framework {
namespace Detail {

namespace {

#if defined(CALVARON_VERSION_STRING)
constexpr const char16_t* LibraryVersion = CALVARON_VERSION_STRING;
#else
constexpr const char16_t* LibraryVersion = u"0.1.0.0";
#endif
constexpr const char16_t* LibraryName = u"Calvaron.Framework";
constexpr const char16_t* DefaultVersion = u"0.0.0.0";

// An address inside this library, for finding the library's own module.
const char libraryAnchor = 0;

std::string AbsolutePath(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  if (char* resolved = realpath(path, nullptr)) {
    std::string result(resolved);
    std::free(resolved);
    return result;
  }
  return path;
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

// "lib/libshapes.so.1" gives "shapes".
std::u16string ModuleNameOfFile(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const auto so = name.find(".so"); so != std::string::npos) name.resize(so);
  if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name.erase(0, 3);
  return FromUtf8(name);
}

ModuleState* NewModule(Catalogue& catalogue, const void* linkMap, const std::string& path) {
  auto* module = new ModuleState();
  module->linkMap = linkMap;
  module->name = ModuleNameOfFile(path);
  module->version = DefaultVersion;
  module->location = FromUtf8(path);
  module->order = static_cast<int>(catalogue.modules.size());
  catalogue.modules.push_back(module);
  if (linkMap != nullptr) catalogue.modulesByLinkMap.emplace(linkMap, module);
  return module;
}

bool EqualsAsciiIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

}  // namespace

AddressInfo Locate(const void* address) noexcept {
  AddressInfo info;
  if (address == nullptr) return info;
  Dl_info dl{};
  void* linkMap = nullptr;
  if (dladdr1(address, &dl, &linkMap, RTLD_DL_LINKMAP) == 0 || linkMap == nullptr) return info;
  info.linkMap = linkMap;
  try {
    info.fileName = AbsolutePath(dl.dli_fname);
  } catch (...) {  // out of memory: the module stays without a location
  }
  return info;
}

Catalogue& Catalogue::Instance() {
  // Immortal: types and modules must outlive every static object that might ask for
  // them while the process ends.
  static Catalogue* const instance = new Catalogue();
  return *instance;
}

Catalogue::Catalogue() {
  const AddressInfo self = Locate(&libraryAnchor);
  library = NewModule(*this, self.linkMap, self.fileName);
  library->name = LibraryName;
  library->version = LibraryVersion;
  library->isLibrary = true;

  if (void* main = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD)) {
    void* linkMap = nullptr;
    if (dlinfo(main, RTLD_DI_LINKMAP, &linkMap) == 0) programLinkMap = linkMap;
    dlclose(main);
  }
  if (programLinkMap != nullptr && programLinkMap == library->linkMap) {
    program = library;  // the library is linked into the program
  } else {
    program = NewModule(*this, programLinkMap, ProgramPath());
  }
  RegisterBuiltins();
}

ModuleState* Catalogue::ModuleFor(const AddressInfo& info) {
  if (info.linkMap == nullptr) return program;
  const auto found = modulesByLinkMap.find(info.linkMap);
  if (found != modulesByLinkMap.end()) return found->second;
  ModuleState* module = NewModule(*this, info.linkMap, info.fileName);
  pendingAnnouncements.push_back(module);
  return module;
}

void Catalogue::Index(TypeState& state) {
  if (!state.module->loaded) return;
  state.module->types.push_back(&state);
  byFullName[state.type.FullName()].push_back(&state);
  byName[state.type.Name()].push_back(&state);
}

void Catalogue::Unindex(TypeState& state) {
  auto drop = [&](std::unordered_map<std::u16string, std::vector<TypeState*>>& map,
                  const std::u16string& key) {
    const auto it = map.find(key);
    if (it == map.end()) return;
    std::erase(it->second, &state);
    if (it->second.empty()) map.erase(it);
  };
  drop(byFullName, state.type.FullName());
  drop(byName, state.type.Name());
}

void Catalogue::Announce() {
  std::vector<ModuleState*> pending;
  std::vector<std::shared_ptr<Subscription>> handlers;
  {
    std::lock_guard lock(mutex);
    if (pendingAnnouncements.empty()) return;
    pending.swap(pendingAnnouncements);
    handlers = subscriptions;
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    try {
      for (const auto& subscription : handlers) {
        if (subscription->active) subscription->handler(pending[i]->handle);
      }
    } catch (...) {
      // The modules after this one are still to be announced, by the next call.
      std::lock_guard lock(mutex);
      pendingAnnouncements.insert(pendingAnnouncements.begin(), pending.begin() + i + 1,
                                  pending.end());
      throw;
    }
  }
}

ModuleDeclaration::ModuleDeclaration(std::u16string_view name, std::u16string_view version,
                                     void (*describe)(ModuleBuilder&),
                                     const void* anchor) noexcept {
  try {
    Catalogue& catalogue = Catalogue::Instance();
    const AddressInfo where = Locate(anchor);
    ModuleState* module = nullptr;
    {
      std::lock_guard lock(catalogue.mutex);
      module = catalogue.ModuleFor(where);
      if (!module->declared) {
        module->name = name;
        module->version = version;
        module->declared = true;
      }
    }
    ModuleBuilder builder(*module);
    describe(builder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Calvaron: declaring module %s failed: %s\n", ToUtf8(name).c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "Calvaron: declaring module %s failed\n", ToUtf8(name).c_str());
  }
}

}  // namespace Detail

using Detail::Catalogue;
using Detail::ModuleState;

void ModuleBuilder::AddAttribute(std::shared_ptr<const Attribute> attribute) {
  std::lock_guard lock(Catalogue::Instance().mutex);
  module_.attributes.push_back(std::move(attribute));
}

void ModuleBuilder::AddReference(std::u16string_view name) {
  std::lock_guard lock(Catalogue::Instance().mutex);
  module_.references.emplace_back(name);
}

std::u16string Module::Name() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.name;
}

std::u16string Module::Version() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.version;
}

std::u16string Module::FullName() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.name + u", Version=" + state_.version;
}

std::u16string Module::Location() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.location;
}

bool Module::IsLoaded() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.loaded;
}

std::vector<const Type*> Module::Types() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  std::vector<const Type*> result;
  result.reserve(state_.types.size());
  for (const Detail::TypeState* type : state_.types) result.push_back(&type->type);
  return result;
}

const Type* Module::FindType(std::u16string_view fullName) const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  for (const Detail::TypeState* type : state_.types) {
    if (type->type.FullName() == fullName) return &type->type;
  }
  return nullptr;
}

AttributeList Module::Attributes() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.attributes;
}

std::vector<std::u16string> Module::References() const {
  Catalogue& catalogue = Catalogue::Instance();
  std::lock_guard lock(catalogue.mutex);
  std::vector<std::u16string> result = state_.references;
  if (!state_.isLibrary &&
      std::find(result.begin(), result.end(), catalogue.library->name) == result.end()) {
    result.push_back(catalogue.library->name);
  }
  return result;
}

const Module& Module::Library() {
  return Catalogue::Instance().library->handle;
}

const Module& Module::Program() {
  return Catalogue::Instance().program->handle;
}

std::vector<const Module*> Module::LoadedModules() {
  Catalogue& catalogue = Catalogue::Instance();
  catalogue.Announce();
  std::lock_guard lock(catalogue.mutex);
  std::vector<const Module*> result;
  for (const ModuleState* module : catalogue.modules) {
    if (module->loaded) result.push_back(&module->handle);
  }
  return result;
}

const Module* Module::Find(std::u16string_view name) {
  Catalogue& catalogue = Catalogue::Instance();
  catalogue.Announce();
  const auto comma = name.find(u',');
  const std::u16string_view shortName = Detail::Trim(name.substr(0, comma));
  std::u16string_view version;
  for (auto rest = comma == std::u16string_view::npos ? std::u16string_view() : name.substr(comma + 1);
       !rest.empty();) {
    const auto next = rest.find(u',');
    const std::u16string_view part = Detail::Trim(rest.substr(0, next));
    if (part.starts_with(u"Version=")) version = part.substr(8);
    rest = next == std::u16string_view::npos ? std::u16string_view() : rest.substr(next + 1);
  }
  std::lock_guard lock(catalogue.mutex);
  for (const ModuleState* module : catalogue.modules) {
    if (module->loaded && Detail::EqualsAsciiIgnoreCase(module->name, shortName) &&
        (version.empty() || module->version == version)) {
      return &module->handle;
    }
  }
  return nullptr;
}

const Module* Module::Containing(const void* address) {
  Catalogue& catalogue = Catalogue::Instance();
  const Detail::AddressInfo where = Detail::Locate(address);
  if (where.linkMap == nullptr) return nullptr;
  std::lock_guard lock(catalogue.mutex);
  const auto found = catalogue.modulesByLinkMap.find(where.linkMap);
  return found != catalogue.modulesByLinkMap.end() ? &found->second->handle : nullptr;
}

const Module& Module::Load(std::u16string_view nameOrPath) {
  if (nameOrPath.empty()) throw ArgumentException(u"The module name is empty.", u"nameOrPath");
  if (nameOrPath.find(u'/') == std::u16string_view::npos) {
    if (const Module* loaded = Find(nameOrPath)) return *loaded;
  }
  Catalogue& catalogue = Catalogue::Instance();

  std::vector<std::string> candidates;
  const std::string given = ToUtf8(nameOrPath);
  if (given.find('/') != std::string::npos) {
    candidates.push_back(given);
  } else {
    std::vector<std::string> directories;
    for (const std::u16string& location : {Program().Location(), Library().Location()}) {
      const std::string path = ToUtf8(location);
      const auto slash = path.find_last_of('/');
      if (slash != std::string::npos) directories.push_back(path.substr(0, slash + 1));
    }
    for (const std::string& directory : directories) {
      candidates.push_back(directory + given + ".so");
      candidates.push_back(directory + "lib" + given + ".so");
    }
    candidates.push_back("lib" + given + ".so");  // the system's library path
    candidates.push_back(given + ".so");
  }

  void* handle = nullptr;
  std::string loadedPath;
  for (const std::string& candidate : candidates) {
    const bool isPath = candidate.find('/') != std::string::npos;
    struct stat info {};
    if (isPath && stat(candidate.c_str(), &info) != 0) continue;
    handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      loadedPath = candidate;
      break;
    }
    if (isPath) {
      const char* error = dlerror();
      throw IOException(u"The module " + FromUtf8(candidate) + u" cannot be loaded: " +
                        FromUtf8(error != nullptr ? error : "unknown error"));
    }
  }
  if (handle == nullptr) {
    throw FileNotFoundException(u"No module file was found for " + std::u16string(nameOrPath) +
                                u".");
  }

  void* linkMap = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &linkMap) != 0 || linkMap == nullptr) {
    dlclose(handle);
    throw IOException(u"The module " + FromUtf8(loadedPath) + u" has no link map.");
  }
  Detail::AddressInfo where;
  where.linkMap = linkMap;
  where.fileName = Detail::AbsolutePath(loadedPath.c_str());
  ModuleState* module = nullptr;
  bool keepHandle = false;
  {
    std::lock_guard lock(catalogue.mutex);
    module = catalogue.ModuleFor(where);
    keepHandle = module->dlHandle == nullptr && module != catalogue.library &&
                 module != catalogue.program;
    if (keepHandle) module->dlHandle = handle;
  }
  if (!keepHandle) dlclose(handle);  // already open: drop the extra reference
  catalogue.Announce();
  return module->handle;
}

void Module::Unload(const Module& module) {
  Catalogue& catalogue = Catalogue::Instance();
  ModuleState& state = ModuleState::Of(module);
  void* handle = nullptr;
  AttributeList attributes;  // destroyed while the module's code is still there
  {
    std::lock_guard lock(catalogue.mutex);
    if (state.dlHandle == nullptr || !state.loaded) {
      throw InvalidOperationException(u"The module " + state.name +
                                      u" was not loaded by Module::Load or is unloaded already.");
    }
    for (Detail::TypeState* type : state.types) {
      catalogue.Unindex(*type);
      const auto found = catalogue.byTypeInfo.find(std::type_index(type->type.TypeInfo()));
      if (found != catalogue.byTypeInfo.end() && found->second == type) {
        catalogue.byTypeInfo.erase(found);
      }
    }
    // Placeholders made for the module's classes point into its code as well.
    for (auto it = catalogue.byTypeInfo.begin(); it != catalogue.byTypeInfo.end();) {
      if (it->second->module == &state) {
        it = catalogue.byTypeInfo.erase(it);
      } else {
        ++it;
      }
    }
    state.types.clear();
    state.loaded = false;
    catalogue.generation.fetch_add(1, std::memory_order_acq_rel);
    catalogue.modulesByLinkMap.erase(state.linkMap);
    state.linkMap = nullptr;
    std::erase(catalogue.pendingAnnouncements, &state);
    handle = state.dlHandle;
    state.dlHandle = nullptr;
    attributes.swap(state.attributes);
  }
  attributes.clear();
  dlclose(handle);
}

std::shared_ptr<IDisposable> Module::SubscribeLoaded(std::function<void(const Module&)> handler) {
  if (!handler) throw ArgumentNullException(u"handler");
  Catalogue& catalogue = Catalogue::Instance();
  catalogue.Announce();  // what was seen before subscribing is not announced to it
  auto subscription = std::make_shared<Catalogue::Subscription>();
  subscription->handler = std::move(handler);
  {
    std::lock_guard lock(catalogue.mutex);
    catalogue.subscriptions.push_back(subscription);
  }
  return std::make_shared<DisposableAction>([weak = std::weak_ptr(subscription)] {
    auto held = weak.lock();
    if (!held) return;
    held->active = false;
    Catalogue& c = Catalogue::Instance();
    std::lock_guard lock(c.mutex);
    std::erase(c.subscriptions, held);
  });
}

}  // namespace Calvaron::Framework
