// A minimal client of the installed library: it includes the public umbrella headers and
// calls into the shared object.
#include <calvaron/platform.h>

#include <cstdio>

int main() {
  using namespace Calvaron::Framework;
  try {
    throw ArgumentNullException(u"name");
  } catch (const ArgumentException& e) {
    if (e.ParamName() != u"name") return 1;
  }
  if (FromUtf8(ToUtf8(u"caf\u00e9")) != u"caf\u00e9") return 1;
  std::puts("consumer: ok");
  return 0;
}
