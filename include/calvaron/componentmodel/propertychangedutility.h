/// @file
/// `PropertyChangedUtility`: reading property-changed notifications.
///
/// A notification with an empty property name means that any or all properties may
/// have changed, so a consumer that watches one property must react to it as well as
/// to its own name. `IsAffected` answers that question in one place:
///
/// @code
/// void OnChanged(Object*, PropertyChangedEventArgs& e) {
///   if (PropertyChangedUtility::IsAffected(e, u"Total")) RecalculateTotal();
/// }
/// @endcode
#pragma once

#include <calvaron/foundation/notifypropertychanged.h>
#include <calvaron/platform/export.h>

#include <string_view>

namespace Calvaron::Framework::ComponentModel {

/// Helpers for property-changed notifications. Static only; thread-safe.
class CALVARON_API PropertyChangedUtility final {
 public:
  PropertyChangedUtility() = delete;

  /// Whether a change of `changedName` concerns `propertyName`: true for the empty
  /// name (any or all properties) and for exactly the same name (letter case counts).
  static bool IsAffected(std::u16string_view changedName, std::u16string_view propertyName) noexcept {
    return changedName.empty() || changedName == propertyName;
  }
  /// `IsAffected(e.PropertyName(), propertyName)`.
  static bool IsAffected(const PropertyChangedEventArgs& e, std::u16string_view propertyName) noexcept {
    return IsAffected(e.PropertyName(), propertyName);
  }
};

}  // namespace Calvaron::Framework::ComponentModel
