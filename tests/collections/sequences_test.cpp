/*
 * Covers the sequence helpers over containers, untyped IEnumerable objects and null pointers to
 * containers, which count as empty. AsEnumerable gives a lazy sequence that reads its source again
 * on every pass, so a source passed by reference has to outlive it, while a temporary is kept
 * inside. Other tests pin how elements are filtered, picked and compared, in which order trees are
 * walked, and when AsList refers to the source instead of copying it.
 */
#include <calvaron/collections/sequences.h>

#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <forward_list>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

class Shape : public Object {
 public:
  explicit Shape(int area = 0) : area_(area) {}
  int Area() const { return area_; }

 private:
  int area_;
};
// Circle and Square are siblings below Shape, so a filter on one must pass over the other.
class Circle : public Shape {
 public:
  using Shape::Shape;
};
class Square : public Shape {
 public:
  using Shape::Shape;
};

struct Node {
  std::u16string Name;
  std::vector<std::shared_ptr<Node>> Children;
};
using NodePtr = std::shared_ptr<Node>;

NodePtr MakeNode(std::u16string name, std::vector<NodePtr> children = {}) {
  return std::make_shared<Node>(Node{std::move(name), std::move(children)});
}

// Joins the names in visiting order, so that a whole traversal can be compared as one string.
std::u16string Names(const Sequence<NodePtr>& nodes) {
  std::u16string text;
  for (const auto& node : nodes) text += (text.empty() ? u"" : u" ") + node->Name;
  return text;
}

// Gives the address of the stored vector, so no child list is copied; the pointer holds only while
// the node lives.
const auto kChildren = [](const NodePtr& node) { return &node->Children; };

// A lazy sequence that reads a vector of Values through the untyped contract.
class ValueSequence final : public IEnumerable {
 public:
  explicit ValueSequence(std::vector<Value> values) : values_(std::move(values)) {}
  // Every call gives a new enumerator in front of the first element. It refers to values_, so it
  // must not outlive the sequence.
  std::unique_ptr<IEnumerator> GetEnumerator() const override {
    class Enumerator final : public IEnumerator {
     public:
      explicit Enumerator(const std::vector<Value>& values) : values_(values) {}
      // position_ starts at the largest size_t, and the first increment wraps it to 0, which is
      // well defined for unsigned types.
      bool MoveNext() override { return ++position_ < values_.size(); }
      // at() makes a read before the first MoveNext or after the end throw instead of touching
      // foreign memory.
      Value Current() const override { return values_.at(position_); }
      void Reset() override { position_ = static_cast<std::size_t>(-1); }

     private:
      const std::vector<Value>& values_;
      std::size_t position_ = static_cast<std::size_t>(-1);
    };
    return std::make_unique<Enumerator>(values_);
  }

 private:
  std::vector<Value> values_;
};

}  // namespace

TEST(Sequences, CountsAndTestsTellListsFromLazySequences) {
  const ValueSequence lazyNullFirst({Value(), Value(1)});
  const std::vector<Value> listWithNull{Value()};
  // A null in first place makes a lazy sequence count as having no items, although another element
  // follows. A list is judged differently: one that holds just a null has items. Count includes
  // the null.
  EXPECT_FALSE(Sequences::HasItems(lazyNullFirst));
  EXPECT_TRUE(Sequences::HasItems(listWithNull));
  EXPECT_EQ(Sequences::Count(lazyNullFirst), 2);

  const std::vector<int>* none = nullptr;
  EXPECT_EQ(Sequences::Count(none), 0);
  EXPECT_FALSE(Sequences::HasItems(none));
  EXPECT_FALSE(Sequences::IsSingle(none));
  EXPECT_FALSE(Sequences::Contains(none, 1));

  const std::forward_list<int> one{7};
  const std::forward_list<int> two{7, 8};
  // forward_list has no size(), so the answer has to come from stepping through the elements.
  EXPECT_TRUE(Sequences::IsSingle(one));
  EXPECT_FALSE(Sequences::IsSingle(two));
  EXPECT_EQ(Sequences::Count(two, [](int v) { return v > 7; }), 1);
}

