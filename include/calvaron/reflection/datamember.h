/// @file
/// Data member accessors: reading and writing a named value of an item whose type is
/// not known in advance.
///
/// `DataMemberGetter` and `DataMemberSetter` resolve a member name once, against the
/// item type (a field, method or property of it) or, failing that, against a provider
/// object that offers a function for the items; the accessors they choose rest on the
/// lazily resolved member references `FieldProxy`, `PropertyProxy` and `MethodProxy`.
///
/// @code
/// Data::DataMemberGetter title;
/// title.DataMember = u"Title";
/// title.FallbackValue = u"(untitled)";
/// title.Resolve(nullptr, &TypeOf<Document>());
/// std::u16string text = title.GetData<std::u16string>(Value(document));
/// @endcode
///
/// Items are `Value`s holding an object (or, for reading, a boxed value). A member
/// resolves once, safely from any thread, and is kept, also when it is none; an
/// accessor whose member or function resolved to none reads none and writes nothing.
/// Errors raised by the members themselves reach the caller. Provider accessors hold
/// their provider weakly: the provider is usually the view or model that owns the
/// binding, and a strong hold would keep both alive for ever; once it is gone they read
/// none and write nothing.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace Calvaron::Framework::Reflection {

/// A member of a type resolved by name on first use and kept (also when there is none).
/// `D` is the descriptor of the member kind: `FieldDescriptor`, `MethodDescriptor` or
/// `PropertyDescriptor`. Resolution runs once even when threads race for it; the proxy
/// is then immutable and may be shared between threads.
template <class D>
class TypeMemberProxy {
 public:
  /// A proxy for a member at hand: its declaring type and name, resolved at once.
  explicit TypeMemberProxy(D member)
      : type_(member ? &DeclaringTypeOf(member) : nullptr),
        name_(member ? member.Name() : std::u16string()),
        member_(member),
        resolved_(true) {}
  /// A proxy for the member `name` of `type`, resolved on first use.
  TypeMemberProxy(const Type& type, std::u16string name) : type_(&type), name_(std::move(name)) {}
  virtual ~TypeMemberProxy() = default;
  TypeMemberProxy(const TypeMemberProxy&) = delete;
  TypeMemberProxy& operator=(const TypeMemberProxy&) = delete;

  /// The type searched; null only for a proxy made from "no member".
  const Type* SearchedType() const noexcept { return type_; }
  /// The member name.
  const std::u16string& Name() const noexcept { return name_; }
  /// The member, resolved on first use by `GetMember`; "none" when there is none.
  D Member() const {
    // Double-checked: after the first resolution a read is one acquire load.
    if (!resolved_.load(std::memory_order_acquire)) {
      std::lock_guard lock(mutex_);
      if (!resolved_.load(std::memory_order_relaxed)) {
        member_ = type_ != nullptr ? GetMember(*type_, name_) : D();
        resolved_.store(true, std::memory_order_release);
      }
    }
    return member_;
  }

 protected:
  /// Finds the member: the first public member of that name (instance or static,
  /// nearest type first); none when there is none or it is of another kind.
  virtual D GetMember(const Type& type, std::u16string_view name) const {
    const MemberDescriptor found =
        type.GetMember(name, BindingFlags::Public | BindingFlags::Instance | BindingFlags::Static);
    if constexpr (std::is_same_v<D, FieldDescriptor>) {
      return found.AsField();
    } else if constexpr (std::is_same_v<D, MethodDescriptor>) {
      return found.AsMethod();
    } else {
      return found.AsProperty();
    }
  }

 private:
  static const Type& DeclaringTypeOf(const D& member) {
    if constexpr (std::is_same_v<D, PropertyDescriptor>) {
      return member.ComponentType();
    } else {
      return member.DeclaringType();
    }
  }

  const Type* type_;
  std::u16string name_;
  mutable D member_;
  mutable std::atomic<bool> resolved_{false};
  mutable std::mutex mutex_;
};

/// A public method by name: the first public method of that name.
class CALVARON_API MethodProxy : public TypeMemberProxy<MethodDescriptor> {
 public:
  using TypeMemberProxy::TypeMemberProxy;
  ~MethodProxy() override;

