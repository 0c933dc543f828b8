/*
 * Builds and queries a process-wide catalogue that describes C++ types at run time. RegisterType
 * runs a type's declaration into a draft, then moves the draft into a TypeState under the
 * catalogue's mutex and indexes it for the name lookups. While a declaration runs, its entry is
 * marked as describing: other threads wait for it, and the declaring thread gets the unfinished
 * entry. Type's methods read that state and walk base types, and member lookups wrap record
 * pointers in descriptors. A single-member lookup without a result gives an empty descriptor,
 * which throws when it is used.
 */
#include <calvaron/platform/type.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/typeregistration.h>

#include "kernel/catalogue.h"

#include <cxxabi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Calvaron::Framework {
namespace Detail {

// ---- Names ------------------------------------------------------------------------

namespace {

std::u16string AsciiText(std::string_view text) {
  // Demangled C++ names are ASCII apart from identifiers written with universal
  // character names, which UTF-8 conversion keeps.
  return FromUtf8(text);
}

// The demangler returns a malloc'ed buffer, so free releases it once the text has been copied into
// the result. If demangling fails, the caller gets the raw mangled name.
std::string Demangle(const std::type_info& info) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled) return demangled.get();
  return info.name();
}

// Splits a C++ qualified name at its last "::" outside template arguments and
// parentheses, giving the catalogue's namespace ("A.B") and short name.
std::pair<std::u16string, std::u16string> SplitCppName(const std::string& name) {
  // Depth keeps separators inside brackets from splitting the name. For "A::B::C<D::E>" the "::"
  // before C is met at depth 0 and the one in D::E at depth 1, so the namespace becomes "A.B" and
  // the short name "C<D::E>".
  int depth = 0;
  std::size_t split = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      split = i;
      ++i;
    }
  }
  if (split == std::string::npos) return {std::u16string(), AsciiText(name)};
  std::string ns = name.substr(0, split);
  std::string result;
  for (std::size_t i = 0; i < ns.size(); ++i) {
    if (ns[i] == ':' && i + 1 < ns.size() && ns[i + 1] == ':') {
      result += '.';
      ++i;
    } else {
      result += ns[i];
    }
  }
  return {AsciiText(result), AsciiText(name.substr(split + 2))};
}

// Folds one code point for comparisons that ignore case.
char32_t Fold(char32_t c) noexcept {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace

// Compares code points rather than UTF-16 units: U16_NEXT joins a surrogate pair and moves the
// index by one or two units. Folding maps one code point to one code point, so "ß" does not match
// "ss". The names are equal only if both indexes reach their end together.
bool NamesEqualIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    UChar32 ca = 0;
    UChar32 cb = 0;
    U16_NEXT(a.data(), i, a.size(), ca);
    U16_NEXT(b.data(), j, b.size(), cb);
    if (ca != cb && Fold(static_cast<char32_t>(ca)) != Fold(static_cast<char32_t>(cb))) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

bool NamesEqual(std::u16string_view a, std::u16string_view b, bool ignoreCase) noexcept {
  return ignoreCase ? NamesEqualIgnoreCase(a, b) : a == b;
}

// Keeps the full name in step with its two parts. A type in the global namespace has an empty
// namespace and a full name without a leading dot.
void TypeState::SetNames(std::u16string ns, std::u16string name) {
  type.namespace_ = std::move(ns);
  type.name_ = std::move(name);
  type.fullName_ = type.namespace_.empty() ? type.name_ : type.namespace_ + u"." + type.name_;
}

// ---- Records and drafts -----------------------------------------------------------

MemberRecord::~MemberRecord() = default;
PropertyRecord::~PropertyRecord() = default;
FieldRecord::~FieldRecord() = default;
MethodRecord::~MethodRecord() = default;
EventRecord::~EventRecord() = default;
TypeDraft::TypeDraft() = default;
TypeDraft::~TypeDraft() = default;

// Call this only from inside a catch block. It rethrows the exception being handled to reach its
// what() text, and with none in flight current_exception() is null, which may not be rethrown. The
// last handler covers thrown values that are not std::exception.
void ReportRegistrationFailure(const std::type_info& type) noexcept {
  // Runs during static initialisation, before any error hook of the program exists;
  // the registration is retried by the next TypeOf<T>(), which raises the error.
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Calvaron: registering type %s failed: %s\n", Demangle(type).c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "Calvaron: registering type %s failed\n", Demangle(type).c_str());
  }
}

// ---- Registration -----------------------------------------------------------------

namespace {

// Enters a type as already registered, so RegisterType returns it at once and runs no describe
// step for it. The state is not freed here, since its Type is handed out by reference.
template <class T>
TypeState* MakeBuiltin(Catalogue& catalogue, std::u16string_view name,
                       std::vector<const std::type_info*> aliases = {}) {
  const TypeKey key = MakeTypeKey<T>();
  auto* state = new TypeState();
  state->SetKind(*key.typeInfo, key.kind, key.isAbstract);
  state->SetNames(u"Calvaron.Framework", std::u16string(name));
  state->SetModule(catalogue.library);
  state->SetRegistered();
  if constexpr (std::is_same_v<T, void> || std::is_same_v<T, Object>) {
    // Object is a base, not a value; Void has no instances.
  } else {
    state->factory = [] { return Value(T{}); };
  }
  state->fromObject = key.fromObject;
  catalogue.byTypeInfo.emplace(std::type_index(*key.typeInfo), state);
  // An alias maps a second C++ type to the same state, so where std::int64_t is long, long long
  // leads to the same Type address. Types are compared by address, for example in ShapeOf, and a
  // separate entry would fail those tests.
  for (const std::type_info* alias : aliases) {
    catalogue.byTypeInfo.emplace(std::type_index(*alias), state);
  }
  catalogue.allTypes.push_back(state);
  catalogue.Index(*state);
  return state;
}

}  // namespace

