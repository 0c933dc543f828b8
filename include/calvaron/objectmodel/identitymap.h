/// @file
/// `IIdentifiable<T>` and the identity maps: `IIdentityMap<TId, TEntity>`, the strong
/// `IdentityMap` and the weak `WeakIdentityMap`.
///
/// An identity map keeps one in-memory instance per identifier. `IdentityMap` keeps its
/// entities alive; `WeakIdentityMap` (what repositories use by default) holds them weakly,
/// so an entity nobody uses any more disappears and reads as absent.
///
/// @code
/// auto map = std::make_shared<WeakIdentityMap<int, Customer>>();
/// auto ada = std::make_shared<Customer>();
/// map->Add(1, ada);
/// assert(map->Get(1) == ada);
/// ada.reset();                         // the last holder lets go
/// assert(map->Get(1) == nullptr);
/// auto bob = map->Get(1, std::make_shared<Customer>());   // maps and returns the new one
/// @endcode
///
/// Entries whose entity has gone stay in a weak map until they are replaced, removed or
/// cleared. Maps belong to one thread; subscribing to `EntityMapped` is safe from any
/// thread.
#pragma once

#include <calvaron/collections/exdictionary.h>
#include <calvaron/objectmodel/references.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <memory>
#include <utility>

namespace Calvaron::ObjectModel {

/// An entity that reports its own identifier.
template <class T>
class IIdentifiable {
 public:
  virtual ~IIdentifiable() = default;
  /// The identifier.
  virtual T ID() const = 0;

 protected:
  IIdentifiable() = default;
  IIdentifiable(const IIdentifiable&) = default;
  IIdentifiable& operator=(const IIdentifiable&) = default;
};

/// A map from identifiers to entity instances.
template <class TId, class TEntity>
class IIdentityMap {
 public:
  virtual ~IIdentityMap() = default;

  /// Raised by `Add` after mapping; sender: the map, data: the entity just added (may
  /// be null).
  Framework::Event<std::shared_ptr<TEntity>> EntityMapped;

  /// Maps `id` to `entity`, replacing an earlier mapping, then raises `EntityMapped`.
  virtual void Add(const TId& id, const std::shared_ptr<TEntity>& entity) = 0;
  /// The mapped entity, or null (also when a weakly held entity has gone).
  virtual std::shared_ptr<TEntity> Get(const TId& id) const = 0;
  /// The mapped entity when there is one; otherwise `Add(id, entity)` and `entity`.
  virtual std::shared_ptr<TEntity> Get(const TId& id, const std::shared_ptr<TEntity>& entity) = 0;
  /// Forgets the mapping of `id`; nothing when there is none.
  virtual void Remove(const TId& id) = 0;
  /// Forgets every mapping, raising nothing.
  virtual void Clear() = 0;

 protected:
  IIdentityMap() = default;
  IIdentityMap(const IIdentityMap&) = delete;
  IIdentityMap& operator=(const IIdentityMap&) = delete;
};

namespace Detail {

/// The identity map over a dictionary whose values hold the entities as `TStored`: a
/// `std::shared_ptr<TEntity>` (strong) or a `WReference<TEntity>` (weak). The base of
/// `IdentityMap` and `WeakIdentityMap`.
template <class TId, class TEntity, class TStored>
class IdentityMapOf : public Framework::Object, public IIdentityMap<TId, TEntity> {
 public:
  ~IdentityMapOf() override = default;

  void Add(const TId& id, const std::shared_ptr<TEntity>& entity) override {
    entityMap.SetItem(id, TStored(entity));
    std::shared_ptr<TEntity> mapped = entity;
    this->EntityMapped.Raise(this, mapped);
  }
  std::shared_ptr<TEntity> Get(const TId& id) const override {
    return Target(entityMap.TryGetValue(id));
  }
  std::shared_ptr<TEntity> Get(const TId& id, const std::shared_ptr<TEntity>& entity) override {
    if (auto mapped = Get(id); mapped != nullptr) return mapped;
    Add(id, entity);
    return entity;
  }
  void Remove(const TId& id) override { entityMap.TryRemove(id); }
  void Clear() override { entityMap.Clear(); }

  /// The number of entries (in a weak map, gone entities included).
  int Count() const noexcept { return entityMap.Count(); }

 protected:
  IdentityMapOf() = default;

  /// The entries.
  Framework::Collections::ExDictionary<TId, TStored> entityMap;

 private:
  static std::shared_ptr<TEntity> Target(std::shared_ptr<TEntity> entity) noexcept { return entity; }
  static std::shared_ptr<TEntity> Target(const Framework::WReference<TEntity>& entity) {
    return entity.Target();
  }
};

}  // namespace Detail

/// Maps identifiers to entities and keeps the entities alive. Made with
/// `std::make_shared`.
template <class TId, class TEntity>
class IdentityMap : public Detail::IdentityMapOf<TId, TEntity, std::shared_ptr<TEntity>> {
 public:
  IdentityMap() = default;
  ~IdentityMap() override = default;
};

/// Maps identifiers to entities held weakly (see the file overview): `Add` stores a weak
/// reference to the entity (an absent one for null), and `Count` includes entries whose
/// entity has gone. Made with `std::make_shared`.
template <class TId, class TEntity>
class WeakIdentityMap : public Detail::IdentityMapOf<TId, TEntity, Framework::WReference<TEntity>> {
 public:
  WeakIdentityMap() = default;
  ~WeakIdentityMap() override = default;
};

}  // namespace Calvaron::ObjectModel