 protected:
  MethodDescriptor GetMember(const Type& type, std::u16string_view name) const override;
  /// Whether a method of the name qualifies; the first that does is taken.
  virtual bool Accepts(const MethodDescriptor& method) const;
};

/// A public field by name, read and written on items of its type.
class CALVARON_API FieldProxy : public TypeMemberProxy<FieldDescriptor> {
 public:
  using TypeMemberProxy::TypeMemberProxy;
  ~FieldProxy() override;

  /// The field's value of `item`; none when the field is none or `item` is not an
  /// instance of the type searched.
  Value GetValue(const Value& item) const;
  /// Stores `value` in the field of `item` (an object); nothing when the field is none
  /// or `item` is not an object of the type searched. Conversion errors of
  /// `FieldDescriptor::SetValue` reach the caller.
  void SetValue(const Value& item, const Value& value) const;
};

/// A public property by name, taken from the type that declares it.
class CALVARON_API PropertyProxy : public TypeMemberProxy<PropertyDescriptor> {
 public:
  using TypeMemberProxy::TypeMemberProxy;
  ~PropertyProxy() override;

  /// The property's value of `item`; none when the property is none. Errors of
  /// `PropertyDescriptor::GetValue` (an item of another type) reach the caller.
  Value GetValue(const Value& item) const;
  /// Writes the property of `item` (an object); nothing when the property is none.
  /// Errors of `PropertyDescriptor::SetValue` reach the caller.
  void SetValue(const Value& item, const Value& value) const;
};

}  // namespace Calvaron::Framework::Reflection

namespace Calvaron::Framework::Data {

/// Reads a value of an item.
class CALVARON_API IDataGetter {
 public:
  virtual ~IDataGetter();
  virtual Value GetData(const Value& item) const = 0;

 protected:
  IDataGetter() = default;
  IDataGetter(const IDataGetter&) = default;
  IDataGetter& operator=(const IDataGetter&) = default;
};

/// Writes a value of an item.
class CALVARON_API IDataSetter {
 public:
  virtual ~IDataSetter();
  virtual void SetData(const Value& item, const Value& value) const = 0;

 protected:
  IDataSetter() = default;
  IDataSetter(const IDataSetter&) = default;
  IDataSetter& operator=(const IDataSetter&) = default;
};

/// A holder of values by key.
class CALVARON_API IDataHolder {
 public:
  virtual ~IDataHolder();
  virtual Value GetData(std::u16string_view key) const = 0;
  virtual void SetData(std::u16string_view key, const Value& value) = 0;

 protected:
  IDataHolder() = default;
  IDataHolder(const IDataHolder&) = default;
  IDataHolder& operator=(const IDataHolder&) = default;
};

/// The untyped getter shape: item → value.
using ObjectDataGetter = std::function<Value(const Value& item)>;
/// The untyped setter shape: (item, value) → nothing.
using ObjectDataSetter = std::function<void(const Value& item, const Value& value)>;
/// A typed getter: T → value.
template <class T>
using ObjectDataGetDelegate = std::function<Value(T)>;
/// A typed setter: (TItem, TValue) → nothing.
template <class TItem, class TValue>
using ObjectDataSetDelegate = std::function<void(TItem, TValue)>;

// ---- Accessors bound to the item's own member ----------------------------------------

/// Reads and writes a field of the item (a `FieldProxy`).
class CALVARON_API FieldDataAccessor : public IDataGetter, public IDataSetter {
 public:
  /// For the field `name` of `type`.
  FieldDataAccessor(const Type& type, std::u16string name) : proxy_(type, std::move(name)) {}
  /// For a field at hand (its declaring type and name).
  explicit FieldDataAccessor(FieldDescriptor field) : proxy_(field) {}
  Value GetData(const Value& item) const override { return proxy_.GetValue(item); }
  void SetData(const Value& item, const Value& value) const override { proxy_.SetValue(item, value); }
  const Reflection::FieldProxy& Proxy() const noexcept { return proxy_; }

