/// @file
/// `Attribute`: the base of the small typed objects attached to catalogue entries.
///
/// Types, their members and modules carry attributes: an XML-ignore marker on a
/// property, an element name on a type, a type identifier, exported types on a module.
/// An attribute kind is a class deriving from `Attribute`, declared by whichever part of
/// the library or program needs it; lookups find attributes by kind, derived kinds
/// included.
///
/// @code
/// struct ElementNameAttribute : Attribute {
///   explicit ElementNameAttribute(std::u16string name) : Name(std::move(name)) {}
///   std::u16string Name;
/// };
/// // in a type declaration:  type.Attributes(ElementNameAttribute(u"person"));
/// if (auto* a = TypeOf<Person>().GetAttribute<ElementNameAttribute>()) use(a->Name);
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <memory>
#include <vector>

namespace Calvaron::Framework {

/// Base of attribute kinds. Attributes are immutable once attached and are shared
/// between threads; derived kinds keep their data in public fields or const members.
class CALVARON_API Attribute {
 public:
  virtual ~Attribute();

 protected:
  Attribute() = default;
  Attribute(const Attribute&) = default;
  Attribute& operator=(const Attribute&) = default;
};

/// On a property: whether property browsers and grids show it. A property without this
/// attribute is browsable; `BrowsableAttribute(false)` hides plumbing such as update
/// scopes and loading flags from the user.
class CALVARON_API BrowsableAttribute : public Attribute {
 public:
  /// An attribute saying whether the property is shown.
  explicit BrowsableAttribute(bool browsable) noexcept : browsable_(browsable) {}
  ~BrowsableAttribute() override;

  /// True when property browsers show the property.
  bool Browsable() const noexcept { return browsable_; }

 private:
  bool browsable_;
};

/// The attributes attached to one catalogue entry, in declaration order.
using AttributeList = std::vector<std::shared_ptr<const Attribute>>;

namespace Detail {

/// The first attribute of kind `A` (derived kinds included) in `list`, or null.
template <class A>
const A* FindAttribute(const AttributeList& list) noexcept {
  for (const auto& attribute : list) {
    if (const auto* found = dynamic_cast<const A*>(attribute.get())) return found;
  }
  return nullptr;
}

/// Every attribute of kind `A` (derived kinds included) in `list`, in order.
template <class A>
std::vector<const A*> FindAttributes(const AttributeList& list) {
  std::vector<const A*> result;
  for (const auto& attribute : list) {
    if (const auto* found = dynamic_cast<const A*>(attribute.get())) result.push_back(found);
  }
  return result;
}

}  // namespace Detail
}  // namespace Calvaron::Framework