TEST(Sequences, TypeFiltersFollowDerivationAndSkipNulls) {
  const std::vector<std::shared_ptr<Shape>> shapes{std::make_shared<Circle>(1), nullptr,
                                                   std::make_shared<Square>(2),
                                                   std::make_shared<Circle>(3)};
  EXPECT_EQ(Sequences::CountOf<Circle>(shapes), 2);
  // Three of the four entries are shapes; the null belongs to no type, not even the base.
  EXPECT_EQ(Sequences::CountOf<Shape>(shapes), 3);
  EXPECT_EQ(Sequences::First<Square>(shapes)->Area(), 2);
  EXPECT_EQ(Sequences::ToArrayOf<Circle>(shapes).size(), 2u);
  EXPECT_EQ(Sequences::ToObjectArray(shapes).size(), 3u);

  const std::vector<Value> mixed{Value(1), Value(u"a"), Value(), Value(2)};
  EXPECT_EQ(Sequences::CountOf<int>(mixed), 2);
  EXPECT_EQ(Sequences::CountOf(mixed, TypeOf<int>()), 2);
  EXPECT_EQ(Sequences::AsEnumerable<int>(mixed).ToVector(), (std::vector<int>{1, 2}));
  int sum = 0;
  Sequences::ForEach<int>(mixed, [&sum](int v) { sum += v; });
  EXPECT_EQ(sum, 3);
}

TEST(Sequences, LazySequencesReadTheSourceOnEveryPass) {
  std::vector<Value> values{Value(1), Value(u"x")};
  auto ints = Sequences::AsEnumerable<int>(values);
  auto doubled = Sequences::AsEnumerable<int>(values, [](int v) { return v * 2; });
  EXPECT_EQ(Sequences::Count(ints), 1);
  // The sequences are bound to the vector and not to its elements, so they see the 5 even if the
  // append moves the storage.
  values.emplace_back(5);
  EXPECT_EQ(ints.ToVector(), (std::vector<int>{1, 5}));
  EXPECT_EQ(doubled.ToVector(), (std::vector<int>{2, 10}));

  // An rvalue source is kept by the sequence.
  auto owned = Sequences::AsEnumerable<int>(std::vector<Value>{Value(4)});
  EXPECT_EQ(owned.ToVector(), std::vector<int>{4});
  EXPECT_EQ(owned.ToVector(), std::vector<int>{4});

  // A string counts as one item and not as a sequence of characters.
  auto single = Sequences::AsEnumerable<std::u16string>(std::u16string(u"abc"));
  EXPECT_EQ(single.ToVector(), std::vector<std::u16string>{u"abc"});
}

TEST(Sequences, SelectCastsWhenReached) {
  const std::vector<Value> values{Value(1), Value(2), Value(u"x")};
  // Unlike AsEnumerable, which skips elements of another type, Select casts each one. Creating it
  // and reading the 1 succeed because the text has not been reached yet.
  auto odd = Sequences::Select<int>(values, [](int v) { return v % 2 == 1; });
  auto it = odd.begin();
  EXPECT_EQ(*it, 1);
  EXPECT_THROW(++it, InvalidCastException);  // 2 is skipped, the text raises
  auto text = Sequences::Select<int, std::u16string>(
      std::vector<Value>{Value(3)}, [](int v) { return ToText(v); });
  EXPECT_EQ(text.ToVector(), std::vector<std::u16string>{u"3"});
}

