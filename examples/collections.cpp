// The shortest use of the collections: a list, a comparer, a sort.
#include <calvaron/collections.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  std::vector<std::u16string> names{u"Grace", u"Ada", u"Barbara"};
  auto comparer = Collections::OrdinalTextComparer::Default();
  Algorithms::QuickSort::Sort(
      names, Collections::ComparisonComparer<std::u16string>::CreateComparison(comparer),
      [](std::vector<std::u16string>& list, int i, int j) { std::swap(list[i], list[j]); });
  for (const auto& name : names) std::cout << ToUtf8(name) << '\n';
}
