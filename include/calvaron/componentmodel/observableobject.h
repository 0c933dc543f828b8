/// @file
/// `ObservableObject`: the base class of objects that announce property changes.
///
/// A subclass stores each property through `SetProperty`, which announces a change
/// only when the value really changed. Announcements go through
/// `NotifyPropertyChanged`, which honours two scopes:
///
/// - the suspension scope (`PropertySuspender()`): announcements are dropped for good;
/// - the update scope (`PropertyUpdater()`): announcements are collected, each name
///   once, and delivered in order of first arrival when the outermost update scope
///   closes.
///
/// Suspension wins: a change announced while both scopes are open is lost, and so is a
/// queued name whose delivery happens while the suspension scope is open.
///
/// The class is serialisable: the binary form of an object (of a serialisable subclass)
/// keeps the names still queued, so a copy read back delivers them when its own
/// outermost update scope closes. The transactors, an open scope and the handlers are
/// not part of it.
///
/// @code
/// class Person : public ObservableObject {
///  public:
///   const std::u16string& Name() const { return name_; }
///   void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
///   int Age() const { return age_; }
///   void SetAge(int value) {
///     if (age_ == value) return;
///     age_ = value;
///     NotifyCallerPropertyChanged();               // announces "Age"
///   }
///  private:
///   std::u16string name_;
///   int age_ = 0;
/// };
/// CALVARON_TYPE(Person, u"MyApp.Person") {
///   type.Base<ObservableObject>()
///       .Property(u"Name", &Person::Name, &Person::SetName)
///       .Property(u"Age", &Person::Age, &Person::SetAge);
/// }
///
/// auto person = std::make_shared<Person>();
/// person->PropertyChanged += [](Object*, PropertyChangedEventArgs& e) { ... };
/// {
///   auto update = Using(person->PropertyUpdater()->Begin());
///   person->SetName(u"Ada");
///   person->SetAge(36);
///   person->SetName(u"Ada L.");
/// }   // handlers see "Name", then "Age"
/// @endcode
///
/// Not thread-safe: an observable object belongs to the thread that uses it. Only
/// subscribing and unsubscribing `PropertyChanged` handlers is safe from any thread.
#pragma once

#include <calvaron/componentmodel/transactor.h>
#include <calvaron/foundation/notifypropertychanged.h>
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/color.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/selector.h>
#include <calvaron/platform/serialization.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <cmath>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::ComponentModel {
class ObservableObject;
}  // namespace Calvaron::Framework::ComponentModel

namespace Calvaron::Framework::Detail {

/// The queue of an `ObservableObject`: the property names waiting for the end of its
/// update scope, each once, in order of first arrival. Its binary form is one text value
/// per name; reading keeps the first of repeated names.
class CALVARON_API PendingPropertyNames final : public Object, public IBinarySerializable {
 public:
  PendingPropertyNames() = default;
  ~PendingPropertyNames() override;

  void WriteBinary(BinaryObjectWriter& writer) const override;
  /// @throws SerializationException for a value that is not a text.
  void ReadBinary(BinaryObjectReader& reader) override;

