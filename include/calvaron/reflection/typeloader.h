/// @file
/// Plug-in types by identifier: the attributes that export types from a module,
/// `TypeReference` and `TypeLoader`.
///
/// A type's identifier is the `Id` of its `TypeIdAttribute` (also one inherited from a
/// base class), otherwise its short name. A plug-in module exports types under
/// identifiers and categories with `ExportTypeAttribute`s on its `CALVARON_MODULE`
/// declaration; the host resolves a type from an identifier and a module name, loading
/// the module by name from the plug-in directories (`Module::LoadByName`), and creates
/// instances without a compile-time reference to the plug-in.
///
/// @code
/// // in the plug-in (built with calvaron_add_plugin(shapes MODULE_NAME Shapes ...))
/// CALVARON_MODULE(u"Shapes", u"1.0.0.0") {
///   module.Attributes(ExportTypeAttribute(TypeOf<Circle>(), u"circle").SetCategory(u"round"));
/// }
///
/// // in the host
/// auto shape = TypeLoader::CreateInstance<IShape>(u"circle", u"Shapes");
/// TypeReference saved = TypeReference::FromObject(shape);   // Id and ModuleName
/// auto again = TypeLoader::CreateInstance<IShape>(saved);    // later, in another run
/// @endcode
#pragma once

#include <calvaron/platform/attribute.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/module.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::Reflection {

/// On a type: the identifier the type is exported and found under. Derived classes
/// inherit it.
class CALVARON_API TypeIdAttribute : public Attribute {
 public:
  /// An identifier attribute with `id`.
  explicit TypeIdAttribute(std::u16string id) : Id(std::move(id)) {}
  ~TypeIdAttribute() override;

  /// The identifier.
  std::u16string Id;
};

/// On a module, several per module: a type the module exports under an identifier and
/// an optional category.
class CALVARON_API ExportTypeAttribute : public Attribute {
 public:
  /// Exports `type` under its type identifier (`TypeLoader::GetTypeId`).
  explicit ExportTypeAttribute(const Type& type);
  /// Exports `type` under `typeId`.
  ExportTypeAttribute(const Type& type, std::u16string typeId);
  ~ExportTypeAttribute() override;

  /// The identifier the type is exported under.
  const std::u16string& TypeId() const noexcept { return typeId_; }
  /// The exported type.
  const Type* GlobalType() const noexcept { return type_; }
  /// The category (empty unless set).
  const std::u16string& Category() const noexcept { return category_; }
  /// Sets the category, for use while the attribute is made (attributes are immutable
  /// once attached to a module).
  ExportTypeAttribute& SetCategory(std::u16string category) {
    category_ = std::move(category);
    return *this;
  }

 private:
  const Type* type_;
  std::u16string typeId_;
  std::u16string category_;
};

/// Any catalogue entry: names a type. Read by programs through
/// `AssemblyAttributeProcessor<TypeAttribute>`, not by the library.
class CALVARON_API TypeAttribute : public Attribute {
 public:
  /// An attribute naming no type.
  TypeAttribute() = default;
  /// An attribute naming `type`.
  explicit TypeAttribute(const Calvaron::Framework::Type& type) : Type(&type) {}
  ~TypeAttribute() override;

  /// The type named; null for none.
  const Calvaron::Framework::Type* Type = nullptr;
};

/// On a module, several per module: a type and a category it belongs to.
class CALVARON_API TypeCategoryAttribute : public TypeAttribute {
 public:
  /// An attribute naming no type and no category.
  TypeCategoryAttribute() = default;
  /// An attribute putting `type` in `category`.
  TypeCategoryAttribute(const Calvaron::Framework::Type& type, std::u16string category)
      : TypeAttribute(type), Category(std::move(category)) {}
  ~TypeCategoryAttribute() override;

  /// The category.
  std::u16string Category;
};

/// A persisted reference to a type: its identifier and the full name of its module. A
/// plain value, declared to the catalogue with the read-write properties `Id` and
/// `ModuleName`, so settings and serializers can store it.
class CALVARON_API TypeReference {
 public:
  /// A reference with empty texts.
  TypeReference() = default;
  /// A reference to the type `id` of the module `moduleName`.
  TypeReference(std::u16string id, std::u16string moduleName)
      : id_(std::move(id)), moduleName_(std::move(moduleName)) {}

  const std::u16string& Id() const noexcept { return id_; }
  void SetId(std::u16string value) { id_ = std::move(value); }
  /// The module's full name ("Shapes, Version=1.0.0.0").
  const std::u16string& ModuleName() const noexcept { return moduleName_; }
  void SetModuleName(std::u16string value) { moduleName_ = std::move(value); }

  /// The reference to the run-time type of `object`. Raises `ArgumentNullException` for
  /// a null object.
  static TypeReference FromObject(const std::shared_ptr<const Object>& object);
  /// The same for an object at hand.
  static TypeReference FromObject(const Object& object);

