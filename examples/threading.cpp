// The shortest use of the threading subsystem: work run asynchronously and awaited.
#include <calvaron/threading.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  Calvaron::Threading::AsyncTask task([](const Value& n) -> Value { return Value(n.As<int>() * 2); });
  auto run = task.BeginInvoke(Value(21), nullptr, Value());
  std::cout << task.EndInvoke(run).As<int>() << '\n';
}
