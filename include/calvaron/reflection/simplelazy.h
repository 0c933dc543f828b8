/// @file
/// `SimpleLazy<T>`: a value that is loaded at most once.
///
/// @code
/// SimpleLazy<std::shared_ptr<Picture>> picture;
/// if (picture.BeginLoad()) picture.SetValue(LoadPicture());   // runs once, even if the
/// Show(picture.Value());                                      // load yields nullptr
/// @endcode
///
/// `BeginLoad()` says "load now" only while the value is still the default one and no
/// load was started. A `SimpleLazy` is for one thread at a time.
#pragma once

#include <concepts>
#include <utility>

namespace Calvaron::Framework {

/// A value with a flag recording that its load was started.
template <class T>
class SimpleLazy {
 public:
  SimpleLazy() = default;

  /// The value; `T{}` until set.
  const T& Value() const noexcept { return value_; }
  void SetValue(T value) { value_ = std::move(value); }

  /// True once a load was started (by `BeginLoad()` or by the setter).
  bool IsLoaded() const noexcept { return isLoaded_; }
  void SetIsLoaded(bool value) noexcept { isLoaded_ = value; }

  /// True when the value differs from `T{}`.
  bool HasValue() const
    requires std::equality_comparable<T>
  {
    return !(value_ == T{});
  }
  /// True when there is neither a value nor a started load.
  bool NeedLoad() const
    requires std::equality_comparable<T>
  {
    return !HasValue() && !isLoaded_;
  }

  /// Starts the load: when `NeedLoad()`, marks the value loaded and returns true, so the
  /// caller loads it and stores it with `SetValue`; otherwise returns false.
  bool BeginLoad()
    requires std::equality_comparable<T>
  {
    if (!NeedLoad()) return false;
    isLoaded_ = true;
    return true;
  }

 private:
  T value_{};
  bool isLoaded_ = false;
};

}  // namespace Calvaron::Framework