void Catalogue::RegisterBuiltins() {
  MakeBuiltin<void>(*this, u"Void");
  MakeBuiltin<Object>(*this, u"Object");
  MakeBuiltin<bool>(*this, u"Boolean");
  MakeBuiltin<char16_t>(*this, u"Char");
  MakeBuiltin<std::int8_t>(*this, u"SByte");
  MakeBuiltin<std::uint8_t>(*this, u"Byte");
  MakeBuiltin<std::int16_t>(*this, u"Int16");
  MakeBuiltin<std::uint16_t>(*this, u"UInt16");
  MakeBuiltin<std::int32_t>(*this, u"Int32");
  MakeBuiltin<std::uint32_t>(*this, u"UInt32");
  // `long long` and `long` are distinct C++ types of one width: one catalogue type.
  if constexpr (std::is_same_v<std::int64_t, long>) {
    MakeBuiltin<std::int64_t>(*this, u"Int64", {&typeid(long long)});
    MakeBuiltin<std::uint64_t>(*this, u"UInt64", {&typeid(unsigned long long)});
  } else {
    MakeBuiltin<std::int64_t>(*this, u"Int64", {&typeid(long)});
    MakeBuiltin<std::uint64_t>(*this, u"UInt64", {&typeid(unsigned long)});
  }
  MakeBuiltin<float>(*this, u"Single");
  MakeBuiltin<double>(*this, u"Double");
  MakeBuiltin<Decimal>(*this, u"Decimal");
  MakeBuiltin<std::u16string>(*this, u"String");
  MakeBuiltin<DateTime>(*this, u"DateTime");
  MakeBuiltin<TimeSpan>(*this, u"TimeSpan");
  MakeBuiltin<Guid>(*this, u"Guid");
  MakeBuiltin<std::vector<std::uint8_t>>(*this, u"Byte[]");
}

namespace {

// Describes a type known only by its type_info: the name comes from demangling, and the entry
// stays unregistered so that a later RegisterType call with a describe function can replace it. It
// joins allTypes but is not passed to Index here.
TypeState* MakePlaceholder(Catalogue& catalogue, const TypeKey& key, ModuleState* module) {
  auto* state = new TypeState();
  state->SetKind(*key.typeInfo, key.kind, key.isAbstract);
  auto [ns, name] = SplitCppName(Demangle(*key.typeInfo));
  state->SetNames(std::move(ns), std::move(name));
  state->SetModule(module != nullptr ? module : catalogue.program);
  state->fromObject = key.fromObject;
  state->enumUnderlying = key.enumUnderlying;
  state->enumFromNumber = key.enumFromNumber;
  state->enumToNumber = key.enumToNumber;
  catalogue.allTypes.push_back(state);
  return state;
}

}  // namespace

// Returns the Type for a key, creating it on first use. It claims the type in the map under the
// lock, runs the declaration with the lock released, then takes the lock again to fill in the
// state and wake the waiters. A key without a describe function yields the entry that exists or a
// new placeholder.
const Type& RegisterType(const TypeKey& key) {
  Catalogue& catalogue = Catalogue::Instance();
  // The loader's lock is taken by dladdr; never call it with the catalogue's mutex held,
  // since a module loading on another thread holds the loader's lock while it registers.
  const AddressInfo where = Locate(key.anchor);
  const std::type_index index(*key.typeInfo);

  std::unique_lock lock(catalogue.mutex);
  TypeState* placeholder = nullptr;
  // The search restarts after each wait because the entry may have changed meanwhile: a failed
  // declaration removes it or puts the placeholder back, and then this thread goes on to register
  // the type itself.
  for (;;) {
    const auto found = catalogue.byTypeInfo.find(index);
    if (found == catalogue.byTypeInfo.end()) break;
    TypeState* state = found->second;
    if (state->describing) {
      // The declaring thread must not wait for itself. It gets the address of the unfinished Type,
      // so a declaration can refer to its own type, but names, base and members are not filled in
      // yet.
      if (state->describer == std::this_thread::get_id()) return state->type;  // recursion
      catalogue.registered.wait(lock);
      continue;
    }
    if (state->type.IsRegistered() || key.describe == nullptr) return state->type;
    placeholder = state;  // an entry made before the declaration was known: replace it
    break;
  }

  ModuleState* module = catalogue.ModuleFor(where);
  if (key.describe == nullptr) {
    const auto known = catalogue.modulesByLinkMap.find(where.linkMap);
    TypeState* state = MakePlaceholder(
        catalogue, key, known != catalogue.modulesByLinkMap.end() ? known->second : nullptr);
    catalogue.byTypeInfo.emplace(index, state);
    return state->type;
  }

  auto* state = new TypeState();
  // Replacing a placeholder changes which Type a class maps to, and the per-thread caches in
  // TypeOfObject may hold the old address. The new generation number makes them clear themselves
  // on their next use. The old state is not deleted here, so references already given out still
  // point at it.
  if (placeholder != nullptr) catalogue.generation.fetch_add(1, std::memory_order_acq_rel);
  state->SetKind(*key.typeInfo, key.kind, key.isAbstract);
  state->SetModule(module);
  state->fromObject = key.fromObject;
  state->enumUnderlying = key.enumUnderlying;
  state->enumFromNumber = key.enumFromNumber;
  state->enumToNumber = key.enumToNumber;
  // These marks must be set before the lock is released, or another thread could take the empty
  // entry for a placeholder and start describing the type as well.
  state->describing = true;
  state->describer = std::this_thread::get_id();
  catalogue.byTypeInfo[index] = state;
  catalogue.allTypes.push_back(state);
  lock.unlock();

  // The declaration can ask for other types, which takes the catalogue's mutex again, so it runs
  // without the lock. Collecting into a local draft means that an exception leaves no half-filled
  // member lists in the state.
  TypeDraft draft;
  ModuleState* declaredModule = module;
  try {
    key.describe(draft);
    if (draft.moduleOf != nullptr) declaredModule = &Detail::ModuleState::Of(draft.moduleOf().Module());
  } catch (...) {
    // Undo the claim: put the placeholder back, or remove the entry so that a later call starts
    // afresh. Waiting threads must be woken, or they would sleep on a type that is no longer being
    // described. The abandoned state stays in allTypes, unregistered.
    lock.lock();
    if (placeholder != nullptr) {
      catalogue.byTypeInfo[index] = placeholder;
    } else {
      catalogue.byTypeInfo.erase(index);
    }
    state->describing = false;
    catalogue.registered.notify_all();
    throw;
  }

  lock.lock();
  if (draft.named) {
    state->SetNames(std::move(draft.namespaceName), std::move(draft.name));
  } else {
    auto [ns, name] = SplitCppName(Demangle(*key.typeInfo));
    state->SetNames(std::move(ns), std::move(name));
  }
  // This replaces the module found from the key's anchor if the declaration chose another one.
  state->SetModule(declaredModule);
  state->SetRegistered();
  state->SetFlags(draft.flags);
  state->SetAttributes(std::move(draft.attributes));
  state->SetGenericArguments(std::move(draft.genericArguments));
  state->SetEnumMembers(std::move(draft.enumMembers));
  state->base = draft.base;
  state->interfaces = std::move(draft.interfaces);
  // A factory set by the declaration wins, whatever it holds; the key's default is used only if
  // the declaration set none. With neither, CreateInstance throws.
  if (draft.factorySet) {
    state->factory = std::move(draft.factory);
  } else if (key.defaultFactory != nullptr) {
    state->factory = key.defaultFactory;
  }
  // Records get their declaring type only here. SelfOf depends on that link to turn an object into
  // the right pointer, so a record must be adopted before a descriptor uses it.
  auto adopt = [&](auto& records, auto& into) {
    for (auto* record : records) {
      record->declaringType = &state->type;
      into.push_back(record);
    }
  };
  adopt(draft.properties, state->properties);
  adopt(draft.fields, state->fields);
  adopt(draft.methods, state->methods);
  adopt(draft.events, state->events);
  state->members = std::move(draft.members);
  state->genericDefinition = std::move(draft.genericDefinition);
  // The state is filled in under one hold of the lock, so a waiter that wakes sees a complete
  // type. Waiters for different types share the condition variable, hence notify_all: waking a
  // single thread might pick one whose type is still being described.
  state->describing = false;
  catalogue.Index(*state);
  catalogue.registered.notify_all();
  return state->type;
}

