/// @file
/// `Delegate<Args>`: an event handler with identity.
///
/// A delegate wraps one handler `void(Object* sender, Args& e)` (for `Delegate<>`, a plain
/// callback `void()`) together with an identity, so that an event can find the
/// subscription again when the handler is unsubscribed. There are four bindings:
///
/// | binding | made from | equal to another delegate when |
/// |---|---|---|
/// | member | `Delegate<Args>(object, &C::Method)` | it binds the same object and member function (strong or weak) |
/// | weak member | `Delegate<Args>::Weak(shared_or_weak_ptr, &C::Method)` | as for member |
/// | function | `Delegate<Args>(&Function)` | it binds the same function |
/// | callable | `Delegate<Args>(lambda)` | it is a copy of the same delegate |
///
/// A weak member binding holds its target through a `std::weak_ptr`: once the target is
/// destroyed, calling the delegate does nothing (and an event may drop it). A callable
/// delegate keeps its function object in a shared holder; copies share it, and with it
/// their identity, so keep the delegate (or use a `ScopedSubscription`) to unsubscribe
/// a lambda later.
///
/// @code
/// class View {
///  public:
///   void OnChanged(Object* sender, PropertyChangedEventArgs& e);
/// };
/// Delegate<PropertyChangedEventArgs> a(&view, &View::OnChanged);
/// Delegate<PropertyChangedEventArgs> b(&view, &View::OnChanged);
/// assert(a == b);                               // same binding
/// auto c = MakeDelegate(&view, &View::OnChanged);  // Args deduced from the method
/// Delegate<> tick([] { ++ticks; });            // plain callback
/// @endcode
///
/// Member functions may take the data as `Args&` or `const Args&`, or any other
/// parameter list that can be called with `(Object*, Args&)`; const member functions
/// may be bound to const objects. A lambda or function object that captures a
/// `std::shared_ptr` keeps that object alive as long as the delegate (and every event
/// it is subscribed to) lives: capturing the owner of the event makes a cycle that is
/// never freed. Capture a `std::weak_ptr` or bind weakly instead.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Calvaron::Framework {

class Object;

template <typename Args>
class Delegate;

