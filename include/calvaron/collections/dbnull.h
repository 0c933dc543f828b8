/// @file
/// `DBNull`: the marker of a missing database field, held in a `Value`.
///
/// @code
/// Value field = DBNull();
/// IsDBNull(field);                                   // true
/// Algorithms::Sorting::CompareValues(field, 5);      // -1: missing values sort first
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <compare>
#include <string>

namespace Calvaron::Framework {

/// The database-null marker. All markers are equal; its text is the empty text.
class CALVARON_API DBNull final {
 public:
  friend constexpr bool operator==(DBNull, DBNull) noexcept { return true; }
  friend constexpr std::strong_ordering operator<=>(DBNull, DBNull) noexcept {
    return std::strong_ordering::equal;
  }
  /// The empty text.
  std::u16string ToString() const { return {}; }
};

/// Whether `value` holds the database-null marker.
inline bool IsDBNull(const Value& value) noexcept { return value.Is<DBNull>(); }

}  // namespace Calvaron::Framework
