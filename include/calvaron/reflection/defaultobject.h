/// @file
/// `DefaultObject<T>`: one process-wide default instance per type.
///
/// A class derives from `DefaultObject<itself>` (or any code names `DefaultObject<T>`)
/// to get a default instance made on first use and kept until the process ends:
///
/// @code
/// class ShapeRegistry : public Object, public DefaultObject<ShapeRegistry> {
///   ...
/// };
/// ShapeRegistry::Default()->Add(...);                 // std::shared_ptr<ShapeRegistry>
/// const Size& zero = DefaultObject<Size>::Default();  // a value type: its zero value
/// @endcode
///
/// For a class derived from `Object` the instance is `std::make_shared<T>()` and
/// `Default()` gives the `std::shared_ptr`; for any other type it is the value-initialised
/// `T{}` and `Default()` gives a const reference to it. The instance is made exactly once
/// per type for the whole process, also when several threads ask at the same time, and
/// also when the client and plug-in modules each instantiate `DefaultObject<T>`: the
/// library keeps one table of them. The instance is never destroyed, so it may be used
/// from static destructors and handlers that run at exit.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace Calvaron::Framework {

namespace Detail {

/// The process-wide instance that `holder` (the type_info of a holder such as
/// `DefaultObject<T>`) stands for, made by `make` on the first call for it from any
/// module. Thread-safe; callers waiting for a construction in progress share its
/// result. Errors of `make` propagate and keep nothing, so a later call tries again;
/// a construction that asks for its own instance raises `InvalidOperationException`.
/// `instanceType` names the instance's type in that message.
CALVARON_API void* SharedInstance(const std::type_info& holder, const std::type_info& instanceType,
                                  void* (*make)());

/// What a holder stores: a `std::shared_ptr` for objects, the value for other types.
template <class T>
using SharedInstanceStorage =
    std::conditional_t<std::is_base_of_v<Object, T>, std::shared_ptr<T>, T>;

template <class T>
void* MakeSharedInstance() {
  if constexpr (std::is_base_of_v<Object, T>) {
    return new std::shared_ptr<T>(std::make_shared<T>());
  } else {
    return new T{};
  }
}

/// The instance of `Holder` for `T`. The first calls in each module go to the library's
/// table; later calls read the module's own cached pointer. The pointer is a constant-
/// initialised atomic rather than a guarded static, so no static-initialisation guard is
/// held while `T` is made (a guard would deadlock a constructor that asks for its own
/// instance, instead of letting the table report it).
template <class Holder, class T>
const SharedInstanceStorage<T>& SharedInstanceOf() {
  static_assert(!std::is_abstract_v<T>, "a shared instance needs a concrete type");
  static_assert(std::is_default_constructible_v<T>,
                "a shared instance is made by the type's parameterless construction");
  using Storage = SharedInstanceStorage<T>;
  static std::atomic<const Storage*> cached{nullptr};
  const Storage* instance = cached.load(std::memory_order_acquire);
  if (instance == nullptr) {
    instance = static_cast<const Storage*>(
        SharedInstance(typeid(Holder), typeid(T), &MakeSharedInstance<T>));
    cached.store(instance, std::memory_order_release);
  }
  return *instance;
}

}  // namespace Detail

/// The process-wide default instance of `T`, made on first use by `T`'s parameterless
/// construction (or `T{}` for a type not derived from `Object`) and never replaced.
template <class T>
class DefaultObject {
 public:
  DefaultObject() = default;

  /// The default instance: `const std::shared_ptr<T>&` for a class derived from
  /// `Object`, `const T&` otherwise. Thread-safe; made exactly once per process. Errors
  /// of the construction propagate and the next call tries again; a constructor of `T`
  /// that asks for `Default()` of `T` raises `InvalidOperationException`.
  static const auto& Default() { return Detail::SharedInstanceOf<DefaultObject<T>, T>(); }

 protected:
  ~DefaultObject() = default;
};

}  // namespace Calvaron::Framework
