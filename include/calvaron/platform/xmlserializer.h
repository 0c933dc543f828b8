/// @file
/// The XML object serializer: `XmlSerializer`, the `IXmlSerializable` contract and the
/// markers that shape an object's XML form.
///
/// An object is written as one element named after its type (the short name, or the name
/// an `XmlRootAttribute` on the type gives). Its public readable and writable properties
/// become child elements in declaration order, inherited ones first; numbers, dates and
/// the other values are written in invariant text. A type implementing `IXmlSerializable`
/// writes and reads its element's content itself. The form is described in full in
/// docs/xml-serialization.md.
///
/// @code
/// class Person : public Object {
///  public:
///   std::u16string Name() const;  void SetName(const std::u16string&);
///   int Age() const;              void SetAge(int);
///   bool IsModified() const;      void SetIsModified(bool);
/// };
/// CALVARON_TYPE(Person, u"MyApp.Person") {
///   type.Property(u"Name", &Person::Name, &Person::SetName)
///       .Property(u"Age", &Person::Age, &Person::SetAge)
///       .Property(u"IsModified", &Person::IsModified, &Person::SetIsModified,
///                 XmlIgnoreAttribute());
/// }
///
/// XmlSerializer serializer(TypeOf<Person>());
/// std::u16string text = serializer.SerializeToText(person);
/// // <?xml ...?><Person xmlns:xsi="..." xmlns:xsd="..."><Name>Ada</Name><Age>36</Age></Person>
/// auto back = serializer.DeserializeFromText(text).As<std::shared_ptr<Person>>();
/// @endcode
///
/// Reading creates objects only through the type catalogue's factories, and only of types
/// assignable to the type expected at that place; element nesting is bounded
/// (`XmlSerializer::MaxDepth`). A serializer is immutable once made and may be used from
/// several threads at once (each with its own reader or writer).
#pragma once

#include <calvaron/platform/attribute.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>
#include <calvaron/platform/xml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

/// A type or object that writes and reads the content of its own XML element.
class CALVARON_API IXmlSerializable {
 public:
  virtual ~IXmlSerializable();

  /// A schema for the form; the library's types have none and return null.
  virtual std::shared_ptr<Object> GetSchema() const = 0;
  /// Reads the object from the element the reader stands on: its attributes and
  /// content, and moves the reader past the element's end (past `<a/>` for an empty
  /// one). Errors of the document propagate as `XmlException`.
  virtual void ReadXml(XmlReader& reader) = 0;
  /// Writes the attributes and content of the object's element; the caller has opened
  /// the element and closes it afterwards.
  virtual void WriteXml(XmlWriter& writer) const = 0;

 protected:
  IXmlSerializable() = default;
  IXmlSerializable(const IXmlSerializable&) = default;
  IXmlSerializable& operator=(const IXmlSerializable&) = default;
};

CALVARON_TYPE(IXmlSerializable, u"Calvaron.Framework.IXmlSerializable") {}

/// On a type: the name of the element an object of the type is written as when it is
/// the root or an item (instead of the type's short name).
class CALVARON_API XmlRootAttribute : public Attribute {
 public:
  explicit XmlRootAttribute(std::u16string elementName) : ElementName(std::move(elementName)) {}
  ~XmlRootAttribute() override;
  const std::u16string ElementName;
};

/// On a property: the name of the element the property is written as (instead of the
/// property's name).
class CALVARON_API XmlElementNameAttribute : public Attribute {
 public:
  explicit XmlElementNameAttribute(std::u16string elementName)
      : ElementName(std::move(elementName)) {}
  ~XmlElementNameAttribute() override;
  const std::u16string ElementName;
};

/// On a property: the property is neither written nor read.
class CALVARON_API XmlIgnoreAttribute : public Attribute {
 public:
  XmlIgnoreAttribute() = default;
  ~XmlIgnoreAttribute() override;
};

/// On a property: its value is written and read as an element of `ElementType` (a type
/// assignable to the property's type), so an object of that type is written without
/// `xsi:type` and the element is read as that type.
class CALVARON_API XmlTypedElementAttribute : public Attribute {
 public:
  explicit XmlTypedElementAttribute(const Type& elementType) : ElementType(&elementType) {}
  ~XmlTypedElementAttribute() override;
  const Type* const ElementType;
};

/// On an enumeration: lets the serializer make values of the enumeration when reading
/// (the type catalogue can describe an enumeration but not make its values from a
/// number). Writing needs no marker.
///
/// @code
/// CALVARON_TYPE(Shade, u"MyApp.Shade") {
///   type.Enumerators({{u"Light", Shade::Light}, {u"Dark", Shade::Dark}})
///       .Attributes(XmlEnumAttribute::For<Shade>());
/// }
/// @endcode
class CALVARON_API XmlEnumAttribute : public Attribute {
 public:
  /// The marker for the enumeration `E`.
  template <class E>
  static XmlEnumAttribute For() {
    static_assert(std::is_enum_v<E>, "XmlEnumAttribute is for enumerations");
    return XmlEnumAttribute(
        [](std::int64_t number) { return Calvaron::Framework::Value(static_cast<E>(number)); });
  }
  ~XmlEnumAttribute() override;
  /// Makes a value of the enumeration from its number.
  Calvaron::Framework::Value (*const FromNumber)(std::int64_t);