// Finds the Type for the object's dynamic class, first in this thread's cache and then in the
// catalogue. During construction or destruction typeid names the class whose constructor or
// destructor is running, so the answer can be a base type then.
const Type& TypeOfObject(const Object& object) {
  const std::type_info& info = typeid(object);
  Catalogue& catalogue = Catalogue::Instance();
  // GetType() runs often (serialisers, views); a per-thread map spares the lock.
  struct Cache {
    std::uint64_t generation = ~std::uint64_t{0};
    std::unordered_map<const std::type_info*, const Type*> types;
  };
  thread_local Cache cache;
  // The number is read before the lookup. If a placeholder is replaced between the two, the result
  // is cached under the old number and dropped on the next call, which costs one more lookup but
  // leaves no stale address behind.
  const std::uint64_t generation = catalogue.generation.load(std::memory_order_acquire);
  if (cache.generation != generation) {
    cache.types.clear();
    cache.generation = generation;
  }
  if (const auto cached = cache.types.find(&info); cached != cache.types.end()) {
    return *cached->second;
  }
  const Type* type = nullptr;
  {
    std::unique_lock lock(catalogue.mutex);
    for (;;) {
      const auto found = catalogue.byTypeInfo.find(std::type_index(info));
      if (found == catalogue.byTypeInfo.end()) break;
      TypeState* state = found->second;
      if (state->describing) {
        // Returned without caching: if the declaration fails, this state is taken out of the map
        // again, and a cached pointer would outlast it.
        if (state->describer == std::this_thread::get_id()) return state->type;
        catalogue.registered.wait(lock);
        continue;
      }
      type = &state->type;
      break;
    }
  }
  // The class has no entry yet, so it is registered without a describe function, which gives a
  // placeholder. The block above has released the lock by now, as it must, because RegisterType
  // locates the anchor and then takes the lock itself.
  if (type == nullptr) {
    TypeKey key;
    key.typeInfo = &info;
    key.kind = TypeKind::Class;
    key.anchor = &info;
    type = &RegisterType(key);
  }
  cache.types.emplace(&info, type);
  return *type;
}

}  // namespace Detail

// ---- Type -------------------------------------------------------------------------

using Detail::Catalogue;
using Detail::TypeState;

// Produces the form that FindByQualifiedName reads, for example "A.B, M" for type A.B in module M.
std::u16string Type::QualifiedName() const {
  return fullName_ + u", " + module_->Name();
}

std::vector<const Type*> Type::GenericArguments() const {
  std::vector<const Type*> result;
  result.reserve(genericArguments_.size());
  for (Detail::TypeGetter getter : genericArguments_) result.push_back(&getter());
  return result;
}

// A class that declares no base gets Object, and Object itself ends the chain with null, so loops
// over BaseType() stop. Other kinds have no base, although IsAssignableFrom still lets Object
// accept them.
const Type* Type::BaseType() const {
  if (kind_ != TypeKind::Class) return nullptr;
  if (state_->base != nullptr) return &state_->base();
  const Type& object = TypeOf<Object>();
  return this == &object ? nullptr : &object;
}

std::vector<const Type*> Type::Interfaces() const {
  std::vector<const Type*> result;
  auto add = [&](const Type* t) {
    if (std::find(result.begin(), result.end(), t) == result.end()) result.push_back(t);
  };
  for (Detail::TypeGetter getter : state_->interfaces) add(&getter());
  for (Detail::TypeGetter getter : state_->interfaces) {
    for (const Type* inherited : getter().Interfaces()) add(inherited);
  }
  if (const Type* base = BaseType()) {
    for (const Type* inherited : base->Interfaces()) add(inherited);
  }
  return result;
}

// Object is tested on its own because it also accepts interfaces and value types, whose BaseType()
// is null. An interface is sought in the other type's interface list and a class in its base
// chain; the remaining kinds match only themselves.
bool Type::IsAssignableFrom(const Type& other) const {
  if (this == &other) return true;
  if (this == &TypeOf<Object>()) return true;
  if (kind_ == TypeKind::Interface) {
    const auto interfaces = other.Interfaces();
    return std::find(interfaces.begin(), interfaces.end(), this) != interfaces.end();
  }
  if (kind_ != TypeKind::Class) return false;
  for (const Type* t = other.BaseType(); t != nullptr; t = t->BaseType()) {
    if (t == this) return true;
  }
  return false;
}

bool Type::IsSubclassOf(const Type& other) const {
  return this != &other && other.IsAssignableFrom(*this);
}

// An empty value is an instance of nothing, not even of Object.
bool Type::IsInstanceOfType(const Value& value) const {
  return !value.IsEmpty() && IsAssignableFrom(value.GetType());
}

bool Type::HasFactory() const noexcept {
  return static_cast<bool>(state_->factory);
}

Value Type::CreateInstance() const {
  if (!state_->factory) {
    throw NotSupportedException(u"The type " + fullName_ +
                                u" has no parameterless factory in the type catalogue.");
  }
  return state_->factory();
}

std::shared_ptr<Object> Type::CreateObject() const {
  if (kind_ != TypeKind::Class) {
    throw NotSupportedException(u"The type " + fullName_ + u" is not a class.");
  }
  return CreateInstance().As<std::shared_ptr<Object>>();
}

// Unlike CreateInstance, this gives an empty Value instead of an error when there is no factory,
// and also for types that are not value types.
Value Type::DefaultValue() const {
  if (!IsValueType() || !state_->factory) return Value();
  return state_->factory();
}

const Type* Type::EnumUnderlyingType() const {
  return state_->enumUnderlying != nullptr ? &state_->enumUnderlying() : nullptr;
}

