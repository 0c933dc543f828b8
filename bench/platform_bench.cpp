// Raising events: Calvaron's Event<Args> against a plain std::function call (and a
// vector of them), and against Boost.Signals2, the thread-safe signal a user would pick
// instead. All handlers do the same work (count into the event data), so the numbers
// show the cost of dispatch. After the runs a summary prints the ratios.

#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>

#include <benchmark/benchmark.h>

#include "bench_reporter.h"

#if defined(CALVARON_HAVE_BOOST)
// GCC 12 at -O3 reports Boost.Function's small-object buffer as used uninitialized once
// it is inlined here; the buffer is written before use. Silenced for this program only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/signals2/signal.hpp>
#endif

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::Delegate;
using Calvaron::Framework::Event;
using Calvaron::Framework::EventArgs;
using Calvaron::Framework::Object;

// The handlers write to `count` through the non-const reference the caller passes, so each call
// leaves an effect that the loops below can hand to DoNotOptimize. It is not reset between
// iterations and keeps growing over a run.
struct CountArgs : EventArgs {
  long count = 0;
};

struct Counter {
  void On(Object* /*sender*/, CountArgs& e) { ++e.count; }
};

void CountFunction(Object* /*sender*/, CountArgs& e) { ++e.count; }

auto CountLambda() {
  return [](Object* /*sender*/, CountArgs& e) { ++e.count; };
}

void StdFunction(benchmark::State& state) {
  std::function<void(Object*, CountArgs&)> handler = CountLambda();
  // Makes the compiler treat the handler as used elsewhere, so the call in the loop goes through
  // the stored target instead of being resolved and inlined at compile time.
  benchmark::DoNotOptimize(handler);
  CountArgs e;
  for (auto _ : state) {
    handler(nullptr, e);
    // Without this the compiler could merge the increments of many iterations into one addition
    // and leave little to measure.
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(StdFunction);

void StdFunctionVector(benchmark::State& state) {
  // The lambda becomes one std::function, which the vector constructor copies into each of its
  // range(0) elements.
  std::vector<std::function<void(Object*, CountArgs&)>> handlers(
      static_cast<std::size_t>(state.range(0)), CountLambda());
  benchmark::DoNotOptimize(handlers);
  CountArgs e;
  for (auto _ : state) {
    for (const auto& handler : handlers) handler(nullptr, e);
    benchmark::DoNotOptimize(e);
  }
}
// The argument becomes part of the run's name, here "StdFunctionVector/4", which is the key
// PrintSummary uses.
BENCHMARK(StdFunctionVector)->Arg(4);

void EventRaise(benchmark::State& state) {
  Event<CountArgs> event;
  // With Arg(0) the loop body never runs, so that run times raising an event without handlers.
  for (int i = 0; i < state.range(0); ++i) event += CountLambda();
  CountArgs e;
  for (auto _ : state) {
    event.Raise(nullptr, e);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(EventRaise)->Arg(0)->Arg(1)->Arg(4);

void EventRaiseMember(benchmark::State& state) {
  // Declared before the event because the event is given the counter's plain address: locals are
  // destroyed in reverse order, so the counter outlives the event.
  Counter counter;
  Event<CountArgs> event;
  for (int i = 0; i < state.range(0); ++i) event.Subscribe(&counter, &Counter::On);
  CountArgs e;
  for (auto _ : state) {
    event.Raise(nullptr, e);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(EventRaiseMember)->Arg(1)->Arg(4);

void EventRaiseFunction(benchmark::State& state) {
  Event<CountArgs> event;
  event += &CountFunction;
  CountArgs e;
  for (auto _ : state) {
    event.Raise(nullptr, e);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(EventRaiseFunction);

void EventRaiseWeak(benchmark::State& state) {
  // This shared_ptr owns the target for the whole run, so a handler that does not keep it alive
  // still finds it at every raise.
  auto counter = std::make_shared<Counter>();
  Event<CountArgs> event;
  event += Delegate<CountArgs>::Weak(counter, &Counter::On);
  CountArgs e;
  for (auto _ : state) {
    event.Raise(nullptr, e);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(EventRaiseWeak);

void EventSubscribeUnsubscribe(benchmark::State& state) {
  Event<CountArgs> event;
  Counter counter;
  // One handler stays subscribed throughout, so the loop adds to and removes from an event that is
  // not empty. BoostSignalConnectDisconnect starts from the same state.
  event.Subscribe(&counter, &Counter::On);
  // Built once before the loop, so its construction is not timed and -= receives the very delegate
  // that += was given.
  const Delegate<CountArgs> handler(CountLambda());
  for (auto _ : state) {
    event += handler;
    event -= handler;
  }
}
BENCHMARK(EventSubscribeUnsubscribe);

#if defined(CALVARON_HAVE_BOOST)
void BoostSignal(benchmark::State& state) {
  boost::signals2::signal<void(Object*, CountArgs&)> signal;
  for (int i = 0; i < state.range(0); ++i) signal.connect(CountLambda());
  CountArgs e;
  for (auto _ : state) {
    signal(nullptr, e);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BoostSignal)->Arg(0)->Arg(1)->Arg(4);

void BoostSignalConnectDisconnect(benchmark::State& state) {
  boost::signals2::signal<void(Object*, CountArgs&)> signal;
  signal.connect(CountLambda());
  for (auto _ : state) {
    // The lambda is passed afresh each time, so wrapping it into a slot is timed here, unlike the
    // ready-made delegate in EventSubscribeUnsubscribe.
    boost::signals2::connection connection = signal.connect(CountLambda());
    connection.disconnect();
  }
}
BENCHMARK(BoostSignalConnectDisconnect);
#endif

// The summary after the runs: each library figure against its reference.
void PrintSummary(const CalvaronBench::TimesReporter& times) {
  std::printf("\nSummary (time per raise; ratio = this / reference)\n");
  // The second and third arguments must match the registered names exactly, including the "/0" or
  // "/4" suffix; renaming a benchmark or changing its Arg values means changing these rows too.
  times.PrintRatio("Event, 0 handlers", "EventRaise/0", "StdFunction", "std::function call");
  times.PrintRatio("Event, 1 lambda", "EventRaise/1", "StdFunction", "std::function call");
  times.PrintRatio("Event, 1 member", "EventRaiseMember/1", "StdFunction", "std::function call");
  times.PrintRatio("Event, 1 function", "EventRaiseFunction", "StdFunction", "std::function call");
  times.PrintRatio("Event, 1 weak member", "EventRaiseWeak", "StdFunction", "std::function call");
  times.PrintRatio("Event, 4 lambdas", "EventRaise/4", "StdFunctionVector/4", "4 std::functions");
  times.PrintRatio("Event, 4 members", "EventRaiseMember/4", "StdFunctionVector/4",
                   "4 std::functions");
  times.PrintRatio("Event, 0 handlers", "EventRaise/0", "BoostSignal/0", "Boost.Signals2, 0 slots");
  times.PrintRatio("Event, 1 lambda", "EventRaise/1", "BoostSignal/1", "Boost.Signals2, 1 slot");
  times.PrintRatio("Event, 4 lambdas", "EventRaise/4", "BoostSignal/4", "Boost.Signals2, 4 slots");
  times.PrintRatio("Event subscribe+unsubscribe", "EventSubscribeUnsubscribe",
                   "BoostSignalConnectDisconnect", "Boost connect+disconnect");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so whatever is left is a mistyped
  // option, and the program ends before any run starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CalvaronBench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow RunSpecifiedBenchmarks, since the reporter receives its times during the runs.
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
