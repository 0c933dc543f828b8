/*
 * Checks how entities are kept unique in memory and when they are let go. Weak and strong
 * references come first, then the identity maps built on the two kinds of ownership, then a
 * repository that looks in its weak map before asking storage, and last a relation that loads its
 * entity on demand. Much depends on which shared pointers are alive at a given line: the tests
 * drop or keep local owners on purpose, so adding or removing a local variable can change the
 * expected counts.
 */
#include <calvaron/objectmodel/entityrelation.h>
#include <calvaron/objectmodel/entityservice.h>
#include <calvaron/objectmodel/identitymap.h>
#include <calvaron/objectmodel/references.h>
#include <calvaron/objectmodel/repository.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Calvaron::ObjectModel::IdentityMapTests {

using Framework::Object;
using Framework::WeakReferenceExtensions;
using Framework::WReference;
using Framework::WReference2;

// The entity used throughout. Equality looks at the name and ignores the identifier, so tests can
// tell a comparison by Equals from one by pointer or by identifier.
class Person : public Object, public IIdentifiable<int>, public IOrdered {
 public:
  explicit Person(int id = 0, std::u16string name = {}) : id_(id), name_(std::move(name)) {}
  int ID() const override { return id_; }
  const std::u16string& Name() const { return name_; }
  int Order() const override { return order_; }
  void SetOrder(int value) override { order_ = value; }
  // An object of another type fails the cast and compares unequal instead of raising an error.
  bool Equals(const Object& other) const override {
    const auto* person = dynamic_cast<const Person*>(&other);
    return person != nullptr && person->name_ == name_;
  }

 private:
  int id_;
  std::u16string name_;
  // Starts outside the range Renumber hands out, so an order of 0 proves that a number was
  // assigned.
  int order_ = -1;
};

CALVARON_TYPE(Person, u"Calvaron.Tests.ObjectModel.Person") {
  type.Interfaces<IOrdered>().NoFactory();
}

// Compile-time checks that these interfaces cannot be created directly; naming them here also
// instantiates the templates.
static_assert(std::is_abstract_v<ISQLQueryable<Person>> &&
              std::is_abstract_v<ILinqQueryable<Person>> && std::is_abstract_v<ILinqQueryable<>> &&
              std::is_abstract_v<IRepository<Person, int>>);

// ---- references ----------------------------------------------------------------------

TEST(WReference, ComparesWithNullTargetAndReference) {
  WReference<Person> absent;
  EXPECT_TRUE(absent == nullptr);
  EXPECT_EQ(absent.Target(), nullptr);

  auto ada = std::make_shared<Person>(1, u"Ada");
  WReference<Person> ref = ada;
  EXPECT_TRUE(ref != nullptr);
  EXPECT_TRUE(ref == ada);
  EXPECT_TRUE(ada == ref);                                  // both argument orders
  // A different object with a different identifier still matches, because both are named Ada; the
  // next line has the same identifier but another name and does not.
  EXPECT_TRUE(ref == std::make_shared<Person>(2, u"Ada"));  // the target's own equality
  EXPECT_TRUE(ref != std::make_shared<Person>(1, u"Bob"));
  WReference<Person> copy = ref;
  EXPECT_TRUE(copy == ref);
  EXPECT_TRUE(WeakReferenceExtensions::HasValue(ref));

  // Drops the last owner. Neither ref nor copy keeps the person alive, so from here on both read
  // as null.
  ada.reset();
  EXPECT_TRUE(ref == nullptr);  // gone reads as absent
  std::shared_ptr<Person> back = ref;
  EXPECT_EQ(back, nullptr);
  EXPECT_FALSE(WeakReferenceExtensions::HasValue(ref));
  EXPECT_EQ(WeakReferenceExtensions::GetTarget(ref.WeakTarget()), nullptr);
}

TEST(WReference2, HoldsItsTargetAlive) {
  // Observes the person without owning it, so its state shows whether the reference under test is
  // what keeps the object alive.
  std::weak_ptr<Person> watch;
  WReference2<Person> strong;
  EXPECT_FALSE(strong.HasValue());
  {
    auto ada = std::make_shared<Person>(1, u"Ada");
    watch = ada;
    strong = ada;
  }
  // A Lock and Unlock pair must leave the ownership as it was; the checks that follow would fail
  // if Unlock released the target.
  strong.Lock();
  strong.Unlock();
  EXPECT_TRUE(strong.IsAlive());
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(strong == watch.lock());
  strong = nullptr;
  EXPECT_TRUE(watch.expired());
}

// ---- identity maps -------------------------------------------------------------------

