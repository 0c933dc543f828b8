/// @file
/// Property-changed notification: `INotifyPropertyChanged` and
/// `PropertyChangedEventArgs`.
///
/// An object that announces changes of its properties offers the event
/// `PropertyChanged`; the data names the property that changed. An empty name means that
/// any or all properties of the sender may have changed, and every consumer of the
/// library treats it so (`PropertyChangedUtility::IsAffected` in componentmodel.h).
///
/// @code
/// person->PropertyChanged += [](Object* sender, PropertyChangedEventArgs& e) {
///   std::cout << ToUtf8(e.PropertyName()) << " changed\n";
/// };
/// @endcode
#pragma once

#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

#include <string>
#include <string_view>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

/// The data of `PropertyChanged`: the name of the property that changed, or the empty
/// text for "any or all properties".
class CALVARON_API PropertyChangedEventArgs : public EventArgs {
 public:
  /// Data for "any or all properties changed".
  PropertyChangedEventArgs() = default;
  /// Data naming `propertyName` (the empty text: any or all properties).
  explicit PropertyChangedEventArgs(std::u16string propertyName) noexcept
      : propertyName_(std::move(propertyName)) {}
  ~PropertyChangedEventArgs() override;
  PropertyChangedEventArgs(const PropertyChangedEventArgs&) = default;
  PropertyChangedEventArgs& operator=(const PropertyChangedEventArgs&) = default;
  PropertyChangedEventArgs(PropertyChangedEventArgs&&) noexcept = default;
  PropertyChangedEventArgs& operator=(PropertyChangedEventArgs&&) noexcept = default;

  /// The name of the property that changed; empty for any or all properties.
  const std::u16string& PropertyName() const noexcept { return propertyName_; }

 private:
  std::u16string propertyName_;
};

/// Handler type of `PropertyChanged`.
using PropertyChangedEventHandler = Delegate<PropertyChangedEventArgs>;

/// An object that announces changes of its properties through `PropertyChanged`.
///
/// The event is part of the contract itself, so code that holds only the interface
/// (`std::dynamic_pointer_cast<INotifyPropertyChanged>(item)`) subscribes directly. The
/// implementing object raises it with itself as sender, on the thread that changed the
/// property. Subscribing and unsubscribing are safe from any thread; a subscriber that
/// may die first unsubscribes in its destructor or binds weakly.
class CALVARON_API INotifyPropertyChanged {
 public:
  /// Pure, so that the contract stays abstract although it holds the event.
  virtual ~INotifyPropertyChanged() = 0;
  INotifyPropertyChanged(const INotifyPropertyChanged&) = delete;
  INotifyPropertyChanged& operator=(const INotifyPropertyChanged&) = delete;

  /// Raised after a property of the object changed; the data names the property.
  Event<PropertyChangedEventArgs> PropertyChanged;

 protected:
  INotifyPropertyChanged() noexcept = default;
};

CALVARON_TYPE(INotifyPropertyChanged, u"Calvaron.Framework.ComponentModel.INotifyPropertyChanged") {
  type.Event(u"PropertyChanged", &INotifyPropertyChanged::PropertyChanged);
}

}  // namespace Calvaron::Framework::ComponentModel
