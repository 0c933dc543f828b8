/// @file
/// Declaring types to the catalogue: `CALVARON_TYPE`, `TypeBuilder<T>` and `TypeOf<T>()`.
///
/// A type enters the catalogue by one declaration written right after it, in the same
/// namespace, usually in its header:
///
/// @code
/// namespace MyApp {
/// class Person : public ObservableObject {
///  public:
///   const std::u16string& Name() const;
///   void SetName(const std::u16string& value);
///   int Age() const;
///   void SetAge(int value);
///   std::u16string Greet(const std::u16string& other) const;
///   Event<PropertyChangedEventArgs> Moved;
///   std::u16string Tag;                          // a public field
///  private:
///   CALVARON_TYPE_FRIEND(Person);                // only needed for non-public members
///   void Validate();
/// };
///
/// CALVARON_TYPE(Person, u"MyApp.Person") {
///   type.Base<ObservableObject>()
///       .Attributes(ElementNameAttribute(u"person"))
///       .Property(u"Name", &Person::Name, &Person::SetName)
///       .Property(u"Age", &Person::Age, &Person::SetAge, XmlIgnoreAttribute())
///       .Field(u"Tag", &Person::Tag)
///       .Method(u"Greet", &Person::Greet)
///       .Method(u"Validate", &Person::Validate, NonPublic)
///       .Event(u"Moved", &Person::Moved);
/// }
/// }  // namespace MyApp
///
/// enum class Shade { Light = 1, Dark = 2 };
/// CALVARON_TYPE(Shade, u"MyApp.Shade") {
///   type.Enumerators({{u"Light", Shade::Light}, {u"Dark", Shade::Dark}});
/// }
/// @endcode
///
/// What the declaration gives:
/// - The type is registered while its module loads (so that name lookups find it) and,
///   at the latest, on the first `TypeOf<T>()`, from any thread, also during static
///   initialisation. It belongs to the module whose code first runs the declaration,
///   which is the module that owns the header when its own code includes it.
/// - A class deriving from `Object` has the base `Object` unless `Base<B>()` names
///   another; a non-abstract type with an accessible default constructor gets a
///   parameterless factory (`std::make_shared<T>()` for classes, `T{}` for values)
///   unless `NoFactory()` or `Factory(f)` says otherwise.
/// - Properties take a getter (const member function or data member, or a static
///   function for a static property) and an optional setter (taking the value by value
///   or by const reference); without a setter a property is read-only, a data member is
///   read-write unless const. Members are public unless marked `NonPublic`; a setter is
///   public unless marked `NonPublicSetter`. Attributes follow as further arguments.
///
/// A class template declares a describing function template by hand, in its namespace,
/// naming its arguments, and overrides `GetType()`. Its instantiations register on
/// first use (there is no load-time registration for templates):
///
/// @code
/// template <class T>
/// void CalvaronDescribeType(TypeBuilder<Box<T>>& type) {
///   type.template Generic<T>(u"MyApp.Box")          // name "MyApp.Box<MyApp.Shape>"
///       .template InModuleOf<Shape>()
///       .Property(u"Item", &Box<T>::Item, &Box<T>::SetItem);
/// }
/// // in Box<T>:  const Type& GetType() const override { return TypeOf<Box>(); }
/// @endcode
#pragma once

#include <calvaron/platform/event.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Calvaron::Framework {

template <class T>
class TypeBuilder;

/// Options of a member in a type declaration.
struct MemberOption {
  unsigned Bits = 0;
};
/// Marks a member non-public: found only by lookups that ask for non-public members.
inline constexpr MemberOption NonPublic{1};
/// Marks a property's setter non-public: the property reads as read-only to public
/// lookups (`IsReadOnly()`), while `SetValue` still writes it.
inline constexpr MemberOption NonPublicSetter{2};

namespace Detail {

/// Everything a type declaration collects before the type is published.
struct CALVARON_API TypeDraft {
  TypeDraft();
  TypeDraft(const TypeDraft&) = delete;
  TypeDraft& operator=(const TypeDraft&) = delete;
  ~TypeDraft();

