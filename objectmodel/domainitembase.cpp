/*
 * Tracks whether an item is modified and tells listeners about its changes, gathering them while
 * an update runs. A property change first reaches the property listeners, then marks the item
 * modified, then goes through NotifyChanged. During an update that last step only sets
 * notificationDue_, and the updater's Leaving handler sends one Changed event with an empty change
 * type instead. Service entities add a link to an entity service, and without one their property
 * changes do not mark them modified.
 */
#include <calvaron/objectmodel/domainitembase.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/type.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace Calvaron::ObjectModel {

using Framework::Delegate;
using Framework::IDisposable;
using Framework::Type;

DomainItemChangedEventArgs::~DomainItemChangedEventArgs() = default;
BeginUpdatingEventArgs::~BeginUpdatingEventArgs() = default;
EndUpdatedEventArgs::~EndUpdatedEventArgs() = default;

// ---- PropertyPersistentManager -------------------------------------------------------

PropertyPersistentManager::~PropertyPersistentManager() = default;

std::shared_ptr<PropertyPersistentManager> PropertyPersistentManager::Generate(const Type& type) {
  auto manager = std::make_shared<PropertyPersistentManager>();
  manager->nonPersistentProperties = GetNonPersistentProperties(type);
  return manager;
}

std::optional<std::vector<std::u16string>> PropertyPersistentManager::GetNonPersistentProperties(
    const Type& type) {
  const auto properties = type.GetProperties();
  // No properties at all gives nullopt, while properties without the ignore attribute give an
  // empty list. IsPersistent answers true for every name in both cases.
  if (properties.empty()) return std::nullopt;
  std::vector<std::u16string> names;
  for (const auto& property : properties) {
    if (property.HasAttribute<Framework::XmlIgnoreAttribute>()) names.push_back(property.Name());
  }
  return names;
}

// A name the type does not have also counts as persistent, since only listed names are excluded.
bool PropertyPersistentManager::IsPersistent(std::u16string_view name) const {
  if (!nonPersistentProperties.has_value()) return true;
  return std::find(nonPersistentProperties->begin(), nonPersistentProperties->end(), name) ==
         nonPersistentProperties->end();
}

// ---- DomainItemBase ------------------------------------------------------------------

// The updater's callbacks reach the item through this link, which the item's destructor
// clears: a caller may keep the transactor (or a scope of it) beyond the item.
struct DomainItemBase::OwnerLink {
  DomainItemBase* owner;
};

DomainItemBase::NamedTransactor::~NamedTransactor() = default;

std::shared_ptr<IDisposable> DomainItemBase::NamedTransactor::Begin(std::u16string_view name) {
  // Must be set before Begin, because the Entering handler reads UpdateName to announce the
  // update.
  UpdateName = name;
  return Begin();
}

DomainItemBase::~DomainItemBase() {
  if (link_ != nullptr) link_->owner = nullptr;
}

// Creates the transactor on first use and wires its two events to the item. Later calls return the
// same one, so the handlers are attached once.
const std::shared_ptr<DomainItemBase::NamedTransactor>& DomainItemBase::Updater() {
  if (updater_ == nullptr) {
    if (link_ == nullptr) link_ = std::make_shared<OwnerLink>(OwnerLink{this});
    auto updater = std::make_shared<NamedTransactor>();
    // The handlers hold the link weakly and look up the owner at each call. Once the item is gone,
    // either the lock fails or the owner is null, and they do nothing.
    std::weak_ptr<OwnerLink> link = link_;
    updater->Entering += Delegate<>([link] {
      if (auto held = link.lock(); held != nullptr && held->owner != nullptr) {
        DomainItemBase& item = *held->owner;
        item.OnBeginUpdating(item, item.updater_->UpdateName);
      }
    });
    updater->Leaving += Delegate<>([link] {
      if (auto held = link.lock(); held != nullptr && held->owner != nullptr) {
        DomainItemBase& item = *held->owner;
        // Comes before OnEndUpdated, so listeners hear of the change before the end of the update.
        // Three property changes in one update thus lead to one Changed event, provided
        // IsUpdating() is false by now; otherwise the notice stays due.
        if (item.notificationDue_) item.NotifyChanged(u"");
        item.OnEndUpdated(item);
      }
    });
    updater_ = std::move(updater);
  }
  return updater_;
}

