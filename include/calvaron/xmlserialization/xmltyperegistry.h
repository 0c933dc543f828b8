/// @file
/// `XmlTypeRegistry`: the process-wide registry of item types that XML lists find by
/// element name.
///
/// A `SerializableList<T>` writes an item of a type derived from `T` inside an `Item`
/// wrapper naming its type, unless the type is registered here; a registered type is
/// written as its plain element and read back by that element's name.
///
/// @code
/// XmlTypeRegistry::Default()->Register(TypeOf<Circle>());
/// XmlTypeRegistry::Default()->RegisterSubclassesOf(TypeOf<Shape>());   // every Shape
/// const Type* circle = XmlTypeRegistry::Default()->Resolve(u"Circle");
/// @endcode
///
/// Programs register their types before reading. Unlike a plain map the registry takes a
/// small lock, so registering while another thread reads lists is safe.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace Calvaron::Framework::XmlSerialization {

/// The registry of item types by short name (see the file overview). One instance per
/// process, reached through `Default()`; types are only ever added.
class CALVARON_API XmlTypeRegistry : public Object {
 public:
  XmlTypeRegistry();
  ~XmlTypeRegistry() override;

  /// The process-wide registry (`DefaultObject<XmlTypeRegistry>::Default()`).
  static std::shared_ptr<XmlTypeRegistry> Default();

  /// Enters `type` under its short name.
  /// @throws ArgumentException when a type of that short name is registered already
  /// (also `type` itself).
  void Register(const Type& type);
  /// Registers every type that derives from `baseType` (directly or not; not `baseType`
  /// itself) among the types of the module that declares `baseType`, in the module's
  /// type order.
  /// @throws ArgumentException at the first short name already registered; the types
  /// registered before it stay.
  void RegisterSubclassesOf(const Type& baseType);
  /// Whether the run-time type of `object` is registered (false for null).
  template <class T>
  requires std::is_base_of_v<Object, T>
  bool IsRegistered(const std::shared_ptr<T>& object) const {
    return object != nullptr && IsRegistered(object->GetType());
  }
  /// Whether the run-time type of `value` is registered (false for the empty value).
  bool IsRegistered(const Value& value) const;
  /// Whether `type` is registered.
  bool IsRegistered(const Type& type) const;
  /// The type registered under the short name `name`, or null.
  const Type* Resolve(std::u16string_view name) const;
  /// A snapshot of the registered types by short name.
  std::unordered_map<std::u16string, const Type*> Types() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::u16string, const Type*> types_;
};

}  // namespace Calvaron::Framework::XmlSerialization
