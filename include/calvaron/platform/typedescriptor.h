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
#include <functional>
#include <memory>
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

class CultureInfo;

/// Where a conversion happens: the object and property a value belongs to, for
/// converters that depend on them. Converters accept a null context.
class CALVARON_API ITypeDescriptorContext {
 public:
  virtual ~ITypeDescriptorContext();
  /// The object whose property is converted; empty when none.
  virtual Value Instance() const = 0;
  /// The property converted; "no property" when none.
  virtual PropertyDescriptor Property() const = 0;

 protected:
  ITypeDescriptorContext() = default;
  ITypeDescriptorContext(const ITypeDescriptorContext&) = default;
  ITypeDescriptorContext& operator=(const ITypeDescriptorContext&) = default;
};

/// The type-conversion contract: values to and from text and other types, in a culture.
/// The base class is the default conversion: it converts every value to text (its
/// `Value::ToString` in the culture; the empty text for none) and nothing else.
/// Converters are immutable and may be shared between threads.
class CALVARON_API TypeConverter : public Object {
 public:
  ~TypeConverter() override;

  /// Whether `ConvertFrom` takes values of `sourceType`. Default: false.
  virtual bool CanConvertFrom(const ITypeDescriptorContext* context, const Type& sourceType) const;
  /// Whether `ConvertTo` gives values of `destinationType`. Default: only text.
  virtual bool CanConvertTo(const ITypeDescriptorContext* context,
                            const Type& destinationType) const;
  /// The value `value` stands for. Default: raises `NotSupportedException`. Converters
  /// raise `FormatException` for text they cannot read.
  virtual Value ConvertFrom(const ITypeDescriptorContext* context, const CultureInfo& culture,
                            const Value& value) const;
  /// `value` as a value of `destinationType`. Default: text as described for the
  /// class, `NotSupportedException` for other destinations.
  virtual Value ConvertTo(const ITypeDescriptorContext* context, const CultureInfo& culture,
                          const Value& value, const Type& destinationType) const;

  /// `ConvertTo` text in the current culture.
  std::u16string ConvertToString(const Value& value) const;
  /// `ConvertFrom` text in the current culture.
  Value ConvertFromString(std::u16string_view text) const;
  /// `ConvertTo` text in the invariant culture.
  std::u16string ConvertToInvariantString(const Value& value) const;
  /// `ConvertFrom` text in the invariant culture.
  Value ConvertFromInvariantString(std::u16string_view text) const;

 protected:
  TypeConverter() = default;
  friend class TypeDescriptor;
};

/// The converter of the fundamental types (numbers, `bool`, `char16_t`, text,
/// `Decimal`, `DateTime`, `TimeSpan`, `Guid`) and of enumerations: text in the culture
/// both ways; an enumeration also from its member names (ignoring case, several joined
/// by commas for flags) and from any integer. The empty (or blank) text converts to
/// none, which an optional slot takes; none converts to the empty text.
class CALVARON_API ValueTextConverter final : public TypeConverter {
 public:
  /// The converter for `type`; `ArgumentException` for a type it does not serve (see
  /// `Serves`).
  explicit ValueTextConverter(const Type& type);
  ~ValueTextConverter() override;
  /// Whether the converter serves values of `type`.
  static bool Serves(const Type& type) noexcept;
  /// The type converted.
  const Type& ConvertedType() const noexcept { return *type_; }

  bool CanConvertFrom(const ITypeDescriptorContext* context, const Type& sourceType) const override;
  bool CanConvertTo(const ITypeDescriptorContext* context,
                    const Type& destinationType) const override;
  Value ConvertFrom(const ITypeDescriptorContext* context, const CultureInfo& culture,
                    const Value& value) const override;
  Value ConvertTo(const ITypeDescriptorContext* context, const CultureInfo& culture,
                  const Value& value, const Type& destinationType) const override;

 private:
  const Type* type_;
};

/// On a type: the converter its values use, made by a parameterless function.
class CALVARON_API TypeConverterAttribute : public Attribute {
 public:
  /// The converter class `C` (derived from `TypeConverter`, default-constructible).
  template <class C>
  static TypeConverterAttribute Of() {
    static_assert(std::is_base_of_v<TypeConverter, C>, "C must derive from TypeConverter");
    return TypeConverterAttribute([] { return std::shared_ptr<TypeConverter>(std::make_shared<C>()); });
  }
  /// A converter made by `make`.
  explicit TypeConverterAttribute(std::function<std::shared_ptr<TypeConverter>()> make)
      : make_(std::move(make)) {}
  ~TypeConverterAttribute() override;
  /// A new converter; null when the function gives none.
  std::shared_ptr<TypeConverter> Create() const { return make_ ? make_() : nullptr; }

 private:
  std::function<std::shared_ptr<TypeConverter>()> make_;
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

  /// The converter of `type`, made once per type and kept: the one its
  /// `TypeConverterAttribute` makes (also one inherited from a base class); otherwise a
  /// `ValueTextConverter` for the fundamental types and every enumeration; otherwise the
  /// default conversion (`TypeConverter` itself). Never null; thread-safe; errors of a
  /// converter's construction propagate (and the next call tries again).
  static std::shared_ptr<const TypeConverter> GetConverter(const Type& type);
  /// The converter of the property's type, or of its own `TypeConverterAttribute`.
  static std::shared_ptr<const TypeConverter> GetConverter(const PropertyDescriptor& property);
};

}  // namespace Calvaron::Framework
