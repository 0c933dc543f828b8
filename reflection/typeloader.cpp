/*
 * Translates between types and the pair of identifier and module name that stands for them, and
 * searches modules for types. GetTypeId and GetModuleName produce the pair, TypeReference carries
 * it as text, and ResolveType turns it back into a type by loading the module and calling
 * FindType. Successful resolutions go into a process-wide cache behind one mutex, which is
 * released while a module loads. The remaining functions filter types by base type, match module
 * references, and look at module paths and debug builds.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/reflection/typeloader.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace Calvaron::Framework::Reflection {

TypeIdAttribute::~TypeIdAttribute() = default;
TypeAttribute::~TypeAttribute() = default;
TypeCategoryAttribute::~TypeCategoryAttribute() = default;

// The identifier is computed here, once, through GetTypeId, so a TypeIdAttribute on the type wins
// over its name. Only a pointer to the type is kept, so the type must outlive the attribute.
ExportTypeAttribute::ExportTypeAttribute(const Type& type)
    : type_(&type), typeId_(TypeLoader::GetTypeId(type)) {}
ExportTypeAttribute::ExportTypeAttribute(const Type& type, std::u16string typeId)
    : type_(&type), typeId_(std::move(typeId)) {}
ExportTypeAttribute::~ExportTypeAttribute() = default;

TypeReference TypeReference::FromObject(const std::shared_ptr<const Object>& object) {
  if (!object) throw ArgumentNullException(u"obj");
  return FromObject(*object);
}

TypeReference TypeReference::FromObject(const Object& object) {
  return TypeReference(TypeLoader::GetTypeId(object), TypeLoader::GetModuleName(object.GetType()));
}

std::u16string TypeReference::ToString() const { return id_ + u", " + moduleName_; }

namespace {

// "/lib/shapes.so" gives "/lib". A path without a slash gives an empty string, and so does one
// whose only slash is the first character.
std::u16string DirectoryOf(const std::u16string& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97); other letters must
           // match exactly, whatever the culture.
           auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Strips spaces only, not tabs or line breaks. The result points into the caller's text and must
// not outlive it.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// The resolved types by (identifier, module name); an entry whose module was unloaded
// since counts as absent and is replaced.
struct CacheKey {
  std::u16string id;
  std::u16string module;
};
// Orders by identifier, then by module name. The is_transparent member lets find take a KeyView,
// so a cache hit copies no strings. Both key types must compare through the same views, or lookups
// would disagree with the map's order.
struct CacheKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    const std::u16string_view aId = a.id;
    const std::u16string_view bId = b.id;
    return aId < bId || (aId == bId && std::u16string_view(a.module) < std::u16string_view(b.module));
  }
};
// Borrows the caller's text for a single lookup; stored entries use CacheKey, which owns its
// strings.
struct KeyView {
  std::u16string_view id;
  std::u16string_view module;
};
struct Cache {
  std::mutex mutex;
  std::map<CacheKey, const Type*, CacheKeyLess> types;
};

Cache& TypeCache() {
  static auto* const cache = new Cache();  // never destroyed: used from exit handlers too
  return *cache;
}

}  // namespace

// The identifier from a TypeIdAttribute comes first, and the type's Name() is the fallback. The
// inherit flag is passed on to the attribute lookup.
std::u16string TypeLoader::GetTypeId(const Type& type, bool inherit) {
  if (const auto* id = type.GetAttribute<TypeIdAttribute>(inherit)) return id->Id;
  return type.Name();
}

std::u16string TypeLoader::GetTypeId(const Object& object, bool inherit) {
  return GetTypeId(object.GetType(), inherit);
}

std::u16string TypeLoader::GetModuleName(const std::shared_ptr<const Object>& object) {
  if (!object) throw ArgumentNullException(u"obj");
  return GetModuleName(object->GetType());
}

std::u16string TypeLoader::GetModuleName(const Type& type) { return type.Module().FullName(); }

const Module& TypeLoader::LoadAssembly(std::u16string_view name) { return Module::LoadByName(name); }

// When several exports carry the same identifier, the first in attribute order wins. Returns null
// when none matches.
const Type* TypeLoader::FindExportedType(const Module& module, std::u16string_view id) {
  for (const auto* exported : module.GetAttributes<ExportTypeAttribute>()) {
    if (exported->TypeId() == id) return exported->GlobalType();
  }
  return nullptr;
}

const Type* TypeLoader::FindExportedTypeByCategory(const Module& module,
                                                   std::u16string_view category) {
  for (const auto* exported : module.GetAttributes<ExportTypeAttribute>()) {
    if (exported->Category() == category) return exported->GlobalType();
  }
  return nullptr;
}

// Exports are tried before the module's own types, so an export can claim an identifier that a
// type in the module also has, or give a type a second one.
const Type* TypeLoader::FindType(const Module& module, std::u16string_view id) {
  if (const Type* exported = FindExportedType(module, id)) return exported;
  for (const Type* type : module.Types()) {
    if (GetTypeId(*type) == id) return type;
  }
  return nullptr;
}

// Returns null when the module holds no such type. The lock is taken twice, for the lookup and for
// the store, with the load between them unlocked.
const Type* TypeLoader::ResolveType(std::u16string_view id, std::u16string_view moduleName) {
  Cache& cache = TypeCache();
  {
    std::lock_guard lock(cache.mutex);
    const auto found = cache.types.find(KeyView{id, moduleName});
    if (found != cache.types.end()) {
      if (found->second->Module().IsLoaded()) return found->second;
      cache.types.erase(found);  // its module is gone: resolve again
    }
  }
  // Loading runs the module's code and the load handlers: never under the cache's lock.
  const Type* type = FindType(LoadAssembly(moduleName), id);
  // A miss is not cached, so the next call for the same pair searches the module again.
  if (type == nullptr) return nullptr;
  std::lock_guard lock(cache.mutex);
  // Two threads may resolve the same pair at once; both find the same type.
  cache.types.insert_or_assign(CacheKey{std::u16string(id), std::u16string(moduleName)}, type);
  return type;
}

std::vector<const Type*> TypeLoader::FindTypes(std::span<const Type* const> types,
                                               const Type& baseType) {
  std::vector<const Type*> result;
  for (const Type* type : types) {
    // Null entries in the input are skipped, and the matches keep their input order.
    if (type != nullptr && baseType.IsAssignableFrom(*type)) result.push_back(type);
  }
  return result;
}

std::vector<const Type*> TypeLoader::FindTypes(const Module& module, const Type& baseType) {
  return FindTypes(module.Types(), baseType);
}

std::vector<const Type*> TypeLoader::FindTypesInLoadedModules(const Type& baseType) {
  std::vector<const Type*> result;
  for (const Module* module : Module::LoadedModules()) {
    for (const Type* type : FindTypes(*module, baseType)) result.push_back(type);
  }
  return result;
}

bool TypeLoader::References(const Module& module, const Module& other) {
  const std::u16string name = other.Name();
  const std::u16string version = other.Version();
  for (const std::u16string& reference : module.References()) {
    // A reference is a name ("Shapes") or a full name ("Shapes, Version=1.0.0.0").
    const std::u16string_view text(reference);
    const auto comma = text.find(u',');
    // Without a comma the length is npos, and substr then takes the whole text as the name.
    if (!EqualsIgnoringAsciiCase(Trim(text.substr(0, comma)), name)) continue;
    // A reference that states no version accepts whichever version other has.
    if (comma == std::u16string_view::npos) return true;
    const auto at = text.find(u"Version=", comma);
    if (at == std::u16string_view::npos) return true;
    // The 8 is the length of "Version=". The next line cuts off further fields after a comma.
    std::u16string_view wanted = text.substr(at + 8);
    wanted = Trim(wanted.substr(0, wanted.find(u',')));
    // A different version does not end the search, since a later reference may name the same
    // module with the right one.
    if (EqualsIgnoringAsciiCase(wanted, version)) return true;
  }
  return false;
}

bool TypeLoader::References(const Module& module, const Type& type) {
  return References(module, type.Module());
}

std::u16string TypeLoader::GetModuleDirectory(const Module& module) {
  return DirectoryOf(module.Location());
}

std::u16string TypeLoader::GetLibraryDirectory() { return GetModuleDirectory(Module::Library()); }

// Converting the path and building strings can throw, which would end the program in a noexcept
// function, so each failure becomes false.
bool TypeLoader::IsDebugBuild(std::u16string_view path) noexcept {
  try {
    if (path.empty()) return false;
    std::error_code error;
    // A relative path is resolved against the current directory. The error_code overload reports
    // failure without throwing.
    const auto full = std::filesystem::absolute(std::filesystem::path(ToUtf8(path)), error);
    if (error) return false;
    return Module::IsDebugBuild(FromUtf8(full.string()));
  } catch (...) {
    return false;
  }
}

bool TypeLoader::IsDebugBuild(const Module& module) noexcept { return module.IsDebugBuild(); }

}  // namespace Calvaron::Framework::Reflection
