/// @file
/// `Object`: the base of the library's reference objects.
///
/// Classes with identity (observable objects, domain items, lists, tree models,
/// providers, pools, services) derive from `Object`, are made with `std::make_shared`
/// and passed as `std::shared_ptr`; `nullptr` stands for "absent". They are not
/// copyable.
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

  /// The catalogue type of the object's dynamic class.
  virtual const Type& GetType() const;
  /// The text form; by default the full name of the object's type.
  virtual std::u16string ToString() const;
  /// Equality; by default identity.
  virtual bool Equals(const Object& other) const;
  /// A hash consistent with `Equals`; by default derived from the object's address.
  virtual std::size_t GetHashCode() const;

 protected:
  Object() = default;
};

}  // namespace Calvaron::Framework
