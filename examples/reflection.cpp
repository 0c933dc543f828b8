// The shortest use of the services: an implementation registered and located.
#include <calvaron/reflection.h>

#include <iostream>

namespace Example {
struct IClock {
  virtual ~IClock() = default;
  virtual std::u16string Now() const = 0;
};
class FixedClock : public Calvaron::Framework::Object, public IClock {
 public:
  std::u16string Now() const override { return u"12:00"; }
};
CALVARON_TYPE(FixedClock, u"Example.FixedClock") { type.Interfaces<IClock>(); }
}  // namespace Example

int main() {
  using namespace Calvaron::Framework;
  Services::IocService::Register<Example::IClock, Example::FixedClock>();
  std::cout << ToUtf8(Services::IocService::GetInstance<Example::IClock>()->Now()) << '\n';
}
