// The type-conversion contract, the converter of the fundamental types and enumerations,
// and the per-type converter lookup.
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/typedescriptor.h>

#include "kernel/catalogue.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace Calvaron::Framework {

ITypeDescriptorContext::~ITypeDescriptorContext() = default;
TypeConverter::~TypeConverter() = default;
ValueTextConverter::~ValueTextConverter() = default;
TypeConverterAttribute::~TypeConverterAttribute() = default;

// The base class accepts no source type and converts only to text; a derived converter widens
// either side by overriding these queries together with the matching ConvertFrom or ConvertTo.
bool TypeConverter::CanConvertFrom(const ITypeDescriptorContext*, const Type&) const {
  return false;
}

bool TypeConverter::CanConvertTo(const ITypeDescriptorContext*, const Type& destinationType) const {
  // Types are compared by address here and in the rest of the conversion code, so the rule is that
  // a type has a single Type object, the one TypeOf returns.
  return &destinationType == &TypeOf<std::u16string>();
}

Value TypeConverter::ConvertFrom(const ITypeDescriptorContext*, const CultureInfo&,
                                 const Value& value) const {
  // An empty value is named "none" because Value::GetType throws on it, which would replace this
  // message with a different exception.
  throw NotSupportedException(u"This converter cannot convert from " +
                              (value.IsEmpty() ? std::u16string(u"none")
                                               : value.GetType().FullName()) +
                              u".");
}

Value TypeConverter::ConvertTo(const ITypeDescriptorContext*, const CultureInfo& culture,
                               const Value& value, const Type& destinationType) const {
  if (&destinationType != &TypeOf<std::u16string>()) {
    throw NotSupportedException(u"This converter cannot convert to " + destinationType.FullName() +
                                u".");
  }
  // An empty value becomes an empty string; other values use their general format, an empty format
  // string, in the given culture.
  return value.IsEmpty() ? Value(std::u16string()) : Value(value.ToString(u"", culture));
}

// Goes through ConvertTo, so a derived converter's own rules apply. The text depends on the
// current culture, so use the invariant pair below for text that has to be read back under another
// culture.
std::u16string TypeConverter::ConvertToString(const Value& value) const {
  return ConvertTo(nullptr, CultureInfo::CurrentCulture(), value, TypeOf<std::u16string>())
      .As<std::u16string>();
}

// The text is wrapped in a string Value, which sends it down the string branch of ConvertFrom. The
// base class has no such branch and throws.
Value TypeConverter::ConvertFromString(std::u16string_view text) const {
  return ConvertFrom(nullptr, CultureInfo::CurrentCulture(), Value(text));
}

std::u16string TypeConverter::ConvertToInvariantString(const Value& value) const {
  return ConvertTo(nullptr, CultureInfo::InvariantCulture(), value, TypeOf<std::u16string>())
      .As<std::u16string>();
}

// Counterpart of ConvertToInvariantString; both must name the same culture, or numbers and dates
// written by one could be misread by the other.
Value TypeConverter::ConvertFromInvariantString(std::u16string_view text) const {
  return ConvertFrom(nullptr, CultureInfo::InvariantCulture(), Value(text));
}

// ---- Fundamental types and enumerations -------------------------------------------

namespace {

// Strips spaces and tabs only, so a line break counts as content. The result is a view into the
// caller's characters and must not outlive them: " True\t" yields the "True" inside it.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// Parses at 64 bits and then narrows, so one range check covers every width. For std::uint8_t,
// "300" parses to 300, exceeds 255 and throws OverflowException instead of wrapping to 44.
template <class T>
Value Integer(std::u16string_view text, const CultureInfo& culture) {
  // Signed and unsigned types need separate routes, since neither 64-bit type can hold the whole
  // range of the other.
  if constexpr (std::is_signed_v<T>) {
    const std::int64_t number = ParseInt64(text, culture);
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
      throw OverflowException(u"The number " + std::u16string(text) + u" is out of range.");
    }
    // The cast comes before boxing so that the Value carries the kind of T and not that of the
    // 64-bit intermediate; Value::Equals treats different kinds as unequal.
    return Value(static_cast<T>(number));
  } else {
    const std::uint64_t number = ParseUInt64(text, culture);
    if (number > std::numeric_limits<T>::max()) {
      throw OverflowException(u"The number " + std::u16string(text) + u" is out of range.");
    }
    return Value(static_cast<T>(number));
  }
}

