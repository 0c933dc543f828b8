/// @file
/// `IocService`: the process-wide service locator, and its service creators.
///
/// A program registers, per service type (usually an interface), an implementation
/// type or a creation function; components ask the locator for the service type and
/// need not know the class that serves it:
///
/// @code
/// using namespace Calvaron::Framework::Services;
/// IocService::Register<IImageService, PngImageService>();       // by type
/// IocService::Register<IClock>([] { return std::make_shared<TestClock>(); });
/// std::shared_ptr<IImageService> images = IocService::GetInstance<IImageService>();
/// if (auto clock = IocService::Get<IClock>()) ...               // a new one each call
/// @endcode
///
/// Without a registration the locator makes a concrete service class (derived from
/// `Object`) itself through the type catalogue and gives `nullptr` for an interface or
/// abstract class, so a component
/// can run without the service. Implementation types are made by their catalogue
/// factory, so they must be declared with `CALVARON_TYPE`. All members are safe to call
/// from any thread.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/typeregistration.h>

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace Calvaron::Framework::Services {

/// Makes service objects for the locator.
class CALVARON_API IServiceCreator {
 public:
  virtual ~IServiceCreator();
  /// A new object for the requested service type `serviceType` (or null). Errors of the
  /// construction propagate.
  virtual std::shared_ptr<Object> Create(const Type& serviceType) = 0;
  /// A short text naming the creator, for `IocService::Description()`.
  virtual std::u16string Describe() const = 0;

 protected:
  IServiceCreator() = default;
  IServiceCreator(const IServiceCreator&) = default;
  IServiceCreator& operator=(const IServiceCreator&) = default;
};

/// Makes a new instance of a fixed implementation type by its catalogue factory.
class CALVARON_API TypeServiceCreator : public IServiceCreator {
 public:
  /// A creator without a type; set `Type` before use.
  TypeServiceCreator() = default;
  /// A creator for `implementationType`.
  explicit TypeServiceCreator(const Framework::Type& implementationType) noexcept
      : Type(&implementationType) {}

  /// A new instance of `Type`; `serviceType` is not used. Raises
  /// `InvalidOperationException` when `Type` is null and `NotSupportedException` when it
  /// is not a class with a factory; errors of the construction propagate.
  std::shared_ptr<Object> Create(const Framework::Type& serviceType) override;
  std::u16string Describe() const override;

  /// The implementation type.
  const Framework::Type* Type = nullptr;
};

/// Makes service objects by calling a function.
class CALVARON_API DelegateServiceCreator : public IServiceCreator {
 public:
  using CreatorFunction = std::function<std::shared_ptr<Object>()>;

  DelegateServiceCreator() = default;
  explicit DelegateServiceCreator(CreatorFunction creator) : Creator(std::move(creator)) {}

  /// Whatever `Creator` returns; `serviceType` is not used. Raises
  /// `InvalidOperationException` when `Creator` is empty; errors of the function propagate.
  std::shared_ptr<Object> Create(const Framework::Type& serviceType) override;
  std::u16string Describe() const override;

  /// The creation function.
  CreatorFunction Creator;
};

/// The process-wide service locator. It keeps at most one creator per service type and
/// remembers the shared instance made for each type by `GetInstance`. Registrations can
/// be replaced but not removed; remembered instances are never replaced.
class CALVARON_API IocService {
 public:
  IocService() = delete;

  /// Makes `implementationType` the implementation of `serviceType`, replacing an earlier
  /// registration (an instance already remembered stays). The type is not checked here:
  /// `Get` raises `InvalidCastException` when the object it makes is not a service
  /// object and the construction error (`NotSupportedException` for a type that is not a
  /// concrete class with a catalogue factory) when it cannot make one.
  static void Register(const Type& serviceType, const Type& implementationType);
  /// Makes `creator` the creation function of `serviceType`, replacing an earlier
  /// registration. Raises `ArgumentNullException` for an empty function.
  static void Register(const Type& serviceType, DelegateServiceCreator::CreatorFunction creator);

  /// `Register(TypeOf<TService>(), TypeOf<TImplementation>())`.
  template <class TService, class TImplementation>
  static void Register() {
    static_assert(std::is_base_of_v<TService, TImplementation>,
                  "the implementation must derive from the service type");
    Register(TypeOf<TService>(), TypeOf<TImplementation>());
  }
  /// Registers `creator`, a function returning a `std::shared_ptr` of an object (which
  /// `Get<TService>()` checks to be a `TService`), for `TService`.
  template <class TService, class F>
    requires std::invocable<F&> &&
             std::convertible_to<std::invoke_result_t<F&>, std::shared_ptr<Object>>
  static void Register(F creator) {
    Register(TypeOf<TService>(), DelegateServiceCreator::CreatorFunction(std::move(creator)));
  }

  /// A new service object for `T`: made by the registered creator; without one, null for
  /// an interface (a class not derived from `Object`) or an abstract class, and otherwise
  /// a new `T` by its catalogue factory.
  /// Raises `InvalidCastException` when the creator's object is not a `T`,
  /// `NotSupportedException` for an unregistered concrete `T` without factory; errors of
  /// the construction propagate.
  template <class T>
  static std::shared_ptr<T> Get() {
    CheckServiceType<T>();
    return As<T>(Create(TypeOf<T>()));
  }

  /// The shared service object for `T`: the one remembered, or the result of `Get<T>()`,
  /// remembered when it is not null (a null result is asked for again next time).
  /// Errors as for `Get<T>()`; on an error nothing is remembered. Threads asking for the
  /// same type at the same time share one new object. A construction that asks for its
  /// own service type raises `InvalidOperationException`.
  template <class T>
  static std::shared_ptr<T> GetInstance() {
    CheckServiceType<T>();
    return std::dynamic_pointer_cast<T>(Instance(TypeOf<T>(), &CreateAs<T>));
  }

  /// A diagnostic listing: a heading line, the number of registrations, one line per
  /// registration (in registration order) with the service type's full name and the
  /// creator, and the heading again. Lines end with "\n".
  static std::u16string Description();

 private:
  template <class T>
  static void CheckServiceType() {
    static_assert(std::is_polymorphic_v<T>,
                  "a service type is a class derived from Object or an interface (a class "
                  "with virtual functions)");
  }
  template <class T>
  static std::shared_ptr<T> As(const std::shared_ptr<Object>& made) {
    if (!made) return nullptr;
    if (auto typed = std::dynamic_pointer_cast<T>(made)) return typed;
    ThrowNotAService(*made, TypeOf<T>());
  }
  template <class T>
  static std::shared_ptr<Object> CreateAs(const Type& serviceType) {
    std::shared_ptr<Object> made = Create(serviceType);
    (void)As<T>(made);
    return made;
  }

  static std::shared_ptr<Object> Create(const Type& serviceType);
  static std::shared_ptr<Object> Instance(const Type& serviceType,
                                          std::shared_ptr<Object> (*create)(const Type&));
  [[noreturn]] static void ThrowNotAService(const Object& made, const Type& serviceType);
};

}  // namespace Calvaron::Framework::Services