 private:
  Reflection::FieldProxy proxy_;
};

/// Reads and writes a property of the item (a `PropertyProxy`).
class CALVARON_API PropertyDataAccessor : public IDataGetter, public IDataSetter {
 public:
  PropertyDataAccessor(const Type& type, std::u16string name) : proxy_(type, std::move(name)) {}
  explicit PropertyDataAccessor(PropertyDescriptor property) : proxy_(property) {}
  Value GetData(const Value& item) const override { return proxy_.GetValue(item); }
  void SetData(const Value& item, const Value& value) const override { proxy_.SetValue(item, value); }
  const Reflection::PropertyProxy& Proxy() const noexcept { return proxy_; }

 private:
  Reflection::PropertyProxy proxy_;
};

/// Reads by calling a public method without parameters on the item.
class CALVARON_API MethodDataGetter : public IDataGetter {
 public:
  /// For the method `name` of `type`; only a method without parameters qualifies.
  MethodDataGetter(const Type& type, std::u16string name);
  ~MethodDataGetter() override;
  /// The method's result for `item`; none when no method qualified.
  Value GetData(const Value& item) const override;

 private:
  class Proxy;
  std::unique_ptr<Proxy> proxy_;
};

/// Writes by calling a public method with exactly one parameter on the item.
class CALVARON_API MethodDataSetter : public IDataSetter {
 public:
  /// For the method `name` of `type`; only a method with one parameter qualifies.
  MethodDataSetter(const Type& type, std::u16string name);
  ~MethodDataSetter() override;
  /// Calls the method on `item` with `value`; nothing when no method qualified.
  void SetData(const Value& item, const Value& value) const override;

 private:
  class Proxy;
  std::unique_ptr<Proxy> proxy_;
};

/// Reads and writes the field `Name` of whatever type each item has: a `FieldProxy` is
/// made for the item's run-time type on every call.
class CALVARON_API NamedFieldAccessor : public IDataGetter, public IDataSetter {
 public:
  explicit NamedFieldAccessor(std::u16string name = {}) : Name(std::move(name)) {}
  /// None for an empty item or one without such a field.
  Value GetData(const Value& item) const override;
  /// Nothing for an empty item or one without such a field.
  void SetData(const Value& item, const Value& value) const override;
  std::u16string Name;
};

/// Reads and writes the property `Name` of whatever type each item has.
class CALVARON_API NamedPropertyAccessor : public IDataGetter, public IDataSetter {
 public:
  explicit NamedPropertyAccessor(std::u16string name = {}) : Name(std::move(name)) {}
  Value GetData(const Value& item) const override;
  void SetData(const Value& item, const Value& value) const override;
  std::u16string Name;
};

// ---- Accessors that take their function from a provider ------------------------------

/// A getter whose function comes from a provider object, obtained once on first use by
/// `CreateFunction()` (safely when threads race) and kept. The provider is held weakly.
class CALVARON_API ProviderDataGetter : public IDataGetter {
 public:
  ~ProviderDataGetter() override;
  /// The function's value for `item`; none when the provider offered no function or is
  /// gone.
  Value GetData(const Value& item) const override;
  /// The provider; null once it is gone.
  std::shared_ptr<Object> Provider() const { return provider_.lock(); }
  /// The member of the provider that gives the function.
  const std::u16string& MemberName() const noexcept { return name_; }

 protected:
  ProviderDataGetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : provider_(provider), name_(std::move(name)) {}
  /// Obtains the function from `provider`; an empty function when it offers none.
  virtual ObjectDataGetter CreateFunction(const std::shared_ptr<Object>& provider) const = 0;

 private:
  std::weak_ptr<Object> provider_;
  std::u16string name_;
  mutable std::once_flag created_;
  mutable ObjectDataGetter function_;
};

/// A setter whose function comes from a provider object (see `ProviderDataGetter`).
class CALVARON_API ProviderDataSetter : public IDataSetter {
 public:
  ~ProviderDataSetter() override;
  /// Calls the function with `item` and `value`; nothing when there is none or the
  /// provider is gone.
  void SetData(const Value& item, const Value& value) const override;
  std::shared_ptr<Object> Provider() const { return provider_.lock(); }
  const std::u16string& MemberName() const noexcept { return name_; }

