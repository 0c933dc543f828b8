/*
 * Keeps a record for each shared object the process is seen to use, and loads, finds, announces
 * and unloads them. The dynamic loader's link map is an object's identity: Locate derives it from
 * an address and ModuleFor turns it into a record. Loading a file runs its static declarations,
 * which fill in the record before the loading call checks it and announces it. The state lives in
 * one immortal catalogue behind a non-recursive mutex, so handlers, module code and the loader's
 * open and close calls run with that mutex released.
 */
#include <calvaron/platform/module.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/snapshot.h>
#include <calvaron/platform/text.h>

#include "kernel/catalogue.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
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
// Reported for a module until a declaration supplies a version.
constexpr const char16_t* DefaultVersion = u"0.0.0.0";

// An address inside this library, for finding the library's own module.
const char libraryAnchor = 0;

// Resolves symbolic links and relative parts. A path that cannot be resolved comes back unchanged,
// and null or empty gives an empty string. The buffer from realpath is allocated with malloc,
// hence the free.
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
  // readlink does not terminate the text, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

// "lib/libshapes.so.1" gives "shapes".
std::u16string ModuleNameOfFile(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is taken as the file name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const auto so = name.find(".so"); so != std::string::npos) name.resize(so);
  // The size test keeps a file called just "lib" from ending up with an empty name.
  if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name.erase(0, 3);
  return FromUtf8(name);
}

// Outside the catalogue's constructor the caller must hold the mutex. The order number equals the
// record's index in `modules`, which keeps unloaded records too. A null link map gets no lookup
// entry.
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

// Folds A to Z only: "SHAPES" equals "shapes", but letters beyond ASCII must match exactly.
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

// A null link map in the result means the address belongs to no known object. ModuleFor then falls
// back to the program, while Module::Containing returns null.
AddressInfo Locate(const void* address) noexcept {
  AddressInfo info;
  if (address == nullptr) return info;
  Dl_info dl{};
  void* linkMap = nullptr;
  if (dladdr1(address, &dl, &linkMap, RTLD_DL_LINKMAP) == 0 || linkMap == nullptr) return info;
  // Stored before the path is built, so running out of memory there still leaves the module
  // identified.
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

// Runs inside the initialisation of the static in Instance, so nothing called from here may call
// Instance again. The library is recorded first and gets order 0.
Catalogue::Catalogue() {
  const AddressInfo self = Locate(&libraryAnchor);
  library = NewModule(*this, self.linkMap, self.fileName);
  library->name = LibraryName;
  library->version = LibraryVersion;
  library->isLibrary = true;

  if (void* main = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD)) {
    void* linkMap = nullptr;
    if (dlinfo(main, RTLD_DI_LINKMAP, &linkMap) == 0) programLinkMap = linkMap;
    // The link map stays valid after this handle is closed, because the main program remains
    // loaded.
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
  // The record is only queued here, since the caller holds the mutex that Announce needs; it is
  // announced by the next Announce call.
  pendingAnnouncements.push_back(module);
  return module;
}

void Catalogue::Index(TypeState& state) {
  // A type whose module is already unloaded is not published, or lookups could find it after its
  // code is gone.
  if (!state.module->loaded) return;
  state.module->types.push_back(&state);
  byFullName[state.type.FullName()].push_back(&state);
  byName[state.type.Name()].push_back(&state);
}

// Names that are not indexed are ignored, and a list that becomes empty is removed with its key.
// The module's own type list and `byTypeInfo` are left to the caller.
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

void Catalogue::Announce(bool passFirstError) {
  std::vector<ModuleState*> pending;
  std::vector<std::shared_ptr<Subscription>> handlers;
  {
    std::lock_guard lock(mutex);
    if (pendingAnnouncements.empty()) return;
    // Swapping the queue out under the lock gives each queued module to one caller, even when
    // threads race. The handler list is copied as shared pointers, so a handler may unsubscribe
    // itself or others during the loop.
    pending.swap(pendingAnnouncements);
    handlers = subscriptions;
  }
  // Every module reaches every handler: a failing handler neither hides a module from
  // the others nor leaves it for an unrelated caller to trip over later.
  std::exception_ptr first;
  for (ModuleState* module : pending) {
    for (const auto& subscription : handlers) {
      // Catches a subscription that was cancelled after the list was copied.
      if (!subscription->active) continue;
      try {
        subscription->handler(module->handle);
      } catch (...) {
        // If three handlers fail with `passFirstError`, the first error is rethrown after the loop
        // and the other two go to the error report.
        if (passFirstError && !first) {
          first = std::current_exception();
        } else {
          ErrorReport::Report(std::current_exception());
        }
      }
    }
  }
  if (first) std::rethrow_exception(first);
}

// `anchor` is an address inside the declaring object, from which its module is found. No exception
// may leave this constructor, so failures are printed to stderr.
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
      // The first declaration in an object fixes the name and version. A second one changes
      // neither, but its `describe` still runs and adds to the same record.
      if (!module->declared) {
        module->name = name;
        module->version = version;
        module->declared = true;
      }
    }
    // The lock is released by now because the builder's methods take the same mutex; describing
    // under it would deadlock.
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

