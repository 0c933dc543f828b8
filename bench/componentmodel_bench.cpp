// ObservableObject::SetProperty: the cost of a real change with nobody listening, with
// one handler, and inside an open update scope (where the name joins the queue), with
// two peers for the notifying setter: compare, store and one std::function call, and
// Boost.Signals2 when it is installed.
#include <calvaron/componentmodel.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#if defined(CALVARON_HAVE_BOOST) && __has_include(<boost/signals2/signal.hpp>)
#include <boost/signals2/signal.hpp>
#define CALVARON_BENCH_SIGNALS2 1
#endif

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

class Item : public ObservableObject {
 public:
  int Count() const { return count_; }
  bool SetCount(int value) { return SetProperty(u"Count", count_, value); }

 private:
  int count_ = 0;
};

void SetPropertyWithoutHandler(benchmark::State& state) {
  auto item = std::make_shared<Item>();
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(item->SetCount(++value));
}
BENCHMARK(SetPropertyWithoutHandler);

void SetPropertyUnchanged(benchmark::State& state) {
  auto item = std::make_shared<Item>();
  item->PropertyChanged += [](Object*, PropertyChangedEventArgs&) {};
  item->SetCount(1);
  for (auto _ : state) benchmark::DoNotOptimize(item->SetCount(1));
}
BENCHMARK(SetPropertyUnchanged);

void SetPropertyWithOneHandler(benchmark::State& state) {
  auto item = std::make_shared<Item>();
  std::size_t seen = 0;
  item->PropertyChanged += [&seen](Object*, PropertyChangedEventArgs& e) {
    seen += e.PropertyName().size();
  };
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(item->SetCount(++value));
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(SetPropertyWithOneHandler);

void SetPropertyInUpdateScope(benchmark::State& state) {
  auto item = std::make_shared<Item>();
  std::size_t seen = 0;
  item->PropertyChanged += [&seen](Object*, PropertyChangedEventArgs& e) {
    seen += e.PropertyName().size();
  };
  auto scope = item->PropertyUpdater()->Begin();
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(item->SetCount(++value));
  scope->Dispose();  // one delivery for the whole run, after the timed loop
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(SetPropertyInUpdateScope);

// A whole batch: open an update scope, change the property 16 times, close it (one
// notification delivered).
void UpdateScopeBatchOf16(benchmark::State& state) {
  auto item = std::make_shared<Item>();
  std::size_t seen = 0;
  item->PropertyChanged += [&seen](Object*, PropertyChangedEventArgs& e) {
    seen += e.PropertyName().size();
  };
  int value = 0;
  for (auto _ : state) {
    auto scope = Using(item->PropertyUpdater()->Begin());
    for (int i = 0; i < 16; ++i) item->SetCount(++value);
  }
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(UpdateScopeBatchOf16);

// The plain peer: a compare-and-store setter that calls one std::function with the
// property name.
class CallbackItem {
 public:
  std::function<void(std::u16string_view)> changed;
  bool SetCount(int value) {
    if (count_ == value) return false;
    count_ = value;
    if (changed) changed(u"Count");
    return true;
  }

 private:
  int count_ = 0;
};

void CallbackSetWithOneHandler(benchmark::State& state) {
  CallbackItem item;
  std::size_t seen = 0;
  item.changed = [&seen](std::u16string_view name) { seen += name.size(); };
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(item.SetCount(++value));
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(CallbackSetWithOneHandler);

#if defined(CALVARON_BENCH_SIGNALS2)
// The peer: a compare-and-store setter that notifies through a Boost.Signals2 signal
// carrying the property name.
class SignalItem {
 public:
  boost::signals2::signal<void(const std::u16string&)> Changed;
  bool SetCount(int value) {
    if (count_ == value) return false;
    count_ = value;
    Changed(name_);
    return true;
  }

 private:
  int count_ = 0;
  std::u16string name_ = u"Count";
};

void Signals2SetWithoutHandler(benchmark::State& state) {
  SignalItem item;
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(item.SetCount(++value));
}
BENCHMARK(Signals2SetWithoutHandler);

void Signals2SetWithOneHandler(benchmark::State& state) {
  SignalItem item;
  std::size_t seen = 0;
  item.Changed.connect([&seen](const std::u16string& name) { seen += name.size(); });
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(item.SetCount(++value));
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(Signals2SetWithOneHandler);
#endif

}  // namespace

BENCHMARK_MAIN();
