// The shortest use of the observable objects: a property change announced.
#include <calvaron/componentmodel.h>

#include <iostream>

namespace {
class Counter : public Calvaron::Framework::ComponentModel::ObservableObject {
 public:
  int Value() const { return value_; }
  void SetValue(int value) { SetProperty(u"Value", value_, value); }

 private:
  int value_ = 0;
};
}  // namespace

int main() {
  using namespace Calvaron::Framework;
  auto counter = std::make_shared<Counter>();
  counter->PropertyChanged += [](Object*, ComponentModel::PropertyChangedEventArgs& e) {
    std::cout << ToUtf8(e.PropertyName()) << " changed\n";
  };
  counter->SetValue(1);
}