// Returns a copy, because a declaration may replace the name after the record was made.
std::u16string Module::Name() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.name;
}

std::u16string Module::Version() const {
  std::lock_guard lock(Catalogue::Instance().mutex);
  return state_.version;
}

// Reads both fields under one lock. Calling Name() and Version() while holding it would deadlock.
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

// The library is added as an implied reference of every other module, unless the module already
// lists it.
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
  // Has to come before the lock, as Announce takes the mutex itself. Modules met since the last
  // call are thus announced before they appear in the list.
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
  // Walks the comma-separated parts after the name and ignores those other than the version. If
  // the version is given twice, the last one counts.
  for (auto rest = comma == std::u16string_view::npos ? std::u16string_view() : name.substr(comma + 1);
       !rest.empty();) {
    const auto next = rest.find(u',');
    const std::u16string_view part = Detail::Trim(rest.substr(0, next));
    if (part.starts_with(u"Version=")) version = part.substr(8);
    rest = next == std::u16string_view::npos ? std::u16string_view() : rest.substr(next + 1);
  }
  std::lock_guard lock(catalogue.mutex);
  // Records are searched in load order, so the earliest loaded match wins. Without a version, any
  // version matches.
  for (const ModuleState* module : catalogue.modules) {
    if (module->loaded && Detail::EqualsAsciiIgnoreCase(module->name, shortName) &&
        (version.empty() || module->version == version)) {
      return &module->handle;
    }
  }
  return nullptr;
}

// Unlike ModuleFor this makes no record: an object the catalogue has not met gives null.
const Module* Module::Containing(const void* address) {
  Catalogue& catalogue = Catalogue::Instance();
  const Detail::AddressInfo where = Detail::Locate(address);
  if (where.linkMap == nullptr) return nullptr;
  std::lock_guard lock(catalogue.mutex);
  const auto found = catalogue.modulesByLinkMap.find(where.linkMap);
  return found != catalogue.modulesByLinkMap.end() ? &found->second->handle : nullptr;
}

// The return address identifies the direct caller, so a wrapper around this method would get its
// own module instead of its caller's.
const Module* Module::Calling() {
  return Containing(__builtin_extract_return_addr(__builtin_return_address(0)));
}