  std::u16string namespaceName;
  std::u16string name;
  bool named = false;
  TypeGetter base = nullptr;
  std::vector<TypeGetter> interfaces;
  std::vector<TypeGetter> genericArguments;
  std::function<Value()> factory;
  bool factorySet = false;
  AttributeList attributes;
  std::vector<PropertyRecord*> properties;
  std::vector<FieldRecord*> fields;
  std::vector<MethodRecord*> methods;
  std::vector<EventRecord*> events;
  std::vector<EnumMember> enumMembers;
  bool flags = false;
  TypeGetter moduleOf = nullptr;
  std::u16string genericDefinition;
  std::vector<const MemberRecord*> members;  // every member, in declaration order
};

/// What `TypeOf<T>()` knows about `T` at compile time.
struct TypeKey {
  const std::type_info* typeInfo = nullptr;
  TypeKind kind = TypeKind::ValueType;
  bool isAbstract = false;
  void (*describe)(TypeDraft&) = nullptr;
  const void* anchor = nullptr;  // an address in the module that runs the declaration
  void* (*fromObject)(Object*) = nullptr;
  Value (*defaultFactory)() = nullptr;
  TypeGetter enumUnderlying = nullptr;
  Value (*enumFromNumber)(std::int64_t) = nullptr;
  std::int64_t (*enumToNumber)(const void*) = nullptr;
};

/// Registers (or finds) the type of `key`. Thread-safe; waits while another thread
/// is registering the same type.
CALVARON_API const Type& RegisterType(const TypeKey& key);
/// Reports a failure of a registration that ran during static initialisation.
CALVARON_API void ReportRegistrationFailure(const std::type_info& type) noexcept;

template <class T>
struct CatalogueType {
  using type = std::remove_cv_t<T>;
};
template <class T>
struct CatalogueType<const T> : CatalogueType<T> {};
template <class T>
struct CatalogueType<volatile T> : CatalogueType<T> {};
template <class T>
struct CatalogueType<const volatile T> : CatalogueType<T> {};
template <class T>
struct CatalogueType<std::shared_ptr<T>> : CatalogueType<T> {};
template <class T>
struct CatalogueType<std::optional<T>> : CatalogueType<T> {};
template <>
struct CatalogueType<Value> {
  using type = Object;
};

template <class T>
concept HasDescription = requires(TypeBuilder<T>& builder) { CalvaronDescribeType(builder); };

template <class T>
void Describe(TypeDraft& draft) {
  TypeBuilder<T> builder(draft);
  CalvaronDescribeType(builder);
}

/// One address per type and module: it tells which module registered the type.
template <class T>
inline constexpr char ModuleAnchor = 0;

template <class T>
void* CastFromObject(Object* object) {
  // Most objects are exactly of the declaring type: that needs no search of the bases.
  if constexpr (requires { static_cast<T*>(object); }) {
    if (object != nullptr && typeid(*object) == typeid(T)) return static_cast<T*>(object);
  }
  return dynamic_cast<T*>(object);
}

template <class T>
Value MakeDefault() {
  if constexpr (std::is_base_of_v<Object, T>) {
    return Value(std::make_shared<T>());
  } else {
    return Value(T{});
  }
}

template <class E>
Value EnumFromNumber(std::int64_t number) {
  return Value(static_cast<E>(static_cast<std::underlying_type_t<E>>(number)));
}
template <class E>
std::int64_t EnumToNumber(const void* value) {
  return static_cast<std::int64_t>(
      static_cast<std::underlying_type_t<E>>(*static_cast<const E*>(value)));
}

template <class T>
TypeKey MakeTypeKey() {
  TypeKey key;
  key.typeInfo = &typeid(T);
  if constexpr (std::is_void_v<T>) {
    key.kind = TypeKind::Void;
  } else if constexpr (std::is_enum_v<T>) {
    key.kind = TypeKind::Enum;
    key.enumUnderlying = &TypeOf<std::underlying_type_t<T>>;
    key.enumFromNumber = &EnumFromNumber<T>;
    key.enumToNumber = &EnumToNumber<T>;
  } else if constexpr (std::is_base_of_v<Object, T>) {
    key.kind = TypeKind::Class;
    key.fromObject = &CastFromObject<T>;
  } else if constexpr (std::is_class_v<T> && std::is_abstract_v<T>) {
    key.kind = TypeKind::Interface;
  } else {
    key.kind = TypeKind::ValueType;
  }
  if constexpr (!std::is_void_v<T>) {
    key.isAbstract = std::is_abstract_v<T>;
    if constexpr (HasDescription<T>) {
      key.describe = &Describe<T>;
      key.anchor = &ModuleAnchor<T>;
      if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T> &&
                    (std::is_base_of_v<Object, T> || std::copy_constructible<T>)) {
        key.defaultFactory = &MakeDefault<T>;
      }
    } else {
      key.anchor = &typeid(T);
    }
  }
  return key;
}

