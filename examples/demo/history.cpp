// Section: the undo/redo history over an item's properties and its list.
#include <calvaron/history.h>
#include <calvaron/platform/text.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace CalvaronDemo {

/// Undo/redo history: property and list edits recorded in groups, undone and redone.
void History();

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

/// A card on a board: its setters record their old values into the board's history,
/// and its tag list records its own edits.
class Card : public ObservableObject, public IModifiable, public IHistoryTrackable {
 public:
  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string value) {
    HistoryExtensions::SetProperty(*this, u"Title", title_, std::move(value));
  }
  int Priority() const { return priority_; }
  void SetPriority(int value) {
    HistoryExtensions::SetProperty(*this, u"Priority", priority_, value);
  }

  const std::shared_ptr<HistoryTrackableList<std::u16string>>& Tags() const { return tags_; }

  bool IsModified() const override { return modified_; }
  void SetIsModified(bool value) override { modified_ = value; }
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history_.lock(); }

  /// Joins the card to a board's history; the card refers to it without owning it.
  void Attach(const std::shared_ptr<HistoryManager>& history) {
    history_ = history;
    tags_->SetHistoryTracker(std::dynamic_pointer_cast<IHistoryTrackable>(shared_from_this()));
  }

 private:
  std::u16string title_;
  int priority_ = 0;
  bool modified_ = false;
  std::weak_ptr<HistoryManager> history_;
  std::shared_ptr<HistoryTrackableList<std::u16string>> tags_ =
      std::make_shared<HistoryTrackableList<std::u16string>>();
};

CALVARON_TYPE(Card, u"CalvaronDemo.Card") {
  type.Base<ObservableObject>()
      .Property(u"Title", &Card::Title, &Card::SetTitle)
      .Property(u"Priority", &Card::Priority, &Card::SetPriority);
}

namespace {

std::string Names(const std::deque<std::shared_ptr<IHistoryAction>>& entries) {
  std::string text = "[";
  for (const auto& entry : entries) {
    if (text.size() > 1) text += ", ";
    text += ToUtf8(entry->Name());
  }
  return text + "]";
}

void Show(const char* step, const Card& card, const HistoryManager& history) {
  std::cout << "-- " << step << "\n    Title=\"" << ToUtf8(card.Title())
            << "\" Priority=" << card.Priority() << " Tags=(";
  bool first = true;
  for (const auto& tag : *card.Tags()) {
    std::cout << (first ? "" : ", ") << ToUtf8(tag);
    first = false;
  }
  std::cout << ")\n    undo " << Names(history.UndoList()) << "  redo " << Names(history.RedoList())
            << '\n';
}

}  // namespace

void History() {
  std::cout << "== Undo/redo history ==\n";
  auto history = std::make_shared<HistoryManager>();
  auto card = std::make_shared<Card>();
  card->Attach(history);
  card->SetTitle(u"Draft");  // outside any group: stored, not recorded
  Show("start", *card, *history);

  {
    auto group = Using(history->BeginGroup(u"Rename"));
    card->SetTitle(u"Release notes");
    card->SetTitle(u"Release notes 1.0");  // merged: the group keeps "Draft"
  }
  Show("group \"Rename\": two title changes", *card, *history);

  {
    auto group = Using(history->BeginGroup(u"Triage"));
    card->SetPriority(2);
    card->Tags()->Add(u"docs");
    card->Tags()->Add(u"urgent");
    {
      auto inner = Using(history->BeginGroup(u"Reorder"));  // closes into "Triage"
      card->Tags()->Move(1, 0);
    }
  }
  Show("group \"Triage\": priority, two tags, a move", *card, *history);

  history->Undo();
  Show("Undo", *card, *history);
  history->Undo();
  Show("Undo", *card, *history);
  history->Redo();
  Show("Redo", *card, *history);

  {
    auto group = Using(history->BeginGroup(u"Retitle"));
    card->SetTitle(u"Changelog");
  }
  Show("a new group empties the redo list", *card, *history);

  auto open = history->BeginGroup(u"Tentative");
  card->Tags()->Add(u"maybe");
  card->SetPriority(9);
  Show("inside the open group \"Tentative\": a tag, priority 9", *card, *history);
  history->RollbackGroup();
  Show("RollbackGroup: the open group's edits are reverted", *card, *history);
  history->EndGroup();
  std::cout << '\n';
}

}  // namespace CalvaronDemo