namespace Detail {
namespace {

// The plug-in directories; absent means the default list.
Snapshot<std::optional<std::vector<std::u16string>>>& PlugInDirectorySetting() {
  // No value and an empty list differ: the first selects the default directories, the second
  // leaves names with nowhere to be searched.
  static auto* const setting = new Snapshot<std::optional<std::vector<std::u16string>>>(
      std::optional<std::vector<std::u16string>>());
  return *setting;
}

// "/usr/bin/app" gives "/usr/bin"; a bare file name, or a file directly under the root, gives an
// empty string.
std::u16string DirectoryOf(const std::u16string& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

[[noreturn]] void ThrowLoadError(const std::string& path) {
  // Must be read before any other loader call, which could replace the message.
  const char* error = dlerror();
  throw IOException(u"The module " + FromUtf8(path) + u" cannot be loaded: " +
                    FromUtf8(error != nullptr ? error : "unknown error"));
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Exactly one of `handle` and `kept` is set on return. A caller that finds a handle must close it,
// or the file's reference count never drops.
struct Opened {
  ModuleState* module = nullptr;
  void* handle = nullptr;  // our reference when the catalogue did not keep it
  bool isNew = false;      // this call brought the file into the process
  bool kept = false;       // the catalogue took this call's reference as the module's
};

// Opens the file at `path` (which holds a '/', so the loader never searches for it)
// and finds or makes its module record.
Opened OpenModuleFile(const std::string& path) {
  Opened result;
  // RTLD_NOLOAD only asks whether the file is already in the process; the reference it returns is
  // given back at once.
  if (void* already = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(already);
  } else {
    result.isNew = true;
  }
  // This runs the module's static initialisers, whose declarations lock the catalogue, so the
  // mutex may be taken only afterwards. RTLD_NOW makes unresolved symbols fail here rather than at
  // a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) ThrowLoadError(path);
  void* linkMap = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &linkMap) != 0 || linkMap == nullptr) {
    dlclose(handle);
    throw IOException(u"The module " + FromUtf8(path) + u" has no link map.");
  }
  AddressInfo where;
  where.linkMap = linkMap;
  where.fileName = AbsolutePath(path.c_str());
  Catalogue& catalogue = Catalogue::Instance();
  std::lock_guard lock(catalogue.mutex);
  result.module = catalogue.ModuleFor(where);
  // A module keeps one loader reference, however often it is loaded. The library and the program
  // get none, which is why Unload refuses them.
  const bool keep = result.module->dlHandle == nullptr && result.module != catalogue.library &&
                    result.module != catalogue.program;
  if (keep) {
    result.module->dlHandle = handle;
    result.kept = true;
  } else {
    result.handle = handle;
  }
  return result;
}

// "Shapes, Version=1.2.0.0, Culture=neutral" gives "Shapes" and "1.2.0.0".
std::pair<std::u16string_view, std::u16string_view> SplitFullName(std::u16string_view name) {
  const auto comma = name.find(u',');
  const std::u16string_view shortName = Trim(name.substr(0, comma));
  std::u16string_view version;
  for (auto rest = comma == std::u16string_view::npos ? std::u16string_view()
                                                      : name.substr(comma + 1);
       !rest.empty();) {
    const auto next = rest.find(u',');
    const std::u16string_view part = Trim(rest.substr(0, next));
    if (part.starts_with(u"Version=")) version = Trim(part.substr(8));
    rest = next == std::u16string_view::npos ? std::u16string_view() : rest.substr(next + 1);
  }
  // Both views point into `name`, whose text must outlive them.
  return {shortName, version};
}

}  // namespace

// Works in a fixed order: under the mutex every route to the module is cut, then its attributes
// are destroyed, and the file is closed last. Closing may run the module's static destructors, so
// it happens with the mutex released.
void Catalogue::Discard(ModuleState& state) {
  void* handle = nullptr;
  AttributeList attributes;  // destroyed while the module's code is still there
  {
    std::lock_guard lock(mutex);
    for (TypeState* type : state.types) {
      Unindex(*type);
      const auto found = byTypeInfo.find(std::type_index(type->type.TypeInfo()));
      // The entry may meanwhile belong to another record for the same C++ type, which has to stay.
      if (found != byTypeInfo.end() && found->second == type) byTypeInfo.erase(found);
    }
    // Placeholders made for the module's classes point into its code as well.
    for (auto it = byTypeInfo.begin(); it != byTypeInfo.end();) {
      if (it->second->module == &state) {
        it = byTypeInfo.erase(it);
      } else {
        ++it;
      }
    }
    state.types.clear();
    state.loaded = false;
    generation.fetch_add(1, std::memory_order_acq_rel);
    // A file opened later may get a link map at the same address; a stale entry would tie it to
    // this dead record.
    modulesByLinkMap.erase(state.linkMap);
    state.linkMap = nullptr;
    // A module discarded before its announcement, such as one LoadByName rejects, is never shown
    // to handlers.
    std::erase(pendingAnnouncements, &state);
    // Taking the handle and clearing it under the lock keeps the same reference from being closed
    // twice.
    handle = state.dlHandle;
    state.dlHandle = nullptr;
    attributes.swap(state.attributes);
  }
  attributes.clear();
  if (handle != nullptr) dlclose(handle);
}

}  // namespace Detail