template <class Map>
class IdentityMapTest : public ::testing::Test {};
using Maps = ::testing::Types<IdentityMap<int, Person>, WeakIdentityMap<int, Person>>;
// Runs the typed test once for each map, with the differing expectations chosen by the constant
// below.
TYPED_TEST_SUITE(IdentityMapTest, Maps);

TYPED_TEST(IdentityMapTest, ReleasedEntityIsGoneOnlyFromTheWeakMap) {
  constexpr bool weak = std::is_same_v<TypeParam, WeakIdentityMap<int, Person>>;
  auto map = std::make_shared<TypeParam>();
  int mapped = 0;
  map->EntityMapped += [&mapped](Object*, std::shared_ptr<Person>&) { ++mapped; };

  auto e = std::make_shared<Person>(1, u"e");
  // Kept for comparing addresses after e is released. It is used just in the strong branch, where
  // the map still owns the object.
  Person* raw = e.get();
  map->Add(1, e);
  map->Add(1, e);  // replaces, raises again
  EXPECT_EQ(mapped, 2);
  EXPECT_EQ(map->Get(1), e);
  EXPECT_EQ(map->Get(2), nullptr);

  // Leaves the map as the one possible owner: the strong map keeps the person, the weak map loses
  // it.
  e.reset();
  auto f = std::make_shared<Person>(1, u"f");
  if (weak) {
    EXPECT_EQ(map->Get(1), nullptr);
    // With a second argument, Get maps that entity if the key has no live one, and otherwise
    // returns the one already mapped.
    EXPECT_EQ(map->Get(1, f), f);  // maps f
    EXPECT_EQ(mapped, 3);
    EXPECT_EQ(map->Get(1), f);
  } else {
    EXPECT_EQ(map->Get(1).get(), raw);
    EXPECT_EQ(map->Get(1, f).get(), raw);
    EXPECT_EQ(mapped, 2);
  }

  map->Remove(1);
  map->Remove(1);  // nothing to remove
  EXPECT_EQ(map->Get(1), nullptr);
  map->Add(3, f);
  // f is still held by the test, so the null that follows comes from Clear and not from an expired
  // reference.
  map->Clear();
  EXPECT_EQ(map->Get(3), nullptr);
  // Two adds of e and the add under key 3 make three events in both maps; the weak map adds a
  // fourth from Get(1, f).
  EXPECT_EQ(mapped, weak ? 4 : 3);  // Clear raises nothing
}

// ---- repositories --------------------------------------------------------------------

class PersonRepository : public RepositoryBase<Person, int> {
 public:
  // Holds names, not entities, so every successful load builds a new instance and pointer
  // comparisons can tell a mapped entity from a reloaded one.
  std::map<int, std::u16string> storage;
  int loads = 0;

  void Save(const std::shared_ptr<Person>& person) override {
    storage[person->ID()] = person->Name();
    // Storage is written first; OnSave then makes the entity active, which is why FindActive sees
    // it after a save.
    OnSave(person);
  }
  void Delete(const std::shared_ptr<Person>& person) override {
    storage.erase(person->ID());
    OnDelete(person);
  }

 protected:
  std::shared_ptr<Person> GetFromStorage(const int& id) override {
    // Counted before the lookup, so misses count as loads too.
    ++loads;
    auto found = storage.find(id);
    if (found == storage.end()) return nullptr;
    // Storage answers 10 with the entity whose own identifier is 11.
    return std::make_shared<Person>(id == 10 ? 11 : id, found->second);
  }
};

