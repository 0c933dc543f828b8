/*
 * Delivers property change notifications, with ways to hold them back. A change is dropped while
 * notifications are locked, queued while an update is open, and raised at once otherwise. Leaving
 * the updater's scope flushes the queue through the same entry point. Both transactors and the
 * queue are made on first use, so an object that needs none of them does not pay for them.
 */
#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/typedescriptor.h>

#include <algorithm>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

namespace {

constexpr std::u16string_view kIndexerPrefix = u"Item[";
constexpr std::u16string_view kIndexerSuffix = u"]";
constexpr std::u16string_view kIndexerName = u"Item[]";
constexpr std::u16string_view kInvalidNamePrefix = u"The type has no public property named ";

}  // namespace

// Shared by the object and the updater's leaving action. The destructor clears owner, so an
// updater kept by a caller after the object is gone flushes nothing instead of reaching a
// destroyed object.
struct ObservableObject::OwnerLink {
  ObservableObject* owner;
};

ObservableObject::ObservableObject() = default;

ObservableObject::~ObservableObject() {
  if (link_) link_->owner = nullptr;
}

const std::shared_ptr<Transactor>& ObservableObject::PropertySuspender() {
  if (!suspender_) suspender_ = std::make_shared<Transactor>();
  return suspender_;
}

const std::shared_ptr<Transactor>& ObservableObject::PropertyUpdater() {
  if (!updater_) {
    auto link = std::make_shared<OwnerLink>(OwnerLink{this});
    updater_ = std::make_shared<Transactor>(Delegate<>(), Delegate<>([link] {
                                              if (link->owner != nullptr) {
                                                link->owner->FlushPropertyChanged();
                                              }
                                            }));
    link_ = std::move(link);
  }
  return updater_;
}

void ObservableObject::NotifyPropertyChanged(std::u16string_view propertyName) {
  // The lock is tested before the update, so a change made while both are active is lost, not
  // queued.
  if (IsPropertyChangedLocked()) return;
  if (IsPropertyChangedUpdate()) {
    QueuePropertyChanged(propertyName);
    return;
  }
  OnPropertyChanged(propertyName);
}

void ObservableObject::QueuePropertyChanged(std::u16string_view propertyName) {
  if (!queue_) queue_ = std::make_unique<std::vector<std::u16string>>();
  // Objects have few properties, so a linear search beats keeping a second index.
  if (std::find(queue_->begin(), queue_->end(), propertyName) == queue_->end()) {
    // A name keeps its first place: changes to A, B and A again are delivered as A, B.
    queue_->emplace_back(propertyName);
  }
}

void ObservableObject::FlushPropertyChanged() {
  if (!queue_) return;
  // Taken out before the first delivery: a handler that opens and closes an update scope
  // on this object starts a flush of its own, which must find only names queued since,
  // not this batch again.
  const std::unique_ptr<std::vector<std::u16string>> names = std::move(queue_);
  // Goes through NotifyPropertyChanged so the state is tested again for each name: if a handler
  // locks or reopens an update, the remaining names are dropped or queued anew.
  for (const std::u16string& name : *names) NotifyPropertyChanged(name);
}

void ObservableObject::OnPropertyChanged(std::u16string_view propertyName) {
  if (!PropertyChanged.HasHandlers()) return;
  PropertyChanged.Raise(this, PropertyChangedEventArgs(std::u16string(propertyName)));
}

bool ObservableObject::SetProperty(std::u16string_view propertyName, Color& field, Color value) {
  if (Color::ArgbEquals(field, value)) return false;
  field = value;
  NotifyPropertyChanged(propertyName);
  return true;
}

// A key whose text is 5 is announced as "Item[5]"; the overload without a key announces "Item[]".
void ObservableObject::NotifyIndexerChanged(const Value& key) {
  std::u16string name(kIndexerPrefix);
  name += key.ToString();
  name += kIndexerSuffix;
  NotifyPropertyChanged(name);
}

void ObservableObject::NotifyIndexerChanged() { NotifyPropertyChanged(kIndexerName); }

void ObservableObject::CheckPropertyName(std::u16string_view propertyName) const {
  if (propertyName.empty()) return;
  if (TypeDescriptor::GetProperties(*this).Find(propertyName, false)) return;
  // An unknown name passes silently unless the object asks for an exception.
  if (!ThrowOnInvalidPropertyName()) return;
  std::u16string message(kInvalidNamePrefix);
  message += propertyName;
  message += u'.';
  throw ArgumentException(std::move(message), u"propertyName");
}

}  // namespace Calvaron::Framework::ComponentModel
