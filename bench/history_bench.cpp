// The undo/redo history: recording 100,000 property changes in groups of 100 (with the
// merging of repeated changes on and off), undoing and redoing all of them, recording
// list edits, and the bytes held per recorded action. The peer is what a program would
// write by hand: a stack of std::function closures holding the old values.
#include <calvaron/history.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

// Heap bytes held, counted while counting is on: blocks allocated add their usable size,
// blocks freed subtract it, so transient buffers (vector growth) cancel out and what
// remains is what the recorded history keeps.
std::atomic<bool> counting{false};
std::atomic<long long> liveBytes{0};

void Release(void* memory) noexcept {
  if (memory != nullptr && counting.load(std::memory_order_relaxed)) {
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(memory)),
                        std::memory_order_relaxed);
  }
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  if (counting.load(std::memory_order_relaxed)) {
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(memory)),
                        std::memory_order_relaxed);
  }
  return memory;
}
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

constexpr int kChanges = 100'000;
constexpr int kGroupSize = 100;

class Cell : public ObservableObject, public IModifiable, public IHistoryTrackable {
 public:
  int Amount() const { return amount_; }
  void SetAmount(int value) { HistoryExtensions::SetProperty(*this, u"Amount", amount_, value); }
  int Count() const { return count_; }
  void SetCount(int value) { HistoryExtensions::SetProperty(*this, u"Count", count_, value); }

  bool IsModified() const override { return modified_; }
  void SetIsModified(bool value) override { modified_ = value; }
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history.lock(); }

  std::weak_ptr<HistoryManager> history;

 private:
  int amount_ = 0;
  int count_ = 0;
  bool modified_ = false;
};

CALVARON_TYPE(Cell, u"HistoryBench.Cell") {
  type.Base<ObservableObject>()
      .Property(u"Amount", &Cell::Amount, &Cell::SetAmount)
      .Property(u"Count", &Cell::Count, &Cell::SetCount);
}

// Records kChanges changes of one property in groups of kGroupSize.
void RecordChanges(HistoryManager& history, Cell& cell, int start) {
  for (int g = 0; g < kChanges / kGroupSize; ++g) {
    auto group = Using(history.BeginGroup(u"Edit"));
    for (int i = 0; i < kGroupSize; ++i) cell.SetAmount(start + g * kGroupSize + i + 1);
  }
}

struct Fixture {
  explicit Fixture(bool merge) {
    HistoryActionGroup::SetShouldOptimizePropertyActions(merge);
    cell->history = history;
  }
  ~Fixture() { HistoryActionGroup::SetShouldOptimizePropertyActions(true); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>();
  std::shared_ptr<Cell> cell = std::make_shared<Cell>();
};

void RecordPropertyChanges(benchmark::State& state) {
  const bool merge = state.range(0) != 0;
  Fixture f(merge);
  int start = 0;
  for (auto _ : state) {
    RecordChanges(*f.history, *f.cell, start);
    start += kChanges;
    state.PauseTiming();
    f.history->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
  state.SetLabel(merge ? "merging on" : "merging off");
}
BENCHMARK(RecordPropertyChanges)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void UndoRedoAllPropertyChanges(benchmark::State& state) {
  Fixture f(false);  // every change is an action to replay
  RecordChanges(*f.history, *f.cell, 0);
  for (auto _ : state) {
    f.history->UndoAll();
    f.history->RedoAll();
  }
  state.SetItemsProcessed(state.iterations() * kChanges * 2);
}
BENCHMARK(UndoRedoAllPropertyChanges)->Unit(benchmark::kMillisecond);

void RecordListInsertions(benchmark::State& state) {
  auto history = std::make_shared<HistoryManager>();
  for (auto _ : state) {
    state.PauseTiming();
    history->Clear();
    auto list = std::make_shared<HistoryTrackableList<int>>(history);
    state.ResumeTiming();
    for (int g = 0; g < kChanges / kGroupSize; ++g) {
      auto group = Using(history->BeginGroup());
      for (int i = 0; i < kGroupSize; ++i) list->Add(i);
    }
    history->UndoAll();
    benchmark::DoNotOptimize(list->Count());
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
  state.SetLabel("record + undo");
}
BENCHMARK(RecordListInsertions)->Unit(benchmark::kMillisecond);

// The peer: a hand-written stack of closures, grouped as vectors, undone by calling them.
void HandWrittenClosureStack(benchmark::State& state) {
  int amount = 0;
  for (auto _ : state) {
    std::vector<std::vector<std::function<void()>>> undo;
    for (int g = 0; g < kChanges / kGroupSize; ++g) {
      auto& group = undo.emplace_back();
      for (int i = 0; i < kGroupSize; ++i) {
        group.emplace_back([&amount, old = amount] { amount = old; });
        amount = g * kGroupSize + i + 1;
      }
    }
    while (!undo.empty()) {
      for (auto it = undo.back().rbegin(); it != undo.back().rend(); ++it) (*it)();
      undo.pop_back();
    }
    benchmark::DoNotOptimize(amount);
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
  state.SetLabel("record + undo, no notification or lookup");
}
BENCHMARK(HandWrittenClosureStack)->Unit(benchmark::kMillisecond);

void RecordAndUndoPropertyChanges(benchmark::State& state) {
  Fixture f(false);
  for (auto _ : state) {
    RecordChanges(*f.history, *f.cell, 0);
    f.history->UndoAll();
    state.PauseTiming();
    f.history->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
  state.SetLabel("record + undo, the peer's workload");
}
BENCHMARK(RecordAndUndoPropertyChanges)->Unit(benchmark::kMillisecond);

// Heap bytes that the history keeps per recorded action (the action and its control
// block, its slot in the group, the group itself spread over its actions).
void BytesPerRecordedAction(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f(false);
    liveBytes = 0;
    counting = true;
    RecordChanges(*f.history, *f.cell, 0);
    counting = false;
    int actions = 0;
    for (const auto& entry : f.history->UndoList()) {
      actions += std::static_pointer_cast<HistoryActionGroup>(entry)->Count();
    }
    state.counters["bytes_per_action"] =
        static_cast<double>(liveBytes.load()) / static_cast<double>(actions);
    state.counters["actions"] = actions;
  }
}
BENCHMARK(BytesPerRecordedAction)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
