/// @file
/// Entity services and bulk operations: the typed `IEntityService<T>`,
/// `EntityServiceBase<T>`, `IOrdered` and `EntityCollections`.
///
/// An entity service binds entities to the code that saves them: `Register` sets the
/// entity's `Service`, after which a `ServiceEntityBase` counts its changes as
/// modifications and `Save()` goes through the service.
///
/// @code
/// class CustomerService : public EntityServiceBase<Customer> {
///  public:
///   void Save(const std::shared_ptr<Customer>& c) override { store_.Put(*c);
///   c->SetIsModified(false); }
///  private:
///   Store store_;
/// };
/// auto service = std::make_shared<CustomerService>();
/// customer->SaveWith(service);       // registers, then saves
/// @endcode
///
/// Services and the bulk operations belong to the thread of their entities.
#pragma once

#include <calvaron/history/modifiable.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <limits>
#include <memory>
#include <type_traits>

namespace Calvaron::ObjectModel {

/// A service that saves entities of type `T`.
template <class T>
class IEntityService {
 public:
  virtual ~IEntityService() = default;
  /// Binds `entity` to this service.
  virtual void Register(const std::shared_ptr<T>& entity) = 0;
  /// Stores `entity`.
  virtual void Save(const std::shared_ptr<T>& entity) = 0;

 protected:
  IEntityService() = default;
  IEntityService(const IEntityService&) = default;
  IEntityService& operator=(const IEntityService&) = default;
};

/// The base of entity services for `T`, an `IServiceEntity`. `Register` binds the entity
/// to this service; `Save` is left to subclasses; the untyped forms convert the entity
/// to `T` (`RegisterObject`, `SaveObject`). Made with `std::make_shared` (the service hands
/// entities a `std::shared_ptr` to itself).
template <class T>
class EntityServiceBase : public Framework::Object,
                          public IEntityService<T>,
                          public IEntityService<> {
  static_assert(std::is_base_of_v<IServiceEntity, T>, "T must be an IServiceEntity");

 public:
  ~EntityServiceBase() override = default;

  /// Sets the entity's `Service` to this service.
  /// @throws ArgumentNullException for a null entity; InvalidOperationException when the
  /// service is not owned by a `std::shared_ptr`.
  void Register(const std::shared_ptr<T>& entity) override {
    if (entity == nullptr) throw Framework::ArgumentNullException(u"entity");
    auto self = weak_from_this().lock();
    if (self == nullptr) {
      throw Framework::InvalidOperationException(
          u"An entity service must be owned by a std::shared_ptr to register entities.");
    }
    static_cast<IServiceEntity&>(*entity).SetService(
        std::shared_ptr<IEntityService<>>(self, static_cast<IEntityService<>*>(this)));
  }
  /// `Register` of the entity as a `T` (the untyped form).
  /// @throws ArgumentNullException for null; InvalidCastException when it is not a `T`.
  void RegisterObject(const std::shared_ptr<Framework::Object>& entity) override {
    Register(Cast(entity));
  }
  /// `Save` of the entity as a `T`; errors as `RegisterObject`.
  void SaveObject(const std::shared_ptr<Framework::Object>& entity) override {
    this->Save(Cast(entity));
  }

 protected:
  EntityServiceBase() = default;

 private:
  static std::shared_ptr<T> Cast(const std::shared_ptr<Framework::Object>& entity) {
    if (entity == nullptr) throw Framework::ArgumentNullException(u"entity");
    auto typed = std::dynamic_pointer_cast<T>(entity);
    if (typed == nullptr) {
      throw Framework::InvalidCastException(u"The entity is not of the service's entity type.");
    }
    return typed;
  }
};

/// An entity with a position among its siblings.
class CALVARON_API IOrdered {
 public:
  virtual ~IOrdered();
  /// The position.
  virtual int Order() const = 0;
  /// Sets the position.
  virtual void SetOrder(int value) = 0;

 protected:
  IOrdered() = default;
  IOrdered(const IOrdered&) = default;
  IOrdered& operator=(const IOrdered&) = default;
};

CALVARON_TYPE(IOrdered, u"Calvaron.ObjectModel.IOrdered") {
  type.Property(u"Order", &IOrdered::Order, &IOrdered::SetOrder);
}

/// Bulk operations over sequences of entities. Every source is a range of (raw or
/// smart) pointers; null elements are skipped.
class EntityCollections {
 public:
  EntityCollections() = delete;

  /// Sets `Order` to 0, 1, 2, ... in the order of `items` (pointers to `IOrdered`
  /// implementations; null ones are skipped without taking a number).
  /// @throws OverflowException beyond `INT_MAX` items, before numbering the next one.
  template <class R>
  static void Renumber(R&& items) {
    int order = 0;
    bool full = false;
    for (auto&& item : items) {
      if (item == nullptr) continue;
      if (full) throw Framework::OverflowException(u"Too many items to number.");
      static_cast<IOrdered&>(*item).SetOrder(order);
      if (order == std::numeric_limits<int>::max()) {
        full = true;
      } else {
        ++order;
      }
    }
  }
  /// Sets `IsModified` to false on every item (pointers to `IModifiable`
  /// implementations, such as domain items).
  template <class R>
  static void ClearModified(R&& items) {
    for (auto&& item : items) {
      if (item != nullptr)
        static_cast<Framework::ComponentModel::IModifiable&>(*item).SetIsModified(false);
    }
  }
};

}  // namespace Calvaron::ObjectModel
