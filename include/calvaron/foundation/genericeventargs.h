/// @file
/// Plain event-data carriers: `ItemEventArgs<T>`, `ObjectEventArgs`, `ValueEventArgs<T>`,
/// `ValueChangedEventArgs<T>`, and the handler types that take them.
///
/// @code
/// Event<ValueChangedEventArgs<int>> ZoomChanged;
/// ZoomChanged += [](Object*, ValueChangedEventArgs<int>& e) {
///   std::cout << e.OldValue() << " -> " << e.Value() << '\n';
/// };
/// ZoomChanged.Raise(this, ValueChangedEventArgs<int>(100, 150));
///
/// ValueEventArgs<std::u16string> name = u"draft";   // converts from a plain value
/// std::u16string text = name;                       // and back
/// @endcode
///
/// The carriers are copyable when `T` is; they hold their values by value.
#pragma once

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/value.h>

#include <type_traits>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

/// Event data carrying one item of type `T`, readable and writable (a handler may
/// replace it to hand a result back to the raiser).
template <typename T>
class ItemEventArgs : public EventArgs {
 public:
  /// Data with a value-initialised item (a null pointer for `std::shared_ptr`).
  ItemEventArgs() = default;
  /// Data carrying `item`.
  explicit ItemEventArgs(T item) noexcept(std::is_nothrow_move_constructible_v<T>)
      : item_(std::move(item)) {}

  /// The item.
  const T& Item() const noexcept { return item_; }
  /// Replaces the item.
  void SetItem(T item) noexcept(std::is_nothrow_move_assignable_v<T>) { item_ = std::move(item); }

 private:
  T item_{};
};

/// Untyped event data with a public field `Item` (empty by default).
class CALVARON_API ObjectEventArgs : public EventArgs {
 public:
  ObjectEventArgs() = default;
  /// Data carrying `item`.
  explicit ObjectEventArgs(Framework::Value item) noexcept : Item(std::move(item)) {}
  ~ObjectEventArgs() override;
  ObjectEventArgs(const ObjectEventArgs&) = default;
  ObjectEventArgs& operator=(const ObjectEventArgs&) = default;

  /// The item; a handler may replace it.
  Framework::Value Item;
};

/// Event data carrying one value of type `T`, readable and writable. Converts
/// implicitly from a plain `T` and to `const T&`, so an event of `ValueEventArgs<T>`
/// reads almost like one of `T`.
template <typename T>
class ValueEventArgs : public EventArgs {
 public:
  /// Data with a value-initialised value.
  ValueEventArgs() = default;
  /// Data carrying `value`; implicit, so a plain `T` converts.
  ValueEventArgs(T value) noexcept(std::is_nothrow_move_constructible_v<T>)  // NOLINT
      : value_(std::move(value)) {}

  /// The value.
  const T& Value() const noexcept { return value_; }
  /// Replaces the value.
  void SetValue(T value) noexcept(std::is_nothrow_move_assignable_v<T>) {
    value_ = std::move(value);
  }

  /// The value, so that the data converts back to a plain `T`.
  operator const T&() const noexcept { return value_; }  // NOLINT(google-explicit-constructor)

 private:
  T value_{};
};

/// A `ValueEventArgs<T>` whose `Value()` is the new value, with the value before the
/// change as `OldValue()`.
template <typename T>
class ValueChangedEventArgs : public ValueEventArgs<T> {
 public:
  /// Data with value-initialised old and new values.
  ValueChangedEventArgs() = default;
  /// Data for a change from `oldValue` to `newValue`.
  ValueChangedEventArgs(T oldValue, T newValue) noexcept(std::is_nothrow_move_constructible_v<T>)
      : ValueEventArgs<T>(std::move(newValue)), oldValue_(std::move(oldValue)) {}

  /// The value before the change.
  const T& OldValue() const noexcept { return oldValue_; }
  /// Replaces the old value.
  void SetOldValue(T value) noexcept(std::is_nothrow_move_assignable_v<T>) {
    oldValue_ = std::move(value);
  }

 private:
  T oldValue_{};
};

/// Handler taking (sender, `ItemEventArgs<T>&`).
template <typename T>
using ItemEventHandler = Delegate<ItemEventArgs<T>>;
/// Handler taking (sender, `T&`): the item itself, without an event-data object.
template <typename T>
using ObjectHandler = Delegate<T>;
/// Handler taking (sender, `ValueEventArgs<T>&`).
template <typename T>
using ValueEventHandler = Delegate<ValueEventArgs<T>>;

}  // namespace Calvaron::Framework::ComponentModel
