/// @file
/// `DomainItemBase`: the base class of an application's domain objects; `ServiceEntityBase`
/// for objects saved through an entity service; `PropertyPersistentManager`.
///
/// A domain item is an `ObservableObject` that knows whether it was modified
/// (`IsModified`), raises an item-level `Changed` event after every property change it
/// delivers, and has an update scope (`Updater()`) that collapses the `Changed` events of
/// a batch of edits into one, bracketed by `BeginUpdating` and `EndUpdated`. Setters store
/// their fields through the protected `SetProperty`, which records the old value in the
/// history when the item implements `IHistoryTrackable` and its manager has a group open.
///
/// @code
/// class Customer : public DomainItemBase {
///  public:
///   const std::u16string& Name() const { return name_; }
///   void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
///  private:
///   std::u16string name_;
/// };
/// CALVARON_TYPE(Customer, u"Shop.Customer") {
///   type.Base<DomainItemBase>()
///       .Attributes(SerializableAttribute())
///       .Property(u"Name", &Customer::Name, &Customer::SetName);
/// }
///
/// auto customer = std::make_shared<Customer>();
/// customer->SetName(u"Ada");
/// // PropertyChanged "Name", PropertyChanged "IsModified",
/// // Changed "IsModified", Changed "Name"
/// {
///   auto batch = Using(customer->Updater()->Begin(u"rename"));
///   customer->SetName(u"Ada L.");
///   customer->SetName(u"Ada Lovelace");
/// }   // one Changed with an empty change type, then EndUpdated
/// @endcode
///
/// Not thread-safe: a domain item belongs to the thread that uses it. Subscribing to its
/// events is safe from any thread.
#pragma once

#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/componentmodel/transactor.h>
#include <calvaron/history/historyextensions.h>
#include <calvaron/history/modifiable.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/serialization.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/xmlserializer.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::ObjectModel {

class DomainItemBase;

/// Data of `DomainItemBase::Changed`: the item and the change type (the name of the
/// changed property, or the empty text for the summary change at the end of an update
/// scope).
class CALVARON_API DomainItemChangedEventArgs : public Framework::EventArgs {
 public:
  DomainItemChangedEventArgs(DomainItemBase& item, std::u16string_view changeType)
      : item_(&item), changeType_(changeType) {}
  ~DomainItemChangedEventArgs() override;
  DomainItemChangedEventArgs(const DomainItemChangedEventArgs&) = default;
  DomainItemChangedEventArgs& operator=(const DomainItemChangedEventArgs&) = default;

  /// The item that changed (valid while the event is raised).
  DomainItemBase& Item() const noexcept { return *item_; }
  /// The change type.
  const std::u16string& ChangeType() const noexcept { return changeType_; }

 private:
  DomainItemBase* item_;
  std::u16string changeType_;
};

/// Data of `DomainItemBase::BeginUpdating`: the item and the name given to the update.
class CALVARON_API BeginUpdatingEventArgs : public Framework::EventArgs {
 public:
  BeginUpdatingEventArgs(DomainItemBase& item, std::u16string_view name)
      : item_(&item), name_(name) {}
  ~BeginUpdatingEventArgs() override;
  BeginUpdatingEventArgs(const BeginUpdatingEventArgs&) = default;
  BeginUpdatingEventArgs& operator=(const BeginUpdatingEventArgs&) = default;

  /// The item whose outermost update scope opens.
  DomainItemBase& Item() const noexcept { return *item_; }
  /// The update's name (`NamedTransactor::UpdateName`).
  const std::u16string& Name() const noexcept { return name_; }

 private:
  DomainItemBase* item_;
  std::u16string name_;
};

/// Data of `DomainItemBase::EndUpdated`: the item.
class CALVARON_API EndUpdatedEventArgs : public Framework::EventArgs {
 public:
  explicit EndUpdatedEventArgs(DomainItemBase& item) : item_(&item) {}
  ~EndUpdatedEventArgs() override;
  EndUpdatedEventArgs(const EndUpdatedEventArgs&) = default;
  EndUpdatedEventArgs& operator=(const EndUpdatedEventArgs&) = default;

  /// The item whose outermost update scope has closed.
  DomainItemBase& Item() const noexcept { return *item_; }