/// Registers `T` while its module loads (referenced from every `CALVARON_TYPE`).
template <class T>
bool RegisterAtLoad() noexcept {
  try {
    (void)TypeOf<T>();
  } catch (...) {
    ReportRegistrationFailure(typeid(T));
  }
  return true;
}
template <class T>
struct EagerRegistration {
  static inline const bool done = RegisterAtLoad<T>();
};

/// Distinguishes the body of a `CALVARON_TYPE` declaration from its entry point.
struct TypeBodyTag {};

// ---- Conversion of values into typed slots -------------------------------------------

template <class D>
std::optional<D> WidenNumber(const Value& value) {
  const auto& data = value.Data();
  auto from = [&](auto v) -> std::optional<D> {
    using S = decltype(v);
    if constexpr (std::same_as<D, Decimal>) {
      if constexpr (std::integral<S>) {
        return Decimal(v);
      } else {
        return std::nullopt;
      }
    } else if constexpr (std::floating_point<D>) {
      // Only sources whose every value the target holds exactly.
      if constexpr (std::integral<S>) {
        if constexpr (sizeof(S) * 8 - (std::is_signed_v<S> ? 1 : 0) <=
                      std::numeric_limits<D>::digits) {
          return static_cast<D>(v);
        } else {
          return std::nullopt;
        }
      } else if constexpr (std::floating_point<S> && sizeof(S) < sizeof(D)) {
        return static_cast<D>(v);
      } else {
        return std::nullopt;
      }
    } else if constexpr (std::integral<D> && std::integral<S>) {
      if constexpr (std::is_signed_v<D> == std::is_signed_v<S> && sizeof(S) < sizeof(D)) {
        return static_cast<D>(v);
      } else if constexpr (std::is_signed_v<D> && !std::is_signed_v<S> && sizeof(S) < sizeof(D)) {
        return static_cast<D>(v);
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  };
  switch (value.Kind()) {
    case ValueKind::Char: return from(static_cast<std::uint16_t>(std::get<char16_t>(data)));
    case ValueKind::SByte: return from(std::get<std::int8_t>(data));
    case ValueKind::Byte: return from(std::get<std::uint8_t>(data));
    case ValueKind::Int16: return from(std::get<std::int16_t>(data));
    case ValueKind::UInt16: return from(std::get<std::uint16_t>(data));
    case ValueKind::Int32: return from(std::get<std::int32_t>(data));
    case ValueKind::UInt32: return from(std::get<std::uint32_t>(data));
    case ValueKind::Int64: return from(std::get<std::int64_t>(data));
    case ValueKind::UInt64: return from(std::get<std::uint64_t>(data));
    case ValueKind::Single: return from(std::get<float>(data));
    case ValueKind::Double: return from(std::get<double>(data));
    default: return std::nullopt;
  }
}

/// `value` as a `T` for a typed slot (a property, field or argument): the exact type,
/// or a number that widens without loss, or an object whose run-time type fits a
/// `std::shared_ptr`; the empty value is a null pointer or an empty `std::optional`.
/// Raises `InvalidCastException` otherwise.
template <class T>
T ConvertValue(const Value& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::same_as<D, Value>) {
    return value;
  } else if constexpr (IsOptional<D>::value) {
    if (value.IsEmpty()) return D();
    return D(ConvertValue<typename D::value_type>(value));
  } else {
    if (auto exact = value.TryAs<D>()) return std::move(*exact);
    if constexpr (ValueInteger<D>) {
      // `long long` and `long` share a storage (and a catalogue type): both widen alike.
      if (auto widened = WidenNumber<IntegerStorage<D>>(value)) return static_cast<D>(*widened);
    } else if constexpr (std::floating_point<D> || std::same_as<D, Decimal>) {
      if (auto widened = WidenNumber<D>(value)) return *widened;
    }
    if (value.IsEmpty()) ThrowInvalidCastFromEmpty(TypeOf<D>());
    ThrowInvalidCast(value, TypeOf<D>());
  }
}

// ---- Member records ------------------------------------------------------------------

template <class T, class G>
concept StaticAccessor = std::is_invocable_v<const G&> && !std::is_member_pointer_v<G>;

template <class T, class G>
struct GetterResult {
  using type = std::remove_cvref_t<std::invoke_result_t<const G&, const T&>>;
};
template <class T, class G>
  requires StaticAccessor<T, G>
struct GetterResult<T, G> {
  using type = std::remove_cvref_t<std::invoke_result_t<const G&>>;
};

/// The setter of a read-only property.
struct NoSetter {};

template <class G>
bool SameSelector(const G& held, const std::type_info& selectorType, const void* selector) {
  if constexpr (std::is_member_pointer_v<G> || std::is_pointer_v<G>) {
    return selectorType == typeid(G) && *static_cast<const G*>(selector) == held;
  } else {
    (void)held;
    (void)selectorType;
    (void)selector;
    return false;
  }
}

template <class T, class G, class S>
struct PropertyRecordOf final : PropertyRecord {
  using R = typename GetterResult<T, G>::type;
  static_assert(!std::is_pointer_v<R>,
                "a property's type cannot be a raw pointer: use std::shared_ptr");

  PropertyRecordOf(G g, S s) : getter(std::move(g)), setter(std::move(s)) {}

  Value Get(const void* self) const override {
    if constexpr (StaticAccessor<T, G>) {
      (void)self;
      return Value(std::invoke(getter));
    } else {
      return Value(std::invoke(getter, *static_cast<const T*>(self)));
    }
  }
  void Set(void* self, const Value& value) const override {
    if constexpr (std::same_as<S, NoSetter>) {
      (void)self;
      (void)value;
      throw NotSupportedException(u"The property has no setter.");
    } else if constexpr (std::is_invocable_v<const S&, R>) {
      (void)self;
      std::invoke(setter, ConvertValue<R>(value));
    } else {
      std::invoke(setter, *static_cast<T*>(self), ConvertValue<R>(value));
    }
  }
  bool IsSelector(const std::type_info& selectorType, const void* selector) const override {
    return SameSelector(getter, selectorType, selector);
  }

  G getter;
  S setter;
};

/// The type a field or event pointer points at: `M` for `M C::*` and for `M*`.
template <class P>
struct PointeeOf {
  using type = std::remove_cv_t<std::remove_pointer_t<P>>;
};
template <class M, class C>
struct PointeeOf<M C::*> {
  using type = std::remove_cv_t<M>;
};

template <class T, class P>
struct FieldRecordOf final : FieldRecord {
  using M = typename PointeeOf<P>::type;
  static_assert(!std::is_pointer_v<M>, "a field's type cannot be a raw pointer");

  explicit FieldRecordOf(P p) : pointer(p) {}

  Value Get(const void* self) const override {
    if constexpr (std::is_member_object_pointer_v<P>) {
      return Value(static_cast<const T*>(self)->*pointer);
    } else {
      (void)self;
      return Value(*pointer);
    }
  }
  void Set(void* self, const Value& value) const override {
    if constexpr (std::is_member_object_pointer_v<P>) {
      using Declared = std::remove_reference_t<std::invoke_result_t<P, T&>>;
      if constexpr (std::is_const_v<Declared>) {
        (void)self;
        (void)value;
        throw NotSupportedException(u"The field is read-only.");
      } else {
        static_cast<T*>(self)->*pointer = ConvertValue<M>(value);
      }
    } else {
      (void)self;
      if constexpr (std::is_const_v<std::remove_pointer_t<P>>) {
        (void)value;
        throw NotSupportedException(u"The field is read-only.");
      } else {
        *pointer = ConvertValue<M>(value);
      }
    }
  }
  bool IsSelector(const std::type_info& selectorType, const void* selector) const override {
    return SameSelector(pointer, selectorType, selector);
  }

  P pointer;
};

/// Splits a method pointer into its class, result and parameters.
template <class F>
struct MethodTraits;
template <class R, class... A>
struct MethodTraits<R (*)(A...)> {
  using Result = R;
  using Class = void;
  static constexpr bool isStatic = true;
  static constexpr bool isConst = true;
  template <template <class...> class L>
  using Parameters = L<A...>;
};
template <class R, class... A>
struct MethodTraits<R (*)(A...) noexcept> : MethodTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...)> {
  using Result = R;
  using Class = C;
  static constexpr bool isStatic = false;
  static constexpr bool isConst = false;
  template <template <class...> class L>
  using Parameters = L<A...>;
};
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...) const> : MethodTraits<R (C::*)(A...)> {
  static constexpr bool isConst = true;
};
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...) noexcept> : MethodTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...) const noexcept> : MethodTraits<R (C::*)(A...) const> {};

