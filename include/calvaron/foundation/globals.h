/// @file
/// `Globals`: the process-wide current logger and a small registry of objects by type.
///
/// The current logger is what the `Log` facade (log.h) writes to; at start it is a
/// `TextWriterLogger` over a `ConsoleWriter`. The registry keeps an ordered list of
/// objects and a map from a type to the object registered for it; `Get<T>()` answers
/// from the map and otherwise takes the first object of type T from the list.
///
/// @code
/// Globals::SetLogger(std::make_shared<TextWriterLogger>(myWriter));
///
/// Globals::Register<ISpellChecker>(std::make_shared<HunspellChecker>());
/// auto checker = Globals::Get<ISpellChecker>();     // the registered object
/// Globals::Unregister<ISpellChecker>();
/// @endcode
///
/// Objects are reference objects (`Object`); "of type T" means that the object is a T
/// (`dynamic_cast`), so T may be any class or interface the object derives from. The
/// map is keyed by the exact T asked for: `Get<Base>()` and `Get<Derived>()` have
/// entries of their own.
///
/// Thread safety: everything here is safe from any thread. The logger and the registry
/// each take a small internal mutex; object equality (`Object::Equals`) runs under the
/// registry's mutex, so an `Equals` override must not call back into `Globals`.
#pragma once

#include <calvaron/foundation/logger.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {
/// Whether an object is a `T`; the test behind the type-keyed registry operations.
using GlobalsTypeTest = bool (*)(const Object&) noexcept;

template <class T>
bool GlobalsIsOf(const Object& object) noexcept {
  return dynamic_cast<const T*>(&object) != nullptr;
}
}  // namespace Detail

/// The process-wide logger and object registry. Static only; thread-safe.
class CALVARON_API Globals final {
 public:
  Globals() = delete;

  /// The current logger; at start a `TextWriterLogger` over a `ConsoleWriter`.
  static std::shared_ptr<ILogger> Logger();
  /// Replaces the current logger. Raises `ArgumentNullException` for a null pointer.
  /// Calls already running on the previous logger finish on it.
  static void SetLogger(std::shared_ptr<ILogger> logger);

  /// A copy of the object list, in order. At start it holds one `TextWriterLogger`
  /// over a `ConsoleWriter` (not the current logger).
  static std::vector<std::shared_ptr<Object>> Objects();
  /// A copy of the type map. An entry may hold a null pointer: `Get` and `Prepare`
  /// record that a type has no object, until an object of that type joins the list.
  static std::unordered_map<std::type_index, std::shared_ptr<Object>> TypeMap();

  /// The map's object for T; when the map has no entry for T, the first object of type
  /// T in the list, which is then stored in the map (a null pointer when there is none;
  /// that entry goes when `AddObject` or `Register` brings an object of type T into the
  /// list, so the next `Get` finds it).
  template <class T>
  static std::shared_ptr<T> Get() {
    return std::dynamic_pointer_cast<T>(GetEntry(typeid(T), &Detail::GlobalsIsOf<T>));
  }
  /// Stores in the map, when it has no entry for T, the first object of type T in the
  /// list (a null pointer when there is none).
  template <class T>
  static void Prepare() {
    static_cast<void>(GetEntry(typeid(T), &Detail::GlobalsIsOf<T>));
  }
  /// Makes `value` the map's object for T, adding it to the list unless an equal object
  /// is there already; nothing when it already is the map's object for T. An object
  /// added to the list drops the recorded misses of the types it is one of. Raises
  /// `ArgumentNullException` for a null pointer and `ArgumentException` when the value
  /// is not an `Object`.
  template <class T>
  static void Register(const std::shared_ptr<T>& value) {
    RegisterEntry(typeid(T), ToObject(value));
  }
  /// Adds `value` to the list unless an equal object (`Object::Equals`) is there
  /// already; once added, it drops the recorded misses (null map entries) of the types
  /// it is one of. Raises `ArgumentNullException` for a null pointer and `ArgumentException`
  /// when the value is not an `Object`.
  template <class T>
  static void AddObject(const std::shared_ptr<T>& value) {
    AddObjectEntry(ToObject(value));
  }
  /// The first object of type T in the list, or null. Does not touch the map.
  template <class T>
  static std::shared_ptr<T> FindFirst() {
    return std::dynamic_pointer_cast<T>(FindFirstEntry(&Detail::GlobalsIsOf<T>));
  }
  /// Removes T's map entry and every object of type T from the list.
  template <class T>
  static void Unregister() {
    UnregisterType(typeid(T), &Detail::GlobalsIsOf<T>);
  }
  /// Removes the first object equal to `value` from the list and, when `value` is the
  /// map's object for T, T's map entry. A null pointer or an object not registered
  /// changes nothing.
  template <class T>
  static void Unregister(const std::shared_ptr<T>& value) {
    if (!value) return;
    const auto object = std::dynamic_pointer_cast<Object>(value);
    if (object) UnregisterValue(typeid(T), object);
  }

 private:
  template <class T>
  static std::shared_ptr<Object> ToObject(const std::shared_ptr<T>& value) {
    if constexpr (std::is_base_of_v<Object, T>) {
      if (value) return value;
      return CheckObject(nullptr, false);
    } else {
      return CheckObject(std::dynamic_pointer_cast<Object>(value), value != nullptr);
    }
  }
  static std::shared_ptr<Object> CheckObject(std::shared_ptr<Object> object, bool present);
  static std::shared_ptr<Object> GetEntry(std::type_index type, Detail::GlobalsTypeTest test);
  static std::shared_ptr<Object> FindFirstEntry(Detail::GlobalsTypeTest test);
  static void RegisterEntry(std::type_index type, std::shared_ptr<Object> value);
  static void AddObjectEntry(std::shared_ptr<Object> value);
  static void UnregisterType(std::type_index type, Detail::GlobalsTypeTest test);
  static void UnregisterValue(std::type_index type, const std::shared_ptr<Object>& value);
};

}  // namespace Calvaron::Framework
