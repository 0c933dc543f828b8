// Section: a stepped range, an LRU cache forgetting its least recently used entry, and a
// composite of two lists bound to a printing listener.
#include <calvaron/collections.h>
#include <calvaron/componentmodel.h>
#include <calvaron/platform/text.h>

#include <iostream>
#include <memory>
#include <string>

#include "sections.h"

namespace CalvaronDemo {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;
using namespace Calvaron::Framework::ComponentModel;

namespace {

void ShowAll(const IList& list) {
  std::cout << "    [";
  const char* separator = "";
  for (const Value& item : list) {
    std::cout << separator << ToUtf8(item.ToString());
    separator = ", ";
  }
  std::cout << "]\n";
}

}  // namespace

void Collections() {
  std::cout << "== Collections ==\n";

  std::cout << "-- a range stepped by 3, and one that excludes its end\n";
  std::cout << "   ";
  for (int v : Ranges::To(1, 10).Step([](const int& x) { return x + 3; })) std::cout << ' ' << v;
  std::cout << "   |";
  for (int v : Ranges::To(1, 10).ExcludeEnd().Step([](const int& x) { return x + 3; })) {
    std::cout << ' ' << v;
  }
  std::cout << "   | 10 down by 3:";
  for (int v : Ranges::To(1, 10).Step([](const int& x) { return x - 3; })) std::cout << ' ' << v;
  std::cout << '\n';

  std::cout << "-- an LRU cache of two thumbnails\n";
  Calvaron::ObjectModel::LRUCache<std::u16string, int> thumbnails(2);
  thumbnails.SetItem(u"a.png", 1);
  thumbnails.SetItem(u"b.png", 2);
  std::cout << "    read a.png: " << thumbnails.Item(u"a.png") << '\n';
  thumbnails.SetItem(u"c.png", 3);
  std::cout << "    after adding c.png, b.png is " << (thumbnails.ContainsKey(u"b.png") ? "kept" : "evicted")
            << "; order of use:";
  for (const auto& key : thumbnails.KeysByUse()) std::cout << ' ' << ToUtf8(key);
  std::cout << '\n';

  std::cout << "-- two lists shown as one; positions are those of the composite\n";
  auto open = std::make_shared<BindingList<std::u16string>>();
  auto done = std::make_shared<BindingList<std::u16string>>();
  open->Add(u"write");
  open->Add(u"test");
  done->Add(u"plan");
  auto all = std::make_shared<CompositeBindingList>(CompositeBindingList::ListVector{open, done});
  all->ListChanged += [](Object*, ListChangedEventArgs& e) {
    std::cout << "    ListChanged: " << ChangeKindText(e.ListChangedType());
    if (e.ListChangedType() != ListChangedType::Reset) std::cout << " at " << e.NewIndex();
    if (auto* provider = dynamic_cast<IItemProvider*>(&e)) {
      std::cout << " (" << ToUtf8(provider->Item().ToString()) << ')';
    }
    std::cout << '\n';
  };
  ShowAll(*all);
  std::cout << "  done->Add(\"review\"): the composite reports position 3\n";
  done->Add(u"review");
  std::cout << "  open->RemoveAt(0)\n";
  open->RemoveAt(0);
  ShowAll(*all);
}

}  // namespace CalvaronDemo
