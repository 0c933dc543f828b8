/// @file
/// `Module`: a loadable unit of code and of type registration.
///
/// The library itself, the client program and every shared object loaded later are
/// modules. A module has a name, a version, the file it was loaded from, the types that
/// registered from its code (in registration order), module-level attributes and the
/// names of the modules it references. A type belongs to the module whose code holds
/// its declaration (for a polymorphic class, the module that holds its type
/// information, that is its key function).
///
/// A module names itself and attaches its attributes with one `CALVARON_MODULE`
/// declaration in one of its .cpp files; without one it is known by its file name
/// (`libshapes.so` gives "shapes") with version "0.0.0.0".
///
/// @code
/// // shapes.cpp, in the plug-in
/// CALVARON_MODULE(u"Shapes", u"1.2.0.0") {
///   module.Attributes(ExportTypeAttribute(TypeOf<Circle>(), u"circle"));
/// }
///
/// // in the host
/// auto token = Module::SubscribeLoaded([](const Module& m) { ScanPlugIn(m); });
/// const Module& shapes = Module::Load(u"plugins/libshapes.so");
/// const Type* circle = shapes.FindType(u"Shapes.Circle");
/// @endcode
///
/// Modules are never destroyed: a module that is unloaded leaves the catalogue (its
/// types are no longer found) but its record stays valid.
#pragma once

#include <calvaron/platform/attribute.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

class Type;
class ModuleBuilder;

namespace Detail {
struct ModuleState;
struct ModuleDeclaration;
}

/// A loaded module. All members may be used from any thread.
class CALVARON_API Module {
 public:
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  /// The short name ("Calvaron.Framework", "Shapes").
  std::u16string Name() const;
  /// The version text, four dot-separated numbers ("1.2.0.0").
  std::u16string Version() const;
  /// The full name: the name, then ", Version=" and the version.
  std::u16string FullName() const;
  /// The path of the file the module was loaded from (UTF-16); empty when unknown.
  std::u16string Location() const;
  /// True until the module is unloaded.
  bool IsLoaded() const;

  /// The module's registered types, in registration order (a snapshot).
  std::vector<const Type*> Types() const;
  /// The type of `fullName` ("Shapes.Circle") registered by this module, or null. When
  /// two types of the module share the name, the first registered one.
  const Type* FindType(std::u16string_view fullName) const;

  /// The module-level attributes in declaration order (a snapshot).
  AttributeList Attributes() const;
  /// The first module attribute of kind `A` (derived kinds included), or null.
  /// The attribute stays valid for the life of the process.
  template <class A>
  const A* GetAttribute() const {
    return Detail::FindAttribute<A>(Attributes());
  }
  /// Every module attribute of kind `A` (derived kinds included), in declaration order.
  template <class A>
  std::vector<const A*> GetAttributes() const {
    return Detail::FindAttributes<A>(Attributes());
  }
  /// The names of the modules this module declares it references; every module but the
  /// library references the library ("Calvaron.Framework").
  std::vector<std::u16string> References() const;

  /// The module of this library.
  static const Module& Library();
  /// The module of the program's executable.
  static const Module& Program();
  /// Every loaded module, in the order the catalogue first saw them (library first).
  static std::vector<const Module*> LoadedModules();
  /// The loaded module whose name or full name equals `name` (names compare ignoring
  /// ASCII case; a full name's version must match too), or null.
  static const Module* Find(std::u16string_view name);
  /// The loaded module whose code or data contains `address`, or null (for instance for
  /// an address on the heap).
  static const Module* Containing(const void* address);

  /// The module that holds the code calling this function (the program, the library
  /// or a plug-in), or null when the caller's code is in no module the catalogue knows.
  [[gnu::noinline]] static const Module* Calling();

  /// Loads a module for program code: `nameOrPath` containing a '/' is a file path,
  /// opened as it is; anything else is a module name, loaded as by `LoadByName`. An
  /// already loaded module is returned as it is. The module's static initialisation (its
  /// registrations) runs before this returns; then the modules seen since the last
  /// announcement are announced, and the first error a subscriber raises reaches the
  /// caller after every subscriber has run (later ones go to `ErrorReport`). Raises
  /// `ArgumentException` for an empty text, `FileNotFoundException` when no file is
  /// found and `IOException` when the file cannot be loaded (the loader's message is in
  /// the error).
  static const Module& Load(std::u16string_view nameOrPath);
  /// Loads a module by the name a stored type reference keeps: a short name ("Shapes")
  /// or a full name ("Shapes, Version=1.2.0.0"; parts other than the version are
  /// ignored). A loaded module of that name (and version, when given) is returned as it
  /// is. Otherwise each directory of `PlugInDirectories()` is probed, in order, for
  /// "lib<Name>.so" and then "<Name>.so"; the system's library path is never searched.
  /// The file found must declare the name (and version, when given) with
  /// `CALVARON_MODULE`; when it does not, a module it brought in is unloaded again and
  /// `IOException` is raised. The name is data, never a path: an empty name, or one
  /// holding '/', '\', NUL or starting with '.', raises `ArgumentException` before any
  /// file is touched. Other errors and the announcement as `Load`.
  static const Module& LoadByName(std::u16string_view fullName);
  /// The directories `LoadByName` probes, in order. Unless set, the program's folder,
  /// its "plugins" folder and the library's folder.
  static std::vector<std::u16string> PlugInDirectories();
  /// Replaces the probed directories (a process-wide setting, safe from any thread; an
  /// empty list probes nothing). `ResetPlugInDirectories` goes back to the default.
  static void SetPlugInDirectories(std::vector<std::u16string> directories);
  static void ResetPlugInDirectories();

