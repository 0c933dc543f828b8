/*
 * Supplies the base behaviour of objects: the runtime type comes from the catalogue, the text is
 * that type's full name, and equality and hashing both use the address.
 */
#include <calvaron/platform/object.h>

#include <calvaron/platform/type.h>

#include "kernel/catalogue.h"

#include <functional>

namespace Calvaron::Framework {

Object::~Object() = default;

const Type& Object::GetType() const {
  return Detail::TypeOfObject(*this);
}

std::u16string Object::ToString() const {
  return GetType().FullName();
}

bool Object::Equals(const Object& other) const {
  return this == &other;
}

std::size_t Object::GetHashCode() const {
  return std::hash<const void*>{}(this);
}

}  // namespace Calvaron::Framework