template <class... A>
struct TypeList {};

template <class A>
inline constexpr bool IsSupportedParameter =
    !(std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>) &&
    !std::is_pointer_v<std::remove_cvref_t<A>>;

template <class T, class F, class Params>
struct MethodRecordOf;

template <class T, class F, class... A>
struct MethodRecordOf<T, F, TypeList<A...>> final : MethodRecord {
  using Traits = MethodTraits<F>;
  using R = typename Traits::Result;
  static_assert((IsSupportedParameter<A> && ...),
                "methods in the catalogue take parameters by value or by const reference "
                "(no raw pointers, no parameters the method writes to)");
  static_assert(std::is_void_v<R> || !std::is_pointer_v<std::remove_cvref_t<R>>,
                "a method in the catalogue cannot return a raw pointer");

  explicit MethodRecordOf(F f) : function(f) {}

  Value Invoke(void* self, std::span<const Value> arguments) const override {
    return Call(self, arguments, std::index_sequence_for<A...>{});
  }

  template <std::size_t... I>
  Value Call(void* self, std::span<const Value> arguments, std::index_sequence<I...>) const {
    (void)arguments;
    if constexpr (Traits::isStatic) {
      (void)self;
      if constexpr (std::is_void_v<R>) {
        std::invoke(function, ConvertValue<std::remove_cvref_t<A>>(arguments[I])...);
        return Value();
      } else {
        return Value(std::invoke(function, ConvertValue<std::remove_cvref_t<A>>(arguments[I])...));
      }
    } else {
      T& target = *static_cast<T*>(self);
      if constexpr (std::is_void_v<R>) {
        std::invoke(function, target, ConvertValue<std::remove_cvref_t<A>>(arguments[I])...);
        return Value();
      } else {
        return Value(
            std::invoke(function, target, ConvertValue<std::remove_cvref_t<A>>(arguments[I])...));
      }
    }
  }