// The value of `type` written as `text` (not blank) in `culture`.
Value FromText(const Type& type, std::u16string_view text, const CultureInfo& culture) {
  // Enumerations are tested first because they are recognised by a property of the type, while the
  // branches below match one particular Type each.
  if (type.IsEnum()) {
    if (const auto number = type.ParseEnum(text, true)) return type.EnumFromNumber(*number);
    throw FormatException(u"\"" + std::u16string(text) + u"\" is no value of " + type.FullName() +
                          u".");
  }
  if (&type == &TypeOf<std::u16string>()) return Value(text);
  if (&type == &TypeOf<bool>()) {
    // The words are the same in every culture and match what Value::ToString writes for a bool, so
    // the text reads back.
    const std::u16string_view word = Trimmed(text);
    if (Detail::NamesEqualIgnoreCase(word, u"True")) return Value(true);
    if (Detail::NamesEqualIgnoreCase(word, u"False")) return Value(false);
    throw FormatException(u"\"" + std::u16string(text) + u"\" is not True or False.");
  }
  if (&type == &TypeOf<char16_t>()) {
    // Counts UTF-16 code units, so a character that needs a surrogate pair has size 2 and is
    // refused.
    if (text.size() != 1) {
      throw FormatException(u"\"" + std::u16string(text) + u"\" is not one character.");
    }
    return Value(text.front());
  }
  if (&type == &TypeOf<std::int8_t>()) return Integer<std::int8_t>(text, culture);
  if (&type == &TypeOf<std::uint8_t>()) return Integer<std::uint8_t>(text, culture);
  if (&type == &TypeOf<std::int16_t>()) return Integer<std::int16_t>(text, culture);
  if (&type == &TypeOf<std::uint16_t>()) return Integer<std::uint16_t>(text, culture);
  if (&type == &TypeOf<std::int32_t>()) return Integer<std::int32_t>(text, culture);
  if (&type == &TypeOf<std::uint32_t>()) return Integer<std::uint32_t>(text, culture);
  if (&type == &TypeOf<std::int64_t>()) return Integer<std::int64_t>(text, culture);
  if (&type == &TypeOf<std::uint64_t>()) return Integer<std::uint64_t>(text, culture);
  if (&type == &TypeOf<double>()) return Value(ParseDouble(text, culture));
  if (&type == &TypeOf<float>()) return Value(static_cast<float>(ParseDouble(text, culture)));
  if (&type == &TypeOf<Decimal>()) return Value(Decimal::Parse(text, culture));
  if (&type == &TypeOf<DateTime>()) return Value(DateTime::Parse(text, culture));
  if (&type == &TypeOf<TimeSpan>()) return Value(TimeSpan::Parse(text, culture));
  // Guid text is trimmed here and takes no culture; the number, date and time parsers above
  // receive the text untrimmed.
  if (&type == &TypeOf<Guid>()) return Value(Guid::Parse(Trimmed(text)));
  throw NotSupportedException(u"No text conversion for " + type.FullName() + u".");
}

// Leaves out bool and char16_t, though C++ counts both as integral types, so neither is accepted
// as the number of an enumeration value.
bool IsInteger(const Type& type) {
  return &type == &TypeOf<std::int8_t>() || &type == &TypeOf<std::uint8_t>() ||
         &type == &TypeOf<std::int16_t>() || &type == &TypeOf<std::uint16_t>() ||
         &type == &TypeOf<std::int32_t>() || &type == &TypeOf<std::uint32_t>() ||
         &type == &TypeOf<std::int64_t>() || &type == &TypeOf<std::uint64_t>();
}