TEST(Sequences, PickingElements) {
  const std::vector<int> numbers{1, 2, 3};
  const std::vector<int> empty;
  EXPECT_EQ(Sequences::First(numbers), 1);
  EXPECT_EQ(Sequences::First(empty), 0);
  EXPECT_EQ(Sequences::Last(numbers), 3);
  EXPECT_EQ(Sequences::LastItem(std::forward_list<int>{4, 5}), 5);
  EXPECT_EQ(Sequences::Last(ValueSequence({Value(1), Value(9)})), Value(9));
  // Three elements are not a single one, so the default comes back and nothing is raised.
  EXPECT_EQ(Sequences::SingleOrDefault(numbers), 0);
  EXPECT_EQ(Sequences::SingleOrDefault(std::vector<int>{8}), 8);
  // The second argument is a value to look for: 2 follows 1. Nothing follows 3, so the given -1 is
  // returned, and 9, which is not in the list, comes back itself.
  EXPECT_EQ(Sequences::Next(numbers, 1), 2);
  EXPECT_EQ(Sequences::Next(numbers, 3, -1), -1);
  EXPECT_EQ(Sequences::NextOrSelf(numbers, 9), 9);
  EXPECT_EQ(Sequences::FirstNotNull(std::vector<Value>{Value(), Value(4)}), Value(4));
  // The function gives 0, 1 and 1. The result is the first of these that is not 0, and not the
  // element 2 it was made from.
  EXPECT_EQ(Sequences::FirstNonDefault(numbers, [](int v) { return v / 2; }), 1);
}

TEST(Sequences, MaxKeepsTheFirstOfEqualGreatestAndReplacesNullCandidates) {
  EXPECT_EQ(Sequences::Max(std::vector<int>{-5, -3, -9}), -3);
  EXPECT_EQ(Sequences::Max(std::vector<int>{}), 0);

  auto first = std::make_shared<Circle>(5);
  auto second = std::make_shared<Circle>(5);
  const std::vector<std::shared_ptr<Circle>> circles{nullptr, std::make_shared<Circle>(1), first,
                                                     second};
  // The list starts with a null, so the function has to handle it; -1 ranks it below any circle
  // here.
  auto byArea = [](const std::shared_ptr<Circle>& c) { return c == nullptr ? -1 : c->Area(); };
  // Both circles of area 5 are greatest. Shared pointers compare by address, so this shows that
  // the earlier object is kept.
  EXPECT_EQ(Sequences::MaxBy(circles, byArea), first);
  EXPECT_EQ(Sequences::MaxValue(circles, byArea), 5);
  EXPECT_EQ(Sequences::MaxValue(std::vector<std::shared_ptr<Circle>>{}, byArea, 42), 42);
  // The reversed comparison makes the least number the greatest.
  EXPECT_EQ(Sequences::Max(std::vector<int>{1, 3, 2}, [](int a, int b) { return b - a; }), 1);
  EXPECT_EQ(Sequences::Max(std::vector<int>{1, 3, 2}, DefaultComparer<int>::Default()), 3);
}

TEST(Sequences, CommonValues) {
  const std::vector<std::u16string> texts{u"a", u"A"};
  auto self = [](const std::u16string& s) { return s; };
  // Only equality matters for a common value, so 1 stands for any difference and gives no order.
  auto ignoreCase = [](const std::u16string& a, const std::u16string& b) {
    return EqualsIgnoreCase(a, b) ? 0 : 1;
  };
  // The values agree under this comparison, and the first one is returned in its own spelling.
  EXPECT_EQ(Sequences::CommonValue(texts, self, u"none", ignoreCase), u"a");
  EXPECT_EQ(Sequences::CommonValue(texts, self, u"none"), u"none");
  EXPECT_FALSE(Sequences::TryGetCommonValue(texts, self).has_value());
  EXPECT_EQ(Sequences::TryGetCommonValue(std::vector<std::u16string>{}, self), u"");
  EXPECT_TRUE(Sequences::AllSame(std::vector<int>{}));
  EXPECT_TRUE(Sequences::AllSame(std::vector<Value>{Value(), Value()}));
  EXPECT_FALSE(Sequences::AllSame(std::vector<Value>{Value(), Value(1)}));
}

