/// @file
/// Repositories: `IRepository<T, TId>` and its untyped form `IRepository<>`,
/// `RepositoryBase<T, TId>` (an identity map in front of an abstract storage) and the
/// query interfaces `ISQLQueryable<T>` and `ILinqQueryable<T>` / `ILinqQueryable<>`.
///
/// `Find` answers from the identity map while the entity is alive there and otherwise
/// loads it from storage and maps it under the identifier the entity itself reports:
///
/// @code
/// class CustomerRepository : public RepositoryBase<Customer, int> {
///  protected:
///   std::shared_ptr<Customer> GetFromStorage(const int& id) override { return db_.Load(id); }
///  public:
///   void Save(const std::shared_ptr<Customer>& c) override { db_.Store(*c); OnSave(c); }
///   void Delete(const std::shared_ptr<Customer>& c) override { db_.Erase(c->ID()); OnDelete(c); }
/// };
/// auto repository = std::make_shared<CustomerRepository>();
/// auto a = repository->Find(7);
/// auto b = repository->Find(7);        // the same instance while `a` lives
/// @endcode
///
/// Repositories belong to one thread; subscribing to `EntityMapped` is safe from any
/// thread.
#pragma once

#include <calvaron/collections/sequence.h>
#include <calvaron/objectmodel/identitymap.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace Calvaron::ObjectModel {

/// A repository of `T`s identified by `TId`; `IRepository<>` is the untyped form.
template <class T = void, class TId = void>
class IRepository {
 public:
  virtual ~IRepository() = default;

  /// Stores `item`.
  virtual void Save(const std::shared_ptr<T>& item) = 0;
  /// Removes `item` from storage.
  virtual void Delete(const std::shared_ptr<T>& item) = 0;
  /// The entity with `id`, or null.
  virtual std::shared_ptr<T> Find(const TId& id) = 0;
  /// Every entity; what an implementation without such a query returns is its own
  /// choice (the base returns the empty sequence).
  virtual Framework::Collections::Sequence<std::shared_ptr<T>> GetAll() = 0;

 protected:
  IRepository() = default;
  IRepository(const IRepository&) = default;
  IRepository& operator=(const IRepository&) = default;
};

/// The untyped repository: items and identifiers as `Value`s. The members carry the
/// suffix `Value` so that one class can implement both forms.
template <>
class IRepository<void, void> {
 public:
  virtual ~IRepository() = default;

  /// Stores `item`. @throws InvalidCastException when it is not of the entity type.
  virtual void SaveValue(const Framework::Value& item) = 0;
  /// Removes `item`. @throws InvalidCastException as above.
  virtual void DeleteValue(const Framework::Value& item) = 0;
  /// The entity with `id`, or the empty value. @throws InvalidCastException for an
  /// identifier of another type.
  virtual Framework::Value FindValue(const Framework::Value& id) = 0;
  /// Every entity.
  virtual Framework::Collections::Sequence<Framework::Value> GetAllValues() = 0;

 protected:
  IRepository() = default;
  IRepository(const IRepository&) = default;
  IRepository& operator=(const IRepository&) = default;
};

/// A repository that can answer SQL statements. No implementation in the library.
template <class T>
class ISQLQueryable {
 public:
  virtual ~ISQLQueryable() = default;
  /// The entities the statement selects.
  virtual Framework::Collections::Sequence<std::shared_ptr<T>> QueryBySql(
      std::u16string_view statement) = 0;

 protected:
  ISQLQueryable() = default;
  ISQLQueryable(const ISQLQueryable&) = default;
  ISQLQueryable& operator=(const ISQLQueryable&) = default;
};

/// A repository that can be queried by predicate; `ILinqQueryable<>` is the untyped
/// form. No implementation in the library.
template <class T = void>
class ILinqQueryable {
 public:
  virtual ~ILinqQueryable() = default;
  /// The source of queries over every entity (lazy; compose it with the sequence
  /// operations).
  virtual Framework::Collections::Sequence<std::shared_ptr<T>> Queryable() = 0;
  /// The entities for which `predicate` is true.
  virtual Framework::Collections::Sequence<std::shared_ptr<T>> Query(
      std::function<bool(const T&)> predicate) = 0;

 protected:
  ILinqQueryable() = default;
  ILinqQueryable(const ILinqQueryable&) = default;
  ILinqQueryable& operator=(const ILinqQueryable&) = default;
};