// Call it only after IsInteger has accepted the value's type: the default branch takes whatever
// kind is left to be UInt64.
std::int64_t IntegerOf(const Value& value) {
  switch (value.Kind()) {
    case ValueKind::SByte: return value.As<std::int8_t>();
    case ValueKind::Byte: return value.As<std::uint8_t>();
    case ValueKind::Int16: return value.As<std::int16_t>();
    case ValueKind::UInt16: return value.As<std::uint16_t>();
    case ValueKind::Int32: return value.As<std::int32_t>();
    case ValueKind::UInt32: return value.As<std::uint32_t>();
    case ValueKind::Int64: return value.As<std::int64_t>();
    default: return static_cast<std::int64_t>(value.As<std::uint64_t>());
  }
}

}  // namespace

// Keeps only the address of the type, which must therefore outlive the converter. Checking Serves
// here means a conversion can't later run into a type that FromText has no branch for.
ValueTextConverter::ValueTextConverter(const Type& type) : type_(&type) {
  if (!Serves(type)) {
    throw ArgumentException(u"The type " + type.FullName() + u" has no text conversion.", u"type");
  }
}

// The list must stay in step with the branches of FromText: a type added here alone would pass the
// constructor and then fail with NotSupportedException on its first text.
bool ValueTextConverter::Serves(const Type& type) noexcept {
  static const Type* const served[] = {
      &TypeOf<std::u16string>(), &TypeOf<bool>(),          &TypeOf<char16_t>(),
      &TypeOf<std::int8_t>(),    &TypeOf<std::uint8_t>(),  &TypeOf<std::int16_t>(),
      &TypeOf<std::uint16_t>(),  &TypeOf<std::int32_t>(),  &TypeOf<std::uint32_t>(),
      &TypeOf<std::int64_t>(),   &TypeOf<std::uint64_t>(), &TypeOf<float>(),
      &TypeOf<double>(),         &TypeOf<Decimal>(),       &TypeOf<DateTime>(),
      &TypeOf<TimeSpan>(),       &TypeOf<Guid>(),
  };
  if (type.IsEnum()) return true;
  for (const Type* t : served) {
    if (t == &type) return true;
  }
  return false;
}

// Answers from the types alone. A true result for text doesn't promise success, as ConvertFrom
// still throws on text such as "abc" for an Int32.
bool ValueTextConverter::CanConvertFrom(const ITypeDescriptorContext*, const Type& sourceType) const {
  return &sourceType == &TypeOf<std::u16string>() || &sourceType == type_ ||
         (type_->IsEnum() && IsInteger(sourceType));
}

bool ValueTextConverter::CanConvertTo(const ITypeDescriptorContext* context,
                                      const Type& destinationType) const {
  return TypeConverter::CanConvertTo(context, destinationType) || &destinationType == type_ ||
         (type_->IsEnum() && IsInteger(destinationType));
}

// Tries the cases from cheapest to most specific: empty stays empty, a value already of the type
// is returned as it is, text is parsed, and an integer becomes an enumeration value. The rest goes
// to the base class, which throws.
Value ValueTextConverter::ConvertFrom(const ITypeDescriptorContext* context,
                                      const CultureInfo& culture, const Value& value) const {
  if (value.IsEmpty()) return Value();
  if (&value.GetType() == type_) return value;
  if (const auto* text = value.TryGet<std::u16string>()) {
    // Blank text means no value, except for the string type, where blanks are content: "  " gives
    // an empty Value for Int32 but stays "  " for a string.
    if (type_ != &TypeOf<std::u16string>() && Trimmed(*text).empty()) return Value();  // none
    return FromText(*type_, *text, culture);
  }
  if (type_->IsEnum() && IsInteger(value.GetType())) return type_->EnumFromNumber(IntegerOf(value));
  return TypeConverter::ConvertFrom(context, culture, value);
}

