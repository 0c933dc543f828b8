// Shared pieces of the list tests: an observable item type and a listener that records
// every notification of a list as a compact line.
#pragma once

#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/platform/text.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Calvaron::Framework::ComponentModel::Testing {

class Row : public ObservableObject {
 public:
  Row() = default;
  Row(std::u16string name, int rank) : name_(std::move(name)), rank_(rank) {}

  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string value) { SetProperty(u"Name", name_, std::move(value)); }
  int Rank() const { return rank_; }
  void SetRank(int value) { SetProperty(u"Rank", rank_, value); }

 private:
  std::u16string name_;
  int rank_ = 0;
};

CALVARON_TYPE(Row, u"Calvaron.Testing.Row") {
  type.Base<ObservableObject>()
      .Property(u"Name", &Row::Name, &Row::SetName)
      .Property(u"Rank", &Row::Rank, &Row::SetRank);
}

using RowPtr = std::shared_ptr<Row>;

inline RowPtr MakeRow(std::u16string name, int rank = 0) {
  return std::make_shared<Row>(std::move(name), rank);
}

inline const char* KindName(ListChangedType type) {
  switch (type) {
    case ListChangedType::Reset: return "Reset";
    case ListChangedType::ItemAdded: return "Added";
    case ListChangedType::ItemDeleted: return "Deleted";
    case ListChangedType::ItemMoved: return "Moved";
    case ListChangedType::ItemChanged: return "Changed";
  }
  return "?";
}

/// Records `ListChanged` as lines such as "Added 0 a", "Moved 2<0 a", "Changed 1 .Name",
/// "Reset"; the item's name follows when the data carries a `Row`, the descriptor's
/// name after a dot.
class Recorder {
 public:
  template <class List>
  explicit Recorder(List& list)
      : token_(list.ListChanged.SubscribeScoped([this](Object*, ListChangedEventArgs& e) {
          Record(e);
        })) {}

  std::vector<std::string> Take() { return std::exchange(lines_, {}); }

 private:
  void Record(ListChangedEventArgs& e) {
    std::string line = KindName(e.ListChangedType());
    if (e.ListChangedType() != ListChangedType::Reset) line += ' ' + std::to_string(e.NewIndex());
    if (e.OldIndex() != -1) line += '<' + std::to_string(e.OldIndex());
    if (auto* provider = dynamic_cast<IItemProvider*>(&e)) {
      if (auto row = provider->Item().TryAs<RowPtr>(); row && *row && !(*row)->Name().empty()) {
        line += ' ' + ToUtf8((*row)->Name());
      }
    }
    if (e.PropertyDescriptor()) line += " ." + ToUtf8(e.PropertyDescriptor().Name());
    lines_.push_back(std::move(line));
  }

  std::vector<std::string> lines_;
  ScopedSubscription token_;
};

using Lines = std::vector<std::string>;

template <class List>
std::string Names(const List& list) {
  std::string text;
  for (const auto& row : list) text += row ? ToUtf8(row->Name()) : std::string("-");
  return text;
}

}  // namespace Calvaron::Framework::ComponentModel::Testing
