/// @file
/// `IModifiable`: an object that knows whether it has unsaved changes.
///
/// The history-aware property helpers (`HistoryExtensions`) set `IsModified` on every
/// change they store; domain items implement it, and client code clears it after saving.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

namespace Calvaron::Framework::ComponentModel {

/// An object with a modified flag.
class CALVARON_API IModifiable {
 public:
  virtual ~IModifiable();

  /// Whether the object has changed since the flag was last cleared.
  virtual bool IsModified() const = 0;
  /// Sets or clears the flag.
  virtual void SetIsModified(bool value) = 0;

 protected:
  IModifiable() = default;
  IModifiable(const IModifiable&) = default;
  IModifiable& operator=(const IModifiable&) = default;
};

CALVARON_TYPE(IModifiable, u"Calvaron.Framework.ComponentModel.IModifiable") {
  type.Property(u"IsModified", &IModifiable::IsModified, &IModifiable::SetIsModified);
}

}  // namespace Calvaron::Framework::ComponentModel