  /// The names, oldest first.
  std::vector<std::u16string> Names;
};

/// How the serialisers reach the pending names of an `ObservableObject`: its
/// catalogue declaration names these two functions as the non-public property
/// "properties", so the names travel with the object's binary form (the XML form,
/// which holds public properties only, leaves them out).
struct CALVARON_API ObservableObjectAccess {
  /// The object's queue itself, or null when it has none.
  static std::shared_ptr<PendingPropertyNames> PendingNames(
      const ComponentModel::ObservableObject& object);
  /// Makes `names` the object's queue (the serializer may fill it afterwards); null
  /// removes the queue.
  static void SetPendingNames(ComponentModel::ObservableObject& object,
                              std::shared_ptr<PendingPropertyNames> names);
};

/// The library's general equality for typed values: two absent values are equal, an
/// absent and a present one are not, otherwise the old value's own equality decides
/// (`Object::Equals` for objects, `==` otherwise; NaN equals NaN, as for `Value`).
template <class T>
bool PropertyValuesEqual(const T& oldValue, const T& newValue) {
  if constexpr (std::same_as<T, Value>) {
    return Value::Equals(oldValue, newValue);
  } else if constexpr (IsSharedPtr<T>::value) {
    using E = typename T::element_type;
    if (oldValue == newValue) return true;
    if (oldValue == nullptr || newValue == nullptr) return false;
    if constexpr (std::is_base_of_v<Object, E>) {
      return oldValue->Equals(*newValue);
    } else if constexpr (std::is_polymorphic_v<E>) {
      const auto* oldObject = dynamic_cast<const Object*>(oldValue.get());
      const auto* newObject = dynamic_cast<const Object*>(newValue.get());
      if (oldObject != nullptr && newObject != nullptr) return oldObject->Equals(*newObject);
      return false;
    } else {
      return false;  // identity, compared above
    }
  } else if constexpr (IsOptional<T>::value) {
    if (!oldValue.has_value() || !newValue.has_value()) {
      return oldValue.has_value() == newValue.has_value();
    }
    return PropertyValuesEqual(*oldValue, *newValue);
  } else if constexpr (std::floating_point<T>) {
    return oldValue == newValue || (std::isnan(oldValue) && std::isnan(newValue));
  } else {
    static_assert(std::equality_comparable<T>,
                  "SetProperty compares old and new values: the field type needs operator==");
    return static_cast<bool>(oldValue == newValue);
  }
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

/// Base class of observable objects (see the file overview). Made with
/// `std::make_shared`; not copyable.
class CALVARON_API ObservableObject : public Object, public INotifyPropertyChanged {
 public:
  ObservableObject();
  ~ObservableObject() override;

  /// The transactor of the suspension scope, made on first use: while it is active,
  /// announcements are dropped. It has no handlers of its own. It belongs to this
  /// object; disposing a scope of it after the object is gone does nothing.
  const std::shared_ptr<Transactor>& PropertySuspender();
  /// The transactor of the update scope, made on first use: while it is active,
  /// announcements are queued; its `Leaving` delivers the queue
  /// (`FlushPropertyChanged`). It belongs to this object, as above.
  const std::shared_ptr<Transactor>& PropertyUpdater();
  /// Whether the suspension scope is open. Does not make the transactor.
  bool IsPropertyChangedLocked() const noexcept {
    return suspender_ != nullptr && suspender_->Transactor::IsActive();
  }
  /// Whether the update scope is open. Does not make the transactor.
  bool IsPropertyChangedUpdate() const noexcept {
    return updater_ != nullptr && updater_->Transactor::IsActive();
  }
  /// Whether at least one `PropertyChanged` handler is subscribed.
  bool HasPropertyChangedHandler() const noexcept { return PropertyChanged.HasHandlers(); }

  /// Announces a change of `propertyName` (the empty text: any or all properties):
  /// dropped while the suspension scope is open, else queued while the update scope is
  /// open, else raised at once through `OnPropertyChanged`. An error raised by a handler
  /// propagates.
  void NotifyPropertyChanged(std::u16string_view propertyName) {
    // Inline for the common object that never opened a scope.
    if (suspender_ == nullptr && updater_ == nullptr) {
      OnPropertyChanged(propertyName);
    } else {
      NotifyPropertyChangedInScopes(propertyName);
    }
  }
  /// Announces the property that `selector` (`&Person::Name`) reads. Raises
  /// `ArgumentException`, announcing nothing, for a selector the catalogue does not
  /// know.
  template <class M, class C>
  void NotifyPropertyChanged(M C::*selector) {
    NotifyPropertyChanged(std::u16string_view(PropertyNameOf(selector)));
  }
  /// Adds `propertyName` to the queue of the update scope unless it is queued already
  /// (the queue is made when needed). Delivery happens when the outermost update scope
  /// closes.
  void QueuePropertyChanged(std::u16string_view propertyName);

  /// Untyped compare-and-store: when `value` equals `field` by general equality
  /// (`Value::Equals`) returns false and changes nothing; otherwise stores it,
  /// announces `propertyName` and returns true. The value stays stored when a handler
  /// raises.
  bool SetProperty(std::u16string_view propertyName, Value& field, const Value& value) {
    return SetPropertyCore(propertyName, field, Value(value));
  }

  /// The name under which the catalogue declares the property or field that `selector`
  /// reads (a pointer to the getter or data member). Raises `ArgumentException` for a
  /// pointer the catalogue does not know.
  template <class M, class C>
  static std::u16string Property(M C::*selector) {
    return PropertyNameOf(selector);
  }
  /// Whether `name` is exactly (case-sensitively) the name `Property(selector)` gives.
  /// Raises as `Property`.
  template <class M, class C>
  static bool IsProperty(std::u16string_view name, M C::*selector) {
    return name == PropertyNameOf(selector);
  }

  /// Checks that this object's type has a public property named exactly
  /// `propertyName`; the empty name passes. A missing name raises `ArgumentException`
  /// when `ThrowOnInvalidPropertyName()` is true and passes otherwise. Write calls as
  /// `CALVARON_CHECK_PROPERTY_NAME(object, name)` to have them vanish from builds with
  /// `NDEBUG`.
  void CheckPropertyName(std::u16string_view propertyName) const;

  // The overridable operations, in slot order: FlushPropertyChanged, OnPropertyChanged,
  // ThrowOnInvalidPropertyName.

 protected:
  /// Delivers the queue: the updater's `Leaving` handler, run when the outermost update
  /// scope has closed. While the queue is not empty, takes its first name off and
  /// announces it through `NotifyPropertyChanged` (so a name is dropped when the
  /// suspension scope is open by then); then discards the queue. A name a handler
  /// queues meanwhile is delivered in the same run. A handler that opens an update scope
  /// stops the run: what is left stays queued for that scope (a scope it closes again
  /// delivers the rest at once); every queued name is delivered once. When a handler
  /// raises, the error propagates and the names still queued are dropped.
  virtual void FlushPropertyChanged();
  /// Raises `PropertyChanged` with this object as sender and `propertyName`, when a
  /// handler is subscribed (no event data is made otherwise).
  virtual void OnPropertyChanged(std::u16string_view propertyName);

 public:
  /// Whether `CheckPropertyName` raises for an unknown name; false unless a subclass
  /// overrides it.
  virtual bool ThrowOnInvalidPropertyName() const { return false; }

 protected:
  /// Typed compare-and-store: when `value` equals `field` (general equality: two null
  /// pointers or empty optionals are equal, objects by `Equals`, everything else by
  /// `==`, NaN equal to NaN) returns false and changes nothing; otherwise moves `value`
  /// into `field`, announces `propertyName` and returns true. The value stays stored
  /// when a handler raises.
  template <class T>
  bool SetProperty(std::u16string_view propertyName, T& field, std::type_identity_t<T> value) {
    if (Detail::PropertyValuesEqual<T>(field, value)) return false;
    field = std::move(value);
    NotifyPropertyChanged(propertyName);
    return true;
  }
  /// Compare-and-store for colours, which count as equal when their ARGB values are,
  /// whatever their names (so `Color::Red()` does not replace an unnamed pure red).
  bool SetProperty(std::u16string_view propertyName, Color& field, Color value);
  /// The untyped core behind the public `SetProperty` for `Value` fields.
  bool SetPropertyCore(std::u16string_view propertyName, Value& field, Value value) {
    return SetProperty<Value>(propertyName, field, std::move(value));
  }

  /// Announces the property of the calling setter: the calling function's name without
  /// its prefix `Set` (`SetName` announces "Name"; a name without the prefix is
  /// announced as it is). Leave `caller` at its default. Inline on purpose: the type of
  /// `SourceLocation` depends on the compiler, so it never crosses the library's ABI.
  void NotifyCallerPropertyChanged(SourceLocation caller = SourceLocation::current()) {
    NotifyPropertyChanged(
        PropertyNameFromSetter(Detail::FunctionNameText(caller.function_name())));
  }
  /// Announces a change of the indexed value under `key`: the name "Item[", the key's
  /// text (`Value::ToString()`) and "]".
  void NotifyIndexerChanged(const Value& key);
  /// Announces a change of indexed values in general: the name "Item[]".
  void NotifyIndexerChanged();

 private:
  friend struct Detail::ObservableObjectAccess;
  struct OwnerLink;

  void NotifyPropertyChangedInScopes(std::u16string_view propertyName);

  std::shared_ptr<Transactor> suspender_;
  std::shared_ptr<Transactor> updater_;
  // Names waiting for the end of the update scope, each once, in order of first
  // arrival; absent until a name is queued. Serialisers keep it with the object.
  std::shared_ptr<Detail::PendingPropertyNames> queue_;
  // Lets the updater's Leaving handler see that this object is gone: the updater can
  // outlive it when a caller keeps the transactor.
  std::shared_ptr<OwnerLink> link_;
};

}  // namespace Calvaron::Framework::ComponentModel

namespace Calvaron::Framework::Detail {

CALVARON_TYPE(PendingPropertyNames, u"Calvaron.Framework.ComponentModel.PendingPropertyNames") {
  type.Interfaces<IBinarySerializable>();
}

}  // namespace Calvaron::Framework::Detail

#if !defined(NDEBUG)
/// `(object).CheckPropertyName(name)` in calling code built without `NDEBUG` (the debug
/// switch); otherwise nothing, arguments unevaluated.
#define CALVARON_CHECK_PROPERTY_NAME(object, name) (object).CheckPropertyName(name)
#else
#define CALVARON_CHECK_PROPERTY_NAME(object, name) static_cast<void>(0)
#endif

namespace Calvaron::Framework::ComponentModel {

CALVARON_TYPE(ObservableObject, u"Calvaron.Framework.ComponentModel.ObservableObject") {
  type.Interfaces<INotifyPropertyChanged>()
      .Attributes(SerializableAttribute())
      .Property(u"properties", &Detail::ObservableObjectAccess::PendingNames,
                &Detail::ObservableObjectAccess::SetPendingNames, NonPublic);
}

}  // namespace Calvaron::Framework::ComponentModel