  F function;
};

/// What the catalogue needs of an event member: its handler type and how to subscribe
/// and unsubscribe one. Known for the library's `Event<Args>` (handlers are
/// `Delegate<Args>` values); a client event type may specialise it too.
template <class E>
struct EventTraits {
  static constexpr bool supported = false;
};
template <class Args>
struct EventTraits<Calvaron::Framework::Event<Args>> {
  static constexpr bool supported = true;
  using Handler = Delegate<Args>;
  static void Add(Calvaron::Framework::Event<Args>& event, const Handler& handler) {
    event.Subscribe(handler);
  }
  static void Remove(Calvaron::Framework::Event<Args>& event, const Handler& handler) {
    event.Unsubscribe(handler);
  }
};

template <class T, class P>
struct EventRecordOf final : EventRecord {
  using E = typename PointeeOf<P>::type;
  using Traits = EventTraits<E>;
  static_assert(Traits::supported,
                "this event type is unknown to the catalogue: specialise "
                "Calvaron::Framework::Detail::EventTraits for it");
  using Handler = typename Traits::Handler;

  explicit EventRecordOf(P p) : pointer(p) {}

  E& Target(void* self) const {
    if constexpr (std::is_member_object_pointer_v<P>) {
      return static_cast<T*>(self)->*pointer;
    } else {
      (void)self;
      return *pointer;
    }
  }
  void AddHandler(void* self, const Value& handler) const override {
    Traits::Add(Target(self), ConvertValue<Handler>(handler));
  }
  void RemoveHandler(void* self, const Value& handler) const override {
    Traits::Remove(Target(self), ConvertValue<Handler>(handler));
  }

  P pointer;
};

template <class X>
concept MemberExtra = std::same_as<std::remove_cvref_t<X>, MemberOption> ||
                      std::is_base_of_v<Attribute, std::remove_cvref_t<X>>;

template <class X>
void ApplyExtra(MemberRecord& record, X&& extra) {
  using D = std::remove_cvref_t<X>;
  if constexpr (std::same_as<D, MemberOption>) {
    if ((extra.Bits & NonPublic.Bits) != 0) record.isPublic = false;
    if ((extra.Bits & NonPublicSetter.Bits) != 0) {
      if (auto* property = dynamic_cast<PropertyRecord*>(&record)) property->setterPublic = false;
    }
  } else {
    record.attributes.push_back(std::make_shared<const D>(std::forward<X>(extra)));
  }
}

}  // namespace Detail