// A pending absorbModifiedMark_ swallows one call with true and is used up by it; a call with
// false passes through and leaves it pending. Setting the present value again raises nothing.
void DomainItemBase::SetIsModified(bool value) {
  if (absorbModifiedMark_ && value) {
    // The history helper's mark for the change it is storing (see HistoryStore).
    absorbModifiedMark_ = false;
    return;
  }
  if (isModified_ == value) return;
  // Stored before the notifications, so handlers see the new value and a nested call with the same
  // value returns at once.
  isModified_ = value;
  OnModifiedChanged();
  NotifyPropertyChanged(IsModifiedPropertyName);
}

void DomainItemBase::NotifyChanged(std::u16string_view changeType) {
  OnNotifyChanged(*this, changeType);
}

void DomainItemBase::OnNotifyChanged(DomainItemBase& item, std::u16string_view changeType) {
  if (IsUpdating()) {
    notificationDue_ = true;
    return;
  }
  // Cleared before the event is raised, so a handler that starts a new update can make a notice
  // due again without it being lost.
  notificationDue_ = false;
  OnChanged(item, changeType);
}

void DomainItemBase::OnChanged(DomainItemBase& item, std::u16string_view changeType) {
  // Event arguments are built only when someone listens.
  if (!Changed.HasHandlers()) return;
  DomainItemChangedEventArgs e(item, changeType);
  Changed.Raise(this, e);
}

void DomainItemBase::OnBeginUpdating(DomainItemBase& item, std::u16string_view name) {
  if (!BeginUpdating.HasHandlers()) return;
  BeginUpdatingEventArgs e(item, name);
  BeginUpdating.Raise(this, e);
}

void DomainItemBase::OnEndUpdated(DomainItemBase& item) {
  if (!EndUpdated.HasHandlers()) return;
  EndUpdatedEventArgs e(item);
  EndUpdated.Raise(this, e);
}

// Leaves out the modified flag itself. Otherwise, resetting it to false would count as a change
// when the notice passes through OnPropertyChanged, and would set it to true again.
bool DomainItemBase::AffectsModified(std::u16string_view propertyName) const {
  return propertyName != IsModifiedPropertyName;
}

void DomainItemBase::OnPropertyChanged(std::u16string_view propertyName) {
  ObservableObject::OnPropertyChanged(propertyName);
  // While loading, the item is not marked modified, but NotifyChanged below still runs.
  if (AffectsModified(propertyName) && !IsLoading()) {
    // A delivered change is the item's own decision to become modified, even inside a
    // history-aware store whose helper mark was not consumed.
    absorbModifiedMark_ = false;
    SetIsModified(true);
  }
  NotifyChanged(propertyName);
}

std::shared_ptr<PropertyPersistentManager> DomainItemBase::TypeNonpersistentProperties(
    const Type& type) {
  static std::mutex mutex;
  static auto* cache =
      new std::unordered_map<const Type*, std::shared_ptr<PropertyPersistentManager>>();
  {
    std::lock_guard lock(mutex);
    if (auto found = cache->find(&type); found != cache->end()) return found->second;
  }
  // Generated outside the lock: reading the catalogue may register types. Two threads
  // may generate at once; both results are equal and the first stored wins.
  auto generated = PropertyPersistentManager::Generate(type);
  // Held until the return value is copied, so another insertion cannot disturb the map during the
  // copy. When another thread stored first, try_emplace keeps that entry and this result is
  // discarded.
  std::lock_guard lock(mutex);
  return cache->try_emplace(&type, std::move(generated)).first->second;
}

// ---- entity services -----------------------------------------------------------------

IEntityService<void>::~IEntityService() = default;
IServiceEntity::~IServiceEntity() = default;
ServiceEntityBase::~ServiceEntityBase() = default;

// Registers before saving because Save goes to the service member, not to the argument. The entity
// must already be owned by a shared_ptr, or shared_from_this throws.
void ServiceEntityBase::SaveWith(const std::shared_ptr<IEntityService<>>& entityService) {
  if (entityService == nullptr) throw Framework::ArgumentNullException(u"entityService");
  entityService->RegisterObject(shared_from_this());
  Save();
}

// Does nothing, and reports nothing, for an entity without a service.
void ServiceEntityBase::Save() {
  if (service != nullptr) service->SaveObject(shared_from_this());
}

bool ServiceEntityBase::AffectsModified(std::u16string_view propertyName) const {
  if (service == nullptr) return false;
  return DomainItemBase::AffectsModified(propertyName);
}

}  // namespace Calvaron::ObjectModel