 protected:
  ProviderDataSetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : provider_(provider), name_(std::move(name)) {}
  virtual ObjectDataSetter CreateFunction(const std::shared_ptr<Object>& provider) const = 0;

 private:
  std::weak_ptr<Object> provider_;
  std::u16string name_;
  mutable std::once_flag created_;
  mutable ObjectDataSetter function_;
};

/// The provider's public method of that name with exactly one parameter, called on the
/// provider with the item.
class CALVARON_API ProviderMethodDataGetter final : public ProviderDataGetter {
 public:
  ProviderMethodDataGetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : ProviderDataGetter(provider, std::move(name)) {}

 protected:
  ObjectDataGetter CreateFunction(const std::shared_ptr<Object>& provider) const override;
};

/// The value of the provider's public field of that name, when its type is exactly
/// `ObjectDataGetter`.
class CALVARON_API ProviderFieldDataGetter final : public ProviderDataGetter {
 public:
  ProviderFieldDataGetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : ProviderDataGetter(provider, std::move(name)) {}

 protected:
  ObjectDataGetter CreateFunction(const std::shared_ptr<Object>& provider) const override;
};

/// The value of the provider's public property of that name, when its type is exactly
/// `ObjectDataGetter`.
class CALVARON_API ProviderPropertyDataGetter final : public ProviderDataGetter {
 public:
  ProviderPropertyDataGetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : ProviderDataGetter(provider, std::move(name)) {}

 protected:
  ObjectDataGetter CreateFunction(const std::shared_ptr<Object>& provider) const override;
};

/// The provider's public method of that name with exactly two parameters, called on the
/// provider with the item and the value.
class CALVARON_API ProviderMethodDataSetter final : public ProviderDataSetter {
 public:
  ProviderMethodDataSetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : ProviderDataSetter(provider, std::move(name)) {}

 protected:
  ObjectDataSetter CreateFunction(const std::shared_ptr<Object>& provider) const override;
};

/// The value of the provider's public field of that name of exactly the type
/// `ObjectDataSetter`.
class CALVARON_API ProviderFieldDataSetter final : public ProviderDataSetter {
 public:
  ProviderFieldDataSetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : ProviderDataSetter(provider, std::move(name)) {}

 protected:
  ObjectDataSetter CreateFunction(const std::shared_ptr<Object>& provider) const override;
};

/// The value of the provider's public property of that name of exactly the type
/// `ObjectDataSetter`.
class CALVARON_API ProviderPropertyDataSetter final : public ProviderDataSetter {
 public:
  ProviderPropertyDataSetter(const std::shared_ptr<Object>& provider, std::u16string name)
      : ProviderDataSetter(provider, std::move(name)) {}

 protected:
  ObjectDataSetter CreateFunction(const std::shared_ptr<Object>& provider) const override;
};

// ---- Resolvers ------------------------------------------------------------------------

/// Picks and keeps the getter for a member name. Not synchronised: configure and
/// resolve it on one thread; a resolved getter may then read from any thread.
class CALVARON_API DataMemberGetter {
 public:
  /// The member name.
  std::u16string DataMember;
  /// What `GetData` gives when there is no getter or it gives none.
  Value FallbackValue;

  /// The getter becomes `CreateGetter(provider, itemType, DataMember)`; true when one
  /// was found.
  bool Resolve(const std::shared_ptr<Object>& provider, const Type* itemType);
  /// The getter's value of `item`; `FallbackValue` when there is no getter or it gives
  /// none.
  Value GetData(const Value& item) const;
  /// The same as a `T`: none becomes `T{}`; `InvalidCastException` for a value that is
  /// no `T`.
  template <class T>
  T GetData(const Value& item) const {
    const Value value = GetData(item);
    return value.IsEmpty() ? T{} : value.As<T>();
  }
  /// The getter chosen by the last `Resolve`; null for none.
  const std::shared_ptr<IDataGetter>& Getter() const noexcept { return getter_; }

