/*
 * Builds the list of visible properties of a type and uses property metadata to decide on
 * defaults, resets and serialization. The list is built once per type and kept in the type's
 * state; the collections handed out only point to it. The reset and serialization queries all
 * start from GetDefaultValue, and resetting falls back to a "Reset" method of the component when
 * no default is declared.
 */
#include <calvaron/platform/typedescriptor.h>

#include <calvaron/platform/exceptions.h>

#include "kernel/catalogue.h"

#include <algorithm>

namespace Calvaron::Framework {

const PropertyDescriptor& PropertyDescriptorCollection::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw ArgumentOutOfRangeException(u"index", u"The index is outside the property list.");
  }
  return (*items_)[static_cast<std::size_t>(index)];
}

// The function-local static gives an empty collection a real vector to refer to, one that stays
// valid after the call.
const std::vector<PropertyDescriptor>& PropertyDescriptorCollection::Empty() noexcept {
  static const std::vector<PropertyDescriptor> empty;
  return empty;
}

// Searches linearly and returns the first match; a miss gives a default-constructed descriptor
// instead of an exception.
PropertyDescriptor PropertyDescriptorCollection::Find(std::u16string_view name,
                                                      bool ignoreCase) const {
  for (const PropertyDescriptor& property : *this) {
    if (Detail::NamesEqual(property.Name(), name, ignoreCase)) return property;
  }
  return PropertyDescriptor();
}

int PropertyDescriptorCollection::IndexOf(const PropertyDescriptor& property) const noexcept {
  const auto found = std::find(begin(), end(), property);
  return found == end() ? -1 : static_cast<int>(found - begin());
}

PropertyDescriptorCollection TypeDescriptor::GetProperties(const Type& type) {
  Detail::TypeState& state = type.State();
  // Concurrent callers wait until the list is complete. If building it throws, the flag stays
  // unset and the next call tries again; the local list keeps a half-built result out of the
  // state.
  std::call_once(state.descriptorsOnce, [&] {
    std::vector<PropertyDescriptor> list;
    for (const PropertyDescriptor& property : type.GetProperties(BindingFlags::Default)) {
      // A derived property hides the base one of the same name, in the base one's place.
      const auto hidden = std::find_if(list.begin(), list.end(), [&](const auto& p) {
        return p.Name() == property.Name();
      });
      if (hidden != list.end()) {
        *hidden = property;
      } else {
        // With a base listing A, B and a derived type declaring A again, the result is the derived
        // A, then B: positions stay stable and names unique.
        list.push_back(property);
      }
    }
    state.descriptors = std::move(list);
  });
  return PropertyDescriptorCollection(&state.descriptors);
}

PropertyDescriptorCollection TypeDescriptor::GetProperties(const Object& component) {
  return GetProperties(component.GetType());
}

DefaultValueAttribute::~DefaultValueAttribute() = default;

namespace {

// The "Reset<Name>" method without parameters that the component's type declares.
MethodDescriptor ResetMethod(const PropertyDescriptor& property, const Object& component) {
  constexpr BindingFlags any = BindingFlags::Instance | BindingFlags::Public |
                               BindingFlags::NonPublic;
  // Overloads of the method that take parameters are passed over, because ResetValue invokes it
  // with the component alone.
  for (const MethodDescriptor& method :
       component.GetType().GetMethods(u"Reset" + property.Name(), any)) {
    if (method.ParameterCount() == 0) return method;
  }
  return MethodDescriptor();
}

}  // namespace

std::optional<Value> TypeDescriptor::GetDefaultValue(const PropertyDescriptor& property) {
  if (!property) return std::nullopt;
  const auto* attribute = property.GetAttribute<DefaultValueAttribute>();
  if (attribute == nullptr) return std::nullopt;
  return attribute->Value();
}

// A declared default settles the answer and the reset method isn't consulted: with default 5, a
// writable property holding 7 can be reset, one holding 5 can't. Without a default, a suitable
// reset method is enough.
bool TypeDescriptor::CanResetValue(const PropertyDescriptor& property, const Object& component) {
  if (!property) return false;
  if (const auto defaultValue = GetDefaultValue(property)) {
    return property.CanWrite() && !Value::Equals(property.GetValue(component), *defaultValue);
  }
  return static_cast<bool>(ResetMethod(property, component));
}

// Follows the same order as CanResetValue, default first and reset method second, and does nothing
// if neither exists.
void TypeDescriptor::ResetValue(const PropertyDescriptor& property, Object& component) {
  if (!property) return;
  if (const auto defaultValue = GetDefaultValue(property)) {
    property.SetValue(component, *defaultValue);
    return;
  }
  if (const MethodDescriptor reset = ResetMethod(property, component)) reset.Invoke(component);
}

// Without a declared default there is nothing to compare with, so the value is always written, and
// the getter isn't called.
bool TypeDescriptor::ShouldSerializeValue(const PropertyDescriptor& property,
                                          const Object& component) {
  const auto defaultValue = GetDefaultValue(property);
  return !defaultValue || !Value::Equals(property.GetValue(component), *defaultValue);
}

}  // namespace Calvaron::Framework