 private:
  DomainItemBase* item_;
};

/// Handler of `BeginUpdating`: (sender: the item, data: item and name).
using BeginUpdatingHandler = Framework::Delegate<BeginUpdatingEventArgs>;
/// Handler of `EndUpdated`: (sender: the item, data: the item).
using EndUpdatedHandler = Framework::Delegate<EndUpdatedEventArgs>;
/// Handler of `Changed`: (sender: the item, data: item and change type).
using DomainItemChangedHandler = Framework::Delegate<DomainItemChangedEventArgs>;

/// Which properties of a type are persistent: every property except those listed in
/// `nonPersistentProperties` (the ones carrying `XmlIgnoreAttribute`). Made with
/// `std::make_shared`; immutable once generated, so it may be shared between threads.
class CALVARON_API PropertyPersistentManager : public Framework::Object {
 public:
  PropertyPersistentManager() = default;
  ~PropertyPersistentManager() override;

  /// A new manager whose list is `GetNonPersistentProperties(type)`.
  static std::shared_ptr<PropertyPersistentManager> Generate(const Framework::Type& type);
  /// The names of the public instance properties of `type` (inherited ones included) that
  /// carry `XmlIgnoreAttribute`, in the type's property order; absent when the type has
  /// no public instance properties at all.
  static std::optional<std::vector<std::u16string>> GetNonPersistentProperties(
      const Framework::Type& type);
  /// True when the list is absent or does not hold `name` (exact comparison).
  bool IsPersistent(std::u16string_view name) const;

 protected:
  /// The names of the properties that are not persistent; absent means "all persistent".
  std::optional<std::vector<std::u16string>> nonPersistentProperties;
};

