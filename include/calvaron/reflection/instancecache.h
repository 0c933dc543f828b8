/// @file
/// `InstanceCache`: one instance per catalogue type, made on first request.
///
/// @code
/// auto formatter = InstanceCache::Default()->GetOrCreate<CsvFormatter>();   // made once
/// auto same = InstanceCache::Default()->GetOrCreate<IFormatter>(TypeOf<CsvFormatter>());
/// Value any = InstanceCache::Default()->GetOrCreate(*Type::Find(u"MyApp.CsvFormatter"));
/// @endcode
///
/// Instances are made by the type catalogue's parameterless factory (`Type::CreateInstance`),
/// so only declared types with a factory can be cached. A cache is safe to share between
/// threads: each type's instance is made exactly once, and threads asking while it is
/// made wait for it. The process-wide cache is `InstanceCache::Default()`.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/reflection/defaultobject.h>

#include <memory>
#include <type_traits>

namespace Calvaron::Framework {

/// A map from a type to the instance made for it.
class CALVARON_API InstanceCache : public Object, public DefaultObject<InstanceCache> {
 public:
  InstanceCache();
  ~InstanceCache() override;

  /// The instance stored for `type`, or a new one made by the type's factory and stored:
  /// a `std::shared_ptr` of the object for a class, the value for a value type.
  /// Raises `NotSupportedException` for a type without factory (an abstract class, an
  /// interface, an undeclared type); errors of the construction propagate and store
  /// nothing. A construction that asks this cache for its own type raises
  /// `InvalidOperationException`. Thread-safe.
  Value GetOrCreate(const Type& type);

  /// The instance of the class `T` (or of a type assignable to it), made as above.
  template <class T>
  std::shared_ptr<T> GetOrCreate() {
    return GetOrCreate<T>(TypeOf<T>());
  }
  /// The instance of `type` as a `T`, made as above. Raises `InvalidCastException` when
  /// the instance is not a `T` (the instance is stored all the same).
  template <class T>
  std::shared_ptr<T> GetOrCreate(const Type& type) {
    static_assert(std::is_class_v<T>, "instances of classes and interfaces only");
    return GetOrCreate(type).As<std::shared_ptr<T>>();
  }

  /// The instance stored for `T`, or null when none is stored; makes nothing.
  template <class T>
  std::shared_ptr<T> Get() {
    static_assert(std::is_class_v<T>, "instances of classes and interfaces only");
    return Find(TypeOf<T>()).template As<std::shared_ptr<T>>();
  }

  /// The instance stored for `type`, or the empty value; makes nothing.
  Value Find(const Type& type);

 private:
  struct Table;
  std::unique_ptr<Table> table_;
};

}  // namespace Calvaron::Framework

namespace Calvaron::Framework {
CALVARON_TYPE(InstanceCache, u"Calvaron.Framework.InstanceCache") {}
}  // namespace Calvaron::Framework