  /// The getter for `memberName`: null for an empty name; otherwise the first public
  /// member of that name of `itemType` (when given) decides: a field gives a
  /// `FieldDataAccessor`, a method a `MethodDataGetter`, a property a
  /// `PropertyDataAccessor`. Failing that, the first public member of that name of the
  /// provider's run-time type (when given): a field gives a `ProviderFieldDataGetter`, a
  /// method a `ProviderMethodDataGetter`, a property a `ProviderPropertyDataGetter`.
  /// Null when neither has such a member.
  static std::shared_ptr<IDataGetter> CreateGetter(const std::shared_ptr<Object>& provider,
                                                   const Type* itemType,
                                                   std::u16string_view memberName);

 private:
  std::shared_ptr<IDataGetter> getter_;
};

/// Picks and keeps the setter for a member name (see `DataMemberGetter`).
class CALVARON_API DataMemberSetter {
 public:
  std::u16string DataMember;

  /// The setter becomes `CreateSetter(provider, itemType, DataMember)`; true when one
  /// was found.
  bool Resolve(const std::shared_ptr<Object>& provider, const Type* itemType);
  /// Writes through the setter; nothing when there is none.
  void SetData(const Value& item, const Value& value) const;
  const std::shared_ptr<IDataSetter>& Setter() const noexcept { return setter_; }

  /// As `DataMemberGetter::CreateGetter` with the setter kinds: `FieldDataAccessor`,
  /// `MethodDataSetter`, `PropertyDataAccessor` for the item type;
  /// `ProviderFieldDataSetter`, `ProviderMethodDataSetter`, `ProviderPropertyDataSetter`
  /// for the provider.
  static std::shared_ptr<IDataSetter> CreateSetter(const std::shared_ptr<Object>& provider,
                                                   const Type* itemType,
                                                   std::u16string_view memberName);

 private:
  std::shared_ptr<IDataSetter> setter_;
};

// ---- Function shapes -----------------------------------------------------------------

/// A value reached through a getter and a setter function, with a default for a missing
/// getter.
template <class T>
class ValueDelegate {
 public:
  /// The getter; without it `GetValue` gives `DefaultValue`.
  std::function<T()> Getter;
  /// The setter; without it `SetValue` does nothing.
  std::function<void(T)> Setter;
  /// What `GetValue` gives without a getter.
  T DefaultValue{};

  explicit ValueDelegate(std::function<T()> getter = {}, std::function<void(T)> setter = {})
      : Getter(std::move(getter)), Setter(std::move(setter)) {}

  T GetValue() const { return Getter ? Getter() : DefaultValue; }
  void SetValue(T value) const {
    if (Setter) Setter(std::move(value));
  }
};

/// Small adapters between function shapes. Static only.
class CALVARON_API DelegateAdapters final {
 public:
  DelegateAdapters() = delete;

  /// A one-argument function that ignores its argument and calls `action`. Raises
  /// `ArgumentNullException` for an empty action.
  static std::function<void(const Value&)> Convert(std::function<void()> action);
  /// A typed getter as an untyped one: the item converts to `T` as a catalogue slot
  /// does (`InvalidCastException` when it does not fit). Raises `ArgumentNullException`
  /// for an empty function.
  template <class T>
  static ObjectDataGetter As(ObjectDataGetDelegate<T> getter) {
    if (!getter) throw ArgumentNullException(u"getter");
    return [getter = std::move(getter)](const Value& item) {
      return getter(Framework::Detail::ConvertValue<std::remove_cvref_t<T>>(item));
    };
  }
  /// A typed setter as an untyped one (conversions and errors as above).
  template <class TItem, class TValue>
  static ObjectDataSetter As(ObjectDataSetDelegate<TItem, TValue> setter) {
    if (!setter) throw ArgumentNullException(u"setter");
    return [setter = std::move(setter)](const Value& item, const Value& value) {
      setter(Framework::Detail::ConvertValue<std::remove_cvref_t<TItem>>(item),
             Framework::Detail::ConvertValue<std::remove_cvref_t<TValue>>(value));
    };
  }
  /// Runs `action` on a worker of the shared thread pool; the returned handle becomes
  /// ready when it has run and passes on its error. Raises `ArgumentNullException` for
  /// an empty action.
  static std::shared_future<void> BeginInvoke(std::function<void()> action);
  /// One shared action that does nothing, made on first use.
  static const std::function<void()>& Nothing();
};

}  // namespace Calvaron::Framework::Data
