// Section: the road of one edit, from a view through a domain item, its list and the
// history, and out to an XML object file with its backup.
#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/history/historymanager.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/objectmodel/objectserializer.h>
#include <calvaron/objectmodel/xmlobjectfile.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace CalvaronDemo {

/// Domain model: one edit of a customer's name seen by its list and its item events,
/// undone and redone, then saved as an XML file with a backup kept while it is replaced.
void DomainModel();

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;
using namespace Calvaron::ObjectModel;

/// A customer whose name is recorded in the document's history.
class DemoCustomer : public DomainItemBase, public IHistoryTrackable {
 public:
  const std::u16string& Name() const { return name_; }
  // Every change of the name goes through SetProperty, including the ones made by undo and redo;
  // writing name_ directly would bypass it.
  void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
  // Null until history is assigned, and again once the manager is destroyed.
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history.lock(); }

  // Weak, so a customer does not keep the manager alive and cannot form an ownership cycle with
  // it.
  std::weak_ptr<HistoryManager> history;

 private:
  std::u16string name_;
};

// Registering both getter and setter makes Name readable and writable by its property name,
// without code that knows DemoCustomer.
CALVARON_TYPE(DemoCustomer, u"CalvaronDemo.Customer") {
  type.Base<DomainItemBase>()
      .Interfaces<IHistoryTrackable>()
      .Attributes(SerializableAttribute())
      .Property(u"Name", &DemoCustomer::Name, &DemoCustomer::SetName);
}

// Names and event texts are UTF-16, while std::cout takes bytes.
std::string Text(std::u16string_view text) { return ToUtf8(text); }

}  // namespace

// The steps build on each other: redo needs the undo before it, and the later steps reuse the file
// saved in step 4.
void DomainModel() {
  std::cout << "== Domain model: the road of one edit ==\n";
  auto history = std::make_shared<HistoryManager>();
  auto customers = std::make_shared<ItemList<std::shared_ptr<DemoCustomer>>>();
  auto grace = std::make_shared<DemoCustomer>();
  // The first name is set before the history is attached and the modified flag is then cleared, so
  // the setup leaves no undo step and the customer starts unmodified.
  grace->SetName(u"Grace");
  grace->SetIsModified(false);
  grace->history = history;
  customers->Add(grace);

  // Handlers are added after the setup, so they print just the edits that follow.
  grace->PropertyChanged += [](Object*, PropertyChangedEventArgs& e) {
    std::cout << "  item: PropertyChanged " << Text(e.PropertyName()) << "\n";
  };
  grace->Changed += [](Object*, DomainItemChangedEventArgs& e) {
    std::cout << "  item: Changed " << Text(e.ChangeType()) << "\n";
  };
  customers->ListChanged += [](Object*, ListChangedEventArgs& e) {
    // Other kinds of change need not concern a single property, so they are left out before the
    // descriptor is read.
    if (e.ListChangedType() != ListChangedType::ItemChanged) return;
    std::cout << "  list: ItemChanged at " << e.NewIndex() << ", property "
              << Text(e.PropertyDescriptor().Name()) << "\n";
  };

  std::cout << "1. The view renames the customer inside one undo step:\n";
  {
    // The group stays open while step lives. The inner block ends it before the undo steps are
    // counted below.
    auto step = Using(history->BeginGroup(u"Rename"));
    (*customers)[0]->SetName(u"Grace Hopper");
  }
  std::cout << "   name \"" << Text(grace->Name()) << "\", modified "
            << (grace->IsModified() ? "yes" : "no") << ", undo steps " << history->UndoList().size()
            << "\n";

  std::cout << "2. Undo writes the old name back through the setter:\n";
  history->Undo();
  std::cout << "   name \"" << Text(grace->Name()) << "\", redo steps "
            << history->RedoList().size() << "\n";
  std::cout << "3. Redo:\n";
  history->Redo();
  std::cout << "   name \"" << Text(grace->Name()) << "\"\n";

  std::cout << "4. Saving as an XML object file (IsModified is not written):\n";
  // The process id keeps two runs at the same time out of each other's files.
  const auto directory = std::filesystem::temp_directory_path() /
                         ("calvaron-demo-domainmodel-" + std::to_string(::getpid()));
  const std::u16string path = FromUtf8((directory / "customer.xml").string());
  XmlObjectFile<DemoCustomer>::Save(grace, path);
  // Cleared by hand so that the customer counts as unmodified after the save.
  grace->SetIsModified(false);
  std::cout << Text(IO::File::ReadAllText(path)) << "\n";
  std::cout << "   backup after a good save: " << (SafeFileSave::HasBackup(path) ? "yes" : "no")
            << "\n";

  std::cout << "5. A program dies while replacing the file: the backup brings it back.\n";
  // The backup must come before the broken text; in the other order it would hold the broken text
  // itself.
  SafeFileSave::MakeBackup(path);
  IO::File::WriteAllText(path, u"<DemoCustomer><Na");
  // No error copy is asked for here, so a dated copy listed in step 6 comes from that step alone.
  auto restored = XmlObjectFile<DemoCustomer>::Load(path, /*keepErrorCopy=*/false,
                                                    /*restoreFromBackup=*/true);
  std::cout << "   restored name \"" << (restored ? Text(restored->Name()) : "(none)")
            << "\", backup left: " << (SafeFileSave::HasBackup(path) ? "yes" : "no") << "\n";

  std::cout << "6. A corrupt file loads as nothing and, when asked, leaves a dated copy:\n";
  IO::File::WriteAllText(path, u"<Customer><Name>half");
  // The unfinished XML gives a null pointer rather than an object, so the result is tested before
  // use.
  auto broken = XmlObjectFile<DemoCustomer>::Load(path, /*keepErrorCopy=*/true);
  std::cout << "   loaded: " << (broken ? "an object" : "nothing") << "\n";
  // The copy's name depends on the date, so the directory is listed instead of looking for a fixed
  // name.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::cout << "   file: " << entry.path().filename().string() << "\n";
  }
  std::filesystem::remove_all(directory);
}

}  // namespace CalvaronDemo
