#include <calvaron/reflection/defaultobject.h>

#include "demangle.h"
#include "oncetable.h"

#include <typeindex>

namespace Calvaron::Framework::Detail {

namespace {

// One table for every module: a plug-in's DefaultObject<T> finds the instance the
// program made. The table is never destroyed, so instances stay usable during exit.
OnceTable<std::type_index, void*>& Instances() {
  static auto* const table = new OnceTable<std::type_index, void*>();
  return *table;
}

}  // namespace

void* SharedInstance(const std::type_info& holder, const std::type_info& instanceType,
                     void* (*make)()) {
  return Instances().GetOrMake(
      std::type_index(holder), make, [](void* made) { return made != nullptr; },
      [&] {
        return u"The shared instance of " + ReadableTypeName(instanceType) +
               u" is used by its own construction.";
      });
}

}  // namespace Calvaron::Framework::Detail
