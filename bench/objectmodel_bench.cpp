// Identity-map lookups against a plain std::unordered_map, and whole-object persistence
// of a document of 10,000 domain items as XML and in binary form.
#include <calvaron/collections/exlist.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/objectmodel/identitymap.h>
#include <calvaron/objectmodel/objectserializer.h>
#include <calvaron/platform/memorystream.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::ObjectModel;

// Carries nothing but its key, so the lookup runs measure the maps and not the objects.
class BenchEntity : public Object {
 public:
  explicit BenchEntity(int id = 0) : id_(id) {}
  int Id() const { return id_; }

 private:
  int id_;
};

constexpr int MapSize = 10'000;

// Entity i has the id i, so the keys are exactly 0 to 9,999. The returned vector owns the
// entities; the runs over weak references depend on it staying alive.
std::vector<std::shared_ptr<BenchEntity>> MakeEntities() {
  std::vector<std::shared_ptr<BenchEntity>> entities;
  entities.reserve(MapSize);
  for (int i = 0; i < MapSize; ++i) entities.push_back(std::make_shared<BenchEntity>(i));
  return entities;
}

void BM_Lookup_StdUnorderedMap(benchmark::State& state) {
  const auto entities = MakeEntities();
  std::unordered_map<int, std::shared_ptr<BenchEntity>> map;
  for (const auto& entity : entities) map.emplace(entity->Id(), entity);
  int key = 0;
  for (auto _ : state) {
    auto found = map.find(key);
    // The conditional yields a shared_ptr by value, so a copy with its reference counting is part
    // of each lookup, comparable to lock() in the weak variant.
    benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
    // 7919 shares no factor with 10,000, so the steps visit every key once before repeating, in a
    // scattered order: 0, 7919, 5838, 3757. Every lookup is therefore a hit. Another MapSize must
    // keep this property.
    key = (key + 7919) % MapSize;
  }
}
BENCHMARK(BM_Lookup_StdUnorderedMap);

// Baseline for the weak identity map: after finding the entry, lock() has to turn the weak
// reference into an owning one. It succeeds because the entities vector holds each object until
// the run ends.
void BM_Lookup_StdUnorderedMapOfWeakPtr(benchmark::State& state) {
  const auto entities = MakeEntities();
  std::unordered_map<int, std::weak_ptr<BenchEntity>> map;
  for (const auto& entity : entities) map.emplace(entity->Id(), entity);
  int key = 0;
  for (auto _ : state) {
    auto found = map.find(key);
    benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second.lock());
    key = (key + 7919) % MapSize;
  }
}
BENCHMARK(BM_Lookup_StdUnorderedMapOfWeakPtr);

// Uses the same entities and key sequence as the plain map, so the difference in time comes from
// the map itself.
void BM_Lookup_IdentityMap(benchmark::State& state) {
  const auto entities = MakeEntities();
  auto map = std::make_shared<IdentityMap<int, BenchEntity>>();
  for (const auto& entity : entities) map->Add(entity->Id(), entity);
  int key = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map->Get(key));
    key = (key + 7919) % MapSize;
  }
}
BENCHMARK(BM_Lookup_IdentityMap);

// The local entities vector must outlive the loop: without it nothing here would own the objects,
// and the lookups would no longer measure hits.
void BM_Lookup_WeakIdentityMap(benchmark::State& state) {
  const auto entities = MakeEntities();
  auto map = std::make_shared<WeakIdentityMap<int, BenchEntity>>();
  for (const auto& entity : entities) map->Add(entity->Id(), entity);
  int key = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map->Get(key));
    key = (key + 7919) % MapSize;
  }
}
BENCHMARK(BM_Lookup_WeakIdentityMap);

// ---- persistence of 10,000 domain items ----------------------------------------------

class BenchItem : public DomainItemBase {
 public:
  const std::u16string& Name() const { return name_; }
  // The name passed to SetProperty matches the one registered for the type below; keep the two the
  // same when renaming a property.
  void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
  int Quantity() const { return quantity_; }
  void SetQuantity(int value) { SetProperty(u"Quantity", quantity_, value); }
  double Price() const { return price_; }
  void SetPrice(double value) { SetProperty(u"Price", price_, value); }

 private:
  std::u16string name_;
  int quantity_ = 0;
  double price_ = 0;
};

