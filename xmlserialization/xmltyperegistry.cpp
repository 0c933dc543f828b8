// XmlTypeRegistry and TypeUtility: the names by which XML lists find item types.

#include <calvaron/reflection/defaultobject.h>
#include <calvaron/xmlserialization/typeutility.h>
#include <calvaron/xmlserialization/xmltyperegistry.h>

#include <calvaron/platform/module.h>

namespace Calvaron::Framework::XmlSerialization {

XmlTypeRegistry::XmlTypeRegistry() = default;
XmlTypeRegistry::~XmlTypeRegistry() = default;

// The registry that the list code asks both when writing and when reading, so a type has to be
// registered here to do without a wrapper.
std::shared_ptr<XmlTypeRegistry> XmlTypeRegistry::Default() {
  return DefaultObject<XmlTypeRegistry>::Default();
}

void XmlTypeRegistry::Register(const Type& type) {
  std::lock_guard lock(mutex_);
  // The key is the short name, so two types with equal names in different namespaces collide: the
  // first stays and the second throws, as does registering one type twice. Only the address is
  // stored, so the type must outlive the registry.
  if (!types_.try_emplace(type.Name(), &type).second) {
    throw ArgumentException(u"A type named '" + type.Name() + u"' is registered already.", u"type");
  }
}

void XmlTypeRegistry::RegisterSubclassesOf(const Type& baseType) {
  // Looks only in the module of the base type and leaves out the base itself. A name clash throws
  // midway, and the types registered before it stay.
  for (const Type* type : baseType.Module().Types()) {
    if (type != &baseType && type->IsSubclassOf(baseType)) Register(*type);
  }
}

bool XmlTypeRegistry::IsRegistered(const Value& value) const {
  return !value.IsEmpty() && IsRegistered(value.GetType());
}

bool XmlTypeRegistry::IsRegistered(const Type& type) const {
  std::lock_guard lock(mutex_);
  const auto found = types_.find(type.Name());
  // The name alone is not enough: a different type of the same name must not count as registered.
  return found != types_.end() && found->second == &type;
}

const Type* XmlTypeRegistry::Resolve(std::u16string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = types_.find(std::u16string(name));
  return found == types_.end() ? nullptr : found->second;
}

std::unordered_map<std::u16string, const Type*> XmlTypeRegistry::Types() const {
  std::lock_guard lock(mutex_);
  // A copy made under the lock, so the caller can walk it while others register types.
  return types_;
}

std::u16string TypeUtility::GetQualifiedName(const Type& type) {
  std::u16string moduleName = type.Module().FullName();
  // Keeps only the part of the module name before the marker, when there is one.
  const std::size_t marker = moduleName.find(ModuleNameMarker);
  if (marker != std::u16string::npos) moduleName.resize(marker);
  std::u16string name = type.FullName();
  name += Separator;
  name += moduleName;
  return name;
}

// Turns every exception into null, so ResolveItemType can treat a bad name in a document like an
// unknown one.
const Type* TypeUtility::ResolveQualifiedName(std::u16string_view qualifiedName) noexcept {
  try {
    // Surrounding white space is no part of a name.
    while (!qualifiedName.empty() && qualifiedName.front() == u' ') qualifiedName.remove_prefix(1);
    while (!qualifiedName.empty() && qualifiedName.back() == u' ') qualifiedName.remove_suffix(1);
    if (qualifiedName.empty()) return nullptr;
    return Type::Find(qualifiedName);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace Calvaron::Framework::XmlSerialization
