/// @file
/// `HistoryExtensions`: property setters that record their old values, groups named
/// after properties, and the modified flag; `PropertyChangeScope`.
///
/// A history-aware setter stores its field through `SetProperty`: when the value really
/// changes, the old value is recorded as a `PropertyHistoryAction` in the group that the
/// object's manager has open (if any), the object is marked modified, and, for an
/// `ObservableObject`, the change is announced. Undo writes the old value back through
/// the same public setter, which records the redo step in turn.
///
/// @code
/// class Shape : public ObservableObject, public IModifiable, public IHistoryTrackable {
///  public:
///   const std::u16string& Label() const { return label_; }
///   void SetLabel(std::u16string value) {
///     HistoryExtensions::SetProperty(*this, u"Label", label_, std::move(value));
///   }
///   bool IsModified() const override { return modified_; }
///   void SetIsModified(bool value) override { modified_ = value; }
///   std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history_.lock(); }
///   std::weak_ptr<HistoryManager> history_;
///  private:
///   std::u16string label_;
///   bool modified_ = false;
/// };
/// CALVARON_TYPE(Shape, u"MyApp.Shape") {
///   type.Base<ObservableObject>().Property(u"Label", &Shape::Label, &Shape::SetLabel);
/// }
/// @endcode
///
/// The property named in these calls must be the public catalogue property whose setter
/// makes the change, so that undo can find it. An object whose change is recorded must
/// be owned by a `std::shared_ptr` (the action holds it). The process-wide
/// `GroupNameFormatter` may be replaced from any thread; everything else belongs to the
/// thread of the objects.
#pragma once

#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/history/historyactiongroup.h>
#include <calvaron/history/historymanager.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/history/modifiable.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

/// The scope of one property change of an observable object: disposing it announces the
/// property and then closes the group opened for the change.
class CALVARON_API PropertyChangeScope : public IDisposable {
 public:
  PropertyChangeScope() = default;
  /// A scope announcing `propertyName` on `source` and closing `group` (may be null).
  PropertyChangeScope(std::shared_ptr<HistoryActionGroup> group, std::u16string_view propertyName,
                      std::shared_ptr<ObservableObject> source)
      : Group(std::move(group)), PropertyName(propertyName), Source(std::move(source)) {}
  ~PropertyChangeScope() override;

  /// The group to close; may be null.
  std::shared_ptr<HistoryActionGroup> Group;
  /// The property to announce.
  std::u16string PropertyName;
  /// The object that announces; may be null.
  std::shared_ptr<ObservableObject> Source;

  /// Announces `PropertyName` on `Source` (`NotifyPropertyChanged`), then disposes
  /// `Group` when present. Errors of handlers and of closing the group propagate.
  void Dispose() override;
};

/// History-aware store operations (see the file overview). In the parameters, a
/// `source` is the object that changes and is marked modified; a `target` is the
/// trackable object whose manager records (null, or without manager: nothing recorded).
/// A source that does not implement `IHistoryTrackable` counts as a target without
/// history.
class CALVARON_API HistoryExtensions {
 public:
  HistoryExtensions() = delete;

  /// The function that names the groups opened for a property; the identity unless
  /// replaced.
  using GroupNameFormatterFunction = std::function<std::u16string(std::u16string_view)>;
  /// The current formatter. Safe from any thread.
  static GroupNameFormatterFunction GroupNameFormatter();
  /// Replaces the formatter (an empty function restores the identity). Safe from any
  /// thread; groups opened from now on use it.
  static void SetGroupNameFormatter(GroupNameFormatterFunction formatter);
  /// The group name for `propertyName` under the current formatter.
  static std::u16string FormatGroupName(std::u16string_view propertyName);

  /// Records on `manager` a function that calls `undo(parameter)` (unnamed, recorded
  /// also outside a group). Nothing for a null manager.
  /// @throws ArgumentNullException for an empty `undo`.
  template <class P, class F>
  static void Add(HistoryManager* manager, P parameter, F undo) {
    CheckCallable(undo);
    if (manager == nullptr) return;
    manager->Add([parameter = std::move(parameter), undo = std::move(undo)] { undo(parameter); });
  }