namespace Detail {
namespace {

// Reads `size` bytes at `offset` of the file; false when the file is shorter.
bool ReadAt(std::ifstream& file, std::uint64_t offset, void* into, std::size_t size) {
  // After a failed or short read the stream stays in its error state, so callers give up instead
  // of reading on.
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file) return false;
  file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  return file.gcount() == static_cast<std::streamsize>(size);
}

// Finds the module marker in the "calvaron_module" section of a 64-bit ELF file of
// this machine's byte order. Every offset and size read from the file is checked
// against the file's length before it is used.
std::optional<ModuleMarker> ReadMarker(const std::string& path) {
  // The file is read as plain data and not loaded, so none of its code runs.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  file.seekg(0, std::ios::end);
  const auto end = file.tellg();
  if (end <= 0) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(end);
  Elf64_Ehdr header{};
  if (!ReadAt(file, 0, &header, sizeof(header))) return std::nullopt;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  const unsigned char order = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  // The table offset is compared with the length first, so the subtraction cannot wrap. With a
  // length of 1000 and an offset of 900, two 64-byte headers need 128 bytes but only 100 remain,
  // and the file is rejected.
  if (header.e_ident[EI_DATA] != order || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum ||
      header.e_shoff > length ||
      std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > length - header.e_shoff) {
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
    return std::nullopt;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // The size cap of 16 MiB bounds the allocation below, whatever size the header claims.
  if (names.sh_offset > length || names.sh_size > length - names.sh_offset ||
      names.sh_size > (1u << 24)) {
    return std::nullopt;
  }
  std::string table(names.sh_size, '\0');
  if (!ReadAt(file, names.sh_offset, table.data(), table.size())) return std::nullopt;
  static constexpr std::string_view SectionName = "calvaron_module";
  for (const Elf64_Shdr& section : sections) {
    // With the start inside the table, the name ends at the latest at the terminator that
    // std::string keeps after its last byte.
    if (section.sh_name >= table.size()) continue;
    const std::string_view name(table.c_str() + section.sh_name);
    // An SHT_NOBITS section occupies no space in the file, so there is nothing to read.
    if (name != SectionName || section.sh_type == SHT_NOBITS) continue;
    if (section.sh_offset > length || section.sh_size > length - section.sh_offset ||
        section.sh_size < sizeof(ModuleMarker)) {
      return std::nullopt;
    }
    ModuleMarker marker{};
    if (!ReadAt(file, section.sh_offset, &marker, sizeof(marker))) return std::nullopt;
    if (std::memcmp(marker.tag, ModuleMarkerTag, sizeof(marker.tag)) != 0) return std::nullopt;
    return marker;
  }
  return std::nullopt;
}

}  // namespace
}  // namespace Detail

// False also stands for a file that is missing, unreadable or without a marker. A path with an
// embedded null is refused, as the file system would see just the part before it.
bool Module::IsDebugBuild(std::u16string_view path) noexcept {
  try {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
    const auto marker = Detail::ReadMarker(ToUtf8(path));
    return marker.has_value() && marker->debug == 1;
  } catch (...) {
    return false;
  }
}

// Looks at the file now at the module's location, which may have been replaced since it was
// loaded.
bool Module::IsDebugBuild() const noexcept {
  try {
    const std::u16string location = Location();
    return !location.empty() && IsDebugBuild(location);
  } catch (...) {
    return false;
  }
}

// For a program /opt/app/run and a library in /opt/lib, the default is /opt/app, /opt/app/plugins
// and /opt/lib. The order matters, because LoadByName takes the first file it finds.
std::vector<std::u16string> Module::PlugInDirectories() {
  if (const auto set = *Detail::PlugInDirectorySetting().Get()) return *set;
  const std::u16string program = Detail::DirectoryOf(Program().Location());
  std::vector<std::u16string> result;
  if (!program.empty()) {
    result.push_back(program);
    result.push_back(program + u"/plugins");
  }
  const std::u16string library = Detail::DirectoryOf(Library().Location());
  if (!library.empty() && library != program) result.push_back(library);
  return result;
}

void Module::SetPlugInDirectories(std::vector<std::u16string> directories) {
  Detail::PlugInDirectorySetting().Set(std::move(directories));
}

void Module::ResetPlugInDirectories() {
  Detail::PlugInDirectorySetting().Set(std::nullopt);
}

const Module& Module::Load(std::u16string_view nameOrPath) {
  if (nameOrPath.empty()) throw ArgumentException(u"The module name is empty.", u"nameOrPath");
  // A slash decides the meaning: "./shapes.so" is opened as a path, while "shapes.so" is looked up
  // as a module name.
  if (nameOrPath.find(u'/') == std::u16string_view::npos) return LoadByName(nameOrPath);
  const std::string path = ToUtf8(nameOrPath);
  if (!Detail::IsFile(path)) {
    throw FileNotFoundException(u"No module file was found at " + std::u16string(nameOrPath) +
                                u".");
  }
  const Detail::Opened opened = Detail::OpenModuleFile(path);
  if (opened.handle != nullptr) dlclose(opened.handle);  // already open: drop the extra reference
  // If a handler throws, its error reaches the caller, but the module stays loaded and catalogued.
  Catalogue::Instance().Announce(true);
  return opened.module->handle;
}

