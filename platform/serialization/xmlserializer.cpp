// The XML object serializer: writes objects and values as elements and reads them back,
// driven by the type catalogue.

#include <calvaron/platform/collection.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/numberformat.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xmlserializer.h>

#include "xml/xmlnames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

IXmlSerializable::~IXmlSerializable() = default;
XmlRootAttribute::~XmlRootAttribute() = default;
XmlElementNameAttribute::~XmlElementNameAttribute() = default;
XmlIgnoreAttribute::~XmlIgnoreAttribute() = default;
XmlTypedElementAttribute::~XmlTypedElementAttribute() = default;
XmlEnumAttribute::~XmlEnumAttribute() = default;

XmlSerializerNamespaces XmlSerializerNamespaces::Standard() {
  XmlSerializerNamespaces standard;
  standard.namespaces_.emplace_back(u"xsi", std::u16string(XmlSchemaInstanceNamespace));
  standard.namespaces_.emplace_back(u"xsd", std::u16string(XmlSchemaNamespace));
  return standard;
}

// An empty prefix stands for the default namespace, and only that one may be bound to an empty
// URI. Every check runs before the pair is appended, so a refused call leaves the list as it was.
void XmlSerializerNamespaces::Add(std::u16string prefix, std::u16string namespaceURI) {
  // XML reserves `xmlns` and `xml`, so neither can be declared here even though both are
  // well-formed names.
  if (!prefix.empty() && (!Detail::IsXmlNCName(prefix) || prefix == u"xmlns" || prefix == u"xml")) {
    throw ArgumentException(u"'" + prefix + u"' is not a prefix that can be declared.", u"prefix");
  }
  if (!prefix.empty() && namespaceURI.empty()) {
    throw ArgumentException(u"A prefix cannot be bound to the empty namespace.", u"namespaceURI");
  }
  Detail::CheckXmlChars(namespaceURI, u"namespaceURI");
  namespaces_.emplace_back(std::move(prefix), std::move(namespaceURI));
}

namespace {

// ---- Texts of the catalogue's value types --------------------------------------------

const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }

// Strips only the four characters XML counts as white space, so a no-break space, for example,
// stays and makes a later parse fail. The result is a view into the caller's characters and must
// not outlive them.
std::u16string_view TrimXml(std::u16string_view text) noexcept {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

/// The ASCII form of `text`, or absent when it holds anything else.
std::optional<std::string> Ascii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // A single character outside ASCII rejects the whole text, so digits of other scripts never
    // reach the number parser.
    if (c >= 0x80) return std::nullopt;
    out += static_cast<char>(c);
  }
  return out;
}

// Gives infinities the XML Schema spellings and leaves ordinary numbers to the invariant culture,
// so the text does not change with the user's locale.
template <class F>
std::u16string FloatText(F value) {
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  // Negative zero compares equal to zero, so the sign bit has to be asked for separately to keep
  // the sign.
  if (value == 0) return std::signbit(value) ? u"-0" : u"0";
  return FormatNumber(value, u"R", Invariant());
}

// Accepts more spellings of infinity than `FloatText` writes, then hands the rest to `from_chars`,
// which works on `char` and ignores the locale. Absent means the text is no number of type `F`,
// including one that is out of its range.
template <class F>
std::optional<F> ParseFloat(std::u16string_view text) {
  text = TrimXml(text);
  if (text == u"NaN") return std::numeric_limits<F>::quiet_NaN();
  if (text == u"INF" || text == u"Infinity" || text == u"+INF") {
    return std::numeric_limits<F>::infinity();
  }
  if (text == u"-INF" || text == u"-Infinity") return -std::numeric_limits<F>::infinity();
  auto ascii = Ascii(text);
  if (!ascii || ascii->empty()) return std::nullopt;
  const char* begin = ascii->data();
  const char* end = begin + ascii->size();
  // `from_chars` does not take a leading plus sign, so "+1.5" is parsed from the "1".
  if (*begin == '+') ++begin;
  F value{};
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  // The whole text must be used up: "1,5" parses as 1 but stops at the comma and is therefore
  // refused.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Picks the signed or unsigned parser at compile time and passes the limits of `I` as the accepted
// range, so that the cast back to `I` keeps the number.
template <class I>
std::optional<Value> ParseIntegerValue(std::u16string_view text) {
  bool overflow = false;
  if constexpr (std::is_signed_v<I>) {
    const auto parsed = Detail::ParseSigned(TrimXml(text), std::numeric_limits<I>::min(),
                                            std::numeric_limits<I>::max(), overflow);
    if (!parsed) return std::nullopt;
    return Value(static_cast<I>(*parsed));
  } else {
    const auto parsed =
        Detail::ParseUnsigned(TrimXml(text), std::numeric_limits<I>::max(), overflow);
    if (!parsed) return std::nullopt;
    return Value(static_cast<I>(*parsed));
  }
}

constexpr char16_t Base64Digits[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Turns each three bytes into four digits of six bits, the highest first. The bytes 4D 61 6E form
// n = 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
std::u16string ToBase64(const std::vector<std::uint8_t>& bytes) {
  std::u16string out;
  // Rounds up to whole groups, because a partial group also takes four characters: 4 bytes give 6
  // / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += Base64Digits[(n >> 18) & 63];
    out += Base64Digits[(n >> 12) & 63];
    out += Base64Digits[(n >> 6) & 63];
    out += Base64Digits[n & 63];
  }
  // One byte is left: its 8 bits fill one digit and part of a second, and two padding signs
  // complete the group. 4D alone gives 19 and 16, so "TQ==".
  if (i + 1 == bytes.size()) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out += Base64Digits[(n >> 18) & 63];
    out += Base64Digits[(n >> 12) & 63];
    out += u"==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes are left: their 16 bits need three digits and one padding sign, so 4D 61 gives
    // "TWE=".
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += Base64Digits[(n >> 18) & 63];
    out += Base64Digits[(n >> 12) & 63];
    out += Base64Digits[(n >> 6) & 63];
    out += u'=';
  }
  return out;
}