namespace Detail {

template <typename Signature>
class EventCore;

/// The call signature of a handler for event data `Args`; `void` gives plain callbacks.
template <typename Args>
struct HandlerSignature {
  static_assert(!std::is_reference_v<Args>, "event data is named without a reference");
  using Type = void(Object*, Args&);
};
template <>
struct HandlerSignature<void> {
  using Type = void();
};

/// The class of a pointer to member.
template <typename M>
struct MemberPointerClass;
template <typename R, typename C>
struct MemberPointerClass<R C::*> {
  using Type = C;
  using Function = R;
};

/// The event data type a member function handles, for `MakeDelegate`.
template <typename F>
struct HandlerArgsOf {};
template <typename A>
struct HandlerArgsOf<void(Object*, A&)> {
  using Type = std::remove_const_t<A>;
};
template <typename A>
struct HandlerArgsOf<void(Object*, A&) const> {
  using Type = std::remove_const_t<A>;
};
template <typename A>
struct HandlerArgsOf<void(Object*, A&) noexcept> {
  using Type = std::remove_const_t<A>;
};
template <typename A>
struct HandlerArgsOf<void(Object*, A&) const noexcept> {
  using Type = std::remove_const_t<A>;
};
template <>
struct HandlerArgsOf<void()> {
  using Type = void;
};
template <>
struct HandlerArgsOf<void() const> {
  using Type = void;
};
template <>
struct HandlerArgsOf<void() noexcept> {
  using Type = void;
};
template <>
struct HandlerArgsOf<void() const noexcept> {
  using Type = void;
};

template <typename T>
struct IsStdFunction : std::false_type {};
template <typename S>
struct IsStdFunction<std::function<S>> : std::true_type {};

enum class DelegateKind : unsigned char { Member, Function, Callable };

/// What a delegate needs besides its call: its kind and, for member and function
/// bindings, the typed comparison of the stored pointer. Comparison goes through the
/// `type_info` of the pointer type rather than through addresses of per-type tables, so
/// delegates made in different shared objects still compare equal.
struct DelegateOps {
  DelegateKind kind;
  const std::type_info* bindingType;                           // null for callables
  bool (*sameBinding)(const void* a, const void* b) noexcept;  // null for callables
  bool (*isAlive)(const void* owner) noexcept;                 // null: always alive
};

/// Room for a member function pointer (two words in the Itanium C++ ABI) or a function
/// pointer.
struct alignas(void*) BindingStorage {
  unsigned char bytes[2 * sizeof(void*)];
};

template <typename B>
void StoreBinding(BindingStorage& storage, B binding) noexcept {
  static_assert(sizeof(B) <= sizeof(storage.bytes), "member function pointer too large");
  static_assert(std::is_trivially_copyable_v<B>);
  std::memcpy(storage.bytes, &binding, sizeof(B));
}

template <typename B>
B LoadBinding(const BindingStorage& storage) noexcept {
  B binding;
  std::memcpy(&binding, storage.bytes, sizeof(B));
  return binding;
}

template <typename B>
bool SameBinding(const void* a, const void* b) noexcept {
  return LoadBinding<B>(*static_cast<const BindingStorage*>(a)) ==
         LoadBinding<B>(*static_cast<const BindingStorage*>(b));
}

template <typename T>
bool WeakAlive(const void* owner) noexcept {
  return !static_cast<const std::weak_ptr<T>*>(owner)->expired();
}

template <typename B>
inline constexpr DelegateOps kBindingOps{DelegateKind::Member, &typeid(B), &SameBinding<B>,
                                         nullptr};
template <typename B, typename T>
inline constexpr DelegateOps kWeakOps{DelegateKind::Member, &typeid(B), &SameBinding<B>,
                                      &WeakAlive<T>};
template <typename F>
inline constexpr DelegateOps kFunctionOps{DelegateKind::Function, &typeid(F), &SameBinding<F>,
                                          nullptr};
inline constexpr DelegateOps kCallableOps{DelegateKind::Callable, nullptr, nullptr, nullptr};

template <typename Signature>
class DelegateImpl;

/// The implementation of `Delegate<Args>` for the call signature `void(P...)`.
template <typename... P>
class DelegateImpl<void(P...)> {
 public:
  /// An empty delegate: equal only to other empty delegates; calling it raises
  /// `NullReferenceException`, subscribing it `ArgumentNullException`.
  DelegateImpl() noexcept = default;

  /// Binds `object` and its member function `method`. The delegate does not own the
  /// object: it must outlive the delegate's use (unsubscribe in its destructor, keep a
  /// `ScopedSubscription`, or bind weakly with `Weak`).
  /// @throws ArgumentNullException when `object` or `method` is null.
  template <typename T, typename M>
    requires std::is_member_function_pointer_v<M> && std::is_invocable_v<M, T*, P...>
  DelegateImpl(T* object, M method) {
    using Target = Bound<T, M>;
    if (object == nullptr) throw ArgumentNullException(u"object");
    if (method == nullptr) throw ArgumentNullException(u"method");
    Target* target = object;
    StoreBinding(binding_, method);
    target_ = const_cast<void*>(static_cast<const volatile void*>(target));
    ops_ = &kBindingOps<M>;
    invoke_ = &CallMember<Target, M>;
  }

  /// Binds a free function (or a static member function), or a lambda or other function
  /// object. A function compares equal to delegates of the same function; a function
  /// object is moved into a shared holder and has an identity of its own that copies of
  /// this delegate share.
  /// @throws ArgumentNullException for a null function pointer or an empty
  /// `std::function`.
  template <typename F>
    requires(!std::is_base_of_v<DelegateImpl, std::remove_cvref_t<F>>) &&
            std::is_invocable_v<std::decay_t<F>&, P...>
  DelegateImpl(F&& function) {  // NOLINT(google-explicit-constructor): handlers convert
    using D = std::decay_t<F>;
    if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
      D pointer = function;
      if (pointer == nullptr) throw ArgumentNullException(u"function");
      StoreBinding(binding_, pointer);
      ops_ = &kFunctionOps<D>;
      invoke_ = &CallFunction<D>;
    } else {
      if constexpr (IsStdFunction<D>::value) {
        if (!function) throw ArgumentNullException(u"function");
      }
      auto holder = std::make_shared<D>(std::forward<F>(function));
      target_ = holder.get();
      owner_ = std::move(holder);
      ops_ = &kCallableOps;
      invoke_ = &CallCallable<D>;
    }
  }

