/// @file
/// The type catalogue: `Type`, member descriptors and `TypeOf<T>()`.
///
/// The catalogue is the library's single source of run-time type information. A type
/// enters it by one declaration written next to it (`CALVARON_TYPE`, see
/// typeregistration.h) that names the type and lists its base, interfaces, factory,
/// enum members, properties, fields, methods, events and attributes. Serialisers,
/// member access by name, converters and plug-in discovery read it; nothing creates a
/// type from a name that the catalogue does not hold.
///
/// @code
/// const Type& person = TypeOf<Person>();
/// person.FullName();                                   // u"MyApp.Person"
/// TypeOf<ObservableObject>().IsAssignableFrom(person); // true
/// Value made = person.CreateInstance();                // through the factory
/// for (const Type* t : Type::FindByName(u"Person")) ...
/// PropertyDescriptor name = person.GetProperty(u"Name");
/// name.SetValue(*made.As<std::shared_ptr<Person>>(), u"Ada");
/// @endcode
///
/// `TypeOf<T>()` works on first use from any thread, also during static
/// initialisation; `TypeOf<std::shared_ptr<T>>()` and `TypeOf<std::optional<T>>()` are
/// `TypeOf<T>()`, and `TypeOf<Value>()` is the `Object` type. Types, modules and
/// descriptors live until the process ends; all their members may be used from any
/// thread.
#pragma once

#include <calvaron/platform/attribute.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/module.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Calvaron::Framework {

class Object;
class Type;
class Value;

/// Returns the catalogue entry of `T` (defined in typeregistration.h, which this
/// header includes, through value.h, at its end).
template <class T>
const Type& TypeOf();