// An exact match wins, the first declared if several share the value. Otherwise a flags type is
// split into members: with Read = 1, Write = 2, ReadWrite = 3 and Execute = 4, the value 7 gives
// "ReadWrite, Execute". If bits are left over, as with 9, the whole value is printed as a number.
std::u16string Type::FormatEnum(std::int64_t value) const {
  for (const EnumMember& member : enumMembers_) {
    if (member.Value == value) return member.Name;
  }
  auto number = [&] {
    const Type* underlying = EnumUnderlyingType();
    const bool isUnsigned =
        underlying == &TypeOf<std::uint8_t>() || underlying == &TypeOf<std::uint16_t>() ||
        underlying == &TypeOf<std::uint32_t>() || underlying == &TypeOf<std::uint64_t>();
    // The value travels as a signed 64-bit pattern, so for a UInt64 enumeration a stored -1 has to
    // be printed as 18446744073709551615.
    const std::string digits = isUnsigned ? std::to_string(static_cast<std::uint64_t>(value))
                                          : std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  };
  if (!isFlags_ || value == 0) return number();
  std::vector<const EnumMember*> members;
  for (const EnumMember& member : enumMembers_) {
    if (member.Value != 0) members.push_back(&member);
  }
  // Compared as unsigned, so a member that uses the top bit comes first rather than last.
  // Composite members are tried before their parts: 7 takes Execute (4), leaving 3, then ReadWrite
  // (3), leaving 0. Equal values stay in declared order, and only the first can match, since its
  // bits are then cleared.
  std::stable_sort(members.begin(), members.end(), [](const EnumMember* a, const EnumMember* b) {
    return static_cast<std::uint64_t>(a->Value) > static_cast<std::uint64_t>(b->Value);
  });
  auto remaining = static_cast<std::uint64_t>(value);
  std::vector<const EnumMember*> used;
  for (const EnumMember* member : members) {
    const auto bits = static_cast<std::uint64_t>(member->Value);
    if ((remaining & bits) == bits) {
      remaining &= ~bits;
      used.push_back(member);
      if (remaining == 0) break;
    }
  }
  if (remaining != 0) return number();
  std::u16string text;
  // Members were taken from large to small; reading them backwards lists them in ascending order.
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    if (!text.empty()) text += u", ";
    text += (*it)->Name;
  }
  return text;
}

