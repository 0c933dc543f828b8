// The shortest use of the undo/redo history: a list edit undone and redone.
#include <calvaron/history.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Framework::ComponentModel;
  auto history = std::make_shared<HistoryManager>();
  auto items = std::make_shared<HistoryTrackableList<int>>(history);
  {
    auto group = Using(history->BeginGroup(u"Add two"));   // one undo step
    items->Add(1);
    items->Add(2);
  }
  history->Undo();
  std::cout << "after undo: " << items->Count() << " item(s)\n";
  history->Redo();
  std::cout << "after redo: " << items->Count() << " item(s)\n";
}