/// Collects the declaration of `T` inside `CALVARON_TYPE`. Every member returns the
/// builder, so declarations chain.
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(Detail::TypeDraft& draft) noexcept : draft_(draft) {}
  TypeBuilder(const TypeBuilder&) = delete;
  TypeBuilder& operator=(const TypeBuilder&) = delete;

  /// Names the type by its full name: the namespace, a dot and the name ("MyApp.Person").
  TypeBuilder& Name(std::u16string_view fullName) {
    const auto dot = fullName.rfind(u'.');
    if (dot == std::u16string_view::npos) return Name(std::u16string_view(), fullName);
    return Name(fullName.substr(0, dot), fullName.substr(dot + 1));
  }
  /// Names the type by namespace and short name.
  TypeBuilder& Name(std::u16string_view namespaceName, std::u16string_view name) {
    draft_.namespaceName = namespaceName;
    draft_.name = name;
    draft_.named = true;
    return *this;
  }
  /// Names an instantiation of a class template: the definition's full name
  /// ("MyApp.Box") and the arguments, giving the name "Box<MyApp.Shape>".
  template <class... Args>
  TypeBuilder& Generic(std::u16string_view definitionFullName) {
    draft_.genericArguments = {&TypeOf<Args>...};
    draft_.genericDefinition = definitionFullName;
    std::u16string name(definitionFullName);
    name += u'<';
    bool first = true;
    ((name += (first ? u"" : u","), name += TypeOf<Args>().FullName(), first = false), ...);
    name += u'>';
    const auto dot = definitionFullName.rfind(u'.');
    if (dot == std::u16string_view::npos) return Name(std::u16string_view(), name);
    return Name(definitionFullName.substr(0, dot), std::u16string_view(name).substr(dot + 1));
  }
  /// Places the type in the module of `U` (for instantiations of a library template).
  template <class U>
  TypeBuilder& InModuleOf() {
    draft_.moduleOf = &TypeOf<U>;
    return *this;
  }
  /// Names the base class.
  template <class B>
  TypeBuilder& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "B must be a base of T");
    draft_.base = &TypeOf<B>;
    return *this;
  }
  /// Names implemented interfaces (or, for an interface, the interfaces it extends).
  template <class... I>
  TypeBuilder& Interfaces() {
    static_assert(((std::is_base_of_v<I, T> && !std::is_same_v<I, T>) && ...),
                  "each interface must be a base of T");
    (draft_.interfaces.push_back(&TypeOf<I>), ...);
    return *this;
  }
  /// Sets the parameterless factory: `make` returns a `std::shared_ptr` of the object
  /// (classes) or the value (value types).
  template <class F>
  TypeBuilder& Factory(F make) {
    draft_.factory = [make = std::move(make)]() -> Value { return Value(make()); };
    draft_.factorySet = true;
    return *this;
  }
  /// Declares that the type has no parameterless factory.
  TypeBuilder& NoFactory() {
    draft_.factory = nullptr;
    draft_.factorySet = true;
    return *this;
  }
  /// Attaches attributes to the type.
  template <class... A>
  TypeBuilder& Attributes(A&&... attributes) {
    static_assert((std::is_base_of_v<Attribute, std::remove_cvref_t<A>> && ...),
                  "attributes must derive from Calvaron::Framework::Attribute");
    (draft_.attributes.push_back(
         std::make_shared<const std::remove_cvref_t<A>>(std::forward<A>(attributes))),
     ...);
    return *this;
  }

  /// Declares a property with a getter and no setter (a data member: read-write).
  template <class G, class... X>
    requires(Detail::MemberExtra<X> && ...)
  TypeBuilder& Property(std::u16string_view name, G getter, X&&... extras) {
    if constexpr (std::is_member_object_pointer_v<G>) {
      using Declared = std::remove_reference_t<std::invoke_result_t<G, T&>>;
      if constexpr (!std::is_const_v<Declared>) {
        using R = std::remove_cv_t<Declared>;
        auto setter = [getter](T& target, R value) { target.*getter = std::move(value); };
        return AddProperty(name, getter, std::move(setter), std::forward<X>(extras)...);
      } else {
        return AddProperty(name, getter, Detail::NoSetter{}, std::forward<X>(extras)...);
      }
    } else {
      return AddProperty(name, getter, Detail::NoSetter{}, std::forward<X>(extras)...);
    }
  }
  /// Declares a property with a getter and a setter.
  template <class G, class S, class... X>
    requires(!Detail::MemberExtra<S> && (Detail::MemberExtra<X> && ...))
  TypeBuilder& Property(std::u16string_view name, G getter, S setter, X&&... extras) {
    return AddProperty(name, getter, setter, std::forward<X>(extras)...);
  }
  /// Declares a field: a pointer to a data member (instance) or to a static variable.
  template <class P, class... X>
    requires(Detail::MemberExtra<X> && ...)
  TypeBuilder& Field(std::u16string_view name, P pointer, X&&... extras) {
    static_assert(std::is_member_object_pointer_v<P> ||
                      (std::is_pointer_v<P> && std::is_object_v<std::remove_pointer_t<P>>),
                  "a field is a pointer to a data member or to a static variable");
    auto* record = new Detail::FieldRecordOf<T, P>(pointer);
    record->name = name;
    record->isStatic = !std::is_member_object_pointer_v<P>;
    using M = typename Detail::FieldRecordOf<T, P>::M;
    record->fieldType = &TypeOf<M>;
    if constexpr (std::is_member_object_pointer_v<P>) {
      record->isReadOnly = std::is_const_v<std::remove_reference_t<std::invoke_result_t<P, T&>>>;
    } else {
      record->isReadOnly = std::is_const_v<std::remove_pointer_t<P>>;
    }
    (Detail::ApplyExtra(*record, std::forward<X>(extras)), ...);
    draft_.fields.push_back(record);
    draft_.members.push_back(record);
    return *this;
  }
  /// Declares a method: a pointer to a member function (instance) or to a function
  /// (static). Overloads are declared one by one under the same name
  /// (`static_cast<int (Shape::*)(int) const>(&Shape::Scale)` picks one).
  template <class F, class... X>
    requires(Detail::MemberExtra<X> && ...)
  TypeBuilder& Method(std::u16string_view name, F function, X&&... extras) {
    using Traits = Detail::MethodTraits<F>;
    if constexpr (!Traits::isStatic) {
      static_assert(std::is_base_of_v<typename Traits::Class, T>,
                    "the method must be a member of T or of a base of T");
    }
    using Params = typename Traits::template Parameters<Detail::TypeList>;
    auto* record = new Detail::MethodRecordOf<T, F, Params>(function);
    record->name = name;
    record->isStatic = Traits::isStatic;
    record->isConst = Traits::isConst;
    using R = typename Traits::Result;
    record->returnType = &TypeOf<std::remove_cvref_t<R>>;
    record->parameterTypes = ParameterTypes(static_cast<Params*>(nullptr));
    (Detail::ApplyExtra(*record, std::forward<X>(extras)), ...);
    draft_.methods.push_back(record);
    draft_.members.push_back(record);
    return *this;
  }
  /// Declares an event: a pointer to an event data member (or a static event).
  template <class P, class... X>
    requires(Detail::MemberExtra<X> && ...)
  TypeBuilder& Event(std::u16string_view name, P pointer, X&&... extras) {
    static_assert(std::is_member_object_pointer_v<P> || std::is_pointer_v<P>,
                  "an event is a pointer to an event data member or a static event");
    auto* record = new Detail::EventRecordOf<T, P>(pointer);
    record->name = name;
    record->isStatic = !std::is_member_object_pointer_v<P>;
    record->handlerType = &TypeOf<typename Detail::EventRecordOf<T, P>::Handler>;
    (Detail::ApplyExtra(*record, std::forward<X>(extras)), ...);
    draft_.events.push_back(record);
    draft_.members.push_back(record);
    return *this;
  }

  /// Declares one member of an enumeration.
  template <class... X>
    requires(std::is_base_of_v<Attribute, std::remove_cvref_t<X>> && ...)
  TypeBuilder& Enumerator(std::u16string_view name, T value, X&&... attributes) {
    static_assert(std::is_enum_v<T>, "enumerators belong to enumerations");
    EnumMember member;
    member.Name = name;
    member.Value = static_cast<std::int64_t>(value);
    (member.Attributes.push_back(
         std::make_shared<const std::remove_cvref_t<X>>(std::forward<X>(attributes))),
     ...);
    draft_.enumMembers.push_back(std::move(member));
    return *this;
  }
  /// Declares the members of an enumeration, in order.
  TypeBuilder& Enumerators(std::initializer_list<std::pair<std::u16string_view, T>> members) {
    for (const auto& [name, value] : members) Enumerator(name, value);
    return *this;
  }
  /// Marks an enumeration as a set of flags.
  TypeBuilder& Flags() {
    static_assert(std::is_enum_v<T>, "flags belong to enumerations");
    draft_.flags = true;
    return *this;
  }

 private:
  template <class... A>
  static std::vector<Detail::TypeGetter> ParameterTypes(Detail::TypeList<A...>*) {
    return {&TypeOf<std::remove_cvref_t<A>>...};
  }

  template <class G, class S, class... X>
  TypeBuilder& AddProperty(std::u16string_view name, G getter, S setter, X&&... extras) {
    constexpr bool isStatic = Detail::StaticAccessor<T, G>;
    if constexpr (!isStatic) {
      static_assert(std::is_invocable_v<const G&, const T&>,
                    "a property getter is a const member function or data member of T (or of "
                    "a base), a static function, or a function taking const T&");
    }
    using R = typename Detail::GetterResult<T, G>::type;
    if constexpr (!std::same_as<S, Detail::NoSetter>) {
      if constexpr (isStatic) {
        static_assert(std::is_invocable_v<const S&, R>,
                      "a static property's setter takes the property's value");
      } else {
        static_assert(std::is_invocable_v<const S&, T&, R>,
                      "a property setter is a member function of T (or of a base) taking the "
                      "property's value, by value or by const reference");
      }
    }
    auto* record = new Detail::PropertyRecordOf<T, G, S>(std::move(getter), std::move(setter));
    record->name = name;
    record->isStatic = isStatic;
    record->canWrite = !std::same_as<S, Detail::NoSetter>;
    record->propertyType = &TypeOf<R>;
    (Detail::ApplyExtra(*record, std::forward<X>(extras)), ...);
    draft_.properties.push_back(record);
    draft_.members.push_back(record);
    return *this;
  }

  Detail::TypeDraft& draft_;
};

