/// @file
/// `Detail::VectorEnumerator<T>`: the untyped enumerator (`IEnumerator` of collection.h)
/// over a `std::vector<T>` held by a list, for the library's list templates.
///
/// The enumerator refers to the list's vector and to its change counter, which the list
/// increments on every change; a step or reset after a change raises
/// `InvalidOperationException`, as the untyped contract asks:
///
/// @code
/// std::unique_ptr<IEnumerator> GetEnumerator() const override {
///   return std::make_unique<Detail::VectorEnumerator<T>>(items_, version_);
/// }
/// @endcode
///
/// Both referents must outlive the enumerator. Not thread-safe: it belongs to the thread
/// that owns the list.
#pragma once

#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/value.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Calvaron::Framework::Detail {

/// Enumerates `items` as `Value`s and notices changes through `version` (see the file
/// overview).
template <class T>
class VectorEnumerator final : public IEnumerator {
 public:
  VectorEnumerator(const std::vector<T>& items, const std::uint64_t& version) noexcept
      : items_(items), version_(version), expected_(version) {}

  /// @throws InvalidOperationException when the list changed since the enumerator was
  /// made.
  bool MoveNext() override {
    CheckVersion();
    if (position_ <= items_.size()) ++position_;
    return position_ <= items_.size();
  }
  /// @throws InvalidOperationException before the first `MoveNext` and after the end.
  Value Current() const override {
    if (position_ == 0 || position_ > items_.size()) {
      throw InvalidOperationException(u"The enumerator is not on an element.");
    }
    return Value(items_[position_ - 1]);
  }
  /// @throws InvalidOperationException when the list changed since the enumerator was
  /// made.
  void Reset() override {
    CheckVersion();
    position_ = 0;
  }

 private:
  void CheckVersion() const {
    if (version_ != expected_) {
      throw InvalidOperationException(u"The list changed while it was being enumerated.");
    }
  }

  const std::vector<T>& items_;
  const std::uint64_t& version_;
  std::uint64_t expected_;
  std::size_t position_ = 0;  // 0: before the first element; size()+1: past the end
};

}  // namespace Calvaron::Framework::Detail