  DelegateImpl(const DelegateImpl&) noexcept = default;
  DelegateImpl& operator=(const DelegateImpl&) noexcept = default;
  /// Moving leaves the source empty.
  DelegateImpl(DelegateImpl&& other) noexcept
      : invoke_(std::exchange(other.invoke_, nullptr)),
        target_(std::exchange(other.target_, nullptr)),
        binding_(other.binding_),
        ops_(std::exchange(other.ops_, nullptr)),
        owner_(std::move(other.owner_)) {}
  DelegateImpl& operator=(DelegateImpl&& other) noexcept {
    if (this != &other) {
      invoke_ = std::exchange(other.invoke_, nullptr);
      target_ = std::exchange(other.target_, nullptr);
      binding_ = other.binding_;
      ops_ = std::exchange(other.ops_, nullptr);
      owner_ = std::move(other.owner_);
    }
    return *this;
  }
  ~DelegateImpl() = default;

  /// Calls the handler. A weak binding whose target is gone does nothing. An error
  /// raised by the handler propagates.
  /// @throws NullReferenceException when the delegate is empty.
  void operator()(P... args) const {
    if (invoke_ == nullptr) throw NullReferenceException(u"The delegate is empty.");
    invoke_(*this, args...);
  }
  /// The same as the call operator.
  void Invoke(P... args) const { (*this)(args...); }

  /// Whether the delegate has no handler.
  bool IsEmpty() const noexcept { return invoke_ == nullptr; }
  /// True when the delegate has a handler.
  explicit operator bool() const noexcept { return invoke_ != nullptr; }
  /// False for an empty delegate and for a weak binding whose target was destroyed.
  bool IsAlive() const noexcept {
    return ops_ != nullptr && (ops_->isAlive == nullptr || ops_->isAlive(owner_.get()));
  }
  /// Whether the delegate holds its target weakly.
  bool IsWeak() const noexcept { return ops_ != nullptr && ops_->isAlive != nullptr; }

  /// Identity: two empty delegates are equal; member bindings (strong or weak) are equal
  /// when object and member function are; function bindings when the function is;
  /// callables when one is a copy of the other.
  friend bool operator==(const DelegateImpl& a, const DelegateImpl& b) noexcept {
    if (a.ops_ == nullptr || b.ops_ == nullptr) return a.ops_ == b.ops_;
    if (a.ops_->kind != b.ops_->kind || a.target_ != b.target_) return false;
    if (a.ops_->kind == DelegateKind::Callable) return true;
    return *a.ops_->bindingType == *b.ops_->bindingType &&
           a.ops_->sameBinding(&a.binding_, &b.binding_);
  }

 protected:
  struct WeakTag {};

  /// Binds `method` to the object that `object` refers to, holding it weakly.
  template <typename T, typename M>
    requires std::is_member_function_pointer_v<M> && std::is_invocable_v<M, T*, P...>
  DelegateImpl(WeakTag /*tag*/, const std::weak_ptr<T>& object, M method) {
    using Target = Bound<T, M>;
    if (method == nullptr) throw ArgumentNullException(u"method");
    std::shared_ptr<T> strong = object.lock();
    if (strong == nullptr) throw ArgumentNullException(u"object");
    Target* target = strong.get();
    auto holder = std::make_shared<std::weak_ptr<Target>>(strong);
    StoreBinding(binding_, method);
    target_ = const_cast<void*>(static_cast<const volatile void*>(target));
    owner_ = std::move(holder);
    ops_ = &kWeakOps<M, Target>;
    invoke_ = &CallWeak<Target, M>;
  }

 private:
  template <typename Signature>
  friend class EventCore;

  /// The object type a member function is called on: the method's class, const when the
  /// given object is const.
  template <typename T, typename M>
  using Bound = std::conditional_t<std::is_const_v<T>, const typename MemberPointerClass<M>::Type,
                                   typename MemberPointerClass<M>::Type>;

