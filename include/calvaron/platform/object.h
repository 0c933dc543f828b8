/// @file
/// `Object`: the base of the library's reference objects.
///
/// Classes with identity (observable objects, domain items, lists, tree models,
/// providers, pools, services) derive from `Object`, are made with `std::make_shared`
/// and passed as `std::shared_ptr`; `nullptr` stands for "absent". They are not
/// copyable. A class enters the type catalogue with `CALVARON_TYPE` (typeregistration.h);
/// `GetType()` then gives its catalogue entry with its properties.
///
/// @code
/// class Shape : public Object {
///  public:
///   std::u16string ToString() const override { return u"shape"; }
/// };
/// auto shape = std::make_shared<Shape>();
/// shape->GetType().FullName();   // the declared name, or one made from the C++ name
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <cstddef>
#include <memory>
#include <string>

namespace Calvaron::Framework {

class Type;

/// Base of reference objects: identity, run-time type, text form, equality and hash.
class CALVARON_API Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// The catalogue type of the object's run-time class: its registered entry, or for a
  /// class never declared to the catalogue an entry named after the C++ type with the
  /// base `Object`. Class templates override it to return `TypeOf<ThisClass>()`.
  /// Thread-safe.
  virtual const Type& GetType() const;
  /// The text form; by default the full name of the object's type.
  virtual std::u16string ToString() const;
  /// Equality; by default identity. Overrides must keep `GetHashCode` consistent.
  virtual bool Equals(const Object& other) const;
  /// A hash consistent with `Equals`; by default derived from the object's address.
  virtual std::size_t GetHashCode() const;

 protected:
  Object() = default;
};

}  // namespace Calvaron::Framework
