// BindingList and ItemList: the cost of one announced change (add, replace, remove) with
// one listener, against a std::vector with a callback, at several list sizes, so that
// the per-change cost can be seen not to grow with the list; and ItemList's sort of
// 100,000 items by two properties, against std::stable_sort with the same keys (names
// compared ordinally, and by the current culture as the list compares texts).
#include <calvaron/componentmodel.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

class Entry : public ObservableObject {
 public:
  Entry(std::u16string name, int group) : name_(std::move(name)), group_(group) {}
  const std::u16string& Name() const { return name_; }
  int Group() const { return group_; }

 private:
  std::u16string name_;
  int group_;
};

CALVARON_TYPE(Entry, u"CalvaronBench.Entry") {
  type.Base<ObservableObject>().Property(u"Name", &Entry::Name).Property(u"Group", &Entry::Group);
}

using EntryPtr = std::shared_ptr<Entry>;

std::vector<EntryPtr> MakeEntries(std::size_t count) {
  std::vector<EntryPtr> entries;
  entries.reserve(count);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int group = static_cast<int>((seed >> 16) % 100);
    std::u16string name = u"item";
    name += static_cast<char16_t>(u'a' + (seed >> 8) % 26);
    name += static_cast<char16_t>(u'a' + (seed >> 3) % 26);
    entries.push_back(std::make_shared<Entry>(std::move(name), group));
  }
  return entries;
}

// A vector that calls one callback per change: what a hand-rolled observable list costs.
struct CallbackVector {
  std::vector<EntryPtr> items;
  std::function<void(int kind, int index)> changed;
  void Add(EntryPtr item) {
    items.push_back(std::move(item));
    changed(1, static_cast<int>(items.size()) - 1);
  }
  void Set(int index, EntryPtr item) {
    items[static_cast<std::size_t>(index)] = std::move(item);
    changed(4, index);
  }
  void RemoveLast() {
    items.pop_back();
    changed(2, static_cast<int>(items.size()));
  }
};

// One add, one replace and one removal at the end, with a list of state.range(0) items.
void BindingListAddReplaceRemove(benchmark::State& state) {
  auto list = std::make_shared<BindingList<EntryPtr>>();
  for (const auto& entry : MakeEntries(static_cast<std::size_t>(state.range(0)))) list->Add(entry);
  std::size_t seen = 0;
  list->ListChanged += [&seen](Object*, ListChangedEventArgs& e) {
    seen += static_cast<std::size_t>(e.NewIndex());
  };
  const auto extra = MakeEntries(2);
  for (auto _ : state) {
    list->Add(extra[0]);
    list->Set(list->Count() - 1, extra[1]);
    list->RemoveAt(list->Count() - 1);
  }
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BindingListAddReplaceRemove)->Arg(10)->Arg(10'000)->Arg(100'000);

void VectorWithCallbackAddReplaceRemove(benchmark::State& state) {
  CallbackVector list;
  std::size_t seen = 0;
  list.changed = [&seen](int, int index) { seen += static_cast<std::size_t>(index); };
  list.items = MakeEntries(static_cast<std::size_t>(state.range(0)));
  const auto extra = MakeEntries(2);
  for (auto _ : state) {
    list.Add(extra[0]);
    list.Set(static_cast<int>(list.items.size()) - 1, extra[1]);
    list.RemoveLast();
  }
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(VectorWithCallbackAddReplaceRemove)->Arg(10)->Arg(10'000)->Arg(100'000);

// Sorting 100,000 observed items by Group, then Name (two Resets are announced).
void ItemListApplySortTwoProperties(benchmark::State& state) {
  const auto entries = MakeEntries(100'000);
  auto list = std::make_shared<ItemList<EntryPtr>>();
  list->AddRange(entries);
  list->ListChanged += [](Object*, ListChangedEventArgs&) {};
  const auto properties = TypeDescriptor::GetProperties<Entry>();
  const ListSortDescriptionCollection sorts{
      {properties.Find(u"Group", false), ListSortDirection::Ascending},
      {properties.Find(u"Name", false), ListSortDirection::Descending}};
  for (auto _ : state) {
    state.PauseTiming();
    list->ResetToItems(entries);
    state.ResumeTiming();
    list->ApplySort(sorts);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(ItemListApplySortTwoProperties)->Unit(benchmark::kMillisecond);

// The peer: std::stable_sort of the same items by the same two keys, read directly.
void StdStableSortTwoKeys(benchmark::State& state) {
  const auto entries = MakeEntries(100'000);
  for (auto _ : state) {
    state.PauseTiming();
    auto items = entries;
    state.ResumeTiming();
    std::stable_sort(items.begin(), items.end(), [](const EntryPtr& a, const EntryPtr& b) {
      if (a->Group() != b->Group()) return a->Group() < b->Group();
      return b->Name() < a->Name();
    });
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(StdStableSortTwoKeys)->Unit(benchmark::kMillisecond);

// The same peer comparing the names as the list does, by the current culture's
// collation (the ordinal comparison above does less work than any sort by text values).
void StdStableSortTwoKeysByCulture(benchmark::State& state) {
  const auto entries = MakeEntries(100'000);
  const CultureInfo culture = CultureInfo::CurrentCulture();
  for (auto _ : state) {
    state.PauseTiming();
    auto items = entries;
    state.ResumeTiming();
    std::stable_sort(items.begin(), items.end(), [&culture](const EntryPtr& a, const EntryPtr& b) {
      if (a->Group() != b->Group()) return a->Group() < b->Group();
      return culture.Compare(b->Name(), a->Name()) < 0;
    });
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(StdStableSortTwoKeysByCulture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