// Combines names or numbers separated by commas with OR, whether or not the type is marked as
// flags: "Read, Write" gives 1 | 2 = 3. An empty part, as in "Read,", an unknown name or a number
// beyond 64 bits makes the whole parse return nothing. A number need not match a declared member.
std::optional<std::int64_t> Type::ParseEnum(std::u16string_view text, bool ignoreCase) const {
  auto trim = [](std::u16string_view part) {
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!part.empty() && isSpace(part.front())) part.remove_prefix(1);
    while (!part.empty() && isSpace(part.back())) part.remove_suffix(1);
    return part;
  };
  auto parseNumber = [](std::u16string_view part) -> std::optional<std::int64_t> {
    bool negative = false;
    std::size_t i = 0;
    if (i < part.size() && (part[i] == u'-' || part[i] == u'+')) {
      negative = part[i] == u'-';
      ++i;
    }
    if (i == part.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < part.size(); ++i) {
      if (part[i] < u'0' || part[i] > u'9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(part[i] - u'0');
      // Tests for overflow before multiplying. The largest value is 18446744073709551615, so after
      // 1844674407370955161 a next digit of 5 still fits, while 6 is refused.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      magnitude = magnitude * 10 + digit;
    }
    if (negative) {
      // The negative side reaches one further than the positive: a magnitude of
      // 9223372036854775808 is accepted and becomes the lowest std::int64_t. Subtracting from zero
      // in unsigned arithmetic avoids signed overflow.
      if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
    }
    return static_cast<std::int64_t>(magnitude);  // large unsigned values keep their bits
  };
  if (!IsEnum()) return std::nullopt;
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t result = 0;
  while (true) {
    const auto comma = text.find(u',');
    const std::u16string_view part = trim(text.substr(0, comma));
    if (part.empty()) return std::nullopt;
    std::optional<std::int64_t> value;
    // The first character decides: a part that starts with a digit or sign is read as a number and
    // is not tried as a name.
    const char16_t first = part.front();
    if ((first >= u'0' && first <= u'9') || first == u'-' || first == u'+') {
      value = parseNumber(part);
    } else {
      for (const EnumMember& member : enumMembers_) {
        if (Detail::NamesEqual(member.Name, part, ignoreCase)) {
          value = member.Value;
          break;
        }
      }
    }
    if (!value) return std::nullopt;
    result |= static_cast<std::uint64_t>(*value);
    if (comma == std::u16string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return static_cast<std::int64_t>(result);
}

// ---- Member lookups ---------------------------------------------------------------

namespace {

// Flags work on two axes, and a record needs a hit on each: Public or NonPublic, and Instance or
// Static. Passing Public alone therefore selects nothing.
bool Selects(const Detail::MemberRecord& record, BindingFlags flags, bool inherited) {
  const bool visible = record.isPublic ? HasFlag(flags, BindingFlags::Public)
                                       : HasFlag(flags, BindingFlags::NonPublic);
  const bool scoped = record.isStatic ? HasFlag(flags, BindingFlags::Static)
                                      : HasFlag(flags, BindingFlags::Instance);
  // Static members belong to their own type; lookups on a derived type do not see them.
  return visible && scoped && !(inherited && record.isStatic);
}

// The type and its bases, base first.
std::vector<const Type*> Chain(const Type& type, BindingFlags flags) {
  std::vector<const Type*> chain;
  if (HasFlag(flags, BindingFlags::DeclaredOnly)) {
    chain.push_back(&type);
    return chain;
  }
  for (const Type* t = &type; t != nullptr; t = t->BaseType()) chain.push_back(t);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// The member pointer picks which record list of each TypeState to read. byName is separate from
// name so that an empty name searches for an empty name rather than switching the filter off.
template <class Descriptor, class Records>
std::vector<Descriptor> Collect(const Type& type, BindingFlags flags, Records TypeState::*member,
                                std::u16string_view name = {}, bool byName = false) {
  std::vector<Descriptor> result;
  const bool ignoreCase = HasFlag(flags, BindingFlags::IgnoreCase);
  for (const Type* t : Chain(type, flags)) {
    for (const auto* record : t->State().*member) {
      if (!Selects(*record, flags, t != &type)) continue;
      if (byName && !Detail::NamesEqual(record->name, name, ignoreCase)) continue;
      result.emplace_back(record);
    }
  }
  return result;
}

// Treats an ambiguous name like a missing one. Overloads, or a property declared again under the
// same name in a derived type, give two matches and so an empty descriptor; the lookups that
// return lists show them all.
template <class Descriptor>
Descriptor Single(std::vector<Descriptor> found) {
  return found.size() == 1 ? found.front() : Descriptor();
}

}  // namespace

std::vector<PropertyDescriptor> Type::GetProperties(BindingFlags flags) const {
  return Collect<PropertyDescriptor>(*this, flags, &TypeState::properties);
}
PropertyDescriptor Type::GetProperty(std::u16string_view name, BindingFlags flags) const {
  return Single(Collect<PropertyDescriptor>(*this, flags, &TypeState::properties, name, true));
}
std::vector<FieldDescriptor> Type::GetFields(BindingFlags flags) const {
  return Collect<FieldDescriptor>(*this, flags, &TypeState::fields);
}
FieldDescriptor Type::GetField(std::u16string_view name, BindingFlags flags) const {
  return Single(Collect<FieldDescriptor>(*this, flags, &TypeState::fields, name, true));
}
std::vector<MethodDescriptor> Type::GetMethods(BindingFlags flags) const {
  return Collect<MethodDescriptor>(*this, flags, &TypeState::methods);
}
std::vector<MethodDescriptor> Type::GetMethods(std::u16string_view name, BindingFlags flags) const {
  return Collect<MethodDescriptor>(*this, flags, &TypeState::methods, name, true);
}
// Parameter types must match by address and in order, without widening or base conversion;
// SelectMethod is the lookup that allows those. If a base and a derived type both have the
// signature, the base record is returned, because GetMethods lists bases first.
MethodDescriptor Type::GetMethod(std::u16string_view name,
                                 std::span<const Type* const> parameterTypes,
                                 BindingFlags flags) const {
  for (const MethodDescriptor& method : GetMethods(name, flags)) {
    const auto& params = method.Record()->parameterTypes;
    if (params.size() != parameterTypes.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < params.size() && same; ++i) {
      same = &params[i]() == parameterTypes[i];
    }
    if (same) return method;
  }
  return MethodDescriptor();
}
MethodDescriptor Type::GetMethod(std::u16string_view name, BindingFlags flags) const {
  return Single(GetMethods(name, flags));
}
std::vector<EventDescriptor> Type::GetEvents(BindingFlags flags) const {
  return Collect<EventDescriptor>(*this, flags, &TypeState::events);
}
EventDescriptor Type::GetEvent(std::u16string_view name, BindingFlags flags) const {
  return Single(Collect<EventDescriptor>(*this, flags, &TypeState::events, name, true));
}

// ---- Lookups across member kinds --------------------------------------------------

const std::u16string& MemberDescriptor::Name() const {
  // Kind None leaves the switch and reaches the throw, so test the result of a lookup before
  // asking for its name.
  switch (kind_) {
    case MemberKind::Field: return field_.Name();
    case MemberKind::Method: return method_.Name();
    case MemberKind::Property: return property_.Name();
    case MemberKind::Event: return event_.Name();
    case MemberKind::None: break;
  }
  throw InvalidOperationException(u"The descriptor names no member.");
}

const Type& MemberDescriptor::DeclaringType() const {
  switch (kind_) {
    case MemberKind::Field: return field_.DeclaringType();
    case MemberKind::Method: return method_.DeclaringType();
    case MemberKind::Property: return property_.ComponentType();
    case MemberKind::Event: return event_.DeclaringType();
    case MemberKind::None: break;
  }
  throw InvalidOperationException(u"The descriptor names no member.");
}

// Walks from the type itself up to its bases, the reverse of Collect, so a derived type's member
// comes before a base member of the same name. GetMember relies on this when it takes the first.
std::vector<MemberDescriptor> Type::GetMembers(std::u16string_view name,
                                               BindingFlags flags) const {
  std::vector<MemberDescriptor> result;
  const bool ignoreCase = HasFlag(flags, BindingFlags::IgnoreCase);
  const bool declaredOnly = HasFlag(flags, BindingFlags::DeclaredOnly);
  for (const Type* t = this; t != nullptr; t = declaredOnly ? nullptr : t->BaseType()) {
    for (const Detail::MemberRecord* record : t->State().members) {
      if (!Selects(*record, flags, t != this)) continue;
      if (!Detail::NamesEqual(record->name, name, ignoreCase)) continue;
      // The list mixes the record kinds, and the dynamic type tells which descriptor to wrap. A
      // new record kind needs a branch here, or it would be skipped silently.
      if (const auto* field = dynamic_cast<const Detail::FieldRecord*>(record)) {
        result.emplace_back(FieldDescriptor(field));
      } else if (const auto* method = dynamic_cast<const Detail::MethodRecord*>(record)) {
        result.emplace_back(MethodDescriptor(method));
      } else if (const auto* property = dynamic_cast<const Detail::PropertyRecord*>(record)) {
        result.emplace_back(PropertyDescriptor(property));
      } else if (const auto* event = dynamic_cast<const Detail::EventRecord*>(record)) {
        result.emplace_back(EventDescriptor(event));
      }
    }
  }
  return result;
}

MemberDescriptor Type::GetMember(std::u16string_view name, BindingFlags flags) const {
  auto found = GetMembers(name, flags);
  return found.empty() ? MemberDescriptor() : found.front();
}

namespace {

// The bit width and signedness of the catalogue's integer types, for widening checks.
struct NumberShape {
  // For a floating type this is the precision of the significand, 24 for float and 53 for double,
  // because that limits the whole numbers it holds exactly.
  int bits = 0;  // 0: not an integer
  bool isSigned = false;
  bool isFloat = false;
};

NumberShape ShapeOf(const Type& type) {
  struct Row {
    const Type& type;
    NumberShape shape;
  };
  const Row rows[] = {
      {TypeOf<char16_t>(), {16, false, false}},   {TypeOf<std::int8_t>(), {8, true, false}},
      {TypeOf<std::uint8_t>(), {8, false, false}}, {TypeOf<std::int16_t>(), {16, true, false}},
      {TypeOf<std::uint16_t>(), {16, false, false}}, {TypeOf<std::int32_t>(), {32, true, false}},
      {TypeOf<std::uint32_t>(), {32, false, false}}, {TypeOf<std::int64_t>(), {64, true, false}},
      {TypeOf<std::uint64_t>(), {64, false, false}}, {TypeOf<float>(), {24, true, true}},
      {TypeOf<double>(), {53, true, true}},
  };
  // A type outside the table, such as Boolean or String, gets bits = 0, which Widens reads as no
  // conversion.
  for (const Row& row : rows) {
    if (&row.type == &type) return row.shape;
  }
  return {};
}

// Whether `ConvertValue` takes a value of `from` for a slot of `to` by a lossless
// widening (the same rules, as a test that never raises).
bool Widens(const Type& from, const Type& to) {
  const NumberShape source = ShapeOf(from);
  if (source.bits == 0) return false;
  if (&to == &TypeOf<Decimal>()) return !source.isFloat;
  const NumberShape target = ShapeOf(to);
  if (target.bits == 0 || &to == &TypeOf<char16_t>()) return false;
  if (target.isFloat) {
    if (source.isFloat) return source.bits < target.bits;
    // The sign bit needs no room in the significand. Int32 to Double has 31 <= 53 and is allowed;
    // Int32 to Single has 31 > 24 and is refused.
    return source.bits - (source.isSigned ? 1 : 0) <= target.bits;
  }
  if (source.isFloat) return false;
  // With equal signedness the target must be strictly wider. Otherwise only unsigned to signed can
  // work: Byte to Int16 has 8 < 16, while UInt32 to Int32 has 32 < 32 and is refused, because
  // large values would not fit.
  if (source.isSigned == target.isSigned) return source.bits < target.bits;
  return target.isSigned && source.bits < target.bits;
}

// Object is tested first because it takes even an empty value; otherwise an empty value suits only
// classes and interfaces. An object argument follows IsAssignableFrom, and whatever remains must
// widen without loss.
bool Fits(const Value& argument, const Type& parameter) {
  if (&parameter == &TypeOf<Object>()) return true;  // a Value parameter takes anything
  if (argument.IsEmpty()) return parameter.IsClass() || parameter.IsInterface();
  const Type& given = argument.GetType();
  if (&given == &parameter) return true;
  if ((parameter.IsClass() || parameter.IsInterface()) &&
      argument.Kind() == ValueKind::Object) {
    return parameter.IsAssignableFrom(given);
  }
  return Widens(given, parameter);
}

}  // namespace

// Looks for an exact match over all overloads before it accepts a converting one, so for an Int32
// argument f(Int32) wins over f(Int64) even if f(Int64) is listed first. Converting candidates are
// not ranked: the first listed wins, and base types are listed first. An empty argument never
// counts as exact.
MethodDescriptor Type::SelectMethod(std::u16string_view name, std::span<const Value> arguments,
                                    BindingFlags flags) const {
  const auto methods = GetMethods(name, flags);
  auto matches = [&](const MethodDescriptor& method, bool exact) {
    const auto& parameters = method.Record()->parameterTypes;
    if (parameters.size() != arguments.size()) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const Type& parameter = parameters[i]();
      const bool ok = exact ? !arguments[i].IsEmpty() && &arguments[i].GetType() == &parameter
                            : Fits(arguments[i], parameter);
      if (!ok) return false;
    }
    return true;
  };
  for (const bool exact : {true, false}) {
    for (const MethodDescriptor& method : methods) {
      if (matches(method, exact)) return method;
    }
  }
  return MethodDescriptor();
}

// ---- Generic definitions and enumeration numbers ----------------------------------

std::u16string Type::GenericDefinitionFullName() const {
  return state_->genericDefinition.empty() ? fullName_ : state_->genericDefinition;
}

// A stored definition "A.B.C" gives "C"; without a dot the whole text is the name.
std::u16string Type::GenericDefinitionName() const {
  if (state_->genericDefinition.empty()) return name_;
  const auto dot = state_->genericDefinition.rfind(u'.');
  return dot == std::u16string::npos ? state_->genericDefinition
                                     : state_->genericDefinition.substr(dot + 1);
}

Value Type::EnumFromNumber(std::int64_t number) const {
  if (kind_ != TypeKind::Enum || state_->enumFromNumber == nullptr) {
    throw InvalidOperationException(u"The type " + fullName_ + u" is not an enumeration.");
  }
  const NumberShape shape = ShapeOf(*EnumUnderlyingType());
  bool fits = true;
  if (shape.bits > 0 && shape.bits < 64) {
    // A signed type loses one bit to the sign: SByte gives 1 << 7 = 128 and allows -128 to 127,
    // while Byte gives 1 << 8 = 256 and allows 0 to 255. The 64-bit types are kept out because
    // their limit does not fit in std::int64_t.
    const std::int64_t limit = std::int64_t{1} << (shape.bits - (shape.isSigned ? 1 : 0));
    fits = shape.isSigned ? number >= -limit && number < limit : number >= 0 && number < limit;
  }  // 64 bits: every number fits (for an unsigned type, as its bit pattern)
  if (!fits) {
    throw OverflowException(u"The number " + FromUtf8(std::to_string(number)) +
                            u" is outside the range of the enumeration " + fullName_ + u".");
  }
  return state_->enumFromNumber(number);
}

// Works only on a box of exactly this enumeration; a plain number or another enumeration gives
// nothing rather than an error. The type check must come before Get(), which returns an untyped
// pointer.
std::optional<std::int64_t> Type::EnumToNumber(const Value& value) const {
  if (kind_ != TypeKind::Enum || state_->enumToNumber == nullptr) return std::nullopt;
  const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&value.Data());
  if (box == nullptr || (*box)->TypeInfo() != *typeInfo_) return std::nullopt;
  return state_->enumToNumber((*box)->Get());
}

// ---- Name lookups -----------------------------------------------------------------

namespace {

// Collects matches under the lock, then sorts them by their module's order number outside it,
// keeping index order within a module. Find takes the first, so this order decides between equal
// full names in different modules.
std::vector<const Type*> Lookup(std::unordered_map<std::u16string, std::vector<TypeState*>>
                                    Catalogue::*index,
                                std::u16string_view name) {
  Catalogue& catalogue = Catalogue::Instance();
  catalogue.Announce();
  std::vector<std::pair<int, const Type*>> found;
  {
    std::lock_guard lock(catalogue.mutex);
    const auto& map = catalogue.*index;
    const auto it = map.find(std::u16string(name));
    if (it != map.end()) {
      for (const TypeState* state : it->second) found.emplace_back(state->module->order, &state->type);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Type*> result;
  result.reserve(found.size());
  for (const auto& entry : found) result.push_back(entry.second);
  return result;
}

std::u16string_view TrimSpaces(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// The position of the first ',' outside template arguments, or npos.
std::size_t TopLevelComma(std::u16string_view text) {
  // Commas between template arguments must not be taken for the one before the module name: in
  // "P<A, B>, M" only the comma before M is at depth 0.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'<' || text[i] == u'[') ++depth;
    if (text[i] == u'>' || text[i] == u']') --depth;
    if (text[i] == u',' && depth == 0) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace

const Type* Type::Find(std::u16string_view name) {
  if (TopLevelComma(name) != std::u16string_view::npos) return FindByQualifiedName(name);
  const auto found = FindByFullName(TrimSpaces(name));
  return found.empty() ? nullptr : found.front();
}

const Type* Type::FindByQualifiedName(std::u16string_view qualifiedName) {
  const std::size_t comma = TopLevelComma(qualifiedName);
  if (comma == std::u16string_view::npos) return nullptr;
  const std::u16string_view fullName = TrimSpaces(qualifiedName.substr(0, comma));
  // The module name ends at the next comma, so in "A.B, M, more" the lookup uses M and ignores the
  // rest.
  std::u16string_view moduleName = qualifiedName.substr(comma + 1);
  moduleName = TrimSpaces(moduleName.substr(0, moduleName.find(u',')));
  if (fullName.empty() || moduleName.empty()) return nullptr;
  const Calvaron::Framework::Module* module = Module::Find(moduleName);
  if (const Type* type = module != nullptr ? module->FindType(fullName) : nullptr) return type;
  // An instantiation of a class template belongs to whichever module first ran its
  // declaration, which can change with the compiler, the build or the program. Its full
  // name names it exactly, so a stored name still finds it in another module.
  if (fullName.find(u'<') != std::u16string_view::npos) {
    const auto found = FindByFullName(fullName);
    if (!found.empty()) return found.front();
  }
  return nullptr;
}

std::vector<const Type*> Type::FindByFullName(std::u16string_view fullName) {
  return Lookup(&Catalogue::byFullName, fullName);
}

std::vector<const Type*> Type::FindByName(std::u16string_view name) {
  return Lookup(&Catalogue::byName, name);
}

// Registers nothing and returns null for an unknown type, unlike TypeOfObject. The result may be a
// placeholder or, on the thread that is declaring the type, an unfinished entry; other threads
// wait until the declaration ends.
const Type* Type::FindByTypeInfo(const std::type_info& type) {
  Catalogue& catalogue = Catalogue::Instance();
  std::unique_lock lock(catalogue.mutex);
  for (;;) {
    const auto found = catalogue.byTypeInfo.find(std::type_index(type));
    if (found == catalogue.byTypeInfo.end()) return nullptr;
    TypeState* state = found->second;
    if (state->describing && state->describer != std::this_thread::get_id()) {
      catalogue.registered.wait(lock);
      continue;
    }
    return &state->type;
  }
}

// ---- Descriptors ------------------------------------------------------------------

namespace {

[[noreturn]] void ThrowNone(const char16_t* what) {
  throw InvalidOperationException(std::u16string(u"The descriptor names no ") + what + u".");
}

// The pointer to the declaring type's part of `object`, for member records.
void* SelfOf(const Detail::MemberRecord& record, const Object& object) {
  // fromObject converts the Object pointer to the declaring class, whose part may lie at another
  // address under multiple inheritance. Records receive a void*, so an unadjusted address would
  // make them read the wrong memory. A null result is reported as an object without that member.
  const TypeState& state = record.declaringType->State();
  void* self = state.fromObject != nullptr ? state.fromObject(const_cast<Object*>(&object))
                                           : nullptr;
  if (self == nullptr) {
    throw ArgumentException(u"The object of type " + object.GetType().FullName() +
                                u" has no member " + record.name + u" of type " +
                                record.declaringType->FullName() + u".",
                            u"component");
  }
  return self;
}

// The pointer to the declaring type's part of a value: an object or a box of exactly
// the declaring type.
const void* SelfOf(const Detail::MemberRecord& record, const Value& value) {
  if (value.IsEmpty()) throw ArgumentNullException(u"component");
  // A shared object may be of a derived class, since fromObject adjusts its pointer. A box gives a
  // raw pointer with nothing to adjust it, so its type has to equal the declaring type.
  if (const auto* object = value.TryGet<std::shared_ptr<Object>>()) {
    return SelfOf(record, **object);
  }
  if (const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&value.Data())) {
    if ((*box)->TypeInfo() == record.declaringType->TypeInfo()) return (*box)->Get();
  }
  throw ArgumentException(u"A value of type " + value.GetType().FullName() + u" has no member " +
                              record.name + u" of type " + record.declaringType->FullName() +
                              u".",
                          u"component");
}

[[noreturn]] void ThrowNotStatic(const Detail::MemberRecord& record) {
  throw InvalidOperationException(u"The member " + record.name + u" of " +
                                  record.declaringType->FullName() +
                                  u" is an instance member; it needs a target.");
}

}  // namespace

// Lookups that find nothing return a descriptor without a record. Accessors go through Checked(),
// so using such a descriptor throws InvalidOperationException instead of following a null pointer.
// The field, method and event versions below work alike.
const Detail::PropertyRecord& PropertyDescriptor::Checked() const {
  if (record_ == nullptr) ThrowNone(u"property");
  return *record_;
}
const std::u16string& PropertyDescriptor::Name() const { return Checked().name; }
const Type& PropertyDescriptor::PropertyType() const { return Checked().propertyType(); }
const Type& PropertyDescriptor::ComponentType() const { return *Checked().declaringType; }
// A property whose setter exists but is not public counts as read-only here, while CanWrite() is
// true and SetValue still runs the setter.
bool PropertyDescriptor::IsReadOnly() const {
  return !Checked().canWrite || !record_->setterPublic;
}
bool PropertyDescriptor::CanWrite() const { return Checked().canWrite; }
bool PropertyDescriptor::IsPublic() const { return Checked().isPublic; }
bool PropertyDescriptor::IsStatic() const { return Checked().isStatic; }
const AttributeList& PropertyDescriptor::Attributes() const { return Checked().attributes; }

Value PropertyDescriptor::GetValue(const Object& component) const {
  const auto& record = Checked();
  // A static property needs no target, so the component is ignored, whatever its type.
  if (record.isStatic) return record.Get(nullptr);
  return record.Get(SelfOf(record, component));
}
Value PropertyDescriptor::GetValue(const Value& component) const {
  const auto& record = Checked();
  if (record.isStatic) return record.Get(nullptr);
  return record.Get(SelfOf(record, component));
}
Value PropertyDescriptor::GetValue() const {
  const auto& record = Checked();
  if (!record.isStatic) ThrowNotStatic(record);
  return record.Get(nullptr);
}
void PropertyDescriptor::SetValue(Object& component, const Value& value) const {
  const auto& record = Checked();
  if (!record.canWrite) {
    throw NotSupportedException(u"The property " + record.name + u" of " +
                                record.declaringType->FullName() + u" is read-only.");
  }
  record.Set(record.isStatic ? nullptr : SelfOf(record, component), value);
}
void PropertyDescriptor::SetValue(const Value& value) const {
  const auto& record = Checked();
  // The target is checked first, so an instance property reports the missing target even if it is
  // also read-only.
  if (!record.isStatic) ThrowNotStatic(record);
  if (!record.canWrite) {
    throw NotSupportedException(u"The property " + record.name + u" of " +
                                record.declaringType->FullName() + u" is read-only.");
  }
  record.Set(nullptr, value);
}

const Detail::FieldRecord& FieldDescriptor::Checked() const {
  if (record_ == nullptr) ThrowNone(u"field");
  return *record_;
}
const std::u16string& FieldDescriptor::Name() const { return Checked().name; }
const Type& FieldDescriptor::FieldType() const { return Checked().fieldType(); }
const Type& FieldDescriptor::DeclaringType() const { return *Checked().declaringType; }
bool FieldDescriptor::IsPublic() const { return Checked().isPublic; }
bool FieldDescriptor::IsStatic() const { return Checked().isStatic; }
bool FieldDescriptor::IsReadOnly() const { return Checked().isReadOnly; }
const AttributeList& FieldDescriptor::Attributes() const { return Checked().attributes; }
Value FieldDescriptor::GetValue(const Object& target) const {
  const auto& record = Checked();
  if (record.isStatic) return record.Get(nullptr);
  return record.Get(SelfOf(record, target));
}
Value FieldDescriptor::GetValue(const Value& target) const {
  const auto& record = Checked();
  if (record.isStatic) return record.Get(nullptr);
  return record.Get(SelfOf(record, target));
}
Value FieldDescriptor::GetValue() const {
  const auto& record = Checked();
  if (!record.isStatic) ThrowNotStatic(record);
  return record.Get(nullptr);
}
// For a static field SelfOf is skipped, so the object passed in may be of any class.
void FieldDescriptor::SetValue(Object& target, const Value& value) const {
  const auto& record = Checked();
  record.Set(record.isStatic ? nullptr : SelfOf(record, target), value);
}
void FieldDescriptor::SetValue(const Value& value) const {
  const auto& record = Checked();
  if (!record.isStatic) ThrowNotStatic(record);
  record.Set(nullptr, value);
}

const Detail::MethodRecord& MethodDescriptor::Checked() const {
  if (record_ == nullptr) ThrowNone(u"method");
  return *record_;
}
const std::u16string& MethodDescriptor::Name() const { return Checked().name; }
const Type& MethodDescriptor::DeclaringType() const { return *Checked().declaringType; }
const Type& MethodDescriptor::ReturnType() const { return Checked().returnType(); }
std::vector<const Type*> MethodDescriptor::ParameterTypes() const {
  std::vector<const Type*> result;
  for (Detail::TypeGetter getter : Checked().parameterTypes) result.push_back(&getter());
  return result;
}
int MethodDescriptor::ParameterCount() const {
  return static_cast<int>(Checked().parameterTypes.size());
}
bool MethodDescriptor::IsPublic() const { return Checked().isPublic; }
bool MethodDescriptor::IsStatic() const { return Checked().isStatic; }
bool MethodDescriptor::IsConst() const { return Checked().isConst; }
const AttributeList& MethodDescriptor::Attributes() const { return Checked().attributes; }

namespace {
// Compares only the count, so that a wrong number of arguments is reported with the method's name
// before the record is invoked. The types of the arguments are not checked here.
void CheckArgumentCount(const Detail::MethodRecord& record, std::span<const Value> arguments) {
  if (arguments.size() != record.parameterTypes.size()) {
    throw ArgumentException(u"The method " + record.name + u" of " +
                                record.declaringType->FullName() + u" takes " +
                                FromUtf8(std::to_string(record.parameterTypes.size())) +
                                u" arguments, not " + FromUtf8(std::to_string(arguments.size())) +
                                u".",
                            u"arguments");
  }
}
}  // namespace

Value MethodDescriptor::Invoke(Object& target, std::span<const Value> arguments) const {
  const auto& record = Checked();
  CheckArgumentCount(record, arguments);
  return record.Invoke(record.isStatic ? nullptr : SelfOf(record, target), arguments);
}
Value MethodDescriptor::Invoke(const Value& target, std::span<const Value> arguments) const {
  const auto& record = Checked();
  CheckArgumentCount(record, arguments);
  if (record.isStatic) return record.Invoke(nullptr, arguments);
  // An object held by shared pointer may be changed, so const and non-const methods can both run
  // on it. The box handled below is shared as const data, and a method that modified it would
  // change the value for its other holders, hence the isConst test before const_cast drops the
  // qualifier.
  if (const auto* object = target.TryGet<std::shared_ptr<Object>>()) {
    return record.Invoke(SelfOf(record, **object), arguments);
  }
  const void* self = SelfOf(record, target);  // a box: only const members may run on it
  if (!record.isConst) {
    throw NotSupportedException(u"The method " + record.name +
                                u" changes its target and cannot run on a boxed value.");
  }
  return record.Invoke(const_cast<void*>(self), arguments);
}
Value MethodDescriptor::InvokeStatic(std::span<const Value> arguments) const {
  const auto& record = Checked();
  if (!record.isStatic) ThrowNotStatic(record);
  CheckArgumentCount(record, arguments);
  return record.Invoke(nullptr, arguments);
}

const Detail::EventRecord& EventDescriptor::Checked() const {
  if (record_ == nullptr) ThrowNone(u"event");
  return *record_;
}
const std::u16string& EventDescriptor::Name() const { return Checked().name; }
const Type& EventDescriptor::DeclaringType() const { return *Checked().declaringType; }
const Type& EventDescriptor::HandlerType() const { return Checked().handlerType(); }
bool EventDescriptor::IsPublic() const { return Checked().isPublic; }
bool EventDescriptor::IsStatic() const { return Checked().isStatic; }
const AttributeList& EventDescriptor::Attributes() const { return Checked().attributes; }
// For a static event the record gets null and the target is ignored. Otherwise the handler is
// attached through the declaring type's part of the object, and SelfOf throws if the object has no
// such part.
void EventDescriptor::AddHandler(Object& target, const Value& handler) const {
  const auto& record = Checked();
  record.AddHandler(record.isStatic ? nullptr : SelfOf(record, target), handler);
}
// Resolves the target by the same rule as AddHandler, so both calls hand the record the same
// pointer for the same object.
void EventDescriptor::RemoveHandler(Object& target, const Value& handler) const {
  const auto& record = Checked();
  record.RemoveHandler(record.isStatic ? nullptr : SelfOf(record, target), handler);
}

}  // namespace Calvaron::Framework
