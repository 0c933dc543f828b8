// Plug-in types and data member accessors.
//
// - TypeLoader::ResolveType on a cached pair, and CreateInstance, against
//   std::make_shared of the same class;
// - loading a plug-in module by name and unloading it, against dlopen + dlsym + dlclose
//   of the same file;
// - a resolved DataMemberGetter reading a property, against a plain std::function doing
//   the same untyped read, a direct getter call, and RTTR's property::get_value (when
//   Debian's librttr-dev is installed) on the typed object and on an untyped item.
// After the runs a summary prints the ratios.
//
// Built a second time with CALVARON_BENCH_AS_PLUGIN, this file is the plug-in module
// the loading benchmark loads (see the reflection block of bench/CMakeLists.txt).

#if defined(CALVARON_BENCH_AS_PLUGIN)

#include <calvaron/platform/type.h>

namespace BenchPlugIn {
class Marker : public Calvaron::Framework::Object {};
CALVARON_TYPE(Marker, u"BenchPlugIn.Marker") {}
}  // namespace BenchPlugIn

extern "C" __attribute__((visibility("default"))) int CalvaronBenchEntry() { return 42; }

CALVARON_MODULE(CALVARON_MODULE_NAME, u"1.0.0.0") {}

#else

#include <calvaron/platform/text.h>
#include <calvaron/reflection.h>

#include <benchmark/benchmark.h>

#include "bench_reporter.h"

#if defined(CALVARON_BENCH_WITH_RTTR)
#include <rttr/registration>
#endif

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace BenchTypes {

using namespace Calvaron::Framework;

class Point : public Object {
 public:
  int X() const { return x_; }
  void SetX(int value) { x_ = value; }

 private:
  int x_ = 7;
};
CALVARON_TYPE(Point, u"BenchTypes.Point") { type.Property(u"X", &Point::X, &Point::SetX); }

}  // namespace BenchTypes

#if defined(CALVARON_BENCH_WITH_RTTR)
RTTR_REGISTRATION {
  rttr::registration::class_<BenchTypes::Point>("BenchTypes::Point")
      .property("X", &BenchTypes::Point::X, &BenchTypes::Point::SetX);
}
#endif

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Reflection;
using BenchTypes::Point;

const std::u16string& ProgramModule() {
  static const std::u16string name = Module::Program().FullName();
  return name;
}

void ResolveTypeCached(benchmark::State& state) {
  TypeLoader::ResolveType(u"Point", ProgramModule());
  for (auto _ : state) {
    benchmark::DoNotOptimize(TypeLoader::ResolveType(u"Point", ProgramModule()));
  }
}
BENCHMARK(ResolveTypeCached);

void CreateInstanceByIdentifier(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(TypeLoader::CreateInstance<Point>(u"Point", ProgramModule()));
  }
}
BENCHMARK(CreateInstanceByIdentifier);

void MakeShared(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::make_shared<Point>());
}
BENCHMARK(MakeShared);

// The bench plug-in sits in bench-plugins/ beside this program.
std::string PlugInDirectory() {
  const std::string self = ToUtf8(Module::Program().Location());
  return self.substr(0, self.find_last_of('/')) + "/bench-plugins";
}

void LoadByNameAndUnload(benchmark::State& state) {
  Module::SetPlugInDirectories({FromUtf8(PlugInDirectory())});
  if (!std::filesystem::exists(PlugInDirectory() + "/libBenchPlugIn.so")) {
    state.SkipWithError("bench plug-in not built");
    return;
  }
  for (auto _ : state) {
    const Module& module = Module::LoadByName(u"BenchPlugIn");
    benchmark::DoNotOptimize(&module);
    Module::Unload(module);
  }
}
BENCHMARK(LoadByNameAndUnload);

void RawDlopenAndDlsym(benchmark::State& state) {
  const std::string path = PlugInDirectory() + "/libBenchPlugIn.so";
  for (auto _ : state) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      state.SkipWithError("bench plug-in not loadable");
      return;
    }
    benchmark::DoNotOptimize(dlsym(handle, "CalvaronBenchEntry"));
    dlclose(handle);
  }
}
BENCHMARK(RawDlopenAndDlsym);

void DataMemberGetterRead(benchmark::State& state) {
  Data::DataMemberGetter getter;
  getter.DataMember = u"X";
  getter.Resolve(nullptr, &TypeOf<Point>());
  const Value item(std::make_shared<Point>());
  for (auto _ : state) benchmark::DoNotOptimize(getter.GetData(item));
}
BENCHMARK(DataMemberGetterRead);

void StdFunctionRead(benchmark::State& state) {
  // What a hand-written untyped getter does: take the object out of the item, read.
  const Data::ObjectDataGetter getter = [](const Value& item) {
    return Value(item.As<std::shared_ptr<Point>>()->X());
  };
  const Value item(std::make_shared<Point>());
  for (auto _ : state) benchmark::DoNotOptimize(getter(item));
}
BENCHMARK(StdFunctionRead);

void DirectGetter(benchmark::State& state) {
  const auto point = std::make_shared<Point>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(point->X());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DirectGetter);

#if defined(CALVARON_BENCH_WITH_RTTR)
void RttrPropertyGetValue(benchmark::State& state) {
  const rttr::property property = rttr::type::get<Point>().get_property("X");
  Point point;
  for (auto _ : state) benchmark::DoNotOptimize(property.get_value(point));
}
BENCHMARK(RttrPropertyGetValue);

// The like-for-like case: the item is untyped (an rttr::variant holding the shared
// pointer), as a Value is for the data member getter.
void RttrPropertyGetValueUntyped(benchmark::State& state) {
  const rttr::property property = rttr::type::get<Point>().get_property("X");
  const rttr::variant item = std::make_shared<Point>();
  for (auto _ : state) benchmark::DoNotOptimize(property.get_value(item));
}
BENCHMARK(RttrPropertyGetValueUntyped);
#endif

// The summary after the runs: each library figure against its reference.
void PrintSummary(const CalvaronBench::TimesReporter& times) {
  std::printf("\nSummary (time per operation; ratio = this / reference)\n");
  times.PrintRatio("ResolveType, cached", "ResolveTypeCached", "MakeShared", "std::make_shared");
  times.PrintRatio("CreateInstance", "CreateInstanceByIdentifier", "MakeShared",
                   "std::make_shared");
  times.PrintRatio("LoadByName + Unload", "LoadByNameAndUnload", "RawDlopenAndDlsym",
                   "dlopen + dlsym + dlclose");
  times.PrintRatio("DataMemberGetter", "DataMemberGetterRead", "StdFunctionRead",
                   "std::function read");
  times.PrintRatio("DataMemberGetter", "DataMemberGetterRead", "DirectGetter", "direct getter");
  times.PrintRatio("DataMemberGetter", "DataMemberGetterRead", "RttrPropertyGetValue",
                   "RTTR get_value, typed object");
  times.PrintRatio("DataMemberGetter", "DataMemberGetterRead", "RttrPropertyGetValueUntyped",
                   "RTTR get_value, variant item");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CalvaronBench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}

#endif
