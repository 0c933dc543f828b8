// Key identity for KeyMatchers and the out-of-line destructors of the key interfaces.
#include <calvaron/collections/keymatchers.h>

#include <memory>
#include <variant>

namespace Calvaron::Framework::Collections {

IUniqueKey::~IUniqueKey() = default;
IItemsHolder::~IItemsHolder() = default;

bool KeyMatchers::SameKey(const Value& a, const Value& b) {
  if (a.IsEmpty() || b.IsEmpty() || a.Kind() != b.Kind()) return false;
  if (const auto* object = std::get_if<std::shared_ptr<Object>>(&a.Data())) {
    return *object == std::get<std::shared_ptr<Object>>(b.Data());
  }
  if (const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&a.Data())) {
    return *box == std::get<std::shared_ptr<const Detail::ValueBox>>(b.Data());
  }
  // Inline values have no identity of their own: equal values are the same key.
  return Value::Equals(a, b);
}

}  // namespace Calvaron::Framework::Collections
