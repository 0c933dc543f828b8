/// @file
/// `WReference<T>` (a weak reference to a shared object), `WReference2<T>` (the same
/// surface over a strong reference) and `WeakReferenceExtensions`.
///
/// A `WReference<T>` does not keep its target alive: once the last `std::shared_ptr` to
/// the target is released, `Target()` reads null. It converts from and to
/// `std::shared_ptr<T>` and compares with null, with a target and with another reference:
///
/// @code
/// auto customer = std::make_shared<Customer>();
/// WReference<Customer> ref = customer;
/// assert(ref == customer);          // the living target
/// customer.reset();
/// assert(ref == nullptr);           // gone: equal to null
/// std::shared_ptr<Customer> back = ref;   // null
/// @endcode
///
/// References are small value types; one reference object is used by one thread at a
/// time, while its target may be released on any thread.
#pragma once

#include <calvaron/componentmodel/observableobject.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace Calvaron::Framework {

/// A weak reference to a `T` held by `std::shared_ptr` (see the file overview). An
/// absent reference and one whose target has gone behave alike.
template <class T>
class WReference {
 public:
  /// An absent reference.
  WReference() noexcept = default;
  /// An absent reference.
  WReference(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  /// A weak reference to `target` (absent for null).
  WReference(const std::shared_ptr<T>& target) noexcept  // NOLINT(google-explicit-constructor)
      : target_(target) {}
  /// A reference to what `target` refers to.
  explicit WReference(std::weak_ptr<T> target) noexcept : target_(std::move(target)) {}

  /// The target, or null when absent or gone.
  std::shared_ptr<T> Target() const noexcept { return target_.lock(); }
  /// Refers to `target` from now on (null: absent).
  void SetTarget(const std::shared_ptr<T>& target) noexcept { target_ = target; }
  /// Whether the target is alive.
  bool IsAlive() const noexcept { return !target_.expired(); }
  /// The underlying weak pointer.
  const std::weak_ptr<T>& WeakTarget() const noexcept { return target_; }

  /// The target, or null when absent or gone.
  operator std::shared_ptr<T>() const noexcept { return target_.lock(); }  // NOLINT

  /// True when the reference is absent or its target gone.
  static bool CompareEqual(const WReference& reference, std::nullptr_t) noexcept {
    return !reference.IsAlive();
  }
  /// The general equality of the current target (null when gone) and `other`: two nulls
  /// are equal, a null and an object are not, otherwise the target's own `Equals`.
  static bool CompareEqual(const WReference& reference, const std::shared_ptr<T>& other) {
    return Detail::PropertyValuesEqual<std::shared_ptr<T>>(reference.Target(), other);
  }
  /// Whether the two are the same reference: both refer to the same target object (or
  /// both are absent), whether or not it is still alive.
  static bool CompareEqual(const WReference& reference, const WReference& other) noexcept {
    return !reference.target_.owner_before(other.target_) &&
           !other.target_.owner_before(reference.target_);
  }

  friend bool operator==(const WReference& a, std::nullptr_t) noexcept {
    return CompareEqual(a, nullptr);
  }
  friend bool operator==(const WReference& a, const std::shared_ptr<T>& b) {
    return CompareEqual(a, b);
  }
  friend bool operator==(const WReference& a, const WReference& b) noexcept {
    return CompareEqual(a, b);
  }

 private:
  std::weak_ptr<T> target_;
};

/// The `WReference<T>` surface over a strong reference: `Target` keeps the target alive.
template <class T>
class WReference2 {
 public:
  /// An absent reference.
  WReference2() noexcept = default;
  /// An absent reference.
  WReference2(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  /// A reference holding `target`.
  WReference2(std::shared_ptr<T> target) noexcept  // NOLINT(google-explicit-constructor)
      : Target(std::move(target)) {}

  /// The target; null when absent.
  std::shared_ptr<T> Target;

  /// Whether `Target` is present.
  bool IsAlive() const noexcept { return Target != nullptr; }
  /// Whether `Target` is present.
  bool HasValue() const noexcept { return Target != nullptr; }
  /// Takes a second hold on the target (nothing observable: `Target` holds it already).
  void Lock() noexcept { lock_ = Target; }
  /// Drops the second hold.
  void Unlock() noexcept { lock_.reset(); }

  /// The target.
  operator std::shared_ptr<T>() const noexcept { return Target; }  // NOLINT

  /// True when the reference is absent.
  static bool CompareEqual(const WReference2& reference, std::nullptr_t) noexcept {
    return reference.Target == nullptr;
  }
  /// General equality of the target and `other`.
  static bool CompareEqual(const WReference2& reference, const std::shared_ptr<T>& other) {
    return Detail::PropertyValuesEqual<std::shared_ptr<T>>(reference.Target, other);
  }
  /// Whether both hold the same target object (or both are absent).
  static bool CompareEqual(const WReference2& reference, const WReference2& other) noexcept {
    return reference.Target == other.Target;
  }

  friend bool operator==(const WReference2& a, std::nullptr_t) noexcept {
    return CompareEqual(a, nullptr);
  }
  friend bool operator==(const WReference2& a, const std::shared_ptr<T>& b) {
    return CompareEqual(a, b);
  }
  friend bool operator==(const WReference2& a, const WReference2& b) noexcept {
    return CompareEqual(a, b);
  }

 private:
  std::shared_ptr<T> lock_;
};

/// Queries on weak references.
class WeakReferenceExtensions {
 public:
  WeakReferenceExtensions() = delete;

  /// Whether the target of `reference` is alive.
  template <class T>
  static bool HasValue(const std::weak_ptr<T>& reference) noexcept {
    return !reference.expired();
  }
  /// Whether the target of `reference` is alive.
  template <class T>
  static bool HasValue(const WReference<T>& reference) noexcept {
    return reference.IsAlive();
  }
  /// The target, or null when absent or gone.
  template <class T>
  static std::shared_ptr<T> GetTarget(const std::weak_ptr<T>& reference) noexcept {
    return reference.lock();
  }
  /// The target, or null when absent or gone.
  template <class T>
  static std::shared_ptr<T> GetTarget(const WReference<T>& reference) noexcept {
    return reference.Target();
  }
};

}  // namespace Calvaron::Framework