/// Which members a lookup considers. Combine a visibility (`Public`, `NonPublic`) with
/// a scope (`Instance`, `Static`); a lookup that names no visibility or no scope finds
/// nothing. `DeclaredOnly` leaves out inherited members; `IgnoreCase` compares names
/// by simple case folding.
enum class BindingFlags : unsigned {
  None = 0,
  Instance = 1,
  Static = 2,
  Public = 4,
  NonPublic = 8,
  DeclaredOnly = 16,
  IgnoreCase = 32,
  /// Public instance members, inherited ones included.
  Default = Instance | Public,
  /// Public and non-public, instance and static members.
  All = Instance | Static | Public | NonPublic,
};
constexpr BindingFlags operator|(BindingFlags a, BindingFlags b) noexcept {
  return static_cast<BindingFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr BindingFlags operator&(BindingFlags a, BindingFlags b) noexcept {
  return static_cast<BindingFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
/// True when `flags` has every bit of `bit`.
constexpr bool HasFlag(BindingFlags flags, BindingFlags bit) noexcept {
  return (flags & bit) == bit && bit != BindingFlags::None;
}

/// What a catalogue type is.
enum class TypeKind {
  Void,       ///< The return type of methods that return nothing.
  ValueType,  ///< A copyable value (numbers, texts, `DateTime`, client structs).
  Enum,       ///< An enumeration.
  Class,      ///< A class deriving from `Object`, held by `std::shared_ptr`.
  Interface,  ///< An abstract class that does not derive from `Object`.
};

namespace Detail {

class TypeState;
struct TypeDraft;
class ValueBox;

/// A function returning a catalogue type; members refer to their types through it so
/// that declaring a type never has to complete another one.
using TypeGetter = const Type& (*)();

/// Common part of member records. Records are made while a type registers and are
/// never destroyed; descriptors are handles to them.
struct CALVARON_API MemberRecord {
  MemberRecord() = default;
  MemberRecord(const MemberRecord&) = delete;
  MemberRecord& operator=(const MemberRecord&) = delete;
  virtual ~MemberRecord();

  std::u16string name;
  const Type* declaringType = nullptr;  // set when the type is published
  bool isStatic = false;
  bool isPublic = true;
  AttributeList attributes;
};

struct CALVARON_API PropertyRecord : MemberRecord {
  ~PropertyRecord() override;
  TypeGetter propertyType = nullptr;
  bool canWrite = false;
  bool setterPublic = true;
  /// Reads the property of `self` (the declaring type's object; null when static).
  virtual Value Get(const void* self) const = 0;
  /// Writes it; raises `InvalidCastException` for a value that does not fit.
  virtual void Set(void* self, const Value& value) const = 0;
  /// True when `selector` (of C++ type `selectorType`) is this property's getter.
  virtual bool IsSelector(const std::type_info& selectorType, const void* selector) const = 0;
};

struct CALVARON_API FieldRecord : MemberRecord {
  ~FieldRecord() override;
  TypeGetter fieldType = nullptr;
  bool isReadOnly = false;
  virtual Value Get(const void* self) const = 0;
  virtual void Set(void* self, const Value& value) const = 0;
  virtual bool IsSelector(const std::type_info& selectorType, const void* selector) const = 0;
};

struct CALVARON_API MethodRecord : MemberRecord {
  ~MethodRecord() override;
  TypeGetter returnType = nullptr;
  std::vector<TypeGetter> parameterTypes;
  bool isConst = false;
  /// Calls the method on `self` (null when static) with `arguments`, whose count the
  /// caller has checked.
  virtual Value Invoke(void* self, std::span<const Value> arguments) const = 0;
};

struct CALVARON_API EventRecord : MemberRecord {
  ~EventRecord() override;
  TypeGetter handlerType = nullptr;
  virtual void AddHandler(void* self, const Value& handler) const = 0;
  virtual void RemoveHandler(void* self, const Value& handler) const = 0;
};

}  // namespace Detail

/// A public or non-public property of a catalogue type: a cheap, copyable handle. A
/// default-constructed descriptor stands for "no property" and tests false. Two
/// lookups of the same property give equal descriptors; a property inherited by a
/// derived type is the same descriptor as on its declaring type.
class CALVARON_API PropertyDescriptor {
 public:
  PropertyDescriptor() noexcept = default;
  explicit PropertyDescriptor(const Detail::PropertyRecord* record) noexcept : record_(record) {}

  /// True for an actual property.
  explicit operator bool() const noexcept { return record_ != nullptr; }
  /// The property's name. Raises `InvalidOperationException` for "no property", as do
  /// all other members below.
  const std::u16string& Name() const;
  /// The property's type (`TypeOf` of the getter's result: the class for a
  /// `std::shared_ptr`, the inner type for a `std::optional`).
  const Type& PropertyType() const;
  /// The type that declares the property.
  const Type& ComponentType() const;
  /// True when the property has no setter, or only a non-public one.
  bool IsReadOnly() const;
  /// True when it has a setter of any visibility.
  bool CanWrite() const;
  /// True when the getter is public (the property shows in public lookups).
  bool IsPublic() const;
  /// True for a static property.
  bool IsStatic() const;
  /// The attributes of the property, in declaration order.
  const AttributeList& Attributes() const;
  /// The first attribute of kind `A` (derived kinds included), or null.
  template <class A>
  const A* GetAttribute() const {
    return Detail::FindAttribute<A>(Attributes());
  }
  /// True when the property carries an attribute of kind `A`.
  template <class A>
  bool HasAttribute() const {
    return GetAttribute<A>() != nullptr;
  }

  /// The value of the property of `component`. Raises `ArgumentException` when the
  /// component is not of the declaring type; errors of the getter propagate. For a
  /// static property the component is not used.
  Value GetValue(const Object& component) const;
  /// As above for a component held in a `Value`: an object, or a boxed value of the
  /// declaring type. Raises `ArgumentNullException` for an empty component of an
  /// instance property.
  Value GetValue(const Value& component) const;
  /// The value of a static property; `InvalidOperationException` for an instance one.
  Value GetValue() const;
  /// Writes `value` through the setter (of any visibility). The value must hold the
  /// property's type; numbers widen losslessly (an `int` to a `long` property), an
  /// object converts to a `std::shared_ptr` property when its run-time type fits, and an
  /// empty value is a null pointer or an empty `std::optional`. Raises
  /// `InvalidCastException` when the value does not fit, `NotSupportedException` for a
  /// property without setter, `ArgumentException` for a component of another type;
  /// errors of the setter propagate.
  void SetValue(Object& component, const Value& value) const;
  /// Writes a static property; errors as above.
  void SetValue(const Value& value) const;

  /// The record behind the handle (library internal).
  const Detail::PropertyRecord* Record() const noexcept { return record_; }

  friend bool operator==(const PropertyDescriptor&, const PropertyDescriptor&) noexcept = default;

 private:
  const Detail::PropertyRecord& Checked() const;
  const Detail::PropertyRecord* record_ = nullptr;
};

/// A data member of a catalogue type: a cheap, copyable handle; default-constructed
/// means "no field".
class CALVARON_API FieldDescriptor {
 public:
  FieldDescriptor() noexcept = default;
  explicit FieldDescriptor(const Detail::FieldRecord* record) noexcept : record_(record) {}

  explicit operator bool() const noexcept { return record_ != nullptr; }
  /// The field's name. Raises `InvalidOperationException` for "no field", as do all
  /// other members below.
  const std::u16string& Name() const;
  const Type& FieldType() const;
  const Type& DeclaringType() const;
  bool IsPublic() const;
  bool IsStatic() const;
  /// True for a `const` data member.
  bool IsReadOnly() const;
  const AttributeList& Attributes() const;
  template <class A>
  const A* GetAttribute() const {
    return Detail::FindAttribute<A>(Attributes());
  }

  /// Reads the field of `target` (unused for a static field). `ArgumentException` when
  /// the target is not of the declaring type.
  Value GetValue(const Object& target) const;
  /// As above for an object or a boxed value; `ArgumentNullException` for an empty
  /// target of an instance field.
  Value GetValue(const Value& target) const;
  /// Reads a static field; `InvalidOperationException` for an instance field.
  Value GetValue() const;
  /// Writes the field. Conversions and errors as `PropertyDescriptor::SetValue`;
  /// `NotSupportedException` for a read-only field.
  void SetValue(Object& target, const Value& value) const;
  /// Writes a static field.
  void SetValue(const Value& value) const;

  const Detail::FieldRecord* Record() const noexcept { return record_; }
  friend bool operator==(const FieldDescriptor&, const FieldDescriptor&) noexcept = default;

 private:
  const Detail::FieldRecord& Checked() const;
  const Detail::FieldRecord* record_ = nullptr;
};

/// A method of a catalogue type, invocable by name: a cheap, copyable handle;
/// default-constructed means "no method".
class CALVARON_API MethodDescriptor {
 public:
  MethodDescriptor() noexcept = default;
  explicit MethodDescriptor(const Detail::MethodRecord* record) noexcept : record_(record) {}

  explicit operator bool() const noexcept { return record_ != nullptr; }
  /// The method's name. Raises `InvalidOperationException` for "no method", as do all
  /// other members below.
  const std::u16string& Name() const;
  const Type& DeclaringType() const;
  /// The result type; the `Void` type for a method that returns nothing.
  const Type& ReturnType() const;
  /// The parameter types, in order.
  std::vector<const Type*> ParameterTypes() const;
  int ParameterCount() const;
  bool IsPublic() const;
  bool IsStatic() const;
  /// True for a `const` member function (callable on a boxed value).
  bool IsConst() const;
  const AttributeList& Attributes() const;
  template <class A>
  const A* GetAttribute() const {
    return Detail::FindAttribute<A>(Attributes());
  }

  /// Calls the method on `target` (unused for a static method). Arguments convert as in
  /// `PropertyDescriptor::SetValue`. Raises `ArgumentException` for a wrong argument
  /// count or a target of another type, `InvalidCastException` for an argument that
  /// does not fit; errors of the method propagate. The result is empty for a method
  /// that returns nothing.
  Value Invoke(Object& target, std::span<const Value> arguments = {}) const;
  /// As above for a target held in a `Value`: an object, a boxed value (`const` methods
  /// only, `NotSupportedException` otherwise) or, for a static method, anything.
  /// `ArgumentNullException` for an empty target of an instance method.
  Value Invoke(const Value& target, std::span<const Value> arguments = {}) const;
  /// Calls a static method; `InvalidOperationException` for an instance method.
  Value InvokeStatic(std::span<const Value> arguments = {}) const;

  const Detail::MethodRecord* Record() const noexcept { return record_; }
  friend bool operator==(const MethodDescriptor&, const MethodDescriptor&) noexcept = default;

 private:
  const Detail::MethodRecord& Checked() const;
  const Detail::MethodRecord* record_ = nullptr;
};

/// An event member of a catalogue type: a cheap, copyable handle; default-constructed
/// means "no event".
class CALVARON_API EventDescriptor {
 public:
  EventDescriptor() noexcept = default;
  explicit EventDescriptor(const Detail::EventRecord* record) noexcept : record_(record) {}

  explicit operator bool() const noexcept { return record_ != nullptr; }
  /// The event's name. Raises `InvalidOperationException` for "no event", as do all
  /// other members below.
  const std::u16string& Name() const;
  const Type& DeclaringType() const;
  /// The type of the handlers the event takes (its delegate type).
  const Type& HandlerType() const;
  bool IsPublic() const;
  bool IsStatic() const;
  const AttributeList& Attributes() const;
  template <class A>
  const A* GetAttribute() const {
    return Detail::FindAttribute<A>(Attributes());
  }

  /// Subscribes `handler`, a `Value` holding the event's handler type, to the event of
  /// `target`. Raises `InvalidCastException` for a handler of another type and
  /// `ArgumentException` for a target of another type.
  void AddHandler(Object& target, const Value& handler) const;
  /// Unsubscribes `handler` (the most recent equal subscription); errors as above.
  void RemoveHandler(Object& target, const Value& handler) const;

  const Detail::EventRecord* Record() const noexcept { return record_; }
  friend bool operator==(const EventDescriptor&, const EventDescriptor&) noexcept = default;

 private:
  const Detail::EventRecord& Checked() const;
  const Detail::EventRecord* record_ = nullptr;
};

/// What kind of member a `MemberDescriptor` stands for.
enum class MemberKind { None, Field, Method, Property, Event };

/// A member of any kind, as one member lookup finds it: a cheap, copyable handle
/// holding one of the four descriptors; default-constructed means "no member".
class CALVARON_API MemberDescriptor {
 public:
  MemberDescriptor() noexcept = default;
  MemberDescriptor(FieldDescriptor field) noexcept : kind_(MemberKind::Field), field_(field) {}
  MemberDescriptor(MethodDescriptor method) noexcept
      : kind_(MemberKind::Method), method_(method) {}
  MemberDescriptor(PropertyDescriptor property) noexcept
      : kind_(MemberKind::Property), property_(property) {}
  MemberDescriptor(EventDescriptor event) noexcept : kind_(MemberKind::Event), event_(event) {}

  explicit operator bool() const noexcept { return kind_ != MemberKind::None; }
  MemberKind Kind() const noexcept { return kind_; }
  /// The member's name; `InvalidOperationException` for "no member".
  const std::u16string& Name() const;
  /// The type that declares the member; `InvalidOperationException` for "no member".
  const Type& DeclaringType() const;
  /// The descriptor of the member's kind; a descriptor of another kind is "none".
  FieldDescriptor AsField() const noexcept { return field_; }
  MethodDescriptor AsMethod() const noexcept { return method_; }
  PropertyDescriptor AsProperty() const noexcept { return property_; }
  EventDescriptor AsEvent() const noexcept { return event_; }

  friend bool operator==(const MemberDescriptor&, const MemberDescriptor&) noexcept = default;

 private:
  MemberKind kind_ = MemberKind::None;
  FieldDescriptor field_;
  MethodDescriptor method_;
  PropertyDescriptor property_;
  EventDescriptor event_;
};

/// One member of an enumeration: its name, its value (as a 64-bit pattern sign- or
/// zero-extended from the underlying type) and its attributes.
struct EnumMember {
  std::u16string Name;
  std::int64_t Value = 0;
  AttributeList Attributes;
};

/// A catalogue type. Identity is the object's address: one `Type` per C++ type.
class CALVARON_API Type {
 public:
  Type(const Type&) = delete;
  Type& operator=(const Type&) = delete;

  /// The short name ("Person", "BindingList<MyApp.Person>").
  const std::u16string& Name() const noexcept { return name_; }
  /// The namespace ("MyApp"); empty for a type outside any namespace.
  const std::u16string& Namespace() const noexcept { return namespace_; }
  /// The namespace, a dot and the name ("MyApp.Person").
  const std::u16string& FullName() const noexcept { return fullName_; }
  /// The full name, ", " and the module's name ("MyApp.Person, MyApp"); `Find` reads it.
  std::u16string QualifiedName() const;
  /// The module that declares the type.
  const Calvaron::Framework::Module& Module() const noexcept { return *module_; }
  /// The C++ type.
  const std::type_info& TypeInfo() const noexcept { return *typeInfo_; }

  TypeKind Kind() const noexcept { return kind_; }
  bool IsClass() const noexcept { return kind_ == TypeKind::Class; }
  bool IsInterface() const noexcept { return kind_ == TypeKind::Interface; }
  bool IsValueType() const noexcept {
    return kind_ == TypeKind::ValueType || kind_ == TypeKind::Enum;
  }
  bool IsEnum() const noexcept { return kind_ == TypeKind::Enum; }
  /// True for an enumeration declared as a set of flags.
  bool IsFlags() const noexcept { return isFlags_; }
  /// True for an abstract class or an interface.
  bool IsAbstract() const noexcept { return isAbstract_; }
  /// False for a type that was never declared to the catalogue: the entry made for it
  /// carries only a name derived from the C++ type and, for a class, the base `Object`;
  /// it has no members, no factory, and name lookups do not find it.
  bool IsRegistered() const noexcept { return isRegistered_; }
  /// True for an instantiation of a class template declared with its arguments.
  bool IsGeneric() const noexcept { return !genericArguments_.empty(); }
  /// The full name of the class template a generic type instantiates ("MyApp.Box" for
  /// "MyApp.Box<MyApp.Shape>"); the full name for other types.
  std::u16string GenericDefinitionFullName() const;
  /// The short name of that template ("Box"); the short name for other types.
  std::u16string GenericDefinitionName() const;
  /// The template arguments of a generic type, in order.
  std::vector<const Type*> GenericArguments() const;

  /// The base class; null for `Object`, interfaces, value types and `Void`.
  const Type* BaseType() const;
  /// The interfaces the type declares or inherits (from its base and from its
  /// interfaces), each once, nearest first.
  std::vector<const Type*> Interfaces() const;
  /// True when a value of `other` can be used where this type is expected: the same
  /// type, a class derived from it, a type implementing it when it is an interface, and
  /// every type when this is `Object`.
  bool IsAssignableFrom(const Type& other) const;
  /// True when this type derives from `other` (not itself), through bases or interfaces.
  bool IsSubclassOf(const Type& other) const;
  /// True when `value` holds something of this type or of an assignable type.
  bool IsInstanceOfType(const Value& value) const;

  /// True when the type has a parameterless factory.
  bool HasFactory() const noexcept;
  /// A new instance made by the factory: a `std::shared_ptr` of the object for a class,
  /// the value for a value type. Raises `NotSupportedException` for a type without
  /// factory; errors of the construction propagate.
  Value CreateInstance() const;
  /// As `CreateInstance` for a class; `NotSupportedException` for other kinds.
  std::shared_ptr<Object> CreateObject() const;
  /// The default value: a zero or empty value of a value type made by its factory,
  /// an empty `Value` for every other type.
  Value DefaultValue() const;

  /// The attributes declared on the type itself, in order.
  const AttributeList& Attributes() const noexcept { return attributes_; }
  /// The first attribute of kind `A` (derived kinds included) on the type or, with
  /// `inherit`, on its bases (nearest first); null when none.
  template <class A>
  const A* GetAttribute(bool inherit = true) const {
    for (const Type* t = this; t != nullptr; t = inherit ? t->BaseType() : nullptr) {
      if (const A* found = Detail::FindAttribute<A>(t->attributes_)) return found;
    }
    return nullptr;
  }
  /// Every attribute of kind `A` on the type and, with `inherit`, on its bases.
  template <class A>
  std::vector<const A*> GetAttributes(bool inherit = true) const {
    std::vector<const A*> result;
    for (const Type* t = this; t != nullptr; t = inherit ? t->BaseType() : nullptr) {
      for (const A* found : Detail::FindAttributes<A>(t->attributes_)) result.push_back(found);
    }
    return result;
  }
  template <class A>
  bool HasAttribute(bool inherit = true) const {
    return GetAttribute<A>(inherit) != nullptr;
  }

  /// The properties that `flags` select, inherited ones first (base before derived),
  /// each type's in declaration order. A derived property of the same name as a base
  /// one is listed as well.
  std::vector<PropertyDescriptor> GetProperties(BindingFlags flags = BindingFlags::Default) const;
  /// The property of `name` among those `flags` select, or none when no property or
  /// more than one has that name.
  PropertyDescriptor GetProperty(std::u16string_view name,
                                 BindingFlags flags = BindingFlags::Default) const;
  std::vector<FieldDescriptor> GetFields(BindingFlags flags = BindingFlags::Default) const;
  /// The field of `name`, or none when none or more than one match.
  FieldDescriptor GetField(std::u16string_view name,
                           BindingFlags flags = BindingFlags::Default) const;
  std::vector<MethodDescriptor> GetMethods(BindingFlags flags = BindingFlags::Default) const;
  /// Every method of `name` (all overloads), inherited ones first.
  std::vector<MethodDescriptor> GetMethods(std::u16string_view name,
                                           BindingFlags flags = BindingFlags::Default) const;
  /// The method of `name` whose parameter types are exactly `parameterTypes`, or none.
  MethodDescriptor GetMethod(std::u16string_view name, std::span<const Type* const> parameterTypes,
                             BindingFlags flags = BindingFlags::Default) const;
  /// The only method of `name`, or none when there is none or there are overloads.
  MethodDescriptor GetMethod(std::u16string_view name,
                             BindingFlags flags = BindingFlags::Default) const;
  std::vector<EventDescriptor> GetEvents(BindingFlags flags = BindingFlags::Default) const;
  /// The event of `name`, or none when none or more than one match.
  EventDescriptor GetEvent(std::u16string_view name,
                           BindingFlags flags = BindingFlags::Default) const;

  /// Every member of `name` (fields, methods, properties and events) that `flags`
  /// select: the type's own first, in declaration order, then those of each base,
  /// nearest first. Never raises.
  std::vector<MemberDescriptor> GetMembers(std::u16string_view name,
                                           BindingFlags flags = BindingFlags::Default) const;
  /// The first of `GetMembers(name, flags)`, or none. Never raises.
  MemberDescriptor GetMember(std::u16string_view name,
                             BindingFlags flags = BindingFlags::Default) const;
  /// The method of `name` that a call with `arguments` should run: among the methods
  /// taking that many arguments, the first (in `GetMethods` order) whose parameters are
  /// exactly the arguments' types; failing that, the first that takes every argument
  /// as `MethodDescriptor::Invoke` would convert it (a lossless numeric widening, an
  /// object of a derived type, an empty value for an object parameter). None when no
  /// method fits; never raises.
  MethodDescriptor SelectMethod(std::u16string_view name, std::span<const Value> arguments,
                                BindingFlags flags = BindingFlags::Default) const;

  /// The enumeration value of `number`, for every enumeration (declared to the
  /// catalogue or not): a `Value` holding the enum. Raises `InvalidOperationException`
  /// for a type that is not an enumeration and `OverflowException` for a number outside
  /// the underlying type (an unsigned 64-bit underlying type takes any bit pattern).
  Value EnumFromNumber(std::int64_t number) const;
  /// The number of an enumeration value of this type held in `value` (sign- or
  /// zero-extended from the underlying type); absent when `value` holds anything else.
  std::optional<std::int64_t> EnumToNumber(const Value& value) const;

  /// The members of an enumeration in declaration order; empty for other types.
  const std::vector<EnumMember>& EnumMembers() const noexcept { return enumMembers_; }
  /// The underlying integer type of an enumeration; null for other types.
  const Type* EnumUnderlyingType() const;
  /// The text of an enumeration value: the name of the first member with that value;
  /// for a flags enumeration otherwise the names of the members that make it up (the
  /// largest members first taken, written in ascending value order, joined by ", ");
  /// when no members make it up, the number in decimal digits.
  std::u16string FormatEnum(std::int64_t value) const;
  /// The value for `text`: a member name, a list of member names separated by commas
  /// (their values or'ed), or a decimal number, with white space around the parts
  /// ignored. Absent when the text is none of these.
  std::optional<std::int64_t> ParseEnum(std::u16string_view text, bool ignoreCase = false) const;

  /// The type that `name` names: a qualified name ("MyApp.Person, MyApp"; the module
  /// part may carry ", Version=..." and further parts, which are ignored) or a full name
  /// (the first type of that name in module load order). Null when the catalogue holds
  /// no such type.
  static const Type* Find(std::u16string_view name);
  /// The type of a qualified name ("MyApp.Person, MyApp"), or null. An instantiation of a
  /// class template ("MyApp.Box<MyApp.Shape>, ...") that the named module does not hold
  /// is found by its full name in any module: it belongs to whichever module first ran
  /// its declaration, and that can differ between the program that stored a name and the
  /// one reading it.
  static const Type* FindByQualifiedName(std::u16string_view qualifiedName);
  /// Every type of that full name, in module load order.
  static std::vector<const Type*> FindByFullName(std::u16string_view fullName);
  /// Every type of that short name, in module load order.
  static std::vector<const Type*> FindByName(std::u16string_view name);
  /// The catalogue's entry for a C++ type (`typeid(*p)`), or null when the catalogue
  /// has none yet. `TypeOf<T>()` and `Object::GetType()` make entries when needed.
  static const Type* FindByTypeInfo(const std::type_info& type);

  /// The state behind the type (library internal).
  Detail::TypeState& State() const noexcept { return *state_; }

 private:
  friend class Detail::TypeState;
  Type() = default;
  ~Type() = default;

  std::u16string name_;
  std::u16string namespace_;
  std::u16string fullName_;
  const Calvaron::Framework::Module* module_ = nullptr;
  const std::type_info* typeInfo_ = nullptr;
  TypeKind kind_ = TypeKind::ValueType;
  bool isFlags_ = false;
  bool isAbstract_ = false;
  bool isRegistered_ = false;
  AttributeList attributes_;
  std::vector<Detail::TypeGetter> genericArguments_;
  std::vector<EnumMember> enumMembers_;
  Detail::TypeState* state_ = nullptr;
};

/// The text of a type held in a `Value`: its qualified name (empty for null).
CALVARON_API std::u16string ToString(const Type* type);

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::PropertyDescriptor> {
  std::size_t operator()(const Calvaron::Framework::PropertyDescriptor& d) const noexcept {
    return std::hash<const void*>{}(d.Record());
  }
};
template <>
struct std::hash<Calvaron::Framework::FieldDescriptor> {
  std::size_t operator()(const Calvaron::Framework::FieldDescriptor& d) const noexcept {
    return std::hash<const void*>{}(d.Record());
  }
};
template <>
struct std::hash<Calvaron::Framework::MethodDescriptor> {
  std::size_t operator()(const Calvaron::Framework::MethodDescriptor& d) const noexcept {
    return std::hash<const void*>{}(d.Record());
  }
};
template <>
struct std::hash<Calvaron::Framework::EventDescriptor> {
  std::size_t operator()(const Calvaron::Framework::EventDescriptor& d) const noexcept {
    return std::hash<const void*>{}(d.Record());
  }
};

// `Value` and the declaration machinery complete this header; they need the
// declarations above, so they come last.
#include <calvaron/platform/value.h>
