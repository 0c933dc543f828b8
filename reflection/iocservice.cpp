#include <calvaron/platform/text.h>
#include <calvaron/reflection/iocservice.h>

#include "oncetable.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Services {

namespace {

struct Registration {
  std::uint64_t order = 0;  // first registration of the service type, for the listing
  std::shared_ptr<IServiceCreator> creator;
};

// The mutex guards creators and nextOrder; instances does its own locking and is used without it.
struct LocatorState {
  std::mutex mutex;
  std::unordered_map<const Type*, Registration> creators;
  std::uint64_t nextOrder = 0;
  Detail::OnceTable<const Type*, std::shared_ptr<Object>> instances;
};

// Never destroyed: services may be asked for from static destructors and exit handlers.
LocatorState& State() {
  static auto* const state = new LocatorState();
  return *state;
}

void SetCreator(const Type& serviceType, std::shared_ptr<IServiceCreator> creator) {
  LocatorState& state = State();
  std::lock_guard lock(state.mutex);
  // A repeated registration finds the existing entry and keeps its order number, so the service
  // holds its place in the listing while its creator changes.
  auto [where, added] = state.creators.try_emplace(&serviceType);
  if (added) where->second.order = state.nextOrder++;
  where->second.creator = std::move(creator);
}

}  // namespace

IServiceCreator::~IServiceCreator() = default;

// Inside this class Type names the data member, which hides the type of that name, hence the
// qualified Framework::Type in the parameter.
std::shared_ptr<Object> TypeServiceCreator::Create(const Framework::Type& serviceType) {
  (void)serviceType;
  if (Type == nullptr) {
    throw InvalidOperationException(u"The type service creator has no implementation type.");
  }
  return Type->CreateObject();
}

std::u16string TypeServiceCreator::Describe() const {
  return u"type " + (Type != nullptr ? Type->FullName() : std::u16string(u"(none)"));
}

std::shared_ptr<Object> DelegateServiceCreator::Create(const Framework::Type& serviceType) {
  (void)serviceType;
  if (!Creator) {
    throw InvalidOperationException(u"The delegate service creator has no function.");
  }
  return Creator();
}

std::u16string DelegateServiceCreator::Describe() const { return u"creation function"; }

void IocService::Register(const Type& serviceType, const Type& implementationType) {
  // Not checked here: Get makes the object and checks it, raising what the type cannot
  // make and an invalid-cast error for an object that is not a service object.
  SetCreator(serviceType, std::make_shared<TypeServiceCreator>(implementationType));
}

void IocService::Register(const Type& serviceType,
                          DelegateServiceCreator::CreatorFunction creator) {
  if (!creator) throw ArgumentNullException(u"creator");
  SetCreator(serviceType, std::make_shared<DelegateServiceCreator>(std::move(creator)));
}

std::shared_ptr<Object> IocService::Create(const Type& serviceType) {
  std::shared_ptr<IServiceCreator> creator;
  {
    LocatorState& state = State();
    std::lock_guard lock(state.mutex);
    if (auto found = state.creators.find(&serviceType); found != state.creators.end()) {
      // Copying the shared pointer keeps the creator alive after the lock is released, even if
      // another thread replaces the registration meanwhile.
      creator = found->second.creator;
    }
  }
  // The creator runs outside the lock: it may register or ask for other services.
  if (creator) return creator->Create(serviceType);
  // Only concrete classes derived from Object can be service objects; an interface
  // without a registration has no service.
  if (!serviceType.IsClass() || serviceType.IsAbstract()) return nullptr;
  return serviceType.CreateObject();
}

// The create function runs at most once per service type as long as it returns an object; a null
// result is handed back but not kept, so a later registration can still supply the service.
std::shared_ptr<Object> IocService::Instance(const Type& serviceType,
                                             std::shared_ptr<Object> (*create)(const Type&)) {
  return State().instances.GetOrMake(
      &serviceType, [&] { return create(serviceType); },
      [](const std::shared_ptr<Object>& made) { return made != nullptr; },
      [&] {
        return u"The shared service " + serviceType.FullName() +
               u" is asked for by its own construction.";
      });
}

void IocService::ThrowNotAService(const Object& made, const Type& serviceType) {
  throw InvalidCastException(u"The service object of type " + made.GetType().FullName() +
                             u" is not a " + serviceType.FullName() + u".");
}

// Describe is called on the creators while the state mutex is held, so an implementation of it
// must not call back into IocService, or it would deadlock.
std::u16string IocService::Description() {
  std::vector<std::pair<std::uint64_t, std::u16string>> lines;
  {
    LocatorState& state = State();
    std::lock_guard lock(state.mutex);
    lines.reserve(state.creators.size());
    for (const auto& [type, registration] : state.creators) {
      lines.emplace_back(registration.order,
                         type->FullName() + u" => " + registration.creator->Describe());
    }
  }
  // The map has no useful order, so lines are sorted by registration number. These numbers are
  // unique, so the text half of the pair never decides.
  std::sort(lines.begin(), lines.end());
  const std::u16string heading = u"---- IocService registrations ----\n";
  std::u16string text = heading;
  text += ToText(static_cast<std::int64_t>(lines.size()));
  text += lines.size() == 1 ? u" registration\n" : u" registrations\n";
  for (const auto& line : lines) {
    text += u"  ";
    text += line.second;
    text += u'\n';
  }
  text += heading;
  return text;
}

}  // namespace Calvaron::Framework::Services