/// A catalogue type held in a `Value` (see `Value(const Type*)`).
inline void CalvaronDescribeType(TypeBuilder<const Type*>& type) {
  type.Name(u"Calvaron.Framework.Type").NoFactory();
}

/// The catalogue entry of `T`. Works on first use from any thread, also during static
/// initialisation; the reference stays valid for the life of the process.
/// `TypeOf<std::shared_ptr<T>>()`, `TypeOf<std::optional<T>>()` and `TypeOf<const T>()`
/// are `TypeOf<T>()`; `TypeOf<Value>()` is `TypeOf<Object>()`.
template <class T>
const Type& TypeOf() {
  using U = typename Detail::CatalogueType<T>::type;
  if constexpr (!std::is_same_v<U, T>) {
    return TypeOf<U>();
  } else {
    static const Type& type = Detail::RegisterType(Detail::MakeTypeKey<T>());
    return type;
  }
}

}  // namespace Calvaron::Framework

/// Declares `T` to the type catalogue; the braces that follow hold the declaration,
/// written with the `TypeBuilder<T>` named `type`. Write it in the namespace of `T`,
/// after its definition. `fullName` is the namespace and name ("MyApp.Person").
#define CALVARON_TYPE(T, fullName)                                                      \
  inline void CalvaronDescribeType(::Calvaron::Framework::TypeBuilder<T>& type,        \
                                   ::Calvaron::Framework::Detail::TypeBodyTag);        \
  inline void CalvaronDescribeType(::Calvaron::Framework::TypeBuilder<T>& type) {      \
    (void)::Calvaron::Framework::Detail::EagerRegistration<T>::done;                   \
    type.Name(fullName);                                                               \
    CalvaronDescribeType(type, ::Calvaron::Framework::Detail::TypeBodyTag{});          \
  }                                                                                    \
  inline void CalvaronDescribeType([[maybe_unused]] ::Calvaron::Framework::TypeBuilder<T>& type, \
                                   ::Calvaron::Framework::Detail::TypeBodyTag)

/// Inside the class `T`: lets its `CALVARON_TYPE` declaration name non-public members.
#define CALVARON_TYPE_FRIEND(T)                                                        \
  friend void CalvaronDescribeType(::Calvaron::Framework::TypeBuilder<T>& type,        \
                                   ::Calvaron::Framework::Detail::TypeBodyTag)
