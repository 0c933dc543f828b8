// Section: an item list of observable tasks bound to a printing listener.
#include <calvaron/componentmodel.h>
#include <calvaron/platform/text.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

/// A task on a to-do list: a title and a priority.
class Task : public ObservableObject {
 public:
  Task() = default;
  Task(std::u16string title, int priority) : title_(std::move(title)), priority_(priority) {}

  const std::u16string& Title() const { return title_; }
  // The name given here matches the one registered in CALVARON_TYPE below; keep the two in step
  // when renaming a property.
  void SetTitle(std::u16string value) { SetProperty(u"Title", title_, std::move(value)); }
  int Priority() const { return priority_; }
  void SetPriority(int value) { SetProperty(u"Priority", priority_, value); }

 private:
  std::u16string title_;
  int priority_ = 0;
};

// Makes Title and Priority available by name through TypeDescriptor, which is how Lists() finds
// the two properties it sorts by.
CALVARON_TYPE(Task, u"CalvaronDemo.Task") {
  type.Base<ObservableObject>()
      .Property(u"Title", &Task::Title, &Task::SetTitle)
      .Property(u"Priority", &Task::Priority, &Task::SetPriority);
}

namespace {

using TaskList = ItemList<std::shared_ptr<Task>>;

// Dereferences each element, so the list must not hold a null task.
void Show(const TaskList& tasks) {
  std::cout << "    [";
  // Empty before the first task and ", " from then on, so no separator leads or trails.
  const char* separator = "";
  for (const auto& task : tasks) {
    std::cout << separator << ToUtf8(task->Title()) << ' ' << task->Priority();
    separator = ", ";
  }
  std::cout << "]\n";
}

// Indents by two spaces while the listener and Show use four, so the output of a step sits beneath
// its announcement.
void Say(const char* text) { std::cout << "  " << text << '\n'; }

}  // namespace

void Lists() {
  std::cout << "== Item lists ==\n";
  auto tasks = std::make_shared<TaskList>();
  tasks->ListChanged += [](Object*, ListChangedEventArgs& e) {
    std::cout << "    ListChanged: " << ChangeKindText(e.ListChangedType());
    if (e.ListChangedType() != ListChangedType::Reset) std::cout << " at " << e.NewIndex();
    if (e.ListChangedType() == ListChangedType::ItemMoved) std::cout << " from " << e.OldIndex();
    if (e.PropertyDescriptor()) std::cout << " (" << ToUtf8(e.PropertyDescriptor().Name()) << ')';
    std::cout << '\n';
  };

  std::cout << "-- adding items and editing one announces each change\n";
  auto write = std::make_shared<Task>(u"write", 2);
  auto test = std::make_shared<Task>(u"test", 1);
  auto ship = std::make_shared<Task>(u"ship", 3);
  auto review = std::make_shared<Task>(u"review", 1);
  Say("Add write, test, ship");
  tasks->Add(write);
  tasks->Add(test);
  tasks->Add(ship);
  Say("test->SetPriority(3): the list forwards the item's property change");
  test->SetPriority(3);

  std::cout << "-- moving a selection keeps its order\n";
  Say("MoveDown({write, test})");
  tasks->MoveDown(std::vector{write, test});
  Show(*tasks);

  std::cout << "-- a batched range operation ends with one Reset\n";
  tasks->SetBatchRangeOperation(true);
  Say("AddRange({review, plan})");
  tasks->AddRange(std::vector{review, std::make_shared<Task>(u"plan", 2)});
  Show(*tasks);

  std::cout << "-- sorting by two properties: Priority descending, then Title\n";
  const auto properties = TypeDescriptor::GetProperties<Task>();
  tasks->ApplySort(ListSortDescriptionCollection{
      {properties.Find(u"Priority", false), ListSortDirection::Descending},
      {properties.Find(u"Title", false), ListSortDirection::Ascending}});
  Show(*tasks);
  std::cout << '\n';
}

}  // namespace CalvaronDemo
