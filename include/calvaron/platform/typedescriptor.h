/// @file
/// `TypeDescriptor`: the public property lists of types and objects.
///
/// Lists, views, sorting, history and serialisers see the properties of an item type
/// through `TypeDescriptor::GetProperties`: the public instance properties, inherited
/// ones included, base first, each type's in declaration order (a derived property of
/// the same name takes the base one's place). A property is looked up by name exactly
/// or ignoring case.
///
/// @code
/// PropertyDescriptorCollection properties = TypeDescriptor::GetProperties(*person);
/// PropertyDescriptor age = properties.Find(u"age", /*ignoreCase=*/true);
/// if (age && !age.IsReadOnly()) age.SetValue(*person, 42);
/// Value v = age.GetValue(*person);                 // Int32 42
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

/// On a property: the value it has by default, which `TypeDescriptor::ResetValue`
/// restores and which serializers need not write.
class CALVARON_API DefaultValueAttribute : public Attribute {
 public:
  /// The default `value` (empty for "none", a null object or an empty optional).
  explicit DefaultValueAttribute(Framework::Value value) : value_(std::move(value)) {}
  ~DefaultValueAttribute() override;

  /// The default value.
  const Framework::Value& Value() const noexcept { return value_; }

 private:
  Framework::Value value_;
};

/// An ordered, immutable list of property descriptors: a cheap handle (copies share
/// the list). Safe to use from any thread.
class CALVARON_API PropertyDescriptorCollection {
 public:
  using value_type = PropertyDescriptor;
  using const_iterator = std::vector<PropertyDescriptor>::const_iterator;
  using iterator = const_iterator;

  /// The empty list.
  PropertyDescriptorCollection() noexcept = default;
  /// A list over `items`, which must outlive it (the catalogue's lists live forever).
  explicit PropertyDescriptorCollection(const std::vector<PropertyDescriptor>* items) noexcept
      : items_(items) {}

  int Count() const noexcept { return items_ ? static_cast<int>(items_->size()) : 0; }
  std::size_t size() const noexcept { return items_ ? items_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  /// The descriptor at `index`; `ArgumentOutOfRangeException` outside 0..Count()-1.
  const PropertyDescriptor& operator[](int index) const;
  const_iterator begin() const noexcept { return items_ ? items_->begin() : Empty().begin(); }
  const_iterator end() const noexcept { return items_ ? items_->end() : Empty().end(); }

  /// The first property named `name`, compared exactly or, with `ignoreCase`, by
  /// simple case folding; a default (false) descriptor when none has that name.
  PropertyDescriptor Find(std::u16string_view name, bool ignoreCase) const;
  /// The position of `property`, or -1.
  int IndexOf(const PropertyDescriptor& property) const noexcept;
  /// True when `property` is in the list.
  bool Contains(const PropertyDescriptor& property) const noexcept {
    return IndexOf(property) >= 0;
  }

 private:
  static const std::vector<PropertyDescriptor>& Empty() noexcept;
  const std::vector<PropertyDescriptor>* items_ = nullptr;
};

/// Property lists of types and objects.
class CALVARON_API TypeDescriptor {
 public:
  TypeDescriptor() = delete;

  /// The public instance properties of `type` (see the file overview). Computed once
  /// per type and kept; thread-safe.
  static PropertyDescriptorCollection GetProperties(const Type& type);
  /// The properties of the object's run-time type.
  static PropertyDescriptorCollection GetProperties(const Object& component);
  /// The properties of `TypeOf<T>()`.
  template <class T>
  static PropertyDescriptorCollection GetProperties() {
    return GetProperties(TypeOf<T>());
  }

  /// The value of the property's `DefaultValueAttribute`; absent without one (or for
  /// "no property").
  static std::optional<Value> GetDefaultValue(const PropertyDescriptor& property);
  /// Whether `ResetValue` would change something: with a default value, when the
  /// property can be written and holds another value; otherwise when the component's
  /// type declares a method "Reset<Name>" without parameters (of any visibility).
  /// False for "no property". Errors of the getter propagate.
  static bool CanResetValue(const PropertyDescriptor& property, const Object& component);
  /// Writes the default value back, or else calls the declared "Reset<Name>" method;
  /// does nothing when the property has neither. Errors of the setter or method, and
  /// `NotSupportedException` for a default on a property without setter, propagate.
  static void ResetValue(const PropertyDescriptor& property, Object& component);
  /// Whether a serializer should write the property: false only when it has a default
  /// value and holds it.
  static bool ShouldSerializeValue(const PropertyDescriptor& property, const Object& component);
};

}  // namespace Calvaron::Framework