// Collects digits six bits at a time and emits three bytes for every four digits. White space is
// passed over anywhere, and padding may be left out, but if present it must be exactly what the
// last group needs: "TQ" and "TQ==" both give 4D, while "TQ=" is refused.
std::optional<std::vector<std::uint8_t>> FromBase64(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
    int digit = -1;
    if (c >= u'A' && c <= u'Z')
      digit = c - u'A';
    else if (c >= u'a' && c <= u'z')
      digit = c - u'a' + 26;
    else if (c >= u'0' && c <= u'9')
      digit = c - u'0' + 52;
    else if (c == u'+')
      digit = 62;
    else if (c == u'/')
      digit = 63;
    else if (c == u'=') {
      ++padding;
      continue;
    }
    // Besides foreign characters, this refuses a digit that follows padding, since padding can
    // only end the data.
    if (digit < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    // The 24 collected bits make three bytes, with each cast keeping the low eight bits of the
    // shifted value. Both counters restart, so after the loop `count` tells how many digits the
    // last, partial group had.
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A lone last digit carries six bits, too few for a byte.
  if (count == 1 || padding > 2) return std::nullopt;
  // Two digits hold 12 bits, of which the upper 8 are the byte: "TQ" gives 19 * 64 + 16 = 1232,
  // and 1232 >> 4 is 77, or 4D.
  if (count == 2) {
    if (padding != 0 && padding != 2) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(bits >> 4));
  } else if (count == 3) {
    if (padding != 0 && padding != 1) return std::nullopt;
    // Three digits hold 18 bits: the top 8 are the first byte and the next 8 the second, leaving 2
    // bits unused.
    out.push_back(static_cast<std::uint8_t>(bits >> 10));
    out.push_back(static_cast<std::uint8_t>(bits >> 2));
  } else if (padding != 0) {
    // The digits came out in whole groups, so any padding is surplus. Empty text does not come
    // here and yields an empty vector.
    return std::nullopt;
  }
  return out;
}

/// How one of the catalogue's value types is written.
struct Primitive {
  const Type* type;
  std::u16string elementName;
  std::u16string (*write)(const Value&);
  std::optional<Value> (*parse)(std::u16string_view);
};

// Maps types to their element names and text conversions in both directions. It is filled once in
// the constructor and not changed afterwards, so the pointers that the lookups hand out stay valid
// and threads can read it without a lock.
class PrimitiveTable {
 public:
  static const PrimitiveTable& Instance() {
    static const PrimitiveTable table;
    return table;
  }
  const Primitive* ByType(const Type& type) const {
    const auto found = byType_.find(&type);
    return found == byType_.end() ? nullptr : &entries_[found->second];
  }
  // Compares names exactly, including case, and gives null for a name that is no value type.
  // Callers use that null to go on to the type catalogue.
  const Primitive* ByName(std::u16string_view name) const {
    for (const Primitive& entry : entries_) {
      if (entry.elementName == name) return &entry;
    }
    return nullptr;
  }

 private:
  PrimitiveTable() {
    Add<bool>(
        u"boolean",
        [](const Value& v) -> std::u16string { return v.As<bool>() ? u"true" : u"false"; },
        [](std::u16string_view text) -> std::optional<Value> {
          text = TrimXml(text);
          if (text == u"true" || text == u"1") return Value(true);
          if (text == u"false" || text == u"0") return Value(false);
          return std::nullopt;
        });
    // A character is written as its code unit number, 'A' as "65", which also gives a form to
    // units that XML text cannot hold, such as U+0000.
    Add<char16_t>(
        u"char",
        [](const Value& v) { return ToText(static_cast<std::uint32_t>(v.As<char16_t>())); },
        [](std::u16string_view text) -> std::optional<Value> {
          auto number = ParseIntegerValue<std::uint16_t>(text);
          if (!number) return std::nullopt;
          return Value(static_cast<char16_t>(number->As<std::uint16_t>()));
        });
    AddInteger<std::int8_t>(u"byte");
    AddInteger<std::uint8_t>(u"unsignedByte");
    AddInteger<std::int16_t>(u"short");
    AddInteger<std::uint16_t>(u"unsignedShort");
    AddInteger<std::int32_t>(u"int");
    AddInteger<std::uint32_t>(u"unsignedInt");
    AddInteger<std::int64_t>(u"long");
    AddInteger<std::uint64_t>(u"unsignedLong");
    AddFloat<float>(u"float");
    AddFloat<double>(u"double");
    Add<Decimal>(
        u"decimal", [](const Value& v) { return v.As<Decimal>().ToString(); },
        [](std::u16string_view text) -> std::optional<Value> {
          if (auto d = Decimal::TryParse(TrimXml(text), Invariant())) return Value(*d);
          return std::nullopt;
        });
    Add<std::u16string>(
        u"string", [](const Value& v) { return v.As<std::u16string>(); },
        [](std::u16string_view text) -> std::optional<Value> {
          // Strings are the one text type taken without trimming, because white space is part of
          // their value.
          return Value(std::u16string(text));
        });
    Add<DateTime>(
        u"dateTime", [](const Value& v) { return v.As<DateTime>().ToString(u"o", Invariant()); },
        [](std::u16string_view text) -> std::optional<Value> {
          text = TrimXml(text);
          // The round-trip format that the writer uses is tried first, and the looser parse only
          // serves texts written some other way.
          if (auto d = DateTime::TryParseExact(text, u"o", Invariant())) return Value(*d);
          if (auto d = DateTime::TryParse(text, Invariant())) return Value(*d);
          return std::nullopt;
        });
    Add<TimeSpan>(
        u"TimeSpan", [](const Value& v) { return v.As<TimeSpan>().ToString(); },
        [](std::u16string_view text) -> std::optional<Value> {
          if (auto t = TimeSpan::TryParse(TrimXml(text))) return Value(*t);
          return std::nullopt;
        });
    Add<Guid>(
        u"guid", [](const Value& v) { return v.As<Guid>().ToString(); },
        [](std::u16string_view text) -> std::optional<Value> {
          if (auto g = Guid::TryParse(TrimXml(text))) return Value(*g);
          return std::nullopt;
        });
    Add<std::vector<std::uint8_t>>(
        u"base64Binary", [](const Value& v) { return ToBase64(v.As<std::vector<std::uint8_t>>()); },
        [](std::u16string_view text) -> std::optional<Value> {
          if (auto bytes = FromBase64(text)) return Value(std::move(*bytes));
          return std::nullopt;
        });
  }

