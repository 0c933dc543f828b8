/// @file
/// `IHistoryTrackable`: how history-aware code finds the manager that records an
/// object's changes.
///
/// Lists, domain objects and the `HistoryManager` itself implement it. The history-aware
/// list (`HistoryTrackableList<T>`) and property helpers (`HistoryExtensions`) ask their
/// target for its manager on every edit, so a target can switch histories at any time.
///
/// @code
/// class Drawing : public ObservableObject, public IHistoryTrackable {
///  public:
///   std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history_; }
///  private:
///   std::shared_ptr<HistoryManager> history_ = std::make_shared<HistoryManager>();
/// };
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

#include <memory>

namespace Calvaron::Framework {

namespace ComponentModel {
class HistoryManager;
}

/// An object whose changes may be recorded by a history.
class CALVARON_API IHistoryTrackable {
 public:
  virtual ~IHistoryTrackable();

  /// The manager that records changes of this object, or null when it keeps no history.
  /// (The property is read as `GetHistoryManager()`: a member named `HistoryManager`
  /// could not exist on the class `HistoryManager`, which answers with itself.)
  /// A manager's actions hold their targets strongly: an object that owns the manager
  /// which records its own property changes forms a cycle until the history is cleared,
  /// so let a document own the manager and its objects refer to it.
  virtual std::shared_ptr<ComponentModel::HistoryManager> GetHistoryManager() const = 0;

 protected:
  IHistoryTrackable() = default;
  IHistoryTrackable(const IHistoryTrackable&) = default;
  IHistoryTrackable& operator=(const IHistoryTrackable&) = default;
};

CALVARON_TYPE(IHistoryTrackable, u"Calvaron.Framework.IHistoryTrackable") {}

}  // namespace Calvaron::Framework
