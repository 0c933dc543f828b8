// Section: services and shared instances.
#include <calvaron/platform.h>
#include <calvaron/reflection.h>

#include <iostream>
#include <memory>
#include <string>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;

/// A service contract and two implementations, declared to the catalogue so that the
/// locator can make them.
struct IGreeter {
  virtual ~IGreeter() = default;
  virtual std::u16string Greet(std::u16string_view name) const = 0;
};

class EnglishGreeter : public Object, public IGreeter {
 public:
  std::u16string Greet(std::u16string_view name) const override {
    // The view is copied into a string first because a literal and a view cannot be joined with +;
    // the result owns its characters.
    return u"Hello, " + std::u16string(name);
  }
};

class GermanGreeter : public Object, public IGreeter {
 public:
  std::u16string Greet(std::u16string_view name) const override {
    return u"Guten Tag, " + std::u16string(name);
  }
};

CALVARON_TYPE(EnglishGreeter, u"CalvaronDemo.EnglishGreeter") { type.Interfaces<IGreeter>(); }
CALVARON_TYPE(GermanGreeter, u"CalvaronDemo.GermanGreeter") { type.Interfaces<IGreeter>(); }

/// Settings shared by the whole program through `DefaultObject`.
struct DemoSettings {
  int retries = 3;
};

void Services() {
  std::cout << "\n== Services and shared instances ==\n";
  // Registration comes before the first lookup. EnglishGreeter is the one bound to the contract,
  // so the greeting is "Hello, Ada"; GermanGreeter is declared but not registered. The qualifier
  // resolves although this function is also called Services, since lookup before :: ignores
  // functions.
  Services::IocService::Register<IGreeter, EnglishGreeter>();
  auto greeter = Services::IocService::GetInstance<IGreeter>();
  std::cout << ToUtf8(greeter->Greet(u"Ada")) << " (made once: the same instance again: "
            << std::boolalpha << (greeter == Services::IocService::GetInstance<IGreeter>())
            << ")\n";

  // Bound by reference on purpose: a copy would have its own address, and the comparison below
  // would print false. That output is a word because boolalpha, set above, stays on for the
  // stream.
  const DemoSettings& settings = DefaultObject<DemoSettings>::Default();
  std::cout << "default settings: " << settings.retries << " retries, one instance: "
            << (&settings == &DefaultObject<DemoSettings>::Default()) << '\n';

  TypeKeyedBag bag;
  bag.Add(42);
  // The argument's type is the key, so the literal is wrapped to match the Get<std::u16string>
  // below.
  bag.Add(std::u16string(u"answer"));
  std::cout << "a bag keyed by type: " << bag.Get<int>() << ", "
            << ToUtf8(bag.Get<std::u16string>()) << '\n';
}

}  // namespace CalvaronDemo