  template <class T, class W, class P>
  void Add(std::u16string_view name, W write, P parse) {
    // The unary plus turns a lambda without captures into the plain function pointer that
    // `Primitive` stores, so a lambda passed here must not capture anything.
    entries_.push_back(Primitive{&TypeOf<T>(), std::u16string(name), +write, +parse});
    // An index is kept rather than a pointer, because `entries_` may move its elements while later
    // types are added.
    byType_.emplace(&TypeOf<T>(), entries_.size() - 1);
  }
  template <class I>
  void AddInteger(std::u16string_view name) {
    Add<I>(
        name, [](const Value& v) { return ToText(v.As<I>()); },
        [](std::u16string_view text) { return ParseIntegerValue<I>(text); });
  }
  template <class F>
  void AddFloat(std::u16string_view name) {
    Add<F>(
        name, [](const Value& v) { return FloatText(v.As<F>()); },
        [](std::u16string_view text) -> std::optional<Value> {
          if (auto number = ParseFloat<F>(text)) return Value(*number);
          return std::nullopt;
        });
  }

  std::vector<Primitive> entries_;
  std::unordered_map<const Type*, std::size_t> byType_;
};

// ---- Enumerations ------------------------------------------------------------------

std::int64_t EnumNumber(const Value& value, const Type& type) {
  const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&value.Data());
  const Type* underlying = type.EnumUnderlyingType();
  if (box == nullptr || underlying == nullptr) {
    throw NotSupportedException(u"The value is not an enumeration.");
  }
  const void* raw = (*box)->Get();
  // The argument only selects the integer type `I`, and its value is not used. `memcpy` reads the
  // boxed bytes without treating the enumeration object as an object of another type.
  auto read = [raw]<class I>(I) {
    I number;
    std::memcpy(&number, raw, sizeof(I));
    return static_cast<std::int64_t>(number);
  };
  if (underlying == &TypeOf<std::int8_t>()) return read(std::int8_t{});
  if (underlying == &TypeOf<std::uint8_t>()) return read(std::uint8_t{});
  if (underlying == &TypeOf<std::int16_t>()) return read(std::int16_t{});
  if (underlying == &TypeOf<std::uint16_t>()) return read(std::uint16_t{});
  if (underlying == &TypeOf<std::int32_t>()) return read(std::int32_t{});
  if (underlying == &TypeOf<std::uint32_t>()) return read(std::uint32_t{});
  if (underlying == &TypeOf<std::int64_t>()) return read(std::int64_t{});
  if (underlying == &TypeOf<std::uint64_t>()) return read(std::uint64_t{});
  if (underlying == &TypeOf<bool>()) return read(bool{});
  if (underlying == &TypeOf<char16_t>()) return read(char16_t{});
  throw NotSupportedException(u"The enumeration's underlying type is not supported.");
}

