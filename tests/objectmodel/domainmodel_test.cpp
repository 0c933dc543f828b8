// One edit travels from a view through the domain item, its list and the history, back
// through undo and redo, and out to an XML object file.

#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/history/historymanager.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/objectmodel/xmlobjectfile.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Calvaron::ObjectModel::DomainModelTests {

namespace fs = std::filesystem;
using Framework::Object;
using Framework::ToUtf8;
using Framework::Using;
using Framework::XmlObjectFile;
using Framework::ComponentModel::HistoryManager;
using Framework::ComponentModel::ItemList;
using Framework::ComponentModel::ListChangedEventArgs;
using Framework::ComponentModel::ListChangedType;

class Customer : public DomainItemBase, public Framework::IHistoryTrackable {
 public:
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history.lock(); }

  // The document owns the history; its objects only refer to it.
  std::weak_ptr<HistoryManager> history;

 private:
  std::u16string name_;
};

CALVARON_TYPE(Customer, u"Calvaron.Tests.ObjectModel.Customer") {
  type.Base<DomainItemBase>()
      .Interfaces<Framework::IHistoryTrackable>()
      .Attributes(Framework::SerializableAttribute())
      .Property(u"Name", &Customer::Name, &Customer::SetName);
}

// What a bound grid sees of its list.
struct View {
  std::shared_ptr<ItemList<std::shared_ptr<Customer>>> rows;
  std::vector<std::string> changes;

  void Bind(std::shared_ptr<ItemList<std::shared_ptr<Customer>>> list) {
    rows = std::move(list);
    rows->ListChanged += [this](Object*, ListChangedEventArgs& e) {
      if (e.ListChangedType() != ListChangedType::ItemChanged) return;
      changes.push_back(std::to_string(e.NewIndex()) + ":" +
                        (e.PropertyDescriptor() ? ToUtf8(e.PropertyDescriptor().Name()) : "-"));
    };
  }
  // The user types a new name into a cell: the view opens one undo step for the edit.
  void EditName(int row, std::u16string name, HistoryManager& history) {
    auto step = Using(history.BeginGroup(u"Rename"));
    (*rows)[row]->SetName(std::move(name));
  }
};

TEST(DomainModel, RoadOfOneEdit) {
  auto history = std::make_shared<HistoryManager>();
  auto list = std::make_shared<ItemList<std::shared_ptr<Customer>>>();
  for (const char16_t* name : {u"Ada", u"Grace"}) {
    auto customer = std::make_shared<Customer>();
    customer->SetName(name);
    customer->SetIsModified(false);
    customer->history = history;
    list->Add(customer);
  }
  const auto grace = (*list)[1];
  std::vector<std::string> itemChanges;
  grace->Changed += [&itemChanges](Object*, DomainItemChangedEventArgs& e) {
    itemChanges.push_back(ToUtf8(e.ChangeType()));
  };
  View view;
  view.Bind(list);

  // The edit: recorded, marked modified, announced by the item and the list.
  view.EditName(1, u"Grace Hopper", *history);
  EXPECT_EQ(grace->Name(), u"Grace Hopper");
  EXPECT_TRUE(grace->IsModified());
  EXPECT_EQ(view.changes, (std::vector<std::string>{"1:Name", "1:IsModified"}));
  EXPECT_EQ(itemChanges, (std::vector<std::string>{"IsModified", "Name"}));
  ASSERT_TRUE(history->CanUndo());
  EXPECT_FALSE(history->CanRedo());

  // Undo writes the old value back through the setter, which records the redo step.
  view.changes.clear();
  history->Undo();
  EXPECT_EQ(grace->Name(), u"Grace");
  EXPECT_EQ(view.changes, (std::vector<std::string>{"1:Name"}));
  EXPECT_FALSE(history->CanUndo());
  ASSERT_TRUE(history->CanRedo());
  history->Redo();
  EXPECT_EQ(grace->Name(), u"Grace Hopper");

  // Saving and loading the edited object.
  const fs::path directory =
      fs::temp_directory_path() / ("calvaron-domainmodel-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  const auto path = Framework::FromUtf8((directory / "customer.xml").string());
  XmlObjectFile<Customer>::Save(grace, path);
  grace->SetIsModified(false);
  const auto loaded = XmlObjectFile<Customer>::Load(path);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Name(), grace->Name());
  EXPECT_FALSE(Framework::SafeFileSave::HasBackup(path));
  fs::remove_all(directory);
}

}  // namespace Calvaron::ObjectModel::DomainModelTests