  /// "Id, ModuleName".
  std::u16string ToString() const;

  friend bool operator==(const TypeReference&, const TypeReference&) = default;

 private:
  std::u16string id_;
  std::u16string moduleName_;
};

/// Resolution and creation of types by identifier (see the file overview). Static
/// only. Thread-safe: the cache of resolved types takes a small lock, and a cached type
/// whose module has been unloaded counts as absent.
class CALVARON_API TypeLoader final {
 public:
  TypeLoader() = delete;

  /// The identifier of `type`: the `Id` of its `TypeIdAttribute` (with `inherit`, also
  /// one of a base class), otherwise its short name.
  static std::u16string GetTypeId(const Type& type, bool inherit = true);
  /// The identifier of the run-time type of `object`.
  static std::u16string GetTypeId(const Object& object, bool inherit = true);
  /// The full name of the module of the run-time type of `object`. Raises
  /// `ArgumentNullException` for a null object.
  static std::u16string GetModuleName(const std::shared_ptr<const Object>& object);
  /// The full name of the module of `type`.
  static std::u16string GetModuleName(const Type& type);

  /// The module of that name or full name, loaded by `Module::LoadByName` when it is
  /// not loaded yet; its errors (`ArgumentException` for a name that is not a plain
  /// name, `FileNotFoundException`, `IOException`) reach the caller.
  static const Module& LoadAssembly(std::u16string_view name);
  /// The `GlobalType` of the module's first `ExportTypeAttribute` whose `TypeId` is
  /// `id` (case-sensitive); null when none.
  static const Type* FindExportedType(const Module& module, std::u16string_view id);
  /// The same, matching the `Category`.
  static const Type* FindExportedTypeByCategory(const Module& module,
                                                std::u16string_view category);
  /// `FindExportedType`; failing that, the module's first type (in registration order)
  /// whose identifier is `id`; null when none.
  static const Type* FindType(const Module& module, std::u16string_view id);
  /// The type `id` of the module `moduleName`: from the cache, else by `LoadAssembly`
  /// and `FindType`, cached when found. Null when the module has no such type; errors
  /// of `LoadAssembly` reach the caller.
  static const Type* ResolveType(std::u16string_view id, std::u16string_view moduleName);
  /// A new instance of the type `ResolveType` gives, made by its parameterless factory,
  /// as a `T`. Null when no type is found or the type is not a `T` (it is tested before
  /// anything is made; the type stays cached). Errors of loading and of the
  /// construction reach the caller (`NotSupportedException` for a type without
  /// factory).
  template <class T>
  static std::shared_ptr<T> CreateInstance(std::u16string_view id, std::u16string_view moduleName) {
    const Type* type = ResolveType(id, moduleName);
    if (type == nullptr || !type->IsClass() || !TypeOf<T>().IsAssignableFrom(*type)) return nullptr;
    return std::dynamic_pointer_cast<T>(type->CreateObject());
  }
  /// The same for a stored reference.
  template <class T>
  static std::shared_ptr<T> CreateInstance(const TypeReference& reference) {
    return CreateInstance<T>(reference.Id(), reference.ModuleName());
  }

  /// The types of `types`, in order, that are assignable to `baseType` (it included).
  static std::vector<const Type*> FindTypes(std::span<const Type* const> types,
                                            const Type& baseType);
  /// The same over the module's types.
  static std::vector<const Type*> FindTypes(const Module& module, const Type& baseType);
  /// The same over every loaded module, in load order.
  static std::vector<const Type*> FindTypesInLoadedModules(const Type& baseType);

  /// Whether `module` references `other`: one of its references names `other`
  /// (ignoring case) and, when the reference carries a version, `other`'s version.
  static bool References(const Module& module, const Module& other);
  /// Whether `module` references the module of `type`.
  static bool References(const Module& module, const Type& type);

  /// The directory of the module's file; empty when its location is unknown.
  static std::u16string GetModuleDirectory(const Module& module);
  /// The directory of the file that holds this library.
  static std::u16string GetLibraryDirectory();

  /// Whether the module file at `path` (made absolute) was built for debugging, read
  /// from the file without loading it (`Module::IsDebugBuild`); false on any failure.
  static bool IsDebugBuild(std::u16string_view path) noexcept;
  /// Whether the module was built for debugging; false without the marker.
  static bool IsDebugBuild(const Module& module) noexcept;
};

CALVARON_TYPE(TypeReference, u"Calvaron.Framework.Reflection.TypeReference") {
  type.Property(u"Id", &TypeReference::Id, &TypeReference::SetId)
      .Property(u"ModuleName", &TypeReference::ModuleName, &TypeReference::SetModuleName);
}

}  // namespace Calvaron::Framework::Reflection