  /// Opens a group named after `propertyName` on `target`; null without history.
  static std::shared_ptr<HistoryActionGroup> BeginChangeGroup(const IHistoryTrackable* target,
                                                              std::u16string_view propertyName);
  /// Opens the group and records `undo` in it; returns the group (null without history).
  /// @throws ArgumentNullException for an empty `undo` when the target records.
  static std::shared_ptr<HistoryActionGroup> BeginChangeGroup(const IHistoryTrackable* target,
                                                              std::u16string_view propertyName,
                                                              std::function<void()> undo);
  /// Opens the group and records a function calling `undo(oldValue)`; returns the group.
  /// @throws ArgumentNullException for an empty `undo`.
  template <class V, class F>
  static std::shared_ptr<HistoryActionGroup> BeginChangeGroup(const IHistoryTrackable* target,
                                                              std::u16string_view propertyName,
                                                              V oldValue, F undo) {
    CheckCallable(undo);
    return BeginChangeGroup(target, propertyName,
                            std::function<void()>([oldValue = std::move(oldValue),
                                                   undo = std::move(undo)] { undo(oldValue); }));
  }
  /// Opens the group, records a `PropertyHistoryAction` with the field's current value,
  /// stores `value` in `field` and returns the group (null without history: the value
  /// is stored all the same). Announces nothing.
  /// @throws ArgumentException, before any effect, when the change is recorded and the
  /// target is not an `Object` owned by a `std::shared_ptr`.
  template <class T>
  static std::shared_ptr<HistoryActionGroup> BeginPropertyChange(IHistoryTrackable* target,
                                                                 std::u16string_view propertyName,
                                                                 T& field,
                                                                 std::type_identity_t<T> value) {
    auto object = TargetObject(target, HistoryManager::CanRecord(target));
    auto group = BeginChangeGroup(target, propertyName);
    if (object != nullptr) {
      HistoryManager::Add(target, std::make_shared<PropertyHistoryAction>(
                                      std::move(object), propertyName, Value(std::move(field))));
    }
    field = std::move(value);
    return group;
  }

  /// Opens a group on the source (as target), marks the source modified and returns the
  /// group (null without history).
  static std::shared_ptr<HistoryActionGroup> BeginDirtyChangeGroup(
      IModifiable& source, std::u16string_view propertyName);
  /// Opens the group, marks the source modified, records a function calling
  /// `undo(oldValue)` and returns the group.
  /// @throws ArgumentNullException for an empty `undo`.
  template <class V, class F>
  static std::shared_ptr<HistoryActionGroup> BeginDirtyChangeGroup(IModifiable& source,
                                                                   std::u16string_view propertyName,
                                                                   V oldValue, F undo) {
    CheckCallable(undo);
    return DirtyChangeGroup(source, propertyName,
                            std::function<void()>([oldValue = std::move(oldValue),
                                                   undo = std::move(undo)] { undo(oldValue); }));
  }
  /// As above with an undo that writes `oldValue` into the source's public property
  /// `propertyName` (nothing when it has none or the source is not an `Object`).
  /// @throws ArgumentException, before any effect, when the change is recorded and the
  /// source is not an `Object` owned by a `std::shared_ptr`.
  static std::shared_ptr<HistoryActionGroup> BeginDirtyChangeGroup(IModifiable& source,
                                                                   std::u16string_view propertyName,
                                                                   const Value& oldValue);
  /// `BeginDirtyChangeGroup(source, propertyName, oldValue, undo)`; for an
  /// `ObservableObject` source the result is a `PropertyChangeScope` that announces the
  /// property and then closes the group, otherwise the group itself (or null).
  template <class V, class F>
  static std::shared_ptr<IDisposable> BeginDirtyChange(IModifiable& source,
                                                       std::u16string_view propertyName, V oldValue,
                                                       F undo) {
    auto group = BeginDirtyChangeGroup(source, propertyName, std::move(oldValue), std::move(undo));
    return ChangeScope(source, propertyName, std::move(group));
  }

  /// Records and announces a change already stored: inside an open group of the
  /// source's manager, records a `PropertyHistoryAction` with `oldValue`; then marks
  /// the source modified; then, for an `ObservableObject`, announces `propertyName`.
  /// @throws ArgumentException, before any effect, when the change is recorded and the
  /// source is not an `Object` owned by a `std::shared_ptr`.
  static void RecordPropertyChange(IModifiable& source, std::u16string_view propertyName,
                                   const Value& oldValue);