 private:
  explicit XmlEnumAttribute(Calvaron::Framework::Value (*fromNumber)(std::int64_t))
      : FromNumber(fromNumber) {}
};

/// A set of namespace declarations (prefix and URI) for the root element the serializer
/// writes. `Standard()` is what the serializer uses when it is given no set: `xsi` for
/// the XML Schema instance namespace and `xsd` for XML Schema. An empty set writes no
/// declarations.
class CALVARON_API XmlSerializerNamespaces {
 public:
  /// The empty set.
  XmlSerializerNamespaces() = default;
  /// The standard pair (xsi, xsd).
  static XmlSerializerNamespaces Standard();
  /// Adds a declaration. @throws ArgumentException for a prefix that is not an XML name
  /// (the empty prefix declares the default namespace) or an empty URI with a prefix.
  void Add(std::u16string prefix, std::u16string namespaceURI);
  /// The declarations in the order added.
  const std::vector<std::pair<std::u16string, std::u16string>>& Namespaces() const noexcept {
    return namespaces_;
  }
  int Count() const noexcept { return static_cast<int>(namespaces_.size()); }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> namespaces_;
};

/// Writes objects of one type as XML elements and reads them back (see the file
/// overview and docs/xml-serialization.md for the form).
class CALVARON_API XmlSerializer {
 public:
  /// The default bound on the nesting of objects read or written.
  static constexpr int DefaultMaxDepth = 256;

  /// A serializer for `type`: a class, an interface, an enumeration or one of the
  /// catalogue's value types (numbers, `bool`, `char16_t`, text, `Decimal`, `DateTime`,
  /// `TimeSpan`, `Guid`, byte arrays). Raises `NotSupportedException` for other value
  /// types and for `Void`.
  explicit XmlSerializer(const Type& type);
  /// As above with a nesting bound (at least 1; `ArgumentOutOfRangeException` otherwise).
  XmlSerializer(const Type& type, int maxDepth);

  /// The type the serializer is for.
  const Type& SerializedType() const noexcept { return *type_; }
  /// The bound on nesting.
  int MaxDepth() const noexcept { return maxDepth_; }
  /// The name of the root element written for an object of `type`: the name of its
  /// `XmlRootAttribute`, "int", "string", "dateTime", ... for value types (see
  /// docs/xml-serialization.md), otherwise the type's short name.
  static std::u16string ElementNameOf(const Type& type);

  /// Writes `value` as one element with the standard namespace declarations. An object
  /// of a type derived from the serializer's type is written with its own element name
  /// and properties.
  /// @throws ArgumentException when `value` is not of the serializer's type;
  /// NotSupportedException for a value whose type has no XML form; the writer's errors
  /// (characters XML cannot carry).
  void Serialize(XmlWriter& writer, const Value& value) const;
  /// As above with the namespace declarations of `namespaces` (empty: none).
  void Serialize(XmlWriter& writer, const Value& value,
                 const XmlSerializerNamespaces& namespaces) const;
  /// Writes a whole document (declaration and element) onto `stream`, which stays open.
  void Serialize(IO::Stream& stream, const Value& value) const;
  /// The whole document as text (without a declaration when `omitDeclaration`).
  std::u16string SerializeToText(const Value& value, bool omitDeclaration = false) const;

  /// Reads one element (the next content node of the reader) into a value of the
  /// serializer's type, or of a type derived from it that the element names with
  /// `xsi:type` or its own element name; the empty value for `xsi:nil="true"`. Moves the
  /// reader past the element.
  /// @throws XmlException for malformed XML, an element of another name, text that does
  /// not parse as the value's type, nesting deeper than `MaxDepth()`, or a type that
  /// cannot be created (no factory, not assignable).
  Value Deserialize(XmlReader& reader) const;
  /// Reads a document from `stream`.
  Value Deserialize(IO::Stream& stream) const;
  /// Reads a document held as text.
  Value DeserializeFromText(std::u16string_view text) const;
  /// Whether the reader stands on (or, after passing white space and comments, reaches)
  /// an element that this serializer reads: its element name or `xsi:type`.
  bool CanDeserialize(XmlReader& reader) const;

  /// Writes `value` (of any type the serializer supports) as an element named
  /// `elementName`; a value whose run-time type is not `declaredType` gets `xsi:type`.
  /// An empty value writes nothing. For `IXmlSerializable` implementations and
  /// serializers of related types.
  static void WriteValue(XmlWriter& writer, std::u16string_view elementName, const Value& value,
                         const Type& declaredType, int maxDepth = DefaultMaxDepth);
  /// Reads the element the reader stands on as a value of `declaredType` (or of a type
  /// derived from it named by `xsi:type`), whatever the element's name; moves past it.
  static Value ReadValue(XmlReader& reader, const Type& declaredType,
                         int maxDepth = DefaultMaxDepth);

 private:
  const Type* type_;
  int maxDepth_;
};

}  // namespace Calvaron::Framework