using ItemCollection = Collections::ExList<std::shared_ptr<BenchItem>>;

class BenchDocument : public DomainItemBase {
 public:
  const std::shared_ptr<ItemCollection>& Items() const { return items_; }
  void SetItems(std::shared_ptr<ItemCollection> value) { items_ = std::move(value); }

 private:
  // Created with the document, so MakeDocument can add items without setting a collection first.
  std::shared_ptr<ItemCollection> items_ = std::make_shared<ItemCollection>();
};

CALVARON_TYPE(BenchItem, u"CalvaronBench.Line") {
  type.Base<DomainItemBase>()
      .Attributes(SerializableAttribute())
      .Property(u"Name", &BenchItem::Name, &BenchItem::SetName)
      .Property(u"Quantity", &BenchItem::Quantity, &BenchItem::SetQuantity)
      .Property(u"Price", &BenchItem::Price, &BenchItem::SetPrice);
}

// The setter is registered along with the getter so that Items can be assigned by name as well as
// read.
CALVARON_TYPE(BenchDocument, u"CalvaronBench.Document") {
  type.Base<DomainItemBase>()
      .Attributes(SerializableAttribute())
      .Property(u"Items", &BenchDocument::Items, &BenchDocument::SetItems);
}

// The content depends only on the index, so each run works on equal data. Item 27 is named "item
// b", with quantity 27 and price 6.75. Multiples of 0.25 of this size are exact in a double.
std::shared_ptr<BenchDocument> MakeDocument() {
  auto document = std::make_shared<BenchDocument>();
  for (int i = 0; i < 10'000; ++i) {
    auto item = std::make_shared<BenchItem>();
    item->SetName(u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
    item->SetQuantity(i);
    item->SetPrice(i * 0.25);
    document->Items()->Add(item);
  }
  return document;
}

// Checks for null first and then compares only the number of items, not their values, which keeps
// the check cheap enough to sit inside the timed loops. The 10,000 must match MakeDocument.
void CheckItems(benchmark::State& state, const std::shared_ptr<BenchDocument>& document) {
  if (document == nullptr || document->Items()->Count() != 10'000) {
    state.SkipWithError("the document did not read back whole");
  }
}

void BM_Save_Xml10kItems(benchmark::State& state) {
  const auto document = MakeDocument();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each pass starts empty, so Length() is the size of one document and does
    // not add up over the iterations.
    IO::MemoryStream stream;
    ObjectSerializer::SerializeXml(document, stream);
    bytes = stream.Length();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Save_Xml10kItems)->Unit(benchmark::kMillisecond);

void BM_Load_Xml10kItems(benchmark::State& state) {
  IO::MemoryStream stream;
  ObjectSerializer::SerializeXml(MakeDocument(), stream);
  // The document is serialized once, outside the timing. Each pass then opens its own stream over
  // these bytes and so reads from the start.
  const auto bytes = stream.ToArray();
  for (auto _ : state) {
    IO::MemoryStream input(bytes);
    // The document is local to the pass, so destroying its items is timed along with reading them.
    auto document = ObjectSerializer::DeserializeXml<BenchDocument>(input);
    CheckItems(state, document);
  }
}
BENCHMARK(BM_Load_Xml10kItems)->Unit(benchmark::kMillisecond);

// Repeats the XML save with the binary format on an equal document, so both the times and the
// "bytes" counters can be compared directly.
void BM_Save_Binary10kItems(benchmark::State& state) {
  const auto document = MakeDocument();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    IO::MemoryStream stream;
    ObjectSerializer::SerializeBinary(document, stream);
    bytes = stream.Length();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Save_Binary10kItems)->Unit(benchmark::kMillisecond);

// Mirrors the XML load: the bytes are prepared once, and each pass reads the whole document and
// checks its item count.
void BM_Load_Binary10kItems(benchmark::State& state) {
  IO::MemoryStream stream;
  ObjectSerializer::SerializeBinary(MakeDocument(), stream);
  const auto bytes = stream.ToArray();
  for (auto _ : state) {
    IO::MemoryStream input(bytes);
    auto document = ObjectSerializer::DeserializeBinary<BenchDocument>(input);
    CheckItems(state, document);
  }
}
BENCHMARK(BM_Load_Binary10kItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