const Module& Module::LoadByName(std::u16string_view fullName) {
  const auto [shortName, version] = Detail::SplitFullName(fullName);
  if (shortName.empty()) throw ArgumentException(u"The module name is empty.", u"fullName");
  // Keeps the name from leading out of the plug-in directories. The explicit length 3 puts the
  // null character into the searched set; a plain literal would end before it.
  if (shortName.front() == u'.' ||
      fullName.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string_view::npos) {
    throw ArgumentException(u"The module name " + std::u16string(fullName) +
                                u" is not a plain name.",
                            u"fullName");
  }
  // A loaded module that matches is returned without looking at any directory.
  if (const Module* loaded = Find(fullName)) return *loaded;

  const std::string file = ToUtf8(shortName);
  std::string path;
  for (const std::u16string& directory : PlugInDirectories()) {
    if (directory.empty()) continue;
    const std::string base = ToUtf8(directory) + "/";
    // In each directory "shapes" tries libshapes.so before shapes.so, and an earlier directory
    // wins over a better-named file in a later one.
    for (const std::string& candidate : {base + "lib" + file + ".so", base + file + ".so"}) {
      if (Detail::IsFile(candidate)) {
        path = candidate;
        break;
      }
    }
    if (!path.empty()) break;
  }
  if (path.empty()) {
    throw FileNotFoundException(u"No module file was found for " + std::u16string(fullName) +
                                u" in the plug-in directories.");
  }

  Catalogue& catalogue = Catalogue::Instance();
  const Detail::Opened opened = Detail::OpenModuleFile(path);
  bool matches = false;
  std::u16string declared;
  {
    std::lock_guard lock(catalogue.mutex);
    const ModuleState& module = *opened.module;
    // The file name alone proves nothing: the object must declare the requested name, in any ASCII
    // case, and exactly the requested version if there is one.
    matches = module.declared && Detail::EqualsAsciiIgnoreCase(module.name, shortName) &&
              (version.empty() || module.version == version);
    declared = module.declared ? module.name + u", Version=" + module.version : u"no name";
  }
  if (!matches) {
    if (opened.handle != nullptr) dlclose(opened.handle);
    // A file this call brought in is removed from the catalogue and closed. One that was open
    // before stays catalogued, and only the reference taken here is returned; clearing `dlHandle`
    // lets a later load keep a new one.
    if (opened.isNew) {
      catalogue.Discard(*opened.module);
    } else if (opened.kept) {  // a module loaded before: only give our reference back
      void* handle = nullptr;
      {
        std::lock_guard lock(catalogue.mutex);
        handle = std::exchange(opened.module->dlHandle, nullptr);
      }
      if (handle != nullptr) dlclose(handle);
    }
    throw IOException(u"The module file " + FromUtf8(path) + u" declares " + declared +
                      u", not " + std::u16string(fullName) + u".");
  }
  if (opened.handle != nullptr) dlclose(opened.handle);
  catalogue.Announce(true);
  return opened.module->handle;
}

// No object, type or function of the module may be in use any more, since its code can vanish when
// the handle is closed. The record behind `module` survives and reports itself as not loaded.
void Module::Unload(const Module& module) {
  Catalogue& catalogue = Catalogue::Instance();
  ModuleState& state = ModuleState::Of(module);
  {
    std::lock_guard lock(catalogue.mutex);
    if (state.dlHandle == nullptr || !state.loaded) {
      throw InvalidOperationException(u"The module " + state.name +
                                      u" was not loaded by Module::Load or is unloaded already.");
    }
  }
  catalogue.Discard(state);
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
  // The token holds a weak pointer, so it does not keep the handler alive, and disposing it after
  // the subscription is gone does nothing.
  return std::make_shared<DisposableAction>([weak = std::weak_ptr(subscription)] {
    auto held = weak.lock();
    if (!held) return;
    // Cleared first so that an Announce already working on its copied list skips this handler.
    held->active = false;
    Catalogue& c = Catalogue::Instance();
    std::lock_guard lock(c.mutex);
    // `held` still owns the subscription here and was declared before the lock, so a handler
    // destroyed on return is destroyed after the mutex is released.
    std::erase(c.subscriptions, held);
  });
}

}  // namespace Calvaron::Framework
