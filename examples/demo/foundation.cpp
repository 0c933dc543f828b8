// Section: the foundation: contract checks and the hook of swallowed errors.
#include <calvaron/foundation.h>
#include <calvaron/platform.h>

#include <iostream>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;

namespace {

int Withdraw(int balance, int amount) {
  Check::Require(amount > 0, u"the amount must be positive");
  Check::Require(amount <= balance, u"the balance is too low");
  const int rest = balance - amount;
  Check::Ensure(rest >= 0, u"the balance stays positive");
  return rest;
}

}  // namespace

void Foundation() {
  std::cout << "\n== Foundation ==\n";
  std::cout << "withdraw 30 of 100: " << Withdraw(100, 30) << '\n';
  for (const int amount : {0, 300}) {
    try {
      Withdraw(100, amount);
    } catch (const PreconditionException& error) {
      std::cout << "withdraw " << amount << ": PreconditionException: " << error.what() << '\n';
    }
  }

  // Code that gives up on an error hands it to the report hook before returning a
  // neutral result: one place for a breakpoint or a log line.
  const auto loadPreview = []() -> const char* {
    try {
      throw IOException(u"the preview file is damaged");
    } catch (const std::exception& error) {
      ErrorReport::Report(error, u"preview");
      return nullptr;
    }
  };
  std::cout << "preview: " << (loadPreview() == nullptr ? "none (the error went to ErrorReport)" : "?")
            << '\n';
  // The macro checks exist only in code built with a DBC_CHECK_* switch; this program
  // has none, so the argument is not even evaluated.
  int evaluated = 0;
  CALVARON_REQUIRE((++evaluated, true), u"never checked here");
  std::cout << "CALVARON_REQUIRE evaluated its argument " << evaluated
            << " times (built without DBC_CHECK_PRECONDITION)\n";
}

}  // namespace CalvaronDemo
