/// @file
/// `Singleton<T>`: a process-wide instance of `T`, apart from `DefaultObject<T>`.
///
/// @code
/// auto& clock = Singleton<TickSource>::Instance();   // std::shared_ptr<TickSource>
/// @endcode
///
/// The instance is made on first use exactly as `DefaultObject<T>::Default()` is (one per
/// process, thread-safe, never destroyed), but it is a separate instance: a type may have
/// both a default instance and a singleton.
#pragma once

#include <calvaron/reflection/defaultobject.h>

namespace Calvaron::Framework {

/// Holder of the process-wide singleton of `T`; it has no instances of its own.
template <class T>
class Singleton {
 public:
  Singleton() = delete;

  /// The singleton: `const std::shared_ptr<T>&` for a class derived from `Object`,
  /// `const T&` otherwise. Thread-safe; made exactly once per process; errors of the
  /// construction propagate and the next call tries again.
  static const auto& Instance() { return Detail::SharedInstanceOf<Singleton<T>, T>(); }
};

}  // namespace Calvaron::Framework