  /// Stores `value` in `field` and records the change (`RecordPropertyChange`), without
  /// comparing. The old value is only copied into a `Value` when it is recorded. `S` is
  /// the source's own class (deduced from `*this`), so its interfaces are reached
  /// without run-time casts.
  /// @throws ArgumentException as `RecordPropertyChange`, before the field changes.
  template <class S, class T>
  requires std::is_base_of_v<IModifiable, S>
  static void StoreProperty(S& source, std::u16string_view propertyName, T& field,
                            std::type_identity_t<T> value) {
    const Source view = ViewOf(source);
    Recording recording = RecordingFor(view, propertyName);
    if (recording.target == nullptr) {
      field = std::move(value);
      FinishChange(view, propertyName, std::move(recording), Value());
      return;
    }
    Value old(std::move(field));
    field = std::move(value);
    FinishChange(view, propertyName, std::move(recording), std::move(old));
  }
  /// `StoreProperty`, unless the history is undoing another property (of this or
  /// another object): then nothing at all happens, because that property's own action
  /// restores it.
  template <class S, class T>
  requires std::is_base_of_v<IModifiable, S>
  static void ChangeProperty(S& source, std::u16string_view propertyName, T& field,
                             std::type_identity_t<T> value) {
    if (OtherPropertyUndoing(ObjectOf(source), propertyName)) return;
    StoreProperty(source, propertyName, field, std::move(value));
  }
  /// Compares, then stores and records: returns false, changing nothing, when `value`
  /// equals `field` (general equality) or another property is being undone; otherwise
  /// `StoreProperty` and returns true.
  template <class S, class T>
  requires std::is_base_of_v<IModifiable, S>
  static bool SetProperty(S& source, std::u16string_view propertyName, T& field,
                          std::type_identity_t<T> value) {
    if (Detail::PropertyValuesEqual<T>(field, value)) return false;
    if (OtherPropertyUndoing(ObjectOf(source), propertyName)) return false;
    StoreProperty(source, propertyName, field, std::move(value));
    return true;
  }
  /// Stores a field of a trackable object. Returns false when `value` equals `field`.
  /// Without recording (no manager, suspended, or no group open) it only stores. Otherwise
  /// it opens a group named after the property, records a `PropertyHistoryAction` with
  /// the old value, stores, and closes the group (also when recording fails). Announces
  /// nothing and does not touch a modified flag.
  /// @throws ArgumentException, before any effect, when the change is recorded and the
  /// target is not an `Object` owned by a `std::shared_ptr`.
  template <class T>
  static bool SetTrackedProperty(IHistoryTrackable* target, std::u16string_view propertyName,
                                 T& field, std::type_identity_t<T> value) {
    if (Detail::PropertyValuesEqual<T>(field, value)) return false;
    if (!HistoryManager::CanRecord(target) || !HistoryManager::IsGroupOpen(target)) {
      field = std::move(value);
      return true;
    }
    auto object = TargetObject(target, true);
    auto group = Using(BeginChangeGroup(target, propertyName));
    HistoryManager::Add(target, std::make_shared<PropertyHistoryAction>(
                                    std::move(object), propertyName, Value(std::move(field))));
    field = std::move(value);
    return true;
  }

 private:
  template <class F>
  static void CheckCallable(const F& f) {
    if constexpr (std::is_constructible_v<bool, const F&>) {
      if (!static_cast<bool>(f)) throw ArgumentNullException(u"undo");
    }
  }

  // A source with its interfaces resolved once: statically where its class shows them,
  // by run-time cast otherwise.
  struct Source {
    IModifiable* modifiable;
    const IHistoryTrackable* trackable;
    const Object* object;
    ObservableObject* observable;
  };
  template <class S>
  static const Object* ObjectOf(const S& source) noexcept {
    if constexpr (std::is_convertible_v<const S*, const Object*>) {
      return &source;
    } else {
      return dynamic_cast<const Object*>(&source);
    }
  }
  template <class S>
  static Source ViewOf(S& source) noexcept {
    Source view{&source, nullptr, ObjectOf(source), nullptr};
    if constexpr (std::is_convertible_v<const S*, const IHistoryTrackable*>) {
      view.trackable = &source;
    } else {
      view.trackable = dynamic_cast<const IHistoryTrackable*>(&source);
    }
    if constexpr (std::is_convertible_v<S*, ObservableObject*>) {
      view.observable = &source;
    } else if constexpr (!std::is_base_of_v<ObservableObject, S>) {
      view.observable = dynamic_cast<ObservableObject*>(&source);
    }
    return view;
  }
  // IsOtherPropertyUndoing for the source's object, cheap while nothing is undone.
  static bool OtherPropertyUndoing(const Object* object,
                                   std::u16string_view propertyName) noexcept {
    return PropertyHistoryAction::CurrentlyUndoing() != nullptr &&
           PropertyHistoryAction::IsOtherPropertyUndoing(object, propertyName);
  }
  // The target as a shared object when `required`; raises ArgumentException when it is
  // not one. Null when not required.
  static std::shared_ptr<Object> TargetObject(const IHistoryTrackable* target, bool required);
  // Where a change of the source is recorded now: the source as a shared object and the
  // manager, or nulls when nothing is to be recorded (no history, no open group,
  // suspended, or the open group's last action already holds an older value of this
  // property, so the new action would be merged away).
  struct Recording {
    std::shared_ptr<Object> target;
    std::shared_ptr<HistoryManager> manager;
  };
  static Recording RecordingFor(const Source& source, std::u16string_view propertyName);
  // Records (when `recording` has a target), marks modified, announces.
  static void FinishChange(const Source& source, std::u16string_view propertyName,
                           Recording recording, Value oldValue);
  static std::shared_ptr<HistoryActionGroup> DirtyChangeGroup(IModifiable& source,
                                                              std::u16string_view propertyName,
                                                              std::function<void()> undo);
  static std::shared_ptr<IDisposable> ChangeScope(IModifiable& source,
                                                  std::u16string_view propertyName,
                                                  std::shared_ptr<HistoryActionGroup> group);
};

}  // namespace Calvaron::Framework::ComponentModel
