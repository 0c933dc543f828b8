// Member access by name through the type catalogue against a direct call: reading and
// writing an int property with TypeDescriptor::GetProperties(object).Find(name) and the
// descriptor's GetValue/SetValue on every access, the same with the descriptor looked up
// once beforehand, and the getter and setter called directly. The by-name figures are
// what serialisers, bindings and scripting pay per access; the direct call is what
// compiled code pays, and the compiler may inline it.
#include <calvaron/platform/object.h>
#include <calvaron/platform/typedescriptor.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/value.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace Calvaron::Framework;

class Person : public Object {
 public:
  const Type& GetType() const override { return TypeOf<Person>(); }
  int Age() const { return age_; }
  void SetAge(int value) { age_ = value; }
  std::u16string Name() const { return name_; }
  void SetName(std::u16string value) { name_ = std::move(value); }

 private:
  int age_ = 0;
  std::u16string name_ = u"Ada";
};

CALVARON_TYPE(Person, u"CatalogueBench.Person") {
  type.Property(u"Name", &Person::Name, &Person::SetName)
      .Property(u"Age", &Person::Age, &Person::SetAge);
}

void PropertyGetByName(benchmark::State& state) {
  auto person = std::make_shared<Person>();
  person->SetAge(42);
  std::int64_t sum = 0;
  for (auto _ : state) {
    sum += TypeDescriptor::GetProperties(*person).Find(u"Age", false).GetValue(*person).As<int>();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(PropertyGetByName);

void PropertySetByName(benchmark::State& state) {
  auto person = std::make_shared<Person>();
  int i = 0;
  for (auto _ : state) {
    TypeDescriptor::GetProperties(*person).Find(u"Age", false).SetValue(*person, Value(++i));
  }
  benchmark::DoNotOptimize(person->Age());
}
BENCHMARK(PropertySetByName);

void PropertyGetFoundOnce(benchmark::State& state) {
  auto person = std::make_shared<Person>();
  person->SetAge(42);
  const PropertyDescriptor age = TypeDescriptor::GetProperties(*person).Find(u"Age", false);
  std::int64_t sum = 0;
  for (auto _ : state) sum += age.GetValue(*person).As<int>();
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(PropertyGetFoundOnce);

void PropertySetFoundOnce(benchmark::State& state) {
  auto person = std::make_shared<Person>();
  const PropertyDescriptor age = TypeDescriptor::GetProperties(*person).Find(u"Age", false);
  int i = 0;
  for (auto _ : state) age.SetValue(*person, Value(++i));
  benchmark::DoNotOptimize(person->Age());
}
BENCHMARK(PropertySetFoundOnce);

void DirectGet(benchmark::State& state) {
  auto person = std::make_shared<Person>();
  person->SetAge(42);
  Person* target = person.get();
  std::int64_t sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);  // the object may change: the read is not hoisted
    sum += target->Age();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(DirectGet);

void DirectSet(benchmark::State& state) {
  auto person = std::make_shared<Person>();
  Person* target = person.get();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    target->SetAge(++i);
    benchmark::ClobberMemory();  // every store happens
  }
  benchmark::DoNotOptimize(person->Age());
}
BENCHMARK(DirectSet);

}  // namespace

BENCHMARK_MAIN();
