#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/typedescriptor.h>

#include <algorithm>
#include <iterator>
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

void ObservableObject::NotifyPropertyChangedInScopes(std::u16string_view propertyName) {
  if (IsPropertyChangedLocked()) return;
  if (IsPropertyChangedUpdate()) {
    QueuePropertyChanged(propertyName);
    return;
  }
  OnPropertyChanged(propertyName);
}

void ObservableObject::QueuePropertyChanged(std::u16string_view propertyName) {
  if (!queue_) queue_ = std::make_shared<Detail::PendingPropertyNames>();
  // Objects have few properties, so a linear search beats keeping a second index.
  auto& names = queue_->Names;
  if (std::find(names.begin(), names.end(), propertyName) == names.end()) {
    names.emplace_back(propertyName);
  }
}

void ObservableObject::FlushPropertyChanged() {
  if (!queue_) return;
  // Each name leaves the queue before it is announced, so a handler that closes an update
  // scope of its own (a nested run) finds only what is still waiting, and a name queued
  // by a handler is delivered by whichever run is going on. An update scope a handler
  // keeps open takes over what is left: announcing it now would only queue it again.
  try {
    while (queue_ && !queue_->Names.empty() && !IsPropertyChangedUpdate()) {
      auto& names = queue_->Names;
      const std::u16string name = std::move(names.front());
      names.erase(names.begin());
      NotifyPropertyChanged(name);
    }
  } catch (...) {
    if (!IsPropertyChangedUpdate()) queue_.reset();
    throw;
  }
  if (!IsPropertyChangedUpdate()) queue_.reset();
}

void ObservableObject::OnPropertyChanged(std::u16string_view propertyName) {
  if (!PropertyChanged.HasHandlers()) return;
  // Names are short: an iterator that is not a plain pointer makes the string copy its
  // characters in a loop instead of calling memcpy.
  PropertyChanged.Raise(this, PropertyChangedEventArgs(std::u16string(
                                  std::make_move_iterator(propertyName.data()),
                                  std::make_move_iterator(propertyName.data() + propertyName.size()))));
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
  if (!ThrowOnInvalidPropertyName()) return;
  std::u16string message(kInvalidNamePrefix);
  message += propertyName;
  throw ArgumentException(std::move(message), u"propertyName");
}

}  // namespace Calvaron::Framework::ComponentModel

namespace Calvaron::Framework::Detail {

PendingPropertyNames::~PendingPropertyNames() = default;

void PendingPropertyNames::WriteBinary(BinaryObjectWriter& writer) const {
  for (const std::u16string& name : Names) writer.Write(name);
}

void PendingPropertyNames::ReadBinary(BinaryObjectReader& reader) {
  // The queue's own rule holds whatever the data says: each name once.
  while (!reader.AtEnd()) {
    auto name = reader.Read<std::u16string>();
    if (std::find(Names.begin(), Names.end(), name) == Names.end()) Names.push_back(std::move(name));
  }
}

std::shared_ptr<PendingPropertyNames> ObservableObjectAccess::PendingNames(
    const ComponentModel::ObservableObject& object) {
  return object.queue_;
}

void ObservableObjectAccess::SetPendingNames(ComponentModel::ObservableObject& object,
                                             std::shared_ptr<PendingPropertyNames> names) {
  // Kept, not copied: the serializer fills an object after handing it out.
  object.queue_ = std::move(names);
}

}  // namespace Calvaron::Framework::Detail