Value ValueTextConverter::ConvertTo(const ITypeDescriptorContext* context, const CultureInfo& culture,
                                    const Value& value, const Type& destinationType) const {
  // Converting to the converter's own type is the same job as reading a value in, so text given
  // here is parsed in the caller's culture.
  if (&destinationType == type_) return ConvertFrom(context, culture, value);
  // An empty value skips this branch and ends in the base ConvertTo, which throws for an integer
  // destination.
  if (type_->IsEnum() && IsInteger(destinationType) && !value.IsEmpty()) {
    const auto number = type_->EnumToNumber(value);
    if (!number) throw InvalidCastException(u"The value is no " + type_->FullName() + u".");
    // The number travels as decimal text through a second converter, so Integer applies the
    // destination's range check. An enumeration value numbered 300 sent to std::uint8_t becomes
    // "300" and throws OverflowException. The invariant culture fits the plain digits of
    // std::to_string.
    return ValueTextConverter(destinationType).ConvertFrom(
        context, CultureInfo::InvariantCulture(), Value(FromUtf8(std::to_string(*number))));
  }
  return TypeConverter::ConvertTo(context, culture, value, destinationType);
}

// ---- Lookup -----------------------------------------------------------------------

namespace {

// Holds one shared converter per type, keyed by the address of its Type. The mutex guards the map;
// the converters are handed out as const and used without the lock.
struct ConverterCache {
  std::mutex mutex;
  std::unordered_map<const Type*, std::shared_ptr<const TypeConverter>> converters;
};

ConverterCache& Converters() {
  static auto* const cache = new ConverterCache();  // immortal, like the catalogue
  return *cache;
}

// Adds nothing to the base class, so types without a better converter can be turned into text but
// not read from it.
class DefaultConverter final : public TypeConverter {};

// A converter declared on the type wins, even over the built-in one for fundamental types. If the
// attribute's Create returns null, the search goes on as if nothing was declared.
std::shared_ptr<const TypeConverter> MakeConverter(const Type& type) {
  if (const auto* declared = type.GetAttribute<TypeConverterAttribute>()) {
    if (auto made = declared->Create()) return made;
  }
  if (ValueTextConverter::Serves(type)) return std::make_shared<ValueTextConverter>(type);
  // This converter holds nothing specific to a type, so a single instance serves all types that
  // reach this point.
  static const auto fallback = std::make_shared<const DefaultConverter>();
  return fallback;
}

}  // namespace

std::shared_ptr<const TypeConverter> TypeDescriptor::GetConverter(const Type& type) {
  ConverterCache& cache = Converters();
  {
    std::lock_guard lock(cache.mutex);
    if (const auto found = cache.converters.find(&type); found != cache.converters.end()) {
      return found->second;
    }
  }
  // A converter's construction may look up other converters: not under the lock.
  std::shared_ptr<const TypeConverter> made = MakeConverter(type);
  // Two threads may both miss and build a converter for the same type. try_emplace keeps the first
  // one stored and returns it to both, so callers share one instance. The unused one is released
  // after the lock, because it was declared before it.
  std::lock_guard lock(cache.mutex);
  return cache.converters.try_emplace(&type, std::move(made)).first->second;
}

// A converter declared on the property takes precedence over that of the property's type. It is
// requested from the attribute on each call and doesn't enter the cache, which is keyed by type
// and would pass it to other properties.
std::shared_ptr<const TypeConverter> TypeDescriptor::GetConverter(const PropertyDescriptor& property) {
  if (const auto* declared = property.GetAttribute<TypeConverterAttribute>()) {
    if (auto made = declared->Create()) return made;
  }
  return GetConverter(property.PropertyType());
}

}  // namespace Calvaron::Framework
