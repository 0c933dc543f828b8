/// @file
/// List-changed notification: `ListChangedType`, `ListChangedEventArgs` and
/// `IItemProvider`.
///
/// An observable list raises `ListChanged` with a `ListChangedEventArgs` after each
/// change. The data says what kind of change it was and where:
///
/// | `ListChangedType()` | `NewIndex()`                         | `OldIndex()`        |
/// |---------------------|--------------------------------------|---------------------|
/// | `Reset`             | -1: re-read everything               | -1                  |
/// | `ItemAdded`         | the new item's position              | -1                  |
/// | `ItemDeleted`       | the position the item had            | -1                  |
/// | `ItemMoved`         | the item's new position              | its former position |
/// | `ItemChanged`       | the position of the replaced or      | -1                  |
/// |                     | changed item; `PropertyDescriptor()` |                     |
/// |                     | names the property when known        |                     |
///
/// Some lists send data that also implements `IItemProvider` and so carries the
/// affected item. A consumer asks for it and falls back to reading the list at
/// `NewIndex()`; for `ItemDeleted` the provider is the only way to learn which item left:
///
/// @code
/// void OnListChanged(Object* sender, ListChangedEventArgs& e) {
///   if (e.ListChangedType() == ListChangedType::ItemDeleted) {
///     if (auto* provider = dynamic_cast<IItemProvider*>(&e)) Forget(provider->Item());
///   }
/// }
/// @endcode
#pragma once

#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <utility>

namespace Calvaron::Framework::ComponentModel {

/// The kinds of list change; the library raises no others.
enum class ListChangedType {
  Reset = 0,        ///< The list changed as a whole.
  ItemAdded = 1,    ///< An item was inserted.
  ItemDeleted = 2,  ///< An item was removed.
  ItemMoved = 3,    ///< An item moved.
  ItemChanged = 4,  ///< An item was replaced, or one of its properties changed.
};

/// The data of `ListChanged`. Plain data: the raiser fills it, handlers read it.
class CALVARON_API ListChangedEventArgs : public EventArgs {
 public:
  /// A change at one position (`Reset` takes -1); `OldIndex()` is -1.
  ListChangedEventArgs(ComponentModel::ListChangedType type, int newIndex) noexcept
      : type_(type), newIndex_(newIndex) {}
  /// A change with both positions, as for `ItemMoved`.
  ListChangedEventArgs(ComponentModel::ListChangedType type, int newIndex, int oldIndex) noexcept
      : type_(type), newIndex_(newIndex), oldIndex_(oldIndex) {}
  /// A property change of the item at `index`: `descriptor` names the property (a
  /// default descriptor for "unknown or all"); `OldIndex()` is -1.
  ListChangedEventArgs(ComponentModel::ListChangedType type, int index,
                       Framework::PropertyDescriptor descriptor) noexcept
      : type_(type), newIndex_(index), descriptor_(descriptor) {}
  ~ListChangedEventArgs() override;
  ListChangedEventArgs(const ListChangedEventArgs&) = default;
  ListChangedEventArgs& operator=(const ListChangedEventArgs&) = default;

  /// The kind of change.
  ComponentModel::ListChangedType ListChangedType() const noexcept { return type_; }
  /// The position the change concerns (see the table in the file overview).
  int NewIndex() const noexcept { return newIndex_; }
  /// The former position of a moved item; -1 for the other kinds.
  int OldIndex() const noexcept { return oldIndex_; }
  /// The property that changed, for `ItemChanged` of an item's property; a default
  /// descriptor (testing false) when none is known.
  const Framework::PropertyDescriptor& PropertyDescriptor() const noexcept { return descriptor_; }

 private:
  ComponentModel::ListChangedType type_;
  int newIndex_;
  int oldIndex_ = -1;
  Framework::PropertyDescriptor descriptor_;
};

CALVARON_TYPE(ListChangedType, u"Calvaron.Framework.ComponentModel.ListChangedType") {
  type.Enumerators({{u"Reset", ListChangedType::Reset},
                    {u"ItemAdded", ListChangedType::ItemAdded},
                    {u"ItemDeleted", ListChangedType::ItemDeleted},
                    {u"ItemMoved", ListChangedType::ItemMoved},
                    {u"ItemChanged", ListChangedType::ItemChanged}});
}

/// Event data that carries the item it is about (implemented by the list-changed data
/// of the library's lists).
class CALVARON_API IItemProvider {
 public:
  virtual ~IItemProvider();

  /// The affected item, untyped (a `std::shared_ptr` of an object, or a boxed value).
  virtual Value Item() const = 0;

 protected:
  IItemProvider() = default;
  IItemProvider(const IItemProvider&) = default;
  IItemProvider& operator=(const IItemProvider&) = default;
};

CALVARON_TYPE(IItemProvider, u"Calvaron.Framework.ComponentModel.IItemProvider") {
  type.Property(u"Item", &IItemProvider::Item);
}

}  // namespace Calvaron::Framework::ComponentModel
