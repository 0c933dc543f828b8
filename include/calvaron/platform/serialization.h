/// @file
/// What object serialisers share: the opt-in markers and their error type.
///
/// A class takes part in object serialisation by carrying `SerializableAttribute` on its
/// own catalogue declaration; its read-write properties and its non-const fields are then
/// its persisted state, except those marked `NonSerializedAttribute`. Each class of a
/// hierarchy decides for itself: the members a base declares are persisted only when
/// that base carries the attribute too.
///
/// @code
/// CALVARON_TYPE(Invoice, u"Shop.Invoice") {
///   type.Attributes(SerializableAttribute())
///       .Property(u"Number", &Invoice::Number, &Invoice::SetNumber)
///       .Property(u"Total", &Invoice::Total, &Invoice::SetTotal)
///       .Property(u"Preview", &Invoice::Preview, &Invoice::SetPreview, NonSerializedAttribute());
/// }
///
/// enum class Shade : std::uint8_t { Light = 1, Dark = 2 };
/// CALVARON_TYPE(Shade, u"Shop.Shade") {
///   type.Enumerators({{u"Light", Shade::Light}, {u"Dark", Shade::Dark}})
///       .Attributes(SerializableEnum<Shade>());     // enums: the typed marker
/// }
/// @endcode
///
/// Enumerations use the typed marker `SerializableEnum<E>`, because rebuilding an
/// enumeration value from its number needs the C++ type. All markers are immutable and
/// may be read from any thread.
#pragma once

#include <calvaron/platform/attribute.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <cstdint>
#include <limits>
#include <type_traits>

namespace Calvaron::Framework {

/// Raised by the object serialisers for input they cannot read (malformed, truncated,
/// naming a type the catalogue does not hold or that does not fit where it appears,
/// exceeding a limit) and for graphs they cannot write (a type that is not marked
/// serialisable, a value of a kind the format has no form for). The error that caused
/// it, if any, is the inner exception.
CALVARON_DECLARE_EXCEPTION(SerializationException, InvalidDataException);

/// Marks a class (on its own catalogue declaration) as serialisable: its read-write
/// properties and non-const fields, public or not, are its persisted state. Not
/// inherited: a derived class that does not carry it is not serialisable.
class CALVARON_API SerializableAttribute : public Attribute {
 public:
  SerializableAttribute() = default;
  ~SerializableAttribute() override;
  SerializableAttribute(const SerializableAttribute&) = default;
  SerializableAttribute& operator=(const SerializableAttribute&) = default;
};

/// Excludes a property or field of a serialisable class from its persisted state; it
/// keeps whatever value the factory gave it when read back.
class CALVARON_API NonSerializedAttribute : public Attribute {
 public:
  NonSerializedAttribute() = default;
  ~NonSerializedAttribute() override;
  NonSerializedAttribute(const NonSerializedAttribute&) = default;
  NonSerializedAttribute& operator=(const NonSerializedAttribute&) = default;
};

/// The marker of a serialisable enumeration: converts its values to and from their
/// number. Use `SerializableEnum<E>`.
class CALVARON_API SerializableEnumAttribute : public SerializableAttribute {
 public:
  ~SerializableEnumAttribute() override;
  /// The number of `value` (a value of the enumeration), sign- or zero-extended from the
  /// underlying type; an unsigned 64-bit number keeps its bit pattern.
  /// @throws InvalidCastException when `value` holds something else.
  virtual std::int64_t ToNumber(const Value& value) const = 0;
  /// The enumeration value of `number`.
  /// @throws OverflowException when the underlying type cannot hold `number`.
  virtual Value FromNumber(std::int64_t number) const = 0;

 protected:
  SerializableEnumAttribute() = default;
  SerializableEnumAttribute(const SerializableEnumAttribute&) = default;
  SerializableEnumAttribute& operator=(const SerializableEnumAttribute&) = default;
};

/// Marks the enumeration `E` serialisable (by its underlying number).
template <class E>
class SerializableEnum final : public SerializableEnumAttribute {
  static_assert(std::is_enum_v<E>, "SerializableEnum marks enumerations");
  using U = std::underlying_type_t<E>;

 public:
  std::int64_t ToNumber(const Value& value) const override {
    return static_cast<std::int64_t>(static_cast<U>(value.As<E>()));
  }
  Value FromNumber(std::int64_t number) const override {
    bool fits = true;
    if constexpr (std::is_signed_v<U>) {
      fits = number >= static_cast<std::int64_t>(std::numeric_limits<U>::min()) &&
             number <= static_cast<std::int64_t>(std::numeric_limits<U>::max());
    } else if constexpr (sizeof(U) < sizeof(std::int64_t)) {
      fits = number >= 0 && static_cast<std::uint64_t>(number) <=
                                static_cast<std::uint64_t>(std::numeric_limits<U>::max());
    }
    if (!fits) {
      throw OverflowException(u"The number does not fit the enumeration's underlying type.");
    }
    return Value(static_cast<E>(static_cast<U>(number)));
  }
};

}  // namespace Calvaron::Framework
