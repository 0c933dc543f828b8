// Undo and redo of list edits: 10,000 edits of a HistoryTrackableList<int> of about 1,000
// items (additions, removals and moves in turn, in groups of 100), all undone and all
// redone, against the same edits of a std::vector<int> with a hand-written history: a
// stack of groups of undo/redo closure pairs. The library also announces every change to
// the list's listeners (none here) and checks every position; the closure stack does
// neither.
#include <calvaron/history.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

constexpr int Start = 1000;
constexpr int Edits = 10'000;
constexpr int GroupSize = 100;

std::vector<int> StartItems() {
  std::vector<int> items;
  for (int i = 0; i < Start; ++i) items.push_back(i);
  return items;
}

// The edit k of the run on a list of `count` items: 0 adds, 1 removes, 2 moves.
struct Edit {
  int kind;
  int from;
  int to;
};
Edit EditFor(int k, int count) {
  const auto mixed = static_cast<int>((static_cast<unsigned>(k) * 2654435761u) >> 8);
  return {k % 3, mixed % count, (mixed / 7) % count};
}

void HistoryListUndoRedo(benchmark::State& state) {
  const std::vector<int> items = StartItems();
  for (auto _ : state) {
    state.PauseTiming();
    auto history = std::make_shared<HistoryManager>();
    auto list = std::make_shared<HistoryTrackableList<int>>(history, items);
    state.ResumeTiming();
    for (int g = 0; g < Edits / GroupSize; ++g) {
      auto group = Using(history->BeginGroup());
      for (int i = 0; i < GroupSize; ++i) {
        const int k = g * GroupSize + i;
        const Edit edit = EditFor(k, list->Count());
        if (edit.kind == 0) {
          list->Add(k);
        } else if (edit.kind == 1) {
          list->RemoveAt(edit.from);
        } else {
          list->Move(edit.from, edit.to);
        }
      }
    }
    history->UndoAll();
    if (list->Count() != Start) state.SkipWithError("undo did not restore the list");
    history->RedoAll();
    benchmark::DoNotOptimize(list->Count());
    state.PauseTiming();
    list.reset();
    history.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Edits * 3);
  state.SetLabel("record + undo all + redo all");
}
BENCHMARK(HistoryListUndoRedo)->Unit(benchmark::kMillisecond);

// The peer: each edit pushes a pair of closures into the open group.
void HandWrittenListUndoRedo(benchmark::State& state) {
  const std::vector<int> items = StartItems();
  struct Step {
    std::function<void()> undo;
    std::function<void()> redo;
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int> list = items;
    state.ResumeTiming();
    std::vector<std::vector<Step>> groups;
    for (int g = 0; g < Edits / GroupSize; ++g) {
      auto& group = groups.emplace_back();
      for (int i = 0; i < GroupSize; ++i) {
        const int k = g * GroupSize + i;
        const Edit edit = EditFor(k, static_cast<int>(list.size()));
        if (edit.kind == 0) {
          list.push_back(k);
          group.push_back({[&list] { list.pop_back(); }, [&list, k] { list.push_back(k); }});
        } else if (edit.kind == 1) {
          const int at = edit.from;
          const int old = list[static_cast<std::size_t>(at)];
          list.erase(list.begin() + at);
          group.push_back({[&list, at, old] { list.insert(list.begin() + at, old); },
                           [&list, at] { list.erase(list.begin() + at); }});
        } else {
          const int from = edit.from;
          const int to = edit.to;
          const auto move = [&list](int a, int b) {
            const int item = list[static_cast<std::size_t>(a)];
            list.erase(list.begin() + a);
            list.insert(list.begin() + b, item);
          };
          move(from, to);
          group.push_back({[move, from, to] { move(to, from); }, [move, from, to] { move(from, to); }});
        }
      }
    }
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
      for (auto s = g->rbegin(); s != g->rend(); ++s) s->undo();
    }
    if (list.size() != static_cast<std::size_t>(Start)) state.SkipWithError("undo failed");
    for (auto& group : groups) {
      for (auto& step : group) step.redo();
    }
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(state.iterations() * Edits * 3);
  state.SetLabel("record + undo all + redo all, no notification or checks");
}
BENCHMARK(HandWrittenListUndoRedo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