std::u16string EnumText(const Value& value, const Type& type) {
  std::u16string text = type.FormatEnum(EnumNumber(value, type));
  // Flag names are written as an XML list: separated by single spaces.
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a comma followed by a space counts as a separator, and both become one space: "Read,
    // Write" is written as "Read Write". `ReadEnum` turns such lists back into commas.
    if (text[i] == u',' && i + 1 < text.size() && text[i + 1] == u' ') {
      out += u' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- Shared state of one serialisation --------------------------------------------------

/// Nesting of objects on this thread, across serializers (an `IXmlSerializable` that
/// calls another serializer keeps counting), so no document can recurse without bound.
thread_local int nesting = 0;

// Counts one object level for as long as it lives and refuses to go beyond `maxDepth`. With a
// limit of 1 the root object passes, since `nesting` is 0, and an object inside it throws, since
// `nesting` is then 1.
class NestingGuard {
 public:
  NestingGuard(int maxDepth, bool reading, const XmlReader* reader) {
    // The check comes before the increment: when the constructor throws, the destructor does not
    // run, so the count must not have been raised yet.
    if (nesting >= maxDepth) {
      const std::u16string message = u"Objects are nested deeper than " +
                                     ToText(static_cast<std::int64_t>(maxDepth)) + u" levels.";
      // While reading, the depth comes from the document, so the error carries the reader's
      // position. While writing, the likely cause is an object that refers back to itself.
      if (reading) {
        throw XmlException(message, reader != nullptr ? reader->LineNumber() : 0,
                           reader != nullptr ? reader->LinePosition() : 0);
      }
      throw InvalidOperationException(message + u" A cycle of references cannot be written.");
    }
    ++nesting;
  }
  ~NestingGuard() { --nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// ---- The properties of a class --------------------------------------------------------

struct Member {
  PropertyDescriptor property;
  std::u16string elementName;
  const Type* declared;  // the property type, or the typed element's type
  bool typedElement;
  bool readOnly;  // written and filled in place only when its value is a list
};

// The members in the order they are written, with an index from element name to position for
// reading. Both must change together, since `byName` holds positions in `members`.
struct ClassPlan {
  std::vector<Member> members;
  std::unordered_map<std::u16string, std::size_t> byName;
};

// Returns the plan of a type, building it on first use. The map owns the plans through
// `unique_ptr` and never drops one, so a returned reference stays valid when the map grows or when
// nested objects ask for other plans.
const ClassPlan& PlanOf(const Type& type) {
  // Plans live as long as the process, so the last one used on a thread can be kept at
  // hand without the lock: lists hold runs of objects of one type.
  thread_local const Type* lastType = nullptr;
  thread_local const ClassPlan* lastPlan = nullptr;
  if (lastType == &type) return *lastPlan;
  static std::mutex mutex;
  static std::unordered_map<const Type*, std::unique_ptr<ClassPlan>> plans;
  {
    std::lock_guard lock(mutex);
    const auto found = plans.find(&type);
    if (found != plans.end()) {
      lastType = &type;
      lastPlan = found->second.get();
      return *lastPlan;
    }
  }
  // The plan is built without holding the lock, so two threads may build the same one at once. The
  // second to finish finds the slot taken and uses the plan already there, which keeps one plan
  // per type.
  auto plan = std::make_unique<ClassPlan>();
  for (const PropertyDescriptor& property : type.GetProperties(BindingFlags::Default)) {
    if (property.IsStatic() || property.HasAttribute<XmlIgnoreAttribute>()) continue;
    const Type& propertyType = property.PropertyType();
    const bool readOnly = property.IsReadOnly();
    // A property without setter can only be useful if its value can be filled in place, which
    // needs an object. Whether that object is a list or reads itself is known only at run time, so
    // `WriteContent` and `ReadProperties` check it there.
    if (readOnly && !propertyType.IsClass() && !propertyType.IsInterface()) continue;
    Member member;
    member.property = property;
    const auto* named = property.GetAttribute<XmlElementNameAttribute>();
    member.elementName = named != nullptr ? named->ElementName : property.Name();
    const auto* typed = property.GetAttribute<XmlTypedElementAttribute>();
    // The attribute's type counts only if the property can hold it. Otherwise the member falls
    // back to the property type.
    member.typedElement = typed != nullptr && propertyType.IsAssignableFrom(*typed->ElementType);
    member.declared = member.typedElement ? typed->ElementType : &propertyType;
    member.readOnly = readOnly;
    // A derived property of the same name replaces the inherited one.
    const auto existing = plan->byName.find(member.elementName);
    if (existing != plan->byName.end()) {
      // The replacement keeps the earlier member's position, so the order of the elements does not
      // change and the index in `byName` stays right.
      plan->members[existing->second] = std::move(member);
    } else {
      plan->byName.emplace(member.elementName, plan->members.size());
      plan->members.push_back(std::move(member));
    }
  }
  std::lock_guard lock(mutex);
  auto& slot = plans[&type];
  if (slot == nullptr) slot = std::move(plan);
  lastType = &type;
  lastPlan = slot.get();
  return *slot;
}

/// The item type of a list type: its first template argument, or `Object`.
const Type& ItemTypeOf(const Type& listType) {
  if (listType.IsGeneric()) {
    const std::vector<const Type*> arguments = listType.GenericArguments();
    if (!arguments.empty() && arguments.front() != nullptr) return *arguments.front();
  }
  return TypeOf<Object>();
}

bool IsObjectType(const Type& type) { return &type == &TypeOf<Object>(); }

// ---- Writing ---------------------------------------------------------------------------

void WriteContent(XmlWriter& writer, const Value& value, const Type& runtime, int maxDepth);

// Writes the declarations as attributes, so it has to run directly after the start tag and before
// any content. Null means there are none to write, as for nested elements, which inherit those of
// the root.
void WriteNamespaces(XmlWriter& writer, const XmlSerializerNamespaces* namespaces) {
  if (namespaces == nullptr) return;
  for (const auto& [prefix, uri] : namespaces->Namespaces()) {
    if (prefix.empty()) {
      writer.WriteAttributeString(std::u16string_view(), u"xmlns", XmlnsNamespace, uri);
    } else {
      writer.WriteAttributeString(u"xmlns", prefix, XmlnsNamespace, uri);
    }
  }
}

/// The text written into `xsi:type` for a run-time type.
std::u16string TypeAttributeOf(const Type& type) {
  if (const Primitive* primitive = PrimitiveTable::Instance().ByType(type)) {
    return primitive->elementName;
  }
  return type.FullName();
}

// Writes one element with its start tag, namespaces, markers and content, in that order because
// attributes must precede content. It recurses through `WriteContent` for the items and properties
// of an object.
void WriteElement(XmlWriter& writer, std::u16string_view name, const Value& value,
                  const Type& declared, int maxDepth, const XmlSerializerNamespaces* namespaces) {
  writer.WriteStartElement(name);
  WriteNamespaces(writer, namespaces);
  // An empty value has no run-time type to ask for, so it is marked as nil and the function ends
  // before `GetType`.
  if (value.IsEmpty()) {
    writer.WriteAttributeString(u"nil", XmlSchemaInstanceNamespace, u"true");
    writer.WriteEndElement();
    return;
  }
  const Type& runtime = value.GetType();
  // The addresses are compared, so the type is named only when the reader could not work it out
  // from the declared type.
  if (&runtime != &declared) {
    writer.WriteAttributeString(u"type", XmlSchemaInstanceNamespace, TypeAttributeOf(runtime));
  }
  WriteContent(writer, value, runtime, maxDepth);
  writer.WriteEndElement();
}

// Tries the forms from simplest to most general: value type, enumeration, self-writing object,
// list and finally plain properties. An object that is both `IXmlSerializable` and a list writes
// itself, and `ReadElement` tests in the same order so that both sides agree.
void WriteContent(XmlWriter& writer, const Value& value, const Type& runtime, int maxDepth) {
  if (const Primitive* primitive = PrimitiveTable::Instance().ByType(runtime)) {
    writer.WriteString(primitive->write(value));
    return;
  }
  if (runtime.IsEnum()) {
    writer.WriteString(EnumText(value, runtime));
    return;
  }
  const auto* held = value.TryGet<std::shared_ptr<Object>>();
  if (held == nullptr || *held == nullptr) {
    throw NotSupportedException(u"Values of the type '" + runtime.FullName() +
                                u"' have no XML form.");
  }
  const Object& object = **held;
  // Only objects count as levels, as the value types and enumerations have already returned. The
  // guard lives until the function ends and so covers all children.
  NestingGuard guard(maxDepth, false, nullptr);
  if (const auto* serializable = dynamic_cast<const IXmlSerializable*>(&object)) {
    serializable->WriteXml(writer);
    return;
  }
  if (const auto* list = dynamic_cast<const IList*>(&object)) {
    const Type& itemType = ItemTypeOf(runtime);
    for (const Value& item : *list) {
      // An empty item still gets an element marked as nil, so the items after it keep their
      // positions. It has no type of its own and is named after the list's item type.
      if (item.IsEmpty()) {
        WriteElement(writer, XmlSerializer::ElementNameOf(itemType), item, itemType, maxDepth,
                     nullptr);
      } else {
        // The element name tells the item's type, so no xsi:type is needed.
        const Type& itemRuntime = item.GetType();
        WriteElement(writer, XmlSerializer::ElementNameOf(itemRuntime), item, itemRuntime, maxDepth,
                     nullptr);
      }
    }
    return;
  }
  for (const Member& member : PlanOf(runtime).members) {
    const Value property = member.property.GetValue(object);
    if (property.IsEmpty()) continue;  // null references and empty optionals: absent
    if (member.readOnly) {
      const auto* inner = property.TryGet<std::shared_ptr<Object>>();
      // A property without setter is written only if reading could fill it again, which takes a
      // list or an object that reads itself.
      if (inner == nullptr || (dynamic_cast<const IList*>(inner->get()) == nullptr &&
                               dynamic_cast<const IXmlSerializable*>(inner->get()) == nullptr)) {
        continue;
      }
    }
    WriteElement(writer, member.elementName, property, *member.declared, maxDepth, nullptr);
  }
}

// ---- Reading ---------------------------------------------------------------------------

[[noreturn]] void Fail(const XmlReader& reader, std::u16string message,
                       std::exception_ptr inner = nullptr) {
  throw XmlException(std::move(message), reader.LineNumber(), reader.LinePosition(),
                     std::move(inner));
}

bool IsNil(const XmlReader& reader) {
  if (reader.AttributeCount() == 0) return false;
  const auto nil = reader.GetAttribute(u"nil", XmlSchemaInstanceNamespace);
  if (!nil) return false;
  const std::u16string_view text = TrimXml(*nil);
  return text == u"true" || text == u"1";
}

/// The type an `xsi:type` text names, checked against `declared`; null when the element
/// has no `xsi:type`.
const Type* TypeFromAttribute(const XmlReader& reader, const Type& declared) {
  // Most elements have no attributes, and this avoids the lookup by name for them.
  if (reader.AttributeCount() == 0) return nullptr;
  const auto attribute = reader.GetAttribute(u"type", XmlSchemaInstanceNamespace);
  if (!attribute) return nullptr;
  std::u16string_view name = TrimXml(*attribute);
  // A prefixed name ("xsd:int") names a value type by its local part.
  const std::size_t colon = name.find(u':');
  const std::u16string_view local =
      colon == std::u16string_view::npos ? name : name.substr(colon + 1);
  const Type* type = nullptr;
  // The value types are tried first and by the local part, so a catalogue type of the same name is
  // not reached. The catalogue itself is asked with the whole name, prefix included.
  if (const Primitive* primitive = PrimitiveTable::Instance().ByName(local)) {
    type = primitive->type;
  } else {
    type = Type::Find(name);
  }
  if (type == nullptr) {
    Fail(reader, u"The type '" + std::u16string(name) + u"' named by xsi:type is unknown.");
  }
  // The document may narrow the declared type but not leave it, which keeps it from putting an
  // unrelated object where the caller expects `declared`.
  if (!declared.IsAssignableFrom(*type)) {
    Fail(reader, u"The type '" + type->FullName() + u"' named by xsi:type is not a '" +
                     declared.FullName() + u"'.");
  }
  return type;
}

Value ReadElement(XmlReader& reader, const Type& declared, int maxDepth);

// Normalises the list of names to single commas before the catalogue parses it: " Read  Write "
// becomes "Read,Write". The attribute is needed because only its `FromNumber` can turn the number
// back into a value of the real enumeration type.
Value ReadEnum(XmlReader& reader, const Type& type) {
  const auto* maker = type.GetAttribute<XmlEnumAttribute>(false);
  if (maker == nullptr) {
    throw NotSupportedException(u"The enumeration '" + type.FullName() +
                                u"' cannot be read: its declaration needs an XmlEnumAttribute.");
  }
  const std::u16string text = reader.ReadElementContentAsString();
  std::u16string names;
  bool pendingSeparator = false;
  for (char16_t c : TrimXml(text)) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u',') {
      pendingSeparator = true;
      continue;
    }
    // A separator is added only when another name follows and one came before, so leading,
    // trailing and repeated separators leave nothing behind.
    if (pendingSeparator && !names.empty()) names += u',';
    pendingSeparator = false;
    names += c;
  }
  const auto number = type.ParseEnum(names);
  if (!number) Fail(reader, u"'" + text + u"' is not a value of '" + type.FullName() + u"'.");
  return maker->FromNumber(*number);
}

// Steps through the content of an element whose start tag the reader has just passed, up
// to and past its end tag: `readChild` consumes each child element, text between the
// children is passed over, and a document that ends inside raises the error whose
// message `endedMessage` makes.
template <class ReadChild, class EndedMessage>
void ReadChildElements(XmlReader& reader, ReadChild&& readChild, EndedMessage&& endedMessage) {
  for (;;) {
    switch (reader.MoveToContent()) {
      case XmlNodeType::EndElement:
        reader.Read();
        return;
      case XmlNodeType::None:
        Fail(reader, endedMessage());
      case XmlNodeType::Element:
        readChild();
        break;
      default:
        reader.Read();  // text between the children
        break;
    }
  }
}

// Appends the items to a list that already exists, for lists just created as well as those filled
// in place, and does not clear it first. The reader must stand on the list's start tag and ends up
// behind its end.
void ReadListItems(XmlReader& reader, IList& list, const Type& listType, int maxDepth) {
  const Type& itemType = ItemTypeOf(listType);
  // An element such as `<a/>` has no end tag of its own. Entering the loop for it would take the
  // parent's end tag as the end of this list.
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  reader.Read();
  ReadChildElements(
      reader,
      [&] {
        // The item's type is settled from the most explicit source down: `xsi:type`, the name of
        // the item type, a value type's name, then catalogue types that fit and can be created.
        // The item type comes early so that ordinary lists need no search of the catalogue.
        const Type* type = nullptr;
        const std::u16string local = reader.LocalName();
        if (reader.GetAttribute(u"type", XmlSchemaInstanceNamespace)) {
          type = TypeFromAttribute(reader, itemType);
        } else if (local == XmlSerializer::ElementNameOf(itemType)) {
          type = &itemType;
        } else if (const Primitive* primitive = PrimitiveTable::Instance().ByName(local);
                   primitive != nullptr && itemType.IsAssignableFrom(*primitive->type)) {
          type = primitive->type;
        } else {
          for (const Type* candidate : Type::FindByName(local)) {
            if (itemType.IsAssignableFrom(*candidate) && candidate->HasFactory()) {
              type = candidate;
              break;
            }
          }
        }
        if (type == nullptr) {
          reader.Skip();  // an element of no known item type
          return;
        }
        // The chosen type becomes the declared type here. An `xsi:type` is evaluated again inside
        // and passes, since a type is assignable from itself.
        Value item = ReadElement(reader, *type, maxDepth);
        try {
          list.AddValue(item);
        } catch (const ArgumentException&) {
          // Only a refused argument is reported as a fault of the document, with its position and
          // the original exception kept inside. Other exceptions pass through unchanged.
          Fail(reader, u"An item does not fit the list.", std::current_exception());
        }
      },
      [] { return std::u16string(u"The document ended inside a list."); });
}

// Fills an object from child elements in whatever order they come. Properties without an element
// keep the value the new object gave them, and if an element is repeated, a settable property ends
// with the last value while a list without setter goes on growing.
void ReadProperties(XmlReader& reader, Object& object, const Type& type, int maxDepth) {
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  const ClassPlan& plan = PlanOf(type);
  reader.Read();
  ReadChildElements(
      reader,
      [&] {
        // Matching uses the local name only, so the prefix and namespace of a child element play
        // no part.
        const auto found = plan.byName.find(reader.LocalName());
        if (found == plan.byName.end()) {
          reader.Skip();  // unknown elements are passed over, as later versions may add some
          return;
        }
        const Member& member = plan.members[found->second];
        if (member.readOnly) {
          // A list without setter is filled in place.
          const Value current = member.property.GetValue(object);
          const auto* inner = current.TryGet<std::shared_ptr<Object>>();
          Object* target = inner != nullptr ? inner->get() : nullptr;
          if (auto* serializable = dynamic_cast<IXmlSerializable*>(target)) {
            // These two branches bypass `ReadElement` and its guard, so they must count the
            // nesting level themselves.
            NestingGuard guard(maxDepth, true, &reader);
            serializable->ReadXml(reader);
          } else if (auto* list = dynamic_cast<IList*>(target)) {
            NestingGuard guard(maxDepth, true, &reader);
            ReadListItems(reader, *list, target->GetType(), maxDepth);
          } else {
            // There is nothing here that could be filled, for instance because the property holds
            // null, but the element must still be consumed for the loop to advance.
            reader.Skip();
          }
          return;
        }
        Value value = ReadElement(reader, *member.declared, maxDepth);
        try {
          member.property.SetValue(object, value);
        } catch (const InvalidCastException&) {
          Fail(reader, u"The value does not fit the property '" + member.property.Name() + u"'.",
               std::current_exception());
        }
      },
      [&] { return u"The document ended inside the element of a '" + type.FullName() + u"'."; });
}

// Reads one element and leaves the reader behind it. Nil is decided before the type, so a nil
// element gives an empty value even if its declared type could not be created.
Value ReadElement(XmlReader& reader, const Type& declared, int maxDepth) {
  if (reader.MoveToContent() != XmlNodeType::Element) {
    Fail(reader, u"An element was expected.");
  }
  if (IsNil(reader)) {
    reader.Skip();
    return Value();
  }
  const Type* named = TypeFromAttribute(reader, declared);
  // From here on the named type replaces the declared one, so a property declared as an interface
  // can be read when the document names a concrete class.
  const Type& type = named != nullptr ? *named : declared;
  if (const Primitive* primitive = PrimitiveTable::Instance().ByType(type)) {
    const std::u16string text = reader.ReadElementContentAsString();
    auto parsed = primitive->parse(text);
    if (!parsed) {
      Fail(reader, u"'" + text + u"' is not a valid " + primitive->elementName + u" value.");
    }
    return std::move(*parsed);
  }
  if (type.IsEnum()) return ReadEnum(reader, type);
  if (!type.IsClass()) {
    if (type.IsInterface() || IsObjectType(type)) {
      Fail(reader, u"The element does not say which type of '" + type.FullName() +
                       u"' it holds (xsi:type).");
    }
    throw NotSupportedException(u"Values of the type '" + type.FullName() + u"' have no XML form.");
  }
  if (type.IsAbstract() || !type.HasFactory()) {
    Fail(reader, u"The type '" + type.FullName() + u"' cannot be created.");
  }
  // The guard is taken before the object is created, so a document nested too deeply is stopped
  // without constructing one more level.
  NestingGuard guard(maxDepth, true, &reader);
  std::shared_ptr<Object> object = type.CreateObject();
  if (auto* serializable = dynamic_cast<IXmlSerializable*>(object.get())) {
    serializable->ReadXml(reader);
  } else if (auto* list = dynamic_cast<IList*>(object.get())) {
    ReadListItems(reader, *list, type, maxDepth);
  } else {
    ReadProperties(reader, *object, type, maxDepth);
  }
  return Value(std::move(object));
}

}  // namespace

// ---- XmlSerializer ---------------------------------------------------------------------

XmlSerializer::XmlSerializer(const Type& type) : XmlSerializer(type, DefaultMaxDepth) {}

// Refuses value types without a text form at once rather than at the first value. Enumerations and
// classes pass, and their contents are checked only when they are written or read. The type is
// held by pointer and must outlive the serializer.
XmlSerializer::XmlSerializer(const Type& type, int maxDepth) : type_(&type), maxDepth_(maxDepth) {
  // A limit of 0 would make `NestingGuard` refuse even the root object.
  if (maxDepth < 1) throw ArgumentOutOfRangeException(u"maxDepth");
  if (type.Kind() == TypeKind::Void ||
      (type.Kind() == TypeKind::ValueType && PrimitiveTable::Instance().ByType(type) == nullptr)) {
    throw NotSupportedException(u"Values of the type '" + type.FullName() + u"' have no XML form.");
  }
}

// Finds the name in order from the value types, the type's own `XmlRootAttribute` and a cleaned-up
// type name. Writing and reading both call it, so a change here changes which existing documents
// can be read.
std::u16string XmlSerializer::ElementNameOf(const Type& type) {
  if (const Primitive* primitive = PrimitiveTable::Instance().ByType(type)) {
    return primitive->elementName;
  }
  if (const auto* root = type.GetAttribute<XmlRootAttribute>(false)) return root->ElementName;
  // Generic instantiations are named "List<MyApp.Item>", which is no XML name.
  const std::u16string& name = type.Name();
  std::u16string element;
  element.reserve(name.size());
  bool separator = false;
  // Turns "List<MyApp.Item>" into "ListOfMyAppItem": the "<" sets `separator`, the next name
  // character puts "Of" in front of itself, and the dot and ">" are dropped. A comma works like
  // "<", so each further argument gets an "Of" as well.
  for (char16_t c : name) {
    const bool nameChar = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
    if (nameChar) {
      if (separator && !element.empty()) element += u"Of";
      separator = false;
      element += c;
    } else if (c == u'<' || c == u',') {
      separator = true;
    }
  }
  if (element.empty() || !Detail::IsXmlNCName(element)) return u"Object";
  if (element.front() >= u'0' && element.front() <= u'9') element.insert(0, 1, u'_');
  return element;
}

void XmlSerializer::Serialize(XmlWriter& writer, const Value& value) const {
  const XmlSerializerNamespaces standard = XmlSerializerNamespaces::Standard();
  Serialize(writer, value, standard);
}

void XmlSerializer::Serialize(XmlWriter& writer, const Value& value,
                              const XmlSerializerNamespaces& namespaces) const {
  // An empty value passes this check because it has no type to test. It is written below as a nil
  // element named after the serializer's type.
  if (!value.IsEmpty() && !type_->IsInstanceOfType(value)) {
    throw ArgumentException(u"The value is not a '" + type_->FullName() + u"'.", u"value");
  }
  if (value.IsEmpty()) {
    WriteElement(writer, ElementNameOf(*type_), value, *type_, maxDepth_, &namespaces);
    return;
  }
  // The root is named after its own type, so it needs no xsi:type.
  const Type& runtime = value.GetType();
  WriteElement(writer, ElementNameOf(runtime), value, runtime, maxDepth_, &namespaces);
}

void XmlSerializer::Serialize(IO::Stream& stream, const Value& value) const {
  XmlWriterSettings settings;
  settings.Indent = true;
  auto writer = XmlWriter::Create(stream, settings);
  writer->WriteStartDocument();
  Serialize(*writer, value);
  writer->Close();
}

std::u16string XmlSerializer::SerializeToText(const Value& value, bool omitDeclaration) const {
  XmlWriterSettings settings;
  settings.Indent = true;
  settings.OmitXmlDeclaration = omitDeclaration;
  auto writer = XmlWriter::ToMemory(settings);
  writer->WriteStartDocument();
  // The nested call writes the root only, so the document has to be started before it and closed
  // after it, and the text is taken only once the writer is closed.
  Serialize(*writer, value);
  writer->Close();
  return writer->ToText();
}

// Moves the reader forward to the first content but does not consume the element, so `Deserialize`
// can follow on the same reader.
bool XmlSerializer::CanDeserialize(XmlReader& reader) const {
  if (reader.MoveToContent() != XmlNodeType::Element) return false;
  const std::u16string local = reader.LocalName();
  if (local == ElementNameOf(*type_)) return true;
  for (const Type* candidate : Type::FindByName(local)) {
    if (type_->IsAssignableFrom(*candidate)) return true;
  }
  if (const Primitive* primitive = PrimitiveTable::Instance().ByName(local)) {
    return type_->IsAssignableFrom(*primitive->type);
  }
  return false;
}

// Chooses a type from the root's name and then reads the root as that type. The serializer's own
// name comes first, then value types, then catalogue types, so an `object` serializer can take a
// root named "int".
Value XmlSerializer::Deserialize(XmlReader& reader) const {
  if (reader.MoveToContent() != XmlNodeType::Element) {
    Fail(reader, u"The document holds no element of a '" + type_->FullName() + u"'.");
  }
  const std::u16string local = reader.LocalName();
  const Type* type = nullptr;
  if (local == ElementNameOf(*type_)) {
    type = type_;
  } else if (const Primitive* primitive = PrimitiveTable::Instance().ByName(local);
             primitive != nullptr && type_->IsAssignableFrom(*primitive->type)) {
    type = primitive->type;
  } else {
    for (const Type* candidate : Type::FindByName(local)) {
      // The second test matters for types with an `XmlRootAttribute`: they are found by type name
      // but accepted only if that is also the name they are written under.
      if (type_->IsAssignableFrom(*candidate) && ElementNameOf(*candidate) == local) {
        type = candidate;
        break;
      }
    }
  }
  if (type == nullptr) {
    Fail(reader, u"The element '" + reader.Name() + u"' is not the element of a '" +
                     type_->FullName() + u"'.");
  }
  // The type found from the name is passed on, not the serializer's type, so an `xsi:type` on the
  // root must fit that narrower type.
  return ReadElement(reader, *type, maxDepth_);
}

Value XmlSerializer::Deserialize(IO::Stream& stream) const {
  auto reader = XmlReader::Create(stream);
  return Deserialize(*reader);
}

Value XmlSerializer::DeserializeFromText(std::u16string_view text) const {
  auto reader = XmlReader::FromText(text);
  return Deserialize(*reader);
}

// Unlike `Serialize`, this writes nothing for an empty value instead of a nil element. The nesting
// count belongs to the thread, so a call from inside a `WriteXml` goes on counting from the level
// already reached.
void XmlSerializer::WriteValue(XmlWriter& writer, std::u16string_view elementName,
                               const Value& value, const Type& declaredType, int maxDepth) {
  if (value.IsEmpty()) return;
  WriteElement(writer, elementName, value, declaredType, maxDepth, nullptr);
}

// Takes the element by position and does not check its name, so the caller must have made sure
// that the reader stands before the right one. A nil element gives an empty value.
Value XmlSerializer::ReadValue(XmlReader& reader, const Type& declaredType, int maxDepth) {
  return ReadElement(reader, declaredType, maxDepth);
}

}  // namespace Calvaron::Framework