/// The base class of domain objects (see the file overview).
///
/// Order of notifications for a delivered property change P (`OnPropertyChanged`):
/// `PropertyChanged` (P); then, when `AffectsModified` (P) and not `IsLoading()`, the item
/// becomes modified, which the first time raises `PropertyChanged` and `Changed` for
/// `IsModifiedPropertyName`; then `Changed` (P). A change dropped by the suspension scope
/// neither marks the item modified nor raises `Changed`; one held by the property update
/// scope does both when delivered. This holds whether or not the history records the
/// change: the item, not the history helper, decides when it becomes modified.
class CALVARON_API DomainItemBase : public Framework::ComponentModel::ObservableObject,
                                    public Framework::ComponentModel::IModifiable {
 public:
  /// The update transactor of a domain item: a `Transactor` that remembers the name of
  /// the update last begun (`UpdateName`, not cleared afterwards).
  class CALVARON_API NamedTransactor : public Framework::ComponentModel::Transactor {
   public:
    NamedTransactor() = default;
    ~NamedTransactor() override;

    /// The name given to the last `Begin(name)`.
    std::u16string UpdateName;

    using Transactor::Begin;
    /// Stores `name` in `UpdateName`, then `Begin()`. Raises as `Begin()`.
    std::shared_ptr<Framework::IDisposable> Begin(std::u16string_view name);
  };

  /// The property name under which `IsModified` announces its own change.
  static constexpr std::u16string_view IsModifiedPropertyName = u"IsModified";

  DomainItemBase() = default;
  ~DomainItemBase() override;

  /// Raised after each delivered property change (change type: the property name), or
  /// once at the end of an update scope in which something changed (change type: the
  /// empty text). Sender: the item.
  Framework::Event<DomainItemChangedEventArgs> Changed;
  /// Raised when the outermost update scope opens. Sender: the item.
  Framework::Event<BeginUpdatingEventArgs> BeginUpdating;
  /// Raised when the outermost update scope has closed (after the summary `Changed`).
  /// Sender: the item.
  Framework::Event<EndUpdatedEventArgs> EndUpdated;

  /// The update transactor, made on first use with its callbacks connected: its outermost
  /// `Begin` raises `BeginUpdating` with its `UpdateName`; its outermost `End` raises the
  /// summary `Changed` when a change was held back, then `EndUpdated`. Disposing a scope
  /// after the item is gone does nothing.
  const std::shared_ptr<NamedTransactor>& Updater();
  /// Whether the update scope is open; does not make the transactor.
  bool IsUpdating() const noexcept { return updater_ != nullptr && updater_->IsActive(); }
  /// Whether the item is being loaded: changes then do not mark it modified. False unless
  /// a subclass overrides it.
  virtual bool IsLoading() const { return false; }

  /// Whether the item changed since the flag was last cleared.
  bool IsModified() const final { return isModified_; }
  /// Sets the flag. When the value differs: stores it, calls `OnModifiedChanged()`, then
  /// announces `IsModifiedPropertyName` through `NotifyPropertyChanged`. Equal value:
  /// nothing.
  void SetIsModified(bool value) final;

  /// Announces an item-level change through `OnNotifyChanged(*this, changeType)`.
  virtual void NotifyChanged(std::u16string_view changeType);

  /// The shared persistence manager of `type`, generated on first ask and cached for the
  /// process (a small registry with its own lock, safe from any thread).
  static std::shared_ptr<PropertyPersistentManager> TypeNonpersistentProperties(
      const Framework::Type& type);

 protected:
  /// While `IsUpdating()`, notes that a change is due and returns; otherwise clears the
  /// note and calls `OnChanged(item, changeType)`.
  virtual void OnNotifyChanged(DomainItemBase& item, std::u16string_view changeType);
  /// Raises `Changed` (item, changeType).
  virtual void OnChanged(DomainItemBase& item, std::u16string_view changeType);
  /// Raises `BeginUpdating` (item, name).
  void OnBeginUpdating(DomainItemBase& item, std::u16string_view name);
  /// Raises `EndUpdated` (item).
  void OnEndUpdated(DomainItemBase& item);
  /// Whether a change of `propertyName` marks the item modified: false for
  /// `IsModifiedPropertyName`, true for every other name.
  virtual bool AffectsModified(std::u16string_view propertyName) const;
  /// Called when `IsModified` has changed, before it is announced. Empty.
  virtual void OnModifiedChanged() {}
  /// Raises `PropertyChanged`, marks the item modified (see the class comment) and calls
  /// `NotifyChanged(propertyName)`.
  void OnPropertyChanged(std::u16string_view propertyName) override;

  /// The history-aware setter: when `value` differs from `field` (general equality),
  /// stores it, records the old value in the open group of the item's history (when the
  /// item implements `IHistoryTrackable`), and announces `propertyName`. Returns whether
  /// it changed. `propertyName` must be the public catalogue property whose setter calls
  /// this, so that undo can write the old value back. Returns false without effect while
  /// the history undoes another property of this item.
  /// @throws ArgumentException, before any effect, when the change is recorded and the
  /// item is not owned by a `std::shared_ptr`. Errors of handlers propagate (the value
  /// stays stored).
  template <class T>
  bool SetProperty(std::u16string_view propertyName, T& field, std::type_identity_t<T> value) {
    HistoryStore store(*this);
    return Framework::ComponentModel::HistoryExtensions::SetProperty(
        static_cast<Framework::ComponentModel::IModifiable&>(*this), propertyName, field,
        std::move(value));
  }

  /// Slot for subclasses that decide persistence per property; not used by the base.
  std::shared_ptr<PropertyPersistentManager> propertyPersistentManager;

 private:
  CALVARON_TYPE_FRIEND(DomainItemBase);
  struct OwnerLink;

  // While a history-aware store runs, the helper marks the item modified before it
  // announces the change; the item takes that mark as already given, and becomes
  // modified by its own rule when the change is delivered, so the order of
  // notifications stays the same with and without history.
  class CALVARON_API HistoryStore {
   public:
    explicit HistoryStore(DomainItemBase& item) noexcept
        : item_(item), previous_(item.absorbModifiedMark_) {
      item_.absorbModifiedMark_ = true;
    }
    ~HistoryStore() { item_.absorbModifiedMark_ = previous_; }
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

   private:
    DomainItemBase& item_;
    bool previous_;
  };

  std::shared_ptr<NamedTransactor> updater_;
  std::shared_ptr<OwnerLink> link_;
  bool notificationDue_ = false;
  bool isModified_ = false;
  bool absorbModifiedMark_ = false;
};

/// A service that saves entities of any type (the untyped form); the typed form is
/// `IEntityService<T>` (entityservice.h).
template <class T = void>
class IEntityService;