TEST(RepositoryBase, FindMapsWhatStorageReturnsUnderItsOwnId) {
  auto repository = std::make_shared<PersonRepository>();
  repository->storage = {{1, u"Ada"}, {10, u"Renamed"}};
  int mapped = 0;
  repository->EntityMapped() += [&mapped](Object*, std::shared_ptr<Person>&) { ++mapped; };

  auto first = repository->Find(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(repository->Find(1), first);  // from the map
  EXPECT_EQ(repository->loads, 1);
  EXPECT_EQ(mapped, 1);

  EXPECT_EQ(repository->Find(2), nullptr);
  EXPECT_EQ(repository->Find(2), nullptr);
  EXPECT_EQ(repository->loads, 3);  // nothing mapped, storage asked again

  // The fourth load. The returned entity is mapped under 11, its own identifier, and not under the
  // 10 that was asked for.
  auto renamed = repository->Find(10);
  EXPECT_EQ(repository->FindActive(11), renamed);
  EXPECT_EQ(repository->FindActive(10), nullptr);

  first.reset();  // weak map: the next Find loads a fresh instance
  EXPECT_NE(repository->Find(1), nullptr);
  EXPECT_EQ(repository->loads, 5);

  auto bob = std::make_shared<Person>(5, u"Bob");
  repository->Save(bob);
  EXPECT_EQ(repository->FindActive(5), bob);
  // bob stays alive in this scope, so the null afterwards shows that Delete took him out of the
  // map.
  repository->Delete(bob);
  EXPECT_EQ(repository->FindActive(5), nullptr);

  // Untyped forms.
  IRepository<>& untyped = *repository;
  EXPECT_EQ(untyped.FindValue(Framework::Value(11)).As<std::shared_ptr<Person>>(), renamed);
  // The untyped form needs a value of the key type; text is not converted to a number, even when
  // it reads as one.
  EXPECT_THROW(untyped.FindValue(Framework::Value(u"10")), Framework::InvalidCastException);
  // Empty although storage and map both hold entities, since PersonRepository supplies no
  // enumeration of its own.
  EXPECT_TRUE(Framework::Collections::Sequence<Framework::Value>(untyped.GetAllValues())
                  .ToVector()
                  .empty());
}

TEST(RepositoryBase, PersistentEntitiesReplacesByMappedInstanceLazily) {
  auto repository = std::make_shared<PersonRepository>();
  auto a = std::make_shared<Person>(7, u"a");
  auto b = std::make_shared<Person>(7, u"b");
  std::vector<std::shared_ptr<Person>> entities{a, b};
  auto sequence = repository->PersistentEntities(entities);
  EXPECT_EQ(repository->FindActive(7), nullptr);  // nothing read yet
  // a is mapped under 7 when it is reached; b has the same identifier, so the mapped a is returned
  // in its place.
  EXPECT_EQ(sequence.ToVector(), (std::vector<std::shared_ptr<Person>>{a, a}));
  EXPECT_EQ(repository->FindActive(7), a);
  // Both entities are still owned by the vector, so it is the clearing that empties the lookup.
  repository->ClearActive();
  EXPECT_EQ(repository->FindActive(7), nullptr);
}

// ---- entity relations ----------------------------------------------------------------

TEST(EntityRelation, IdChangesAndLazyWeakLoading) {
  EntityRelation<Person, int> relation;
  std::vector<std::pair<int, std::optional<int>>> changes;
  relation.IdChanged += [&changes](Object*, IdChangedEventArgs<int>& e) {
    changes.emplace_back(e.OldId(), e.NewId());
  };
  relation.SetId(5);  // the first id raises nothing
  // Setting the same identifier again is no change and raises nothing, so just the step from 5 to
  // 7 is recorded.
  relation.SetId(5);
  relation.SetId(7);
  EXPECT_EQ(changes, (std::vector<std::pair<int, std::optional<int>>>{{5, 7}}));

  EXPECT_EQ(relation.Entity(), nullptr);  // no getter: only what Reference holds
  EXPECT_TRUE(relation.NeedsLoad());

  int calls = 0;
  relation.DataGetter = [&calls](const int& id) {
    ++calls;
    return std::make_shared<Person>(id, u"loaded");
  };
  auto entity = relation.Entity();
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->ID(), 7);
  // The local entity keeps the loaded person alive, which lets the weak reference answer without a
  // second call to the getter.
  EXPECT_EQ(relation.Entity(), entity);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(relation.HasReference());

  entity.reset();  // the relation does not hold it
  EXPECT_FALSE(relation.HasReference());
  // The reference had expired, so this read calls the getter again; its result is not stored and
  // dies at the end of the statement.
  EXPECT_NE(relation.Entity(), nullptr);
  EXPECT_EQ(calls, 2);

  // Clearing the identifier is reported as a change to no value and leaves nothing to load.
  relation.SetId(std::nullopt);
  EXPECT_EQ(changes.back(), (std::pair<int, std::optional<int>>{7, std::nullopt}));
  EXPECT_FALSE(relation.NeedsLoad());
}

// ---- bulk operations -----------------------------------------------------------------

TEST(EntityCollections, RenumberFollowsSequenceOrder) {
  std::vector<std::shared_ptr<Person>> people{std::make_shared<Person>(1), nullptr,
                                              std::make_shared<Person>(2),
                                              std::make_shared<Person>(3)};
  // The null entry is skipped and uses up no number, so the people get 0, 1 and 2 and not 0, 2 and
  // 3.
  EntityCollections::Renumber(people);
  EXPECT_EQ(people[0]->Order(), 0);
  EXPECT_EQ(people[2]->Order(), 1);
  EXPECT_EQ(people[3]->Order(), 2);
}

}  // namespace Calvaron::ObjectModel::IdentityMapTests
