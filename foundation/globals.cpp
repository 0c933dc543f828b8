#include <calvaron/foundation/globals.h>

#include <calvaron/platform/exceptions.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Calvaron::Framework {

namespace {

std::shared_ptr<ILogger> MakeConsoleLogger() {
  return std::make_shared<TextWriterLogger>(std::make_shared<ConsoleWriter>());
}

struct LoggerSlot {
  std::mutex mutex;
  // Logging works before any SetLogger call, and SetLogger rejects null, so the slot always holds
  // a logger.
  std::shared_ptr<ILogger> logger = MakeConsoleLogger();
};

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Object>> objects;
  std::unordered_map<std::type_index, std::shared_ptr<Object>> map;
  // The types whose map entry records that the list held no object of them (a null
  // entry), with the test that tells whether an object is one.
  std::unordered_map<std::type_index, Detail::GlobalsTypeTest> misses;

  Registry() {
    // A second console logger, separate from the one in LoggerSlot; SetLogger does not touch it.
    objects.push_back(std::dynamic_pointer_cast<Object>(MakeConsoleLogger()));
  }

  // Compares with Equals, not by pointer, so an equal object counts as already listed. Equals runs
  // under the registry mutex and must not call back into Globals, as std::mutex is not recursive.
  bool Contains(const Object& value) const {
    return std::any_of(objects.begin(), objects.end(),
                       [&](const std::shared_ptr<Object>& o) { return o->Equals(value); });
  }

  std::shared_ptr<Object> First(Detail::GlobalsTypeTest test) const {
    for (const auto& o : objects) {
      if (test(*o)) return o;
    }
    return nullptr;
  }

  // Appends to the list. A recorded miss of a type that `value` is one of no longer
  // holds, so its entry goes and the next Get looks at the list again.
  void Append(std::shared_ptr<Object> value) {
    for (auto miss = misses.begin(); miss != misses.end();) {
      if (miss->second(*value)) {
        map.erase(miss->first);
        miss = misses.erase(miss);
      } else {
        ++miss;
      }
    }
    objects.push_back(std::move(value));
  }
};

// Both are made on first use and never destroyed, so code running during the
// destruction of other statics can still log and look objects up.
LoggerSlot& TheLoggerSlot() {
  static auto* slot = new LoggerSlot();
  return *slot;
}

Registry& TheRegistry() {
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

std::shared_ptr<ILogger> Globals::Logger() {
  auto& slot = TheLoggerSlot();
  std::lock_guard lock(slot.mutex);
  return slot.logger;
}

void Globals::SetLogger(std::shared_ptr<ILogger> logger) {
  if (!logger) throw ArgumentNullException(u"logger");
  auto& slot = TheLoggerSlot();
  {
    std::lock_guard lock(slot.mutex);
    slot.logger.swap(logger);
  }
  // The previous logger is released here, outside the lock.
}

std::vector<std::shared_ptr<Object>> Globals::Objects() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.objects;
}

std::unordered_map<std::type_index, std::shared_ptr<Object>> Globals::TypeMap() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.map;
}

std::shared_ptr<Object> Globals::CheckObject(std::shared_ptr<Object> object, bool present) {
  if (!present) throw ArgumentNullException(u"value");
  // Kept apart from the missing value above: here a value was given, but there is no Object to
  // register.
  if (!object) {
    throw ArgumentException(u"Only objects derived from Object can be registered.", u"value");
  }
  return object;
}

std::shared_ptr<Object> Globals::GetEntry(std::type_index type, Detail::GlobalsTypeTest test) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (const auto found = registry.map.find(type); found != registry.map.end()) {
    return found->second;
  }
  auto first = registry.First(test);
  registry.map.emplace(type, first);
  if (first == nullptr) registry.misses.emplace(type, test);
  return first;
}

std::shared_ptr<Object> Globals::FindFirstEntry(Detail::GlobalsTypeTest test) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.First(test);
}

void Globals::RegisterEntry(std::type_index type, std::shared_ptr<Object> value) {
  auto& registry = TheRegistry();
  std::shared_ptr<Object> previous;  // released after the lock
  std::lock_guard lock(registry.mutex);
  if (const auto found = registry.map.find(type);
      found != registry.map.end() && found->second == value) {
    return;
  }
  if (!registry.Contains(*value)) registry.Append(value);
  registry.misses.erase(type);
  previous = std::exchange(registry.map[type], std::move(value));
}

void Globals::AddObjectEntry(std::shared_ptr<Object> value) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (!registry.Contains(*value)) registry.Append(std::move(value));
}

void Globals::UnregisterType(std::type_index type, Detail::GlobalsTypeTest test) {
  auto& registry = TheRegistry();
  std::vector<std::shared_ptr<Object>> removed;  // released after the lock
  std::lock_guard lock(registry.mutex);
  if (const auto found = registry.map.find(type); found != registry.map.end()) {
    removed.push_back(std::move(found->second));
    registry.map.erase(found);
  }
  registry.misses.erase(type);
  auto& objects = registry.objects;
  const auto kept = std::stable_partition(objects.begin(), objects.end(),
                                          [&](const std::shared_ptr<Object>& o) { return !test(*o); });
  std::move(kept, objects.end(), std::back_inserter(removed));
  objects.erase(kept, objects.end());
}

void Globals::UnregisterValue(std::type_index type, const std::shared_ptr<Object>& value) {
  auto& registry = TheRegistry();
  std::shared_ptr<Object> removed;  // released after the lock
  std::shared_ptr<Object> removedEntry;
  std::lock_guard lock(registry.mutex);
  auto& objects = registry.objects;
  const auto found = std::find_if(objects.begin(), objects.end(),
                                  [&](const std::shared_ptr<Object>& o) { return o->Equals(*value); });
  if (found != objects.end()) {
    removed = std::move(*found);
    objects.erase(found);
  }
  // Stricter than the list search above: the entry goes only if it holds this very pointer, not
  // merely an equal object.
  if (const auto entry = registry.map.find(type);
      entry != registry.map.end() && entry->second == value) {
    removedEntry = std::move(entry->second);
    registry.map.erase(entry);
  }
}

}  // namespace Calvaron::Framework
