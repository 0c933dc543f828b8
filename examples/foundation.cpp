// The shortest use of the foundation: a precondition that fails, reported and logged.
#include <calvaron/foundation.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  try {
    Check::Require(false, u"a positive count is needed");
  } catch (const PreconditionException& error) {
    Log::Error(u"Refused:", error);
  }
}
