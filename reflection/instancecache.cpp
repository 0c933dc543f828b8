/*
 * Keeps one created object per type through a OnceTable whose key is the address of the Type, so
 * the same Type object must be passed to hit the same entry. An empty result goes back to the
 * caller but is not stored, and the next request creates again.
 */
#include <calvaron/reflection/instancecache.h>

#include "oncetable.h"

namespace Calvaron::Framework {

struct InstanceCache::Table {
  Detail::OnceTable<const Type*, Value> instances;
};

InstanceCache::InstanceCache() : table_(std::make_unique<Table>()) {}

InstanceCache::~InstanceCache() = default;

Value InstanceCache::GetOrCreate(const Type& type) {
  return table_->instances.GetOrMake(
      &type, [&] { return type.CreateInstance(); },
      [](const Value& made) { return !made.IsEmpty(); },
      [&] {
        return u"The cached instance of " + type.FullName() +
               u" is asked for by its own construction.";
      });
}

Value InstanceCache::Find(const Type& type) {
  // A type with no kept instance reads as an empty Value, as does one this thread is still
  // creating.
  return table_->instances.Find(&type).value_or(Value());
}

}  // namespace Calvaron::Framework