/// The untyped queryable repository.
template <>
class ILinqQueryable<void> {
 public:
  virtual ~ILinqQueryable() = default;
  /// The source of queries over every entity.
  virtual Framework::Collections::Sequence<Framework::Value> QueryableValues() = 0;
  /// The entities a query text selects (its language belongs to the implementation).
  virtual Framework::Collections::Sequence<Framework::Value> Query(std::u16string_view query) = 0;

 protected:
  ILinqQueryable() = default;
  ILinqQueryable(const ILinqQueryable&) = default;
  ILinqQueryable& operator=(const ILinqQueryable&) = default;
};

/// The base of repositories (see the file overview). `T` implements
/// `IIdentifiable<TId>`. Made with `std::make_shared`.
template <class T, class TId>
class RepositoryBase : public Framework::Object, public IRepository<T, TId>, public IRepository<> {
  static_assert(std::is_base_of_v<IIdentifiable<TId>, T>, "T must be an IIdentifiable<TId>");

 public:
  /// A repository in front of a new `WeakIdentityMap`.
  RepositoryBase() : entityMap(std::make_shared<WeakIdentityMap<TId, T>>()) {}
  ~RepositoryBase() override = default;

  /// The identity map's `EntityMapped` event: subscribing here subscribes to the map.
  Framework::Event<std::shared_ptr<T>>& EntityMapped() noexcept { return entityMap->EntityMapped; }

  /// The living mapped entity for `id`, or null.
  virtual std::shared_ptr<T> FindActive(const TId& id) { return entityMap->Get(id); }
  /// `FindActive(id)`; when null, `GetFromStorage(id)` and, when that yields an entity,
  /// maps it under its own `ID()` (raising `EntityMapped`). Null when neither has it.
  /// Errors of storage propagate; nothing is mapped then.
  std::shared_ptr<T> Find(const TId& id) override {
    if (auto active = FindActive(id); active != nullptr) return active;
    auto loaded = GetFromStorage(id);
    if (loaded != nullptr) entityMap->Add(loaded->ID(), loaded);
    return loaded;
  }
  /// The empty sequence in the base.
  Framework::Collections::Sequence<std::shared_ptr<T>> GetAll() override { return {}; }

  /// Forgets every mapping.
  void ClearActive() { entityMap->Clear(); }
  /// A lazy sequence that, for each entity in turn, yields `Get(entity->ID(), entity)` of
  /// the identity map: an entity already mapped is replaced by the mapped instance, a new
  /// one is mapped. Null entities are passed through. The sequence reads `entities` on
  /// every pass (an lvalue must outlive it).
  template <class S>
  Framework::Collections::Sequence<std::shared_ptr<T>> PersistentEntities(S&& entities) {
    auto map = entityMap;
    return Framework::Detail::LazySequence<std::shared_ptr<T>>(
        std::forward<S>(entities), [map](const auto& entity) -> std::optional<std::shared_ptr<T>> {
          std::shared_ptr<T> item = entity;
          if (item == nullptr) return item;
          return map->Get(item->ID(), item);
        });
  }

  // The untyped forms convert and call the typed ones.
  void SaveValue(const Framework::Value& item) override {
    this->Save(item.As<std::shared_ptr<T>>());
  }
  void DeleteValue(const Framework::Value& item) override {
    this->Delete(item.As<std::shared_ptr<T>>());
  }
  Framework::Value FindValue(const Framework::Value& id) override {
    return Framework::Value(Find(id.As<TId>()));
  }
  Framework::Collections::Sequence<Framework::Value> GetAllValues() override {
    return Framework::Detail::LazySequence<Framework::Value>(
        GetAll(), [](const std::shared_ptr<T>& entity) -> std::optional<Framework::Value> {
          return Framework::Value(entity);
        });
  }

 protected:
  /// Loads one entity from storage, or null.
  virtual std::shared_ptr<T> GetFromStorage(const TId& id) = 0;
  /// Maps `entity` under its `ID()`; subclasses call it after storing.
  void OnSave(const std::shared_ptr<T>& entity) {
    if (entity != nullptr) entityMap->Add(entity->ID(), entity);
  }
  /// Removes the mapping of `entity`'s `ID()`.
  void OnDelete(const std::shared_ptr<T>& entity) {
    if (entity != nullptr) entityMap->Remove(entity->ID());
  }

  /// The identity map; a `WeakIdentityMap` unless a subclass replaces it.
  std::shared_ptr<IIdentityMap<TId, T>> entityMap;
};

}  // namespace Calvaron::ObjectModel
