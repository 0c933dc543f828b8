// The shortest use of the runtime layer: a value, a culture-formatted text, a date.
#include <calvaron/platform.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  const CultureInfo german = CultureInfo::Get(u"de-DE");
  const Value price(Decimal::Parse(u"1234.5", CultureInfo::InvariantCulture()));
  std::cout << ToUtf8(Format(german, u"{0:N2} € am {1:d}", price, DateTime(2027, 1, 3))) << '\n';
}
