/// @file
/// Domain object model and persistence.
///
/// - `DomainItemBase` (domainitembase.h, namespace `Calvaron::ObjectModel`): the base of
///   a program's domain objects: modification tracking, an item-level `Changed` event, an
///   update scope that collapses a batch of edits into one `Changed`, history-aware
///   setters; `ServiceEntityBase` and the entity-service contracts (entityservice.h).
/// - Identity and references: `IIdentifiable`, `IdentityMap`, `WeakIdentityMap`
///   (identitymap.h), repositories (repository.h), lazily loaded `EntityRelation`s
///   (entityrelation.h), `WReference`/`WReference2` (references.h, namespace
///   `Calvaron::Framework`).
/// - Identifiers: `IGuidGenerator` and its four generators, `GuidGenerators`,
///   `IdentifiedObject` (identifiers.h).
/// - Persistence: `ObjectSerializer` and `ObjectUtility` (objectserializer.h), data
///   providers and the `DataPortal` (dataportal.h, namespace `Calvaron::DataModel`),
///   `XmlObjectFile` and `SafeFileSave` (xmlobjectfile.h). Files are replaced through a
///   temporary file in the same directory, so a failed save never loses the old file.
///
/// @code
/// class Customer : public Calvaron::ObjectModel::DomainItemBase {
///  public:
///   const std::u16string& Name() const { return name_; }
///   void SetName(std::u16string v) { SetProperty(u"Name", name_, std::move(v)); }
///  private:
///   std::u16string name_;
/// };
/// CALVARON_TYPE(Customer, u"Shop.Customer") {
///   type.Base<DomainItemBase>().Property(u"Name", &Customer::Name, &Customer::SetName);
/// }
/// XmlObjectFile<Customer>::Save(customer, u"customer.xml");  // backup kept until written
/// @endcode
#pragma once

#include <calvaron/platform.h>

#include <calvaron/objectmodel/dataportal.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/objectmodel/entityrelation.h>
#include <calvaron/objectmodel/entityservice.h>
#include <calvaron/objectmodel/identifiers.h>
#include <calvaron/objectmodel/identitymap.h>
#include <calvaron/objectmodel/objectserializer.h>
#include <calvaron/objectmodel/references.h>
#include <calvaron/objectmodel/repository.h>
#include <calvaron/objectmodel/xmlobjectfile.h>