  using Invoker = void (*)(const DelegateImpl&, P...);

  template <typename Target, typename M>
  static void CallMember(const DelegateImpl& self, P... args) {
    (static_cast<Target*>(self.target_)->*LoadBinding<M>(self.binding_))(args...);
  }
  template <typename Target, typename M>
  static void CallWeak(const DelegateImpl& self, P... args) {
    const auto& weak = *static_cast<const std::weak_ptr<Target>*>(self.owner_.get());
    if (std::shared_ptr<Target> strong = weak.lock()) {
      (strong.get()->*LoadBinding<M>(self.binding_))(args...);
    }
  }
  template <typename F>
  static void CallFunction(const DelegateImpl& self, P... args) {
    LoadBinding<F>(self.binding_)(args...);
  }
  template <typename F>
  static void CallCallable(const DelegateImpl& self, P... args) {
    (*static_cast<F*>(self.target_))(args...);
  }

  /// Calls a non-empty delegate; the hot path of raising an event.
  void InvokeUnchecked(P... args) const { invoke_(*this, args...); }

  Invoker invoke_ = nullptr;
  void* target_ = nullptr;  // bound object, or the function object in owner_
  BindingStorage binding_{};
  const DelegateOps* ops_ = nullptr;
  std::shared_ptr<void> owner_;  // callable holder, or the weak_ptr of a weak binding
};

}  // namespace Detail

/// A handler `void(Object* sender, Args& e)` with identity (see the file overview);
/// `Delegate<>` is a plain callback `void()`. Copyable; copies are equal. Using one
/// delegate object from several threads at once is safe for reading (copying,
/// comparing, calling), as far as the handler itself allows it.
template <typename Args = void>
class Delegate : public Detail::DelegateImpl<typename Detail::HandlerSignature<Args>::Type> {
  using Base = Detail::DelegateImpl<typename Detail::HandlerSignature<Args>::Type>;

 public:
  using Base::Base;
  using EventData = Args;

  Delegate() noexcept = default;
  /// The same handler, with the same identity (for instance an event's `Handler`).
  Delegate(const Base& other) noexcept : Base(other) {}  // NOLINT(google-explicit-constructor)

  /// Binds `method` to the object owned by `object` without keeping it alive. Once the
  /// object is destroyed, calling the delegate does nothing; events skip it and drop it
  /// at their next change of subscriptions. The call itself holds a strong reference, so
  /// the object cannot die in the middle of its handler.
  /// @throws ArgumentNullException when `object` is null or `method` is null.
  template <typename T, typename M>
    requires std::is_member_function_pointer_v<M>
  static Delegate Weak(const std::shared_ptr<T>& object, M method) {
    return Delegate(typename Base::WeakTag{}, std::weak_ptr<T>(object), method);
  }
  /// The same from a `std::weak_ptr`.
  /// @throws ArgumentNullException when `object` has expired or `method` is null.
  template <typename T, typename M>
    requires std::is_member_function_pointer_v<M>
  static Delegate Weak(const std::weak_ptr<T>& object, M method) {
    return Delegate(typename Base::WeakTag{}, object, method);
  }
};

/// Binds `object` and `method`, deducing the event data from the member function's
/// parameter (`Args&` or `const Args&`; no parameters gives `Delegate<>`).
/// @throws ArgumentNullException when `object` or `method` is null.
template <typename T, typename M>
  requires std::is_member_function_pointer_v<M>
auto MakeDelegate(T* object, M method) {
  using Args = typename Detail::HandlerArgsOf<
      typename Detail::MemberPointerClass<M>::Function>::Type;
  return Delegate<Args>(object, method);
}

/// Binds `method` weakly to the object owned by `object`, deducing the event data as
/// `MakeDelegate` does.
/// @throws ArgumentNullException when `object` is null or expired, or `method` is null.
template <typename Ptr, typename M>
  requires std::is_member_function_pointer_v<M>
auto MakeWeakDelegate(const Ptr& object, M method) {
  using Args = typename Detail::HandlerArgsOf<
      typename Detail::MemberPointerClass<M>::Function>::Type;
  return Delegate<Args>::Weak(object, method);
}

}  // namespace Calvaron::Framework