  /// Whether the module file at `path` was built with the debug marker of
  /// `CALVARON_MODULE` switched on (its code built without `NDEBUG`). The file is read
  /// as data (its ELF sections), never loaded, so none of its code runs; any failure
  /// (no such file, not an ELF object, no marker) gives false. Never raises.
  static bool IsDebugBuild(std::u16string_view path) noexcept;
  /// The same for this module's file; false when its location is unknown.
  bool IsDebugBuild() const noexcept;

  /// Unloads a module loaded by `Load`: its types leave the catalogue and its module
  /// attributes are dropped, then the code is unloaded. Objects of its types, and
  /// attributes and descriptors taken from it, must not be used afterwards. Raises
  /// `InvalidOperationException` for a module that `Load` did not load or that is
  /// unloaded already.
  static void Unload(const Module& module);

  /// Subscribes `handler` to the announcement of modules seen from now on (loaded by
  /// `Load`, by the system loader, or registering types for the first time). Handlers
  /// run on the thread that triggered the announcement, in subscription order, outside
  /// the catalogue's lock. An error a handler raises reaches the caller of `Load` or
  /// `LoadByName` when their own announcement ran it; when a lookup (`Type::Find`,
  /// `LoadedModules`, ...) triggered the announcement, the error goes to `ErrorReport`
  /// and the remaining handlers still run.
  /// Disposing the result unsubscribes. Modules already loaded are not announced:
  /// walk `LoadedModules()` after subscribing (a module may then be seen twice).
  static std::shared_ptr<IDisposable> SubscribeLoaded(std::function<void(const Module&)> handler);

 private:
  friend struct Detail::ModuleState;
  explicit Module(Detail::ModuleState& state) noexcept : state_(state) {}
  Detail::ModuleState& state_;
};

/// Collects a module's declaration inside `CALVARON_MODULE`.
class CALVARON_API ModuleBuilder {
 public:
  ModuleBuilder(const ModuleBuilder&) = delete;
  ModuleBuilder& operator=(const ModuleBuilder&) = delete;

  /// Attaches module-level attributes, in order. Each must derive from `Attribute`.
  template <class... A>
  ModuleBuilder& Attributes(A&&... attributes) {
    static_assert((std::is_base_of_v<Attribute, std::remove_cvref_t<A>> && ...),
                  "module attributes must derive from Calvaron::Framework::Attribute");
    (AddAttribute(std::make_shared<const std::remove_cvref_t<A>>(std::forward<A>(attributes))),
     ...);
    return *this;
  }
  /// Declares that the module references the modules of the given names.
  template <class... N>
  ModuleBuilder& References(N&&... names) {
    (AddReference(std::u16string_view(names)), ...);
    return *this;
  }

 private:
  friend struct Detail::ModuleDeclaration;
  explicit ModuleBuilder(Detail::ModuleState& module) noexcept : module_(module) {}
  void AddAttribute(std::shared_ptr<const Attribute> attribute);
  void AddReference(std::u16string_view name);
  Detail::ModuleState& module_;
};

namespace Detail {

/// The marker `CALVARON_MODULE` writes into the module file's "calvaron_module" ELF
/// section, readable without loading the file: a fixed tag, then 1 when the declaring
/// code was built without `NDEBUG`, else 0.
struct ModuleMarker {
  char tag[16];
  char debug;
};
inline constexpr char ModuleMarkerTag[16] = "CalvaronModule1";

/// Registers a module declaration at load time (used by `CALVARON_MODULE`).
struct CALVARON_API ModuleDeclaration {
  ModuleDeclaration(std::u16string_view name, std::u16string_view version,
                    void (*describe)(ModuleBuilder&), const void* anchor) noexcept;
  ModuleDeclaration(const ModuleDeclaration&) = delete;
  ModuleDeclaration& operator=(const ModuleDeclaration&) = delete;
};

}  // namespace Detail
}  // namespace Calvaron::Framework

#if defined(NDEBUG)
#define CALVARON_MODULE_DEBUG_FLAG 0
#else
#define CALVARON_MODULE_DEBUG_FLAG 1
#endif

/// Declares the module that contains this .cpp file: its name, version and, in the
/// braces that follow, its attributes and references through the `ModuleBuilder`
/// named `module`. Write it once per module, at namespace scope. The body runs while
/// the module loads; a failure in it is reported to standard error and the module
/// keeps the attributes added before it. The declaration also writes a marker into the
/// file that tells, without loading it, whether it was built for debugging
/// (`Module::IsDebugBuild(path)`).
#define CALVARON_MODULE(name, version)                                                    \
  namespace {                                                                            \
  struct CalvaronModuleDeclaration {                                                     \
    static void Describe(::Calvaron::Framework::ModuleBuilder& module);                  \
    static const ::Calvaron::Framework::Detail::ModuleDeclaration declaration;           \
  };                                                                                     \
  [[gnu::used, gnu::section("calvaron_module")]] const                                  \
      ::Calvaron::Framework::Detail::ModuleMarker calvaronModuleMarker{                  \
          {'C', 'a', 'l', 'v', 'a', 'r', 'o', 'n', 'M', 'o', 'd', 'u', 'l', 'e', '1', 0},   \
          CALVARON_MODULE_DEBUG_FLAG};                                                   \
  const ::Calvaron::Framework::Detail::ModuleDeclaration                                 \
      CalvaronModuleDeclaration::declaration{(name), (version),                          \
                                             &CalvaronModuleDeclaration::Describe,       \
                                             &CalvaronModuleDeclaration::declaration};   \
  }                                                                                      \
  void CalvaronModuleDeclaration::Describe([[maybe_unused]] ::Calvaron::Framework::ModuleBuilder& module)