/// The untyped entity service: `RegisterObject` binds an entity to the service (sets its
/// `Service`), `SaveObject` stores it. (The names differ from the typed `Register` and
/// `Save`, so that a service implementing both forms can override the typed ones
/// without hiding these.)
template <>
class CALVARON_API IEntityService<void> {
 public:
  virtual ~IEntityService();

  /// Binds `entity` to this service.
  virtual void RegisterObject(const std::shared_ptr<Framework::Object>& entity) = 0;
  /// Stores `entity`.
  virtual void SaveObject(const std::shared_ptr<Framework::Object>& entity) = 0;

 protected:
  IEntityService() = default;
  IEntityService(const IEntityService&) = default;
  IEntityService& operator=(const IEntityService&) = default;
};

/// An entity bound to the service that saves it.
class CALVARON_API IServiceEntity {
 public:
  virtual ~IServiceEntity();

  /// The service, or null while unbound.
  virtual std::shared_ptr<IEntityService<>> Service() const = 0;
  /// Binds the entity to `service` (null unbinds).
  virtual void SetService(std::shared_ptr<IEntityService<>> service) = 0;

 protected:
  IServiceEntity() = default;
  IServiceEntity(const IServiceEntity&) = default;
  IServiceEntity& operator=(const IServiceEntity&) = default;
};

/// A domain item saved through an entity service. It becomes modified through property
/// changes only while it is bound to a service (`IsModified` can always be set
/// directly). The item holds its service strongly. Made with `std::make_shared`.
class CALVARON_API ServiceEntityBase : public DomainItemBase, public IServiceEntity {
 public:
  ServiceEntityBase() = default;
  ~ServiceEntityBase() override;

  std::shared_ptr<IEntityService<>> Service() const override { return service; }
  void SetService(std::shared_ptr<IEntityService<>> value) override { service = std::move(value); }

  /// `RegisterObject(this)` on `entityService`, then `Save()`.
  /// @throws ArgumentNullException for a null service; errors of the service propagate.
  void SaveWith(const std::shared_ptr<IEntityService<>>& entityService);
  /// `SaveObject(this)` on the service; nothing while unbound. Errors of the service propagate.
  virtual void Save();

 protected:
  /// False while no service is set; otherwise the base rule.
  bool AffectsModified(std::u16string_view propertyName) const override;

  /// The service the entity is bound to; may be null.
  std::shared_ptr<IEntityService<>> service;
};

CALVARON_TYPE(PropertyPersistentManager, u"Calvaron.ObjectModel.PropertyPersistentManager") {}

CALVARON_TYPE(DomainItemBase, u"Calvaron.ObjectModel.DomainItemBase") {
  type.Base<Framework::ComponentModel::ObservableObject>()
      .Interfaces<Framework::ComponentModel::IModifiable>()
      .Attributes(Framework::SerializableAttribute())
      .Property(u"IsUpdating", &DomainItemBase::IsUpdating, Framework::BrowsableAttribute(false))
      .Property(u"IsLoading", &DomainItemBase::IsLoading, Framework::BrowsableAttribute(false))
      .Property(u"IsModified", &DomainItemBase::IsModified, &DomainItemBase::SetIsModified,
                Framework::XmlIgnoreAttribute())
      .Event(u"Changed", &DomainItemBase::Changed)
      .Event(u"BeginUpdating", &DomainItemBase::BeginUpdating)
      .Event(u"EndUpdated", &DomainItemBase::EndUpdated);
}

CALVARON_TYPE(IEntityService<>, u"Calvaron.ObjectModel.IEntityService") {}

CALVARON_TYPE(IServiceEntity, u"Calvaron.ObjectModel.IServiceEntity") {}

CALVARON_TYPE(ServiceEntityBase, u"Calvaron.ObjectModel.ServiceEntityBase") {
  type.Base<DomainItemBase>().Interfaces<IServiceEntity>().Property(
      u"Service", &ServiceEntityBase::Service, &ServiceEntityBase::SetService,
      Framework::XmlIgnoreAttribute(), Framework::NonSerializedAttribute(),
      Framework::BrowsableAttribute(false));
}

}  // namespace Calvaron::ObjectModel