TEST(Sequences, TreeTraversalOrders) {
  const std::vector<NodePtr> roots{
      MakeNode(u"A", {MakeNode(u"A1", {MakeNode(u"A1a")}), MakeNode(u"A2")}),
      MakeNode(u"B", {MakeNode(u"B1")})};
  // Children come before their parent, so the leftmost leaf A1a is first and the root B last.
  EXPECT_EQ(Names(Sequences::EnumerateForwardDeepFirst(roots, kChildren)),
            u"A1a A1 A2 A B1 B");
  // This is not level by level: the children of one node come out together, then the walk descends
  // below them. So A1a, two levels down, precedes B1, which is one level down.
  EXPECT_EQ(Names(Sequences::EnumerateForwardBroadFirst(roots, kChildren)),
            u"A B A1 A2 A1a B1");
  auto isLeaf = [](const NodePtr& node) { return node->Children.empty(); };
  EXPECT_EQ(Names(Sequences::SelectForwardDeepFirst(roots, isLeaf, kChildren)), u"A1a A2 B1");
  // Both B and B1 fit, and B1 wins because children are visited first.
  EXPECT_EQ(Sequences::FindForwardDeepFirst(
                roots, [](const NodePtr& n) { return n->Name[0] == u'B'; }, kChildren)
                ->Name,
            u"B1");
  EXPECT_EQ(Sequences::FindForwardDeepFirst(
                roots, [](const NodePtr&) { return false; }, kChildren),
            nullptr);
  // A getter giving children by value, and no children through a null pointer.
  auto byValue = [](const NodePtr& node) { return node->Children; };
  EXPECT_EQ(Names(Sequences::EnumerateForwardDeepFirst(roots, byValue)), u"A1a A1 A2 A B1 B");
  auto none = [](const NodePtr&) -> const std::vector<NodePtr>* { return nullptr; };
  EXPECT_EQ(Names(Sequences::EnumerateForwardBroadFirst(roots, none)), u"A B");
}

TEST(Sequences, DeepTreesDoNotExhaustTheStack) {
  // Builds a chain with one child per node. A recursive walk would need a call for each of the
  // 200000 levels, so the walks must keep their pending nodes off the call stack.
  NodePtr root = MakeNode(u"0");
  Node* tip = root.get();
  constexpr int kDepth = 200000;
  for (int i = 1; i < kDepth; ++i) {
    tip->Children.push_back(MakeNode(u"n"));
    tip = tip->Children.back().get();
  }
  const std::vector<NodePtr> roots{root};
  EXPECT_EQ(Sequences::Count(Sequences::EnumerateForwardDeepFirst(roots, kChildren)), kDepth);
  EXPECT_EQ(Sequences::Count(Sequences::EnumerateForwardBroadFirst(roots, kChildren)), kDepth);
  EXPECT_EQ(Sequences::First(Sequences::EnumerateForwardBroadFirst(roots, kChildren)), root);
  // Take the chain apart iteratively: the nodes' own destructors would recurse.
  for (NodePtr node = root; node != nullptr;) {
    // next has to take its share before clear() drops the parent's; otherwise the rest of the
    // chain would be freed here, recursively.
    NodePtr next = node->Children.empty() ? nullptr : node->Children.front();
    node->Children.clear();
    node = next;
  }
}

TEST(Sequences, AsListViewsContiguousSourcesAndCopiesOthers) {
  const std::vector<int> numbers{1, 2, 3};
  auto view = Sequences::AsList(numbers);
  EXPECT_TRUE(view.IsView());
  // Equal addresses prove that nothing was copied, so the vector must outlive the view.
  EXPECT_EQ(&view[0], numbers.data());
  // A std::list is not contiguous and cannot be viewed, so its elements are copied, which also
  // lets them outlast the temporary.
  auto copy = Sequences::AsList(std::list<int>{4, 5});
  EXPECT_FALSE(copy.IsView());
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[1], 5);
  auto untyped = Sequences::AsList(ValueSequence({Value(), Value(1)}));
  EXPECT_EQ(untyped.Count(), 1);  // non-null elements only
}
