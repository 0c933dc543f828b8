// Section: observable objects and their two scopes.
#include <calvaron/componentmodel.h>
#include <calvaron/platform/text.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

/// A customer whose setters announce real changes only.
class Customer : public ObservableObject {
 public:
  const std::u16string& Name() const { return name_; }
  // SetProperty gets the field itself as well as the new value, so the comparison, the store and
  // the announcement happen in one call.
  void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }

  int Credit() const { return credit_; }
  void SetCredit(int value) {
    // NotifyCallerPropertyChanged is given no value to compare, so this early return is what keeps
    // an unchanged credit silent.
    if (credit_ == value) return;
    // Stored before the announcement because handlers read the property back from the sender:
    // after SetCredit(100) the handler below prints Credit=100, not 0.
    credit_ = value;
    NotifyCallerPropertyChanged();  // announces "Credit", the setter's name without "Set"
  }

 private:
  std::u16string name_;
  int credit_ = 0;
};

// The names given here match the ones the setters announce, so a listener can look up an announced
// property by its name.
CALVARON_TYPE(Customer, u"CalvaronDemo.Customer") {
  type.Base<ObservableObject>()
      .Property(u"Name", &Customer::Name, &Customer::SetName)
      .Property(u"Credit", &Customer::Credit, &Customer::SetCredit);
}

namespace {

void Say(const char* text) { std::cout << "  " << text << '\n'; }

}  // namespace

void ObservableObjects() {
  std::cout << "\n== Observable objects ==\n";
  auto customer = std::make_shared<Customer>();
  customer->PropertyChanged += [](Object* sender, PropertyChangedEventArgs& e) {
    // The cast is unchecked; it holds because this handler is attached to a Customer only.
    const auto& who = static_cast<Customer&>(*sender);
    std::cout << "    PropertyChanged: " << ToUtf8(e.PropertyName()) << "  (Name="
              << ToUtf8(who.Name()) << ", Credit=" << who.Credit() << ")\n";
  };

  std::cout << "-- plain announcements arrive at once\n";
  Say("SetName(\"Ada\")");
  customer->SetName(u"Ada");
  Say("SetCredit(100)");
  customer->SetCredit(100);
  Say("SetName(\"Ada\") again: the value is unchanged, so nothing is announced");
  customer->SetName(u"Ada");

  std::cout << "-- an update scope collects announcements and delivers each name once\n";
  {
    // The scope lasts as long as this variable, so it needs a name and its own block. Three sets
    // inside give two announcements, one for Credit and one for Name, and both show the final
    // values, Ada Lovelace and 200.
    auto update = Using(customer->PropertyUpdater()->Begin());
    Say("update scope open: SetCredit(150), SetName(\"Ada Lovelace\"), SetCredit(200)");
    customer->SetCredit(150);
    customer->SetName(u"Ada Lovelace");
    customer->SetCredit(200);
    Say("closing the update scope");
  }

  std::cout << "-- a suspension scope drops announcements for good\n";
  {
    auto suspension = Using(customer->PropertySuspender()->Begin());
    Say("suspension scope open: SetCredit(0), SetName(\"A. L.\")");
    // The setter still writes the field here. A listener that keeps its own copy would go on
    // showing 200 after the scope ends, until a later change is announced.
    customer->SetCredit(0);
    customer->SetName(u"A. L.");
    Say("closing the suspension scope");
  }
  Say("nothing was announced; the values are stored all the same:");
  std::cout << "    Name=" << ToUtf8(customer->Name()) << ", Credit=" << customer->Credit()
            << "\n\n";
}

}  // namespace CalvaronDemo
