#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <calvaron/componentmodel/bindinglist.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>

using namespace Calvaron::Framework;

// Counts the bytes allocated through operator new while a MemoryWatch is active on any
// thread, and fails allocations beyond its budget, so the tests can see the working
// memory of a read.
namespace MemoryCount {
std::atomic<bool> active{false};
std::atomic<std::int64_t> current{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> budget{std::numeric_limits<std::int64_t>::max()};
}  // namespace MemoryCount

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (MemoryCount::active.load(std::memory_order_relaxed)) {
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = MemoryCount::current.fetch_add(bytes) + bytes;
    if (now > MemoryCount::budget.load()) {
      MemoryCount::current.fetch_sub(bytes);
      std::free(p);
      throw std::bad_alloc();
    }
    std::int64_t high = MemoryCount::peak.load();
    while (now > high && !MemoryCount::peak.compare_exchange_weak(high, now)) {
    }
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr && MemoryCount::active.load(std::memory_order_relaxed)) {
    MemoryCount::current.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  }
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// Every other form goes through the two above, so that no block is counted on one side
// only (or, under AddressSanitizer, allocated by one allocator and freed by another).
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

// While alive, counts allocations; `Peak()` is the most held at once since it began.
class MemoryWatch {
 public:
  explicit MemoryWatch(std::int64_t budget = std::numeric_limits<std::int64_t>::max()) {
    MemoryCount::current = 0;
    MemoryCount::peak = 0;
    MemoryCount::budget = budget;
    MemoryCount::active = true;
  }
  ~MemoryWatch() {
    MemoryCount::active = false;
    MemoryCount::budget = std::numeric_limits<std::int64_t>::max();
  }
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;
  static std::int64_t Peak() { return MemoryCount::peak.load(); }
};

}  // namespace

namespace GraphTest {

enum class Shade : std::uint8_t { Light = 1, Dark = 200 };
CALVARON_TYPE(Shade, u"GraphTest.Shade") {
  type.Enumerators({{u"Light", Shade::Light}, {u"Dark", Shade::Dark}})
      .Attributes(SerializableEnum<Shade>());
}

enum class Plain { A, B };
CALVARON_TYPE(Plain, u"GraphTest.Plain") { type.Enumerators({{u"A", Plain::A}, {u"B", Plain::B}}); }

// One member of every kind the form holds.
class Sample : public Object {
 public:
  bool flag = false;
  char16_t letter = 0;
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  Decimal money;
  std::u16string text;
  DateTime when;
  TimeSpan span;
  Guid id;
  std::vector<std::uint8_t> blob;
  std::optional<int> maybe = 5;
  Shade shade = Shade::Light;
  int transient = 0;
  const int fixed = 3;

  int Computed() const { return i32 * 2; }
  int Hidden() const { return hidden_; }
  void SetHidden(int value) { hidden_ = value; }

 private:
  int hidden_ = 0;
};
CALVARON_TYPE(Sample, u"GraphTest.Sample") {
  type.Attributes(SerializableAttribute())
      .Field(u"flag", &Sample::flag)
      .Field(u"letter", &Sample::letter)
      .Field(u"i8", &Sample::i8)
      .Field(u"u8", &Sample::u8)
      .Field(u"i16", &Sample::i16)
      .Field(u"u16", &Sample::u16)
      .Field(u"i32", &Sample::i32)
      .Field(u"u32", &Sample::u32)
      .Field(u"i64", &Sample::i64)
      .Field(u"u64", &Sample::u64)
      .Field(u"f", &Sample::f)
      .Field(u"d", &Sample::d)
      .Field(u"money", &Sample::money)
      .Property(u"text", &Sample::text)
      .Property(u"when", &Sample::when)
      .Property(u"span", &Sample::span)
      .Property(u"id", &Sample::id)
      .Property(u"blob", &Sample::blob)
      .Property(u"maybe", &Sample::maybe)
      .Property(u"shade", &Sample::shade)
      .Field(u"transient", &Sample::transient, NonSerializedAttribute())
      .Field(u"fixed", &Sample::fixed)
      .Property(u"Computed", &Sample::Computed)
      .Property(u"Hidden", &Sample::Hidden, &Sample::SetHidden, NonPublic);
}

class Node : public Object {
 public:
  std::u16string Name;
  std::shared_ptr<Node> Next;
  std::shared_ptr<Node> Other;
};
CALVARON_TYPE(Node, u"GraphTest.Node") {
  type.Attributes(SerializableAttribute())
      .Property(u"Name", &Node::Name)
      .Property(u"Next", &Node::Next)
      .Property(u"Other", &Node::Other);
}

class Shape : public Object {
 public:
  std::u16string Label;
};
CALVARON_TYPE(Shape, u"GraphTest.Shape") {
  type.Attributes(SerializableAttribute()).Property(u"Label", &Shape::Label);
}

class Circle : public Shape {
 public:
  double Radius = 0;
};
CALVARON_TYPE(Circle, u"GraphTest.Circle") {
  type.Base<Shape>().Attributes(SerializableAttribute()).Property(u"Radius", &Circle::Radius);
}

// Same name length as Circle, serialisable, but no Shape: a graph naming it where a
// Shape belongs must be refused before one is made.
class Cirque : public Object {
 public:
  Cirque() { ++made; }
  static inline int made = 0;
  std::u16string Label;
  double Radius = 0;
};
CALVARON_TYPE(Cirque, u"GraphTest.Cirque") {
  type.Attributes(SerializableAttribute())
      .Property(u"Label", &Cirque::Label)
      .Property(u"Radius", &Cirque::Radius);
}

class Holder : public Object {
 public:
  std::shared_ptr<Shape> Item;
  std::shared_ptr<ComponentModel::BindingList<std::shared_ptr<Node>>> Nodes;
};
CALVARON_TYPE(Holder, u"GraphTest.Holder") {
  type.Attributes(SerializableAttribute())
      .Property(u"Item", &Holder::Item)
      .Property(u"Nodes", &Holder::Nodes);
}

class Unmarked : public Object {
 public:
  int X = 0;
};
CALVARON_TYPE(Unmarked, u"GraphTest.Unmarked") { type.Property(u"X", &Unmarked::X); }

// Keeps its state itself: a map the catalogue cannot describe.
class Tally : public Object, public IBinarySerializable {
 public:
  std::map<std::u16string, int> counts;
  std::shared_ptr<Node> owner;

  void WriteBinary(BinaryObjectWriter& writer) const override {
    writer.Write(static_cast<int>(counts.size()));
    for (const auto& [key, count] : counts) {
      writer.Write(key);
      writer.Write(count);
    }
    writer.Write(owner);
  }
  void ReadBinary(BinaryObjectReader& reader) override {
    const int n = reader.Read<int>();
    for (int i = 0; i < n; ++i) {
      auto key = reader.Read<std::u16string>();
      counts[key] = reader.Read<int>();
    }
    owner = reader.Read<std::shared_ptr<Node>>();
  }
};
CALVARON_TYPE(Tally, u"GraphTest.Tally") { type.Interfaces<IBinarySerializable>(); }

const BinaryObjectSerializer serializer;

template <class T>
std::shared_ptr<T> RoundTrip(const std::shared_ptr<T>& graph) {
  IO::MemoryStream stream;
  serializer.Serialize(stream, graph);
  stream.SetPosition(0);
  auto result = serializer.Deserialize<T>(stream);
  EXPECT_EQ(stream.Position(), stream.Length());
  return result;
}

std::shared_ptr<Node> MakeNode(std::u16string name) {
  auto node = std::make_shared<Node>();
  node->Name = std::move(name);
  return node;
}

// Replaces a same-length UTF-16 text in a graph's bytes.
void Patch(std::vector<std::uint8_t>& bytes, std::u16string_view from, std::u16string_view to) {
  ASSERT_EQ(from.size(), to.size());
  std::vector<std::uint8_t> pattern;
  for (char16_t c : from) {
    pattern.push_back(static_cast<std::uint8_t>(c));
    pattern.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  ASSERT_NE(at, bytes.end());
  for (char16_t c : to) {
    *at++ = static_cast<std::uint8_t>(c);
    *at++ = static_cast<std::uint8_t>(c >> 8);
  }
}

TEST(BinaryObjectSerializer, RoundTripsEveryValueKind) {
  auto s = std::make_shared<Sample>();
  s->flag = true;
  s->letter = u'\xD800';  // a lone surrogate survives
  s->i8 = -128;
  s->u8 = 255;
  s->i16 = -32768;
  s->u16 = 65535;
  s->i32 = std::numeric_limits<int>::min();
  s->u32 = 4'000'000'000u;
  s->i64 = std::numeric_limits<std::int64_t>::min();
  s->u64 = std::numeric_limits<std::uint64_t>::max();
  s->f = -0.0f;
  s->d = std::numeric_limits<double>::quiet_NaN();
  s->money = Decimal::Parse(u"-1234.5600");
  s->text = std::u16string(u"caf\u00E9 \U0001F600 ") + u'\xDC00';
  s->when = DateTime(2024, 2, 29, 23, 59, 58, DateTimeKind::Local);
  s->span = TimeSpan(-123456789);
  s->id = Guid::NewGuid();
  s->blob = {0, 1, 2, 255};
  s->maybe = std::nullopt;
  s->shade = Shade::Dark;
  s->transient = 9;
  s->SetHidden(42);

  auto r = RoundTrip(s);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r, s);
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->letter, u'\xD800');
  EXPECT_EQ(r->i8, -128);
  EXPECT_EQ(r->u8, 255);
  EXPECT_EQ(r->i16, -32768);
  EXPECT_EQ(r->u16, 65535);
  EXPECT_EQ(r->i32, std::numeric_limits<int>::min());
  EXPECT_EQ(r->u32, 4'000'000'000u);
  EXPECT_EQ(r->i64, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(r->u64, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(std::signbit(r->f));
  EXPECT_TRUE(std::isnan(r->d));
  EXPECT_EQ(r->money.ToString(), u"-1234.5600");  // the scale is kept
  EXPECT_EQ(r->text, s->text);
  EXPECT_EQ(r->when, s->when);
  EXPECT_EQ(r->when.Kind(), DateTimeKind::Local);
  EXPECT_EQ(r->span, s->span);
  EXPECT_EQ(r->id, s->id);
  EXPECT_EQ(r->blob, s->blob);
  EXPECT_FALSE(r->maybe.has_value());
  EXPECT_EQ(r->shade, Shade::Dark);
  EXPECT_EQ(r->transient, 0);  // NonSerialized keeps the factory's value
  EXPECT_EQ(r->Hidden(), 42);  // non-public members are state too
}

TEST(BinaryObjectSerializer, SingleValuesAndNullRoots) {
  const std::vector<Value> values = {Value(), Value(7), Value(7L), Value(u"x"), Value(2.5),
                                     Value(Shade::Light)};
  for (const Value& v : values) {
    const auto bytes = serializer.ToBytes(v);
    EXPECT_EQ(serializer.FromBytes(bytes, TypeOf<Object>()), v);
  }
  EXPECT_EQ(serializer.FromBytes<Node>(serializer.ToBytes(Value())), nullptr);
  // A root of another kind than asked for.
  EXPECT_THROW(serializer.FromBytes(serializer.ToBytes(Value(7)), TypeOf<std::int64_t>()),
               SerializationException);
}

TEST(BinaryObjectSerializer, SharedReferencesAndCyclesStayShared) {
  auto a = MakeNode(u"a");
  auto b = MakeNode(u"b");
  auto shared = MakeNode(u"shared");
  a->Next = b;
  b->Next = a;  // a cycle
  a->Other = shared;
  b->Other = shared;
  shared->Other = shared;  // a self-reference

  auto ra = RoundTrip(a);
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(ra->Next, nullptr);
  EXPECT_EQ(ra->Name, u"a");
  EXPECT_EQ(ra->Next->Name, u"b");
  EXPECT_EQ(ra->Next->Next, ra);
  EXPECT_EQ(ra->Other, ra->Next->Other);
  EXPECT_EQ(ra->Other->Other, ra->Other);
  EXPECT_EQ(ra->Other->Name, u"shared");
  // The test breaks the cycles it made.
  const auto rb = ra->Next;
  for (const auto& n : {a, b, ra, rb}) n->Next.reset();
  shared->Other.reset();
  ra->Other->Other.reset();
}

TEST(BinaryObjectSerializer, DerivedTypeInBaseTypedMemberAndLists) {
  auto holder = std::make_shared<Holder>();
  auto circle = std::make_shared<Circle>();
  circle->Label = u"disc";
  circle->Radius = 1.5;
  holder->Item = circle;
  holder->Nodes = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Node>>>();
  auto x = MakeNode(u"x");
  holder->Nodes->Add(x);
  holder->Nodes->Add(nullptr);
  holder->Nodes->Add(x);

  auto r = RoundTrip(holder);
  auto rc = std::dynamic_pointer_cast<Circle>(r->Item);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->Label, u"disc");  // the base's member
  EXPECT_EQ(rc->Radius, 1.5);
  ASSERT_NE(r->Nodes, nullptr);
  ASSERT_EQ(r->Nodes->Count(), 3);
  EXPECT_EQ((*r->Nodes)[0]->Name, u"x");
  EXPECT_EQ((*r->Nodes)[1], nullptr);
  EXPECT_EQ((*r->Nodes)[0], (*r->Nodes)[2]);
}

TEST(BinaryObjectSerializer, CustomStateThroughIBinarySerializable) {
  auto tally = std::make_shared<Tally>();
  tally->counts = {{u"apples", 3}, {u"pears", -1}};
  tally->owner = MakeNode(u"me");
  auto r = RoundTrip(tally);
  EXPECT_EQ(r->counts, tally->counts);
  ASSERT_NE(r->owner, nullptr);
  EXPECT_EQ(r->owner->Name, u"me");
}

TEST(BinaryObjectSerializer, LongChainNeedsNoDeepStack) {
  auto head = MakeNode(u"0");
  Node* tail = head.get();
  for (int i = 1; i < 30'000; ++i) {
    tail->Next = MakeNode(u"n");
    tail = tail->Next.get();
  }
  // Deeper than the default depth limit: a class that unlinks its chains without
  // recursion (as this test does below) may raise it.
  BinarySerializerOptions deep;
  deep.MaxDepth = 30'000;
  const BinaryObjectSerializer deepSerializer(deep);
  auto r = deepSerializer.FromBytes<Node>(deepSerializer.ToBytes(head));
  int length = 0;
  for (Node* n = r.get(); n != nullptr; n = n->Next.get()) ++length;
  EXPECT_EQ(length, 30'000);
  // Unlink iteratively: destroying a long chain recursively would overflow the stack.
  for (auto* chain : {&head, &r}) {
    std::shared_ptr<Node> next = std::move((*chain)->Next);
    while (next) next = std::move(next->Next);
  }
}

TEST(BinaryObjectSerializer, WritingRefusesWhatCannotBeReadBack) {
  struct Point {
    int x = 0;
    bool operator==(const Point&) const = default;
  };
  const std::vector<Value> refused = {Value(std::make_shared<Unmarked>()), Value(Plain::B),
                                      Value(Point{})};
  for (const Value& v : refused) EXPECT_THROW(serializer.ToBytes(v), SerializationException);
  // Refused deep in the graph: nothing is written.
  auto list = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Object>>>();
  list->Add(MakeNode(u"fine"));
  list->Add(std::make_shared<Unmarked>());
  IO::MemoryStream stream;
  EXPECT_THROW(serializer.Serialize(stream, list), SerializationException);
  EXPECT_EQ(stream.Length(), 0);
}

TEST(BinaryObjectSerializer, RefusesTypesThatDoNotFit) {
  // The root: a Node is no Shape.
  EXPECT_THROW(serializer.FromBytes<Shape>(serializer.ToBytes(MakeNode(u"n"))),
               SerializationException);

  // A member: a Shape slot naming a serialisable type that is no Shape.
  auto holder = std::make_shared<Holder>();
  holder->Item = std::make_shared<Circle>();
  auto bytes = serializer.ToBytes(holder);
  Patch(bytes, u"GraphTest.Circle", u"GraphTest.Cirque");
  Cirque::made = 0;
  EXPECT_THROW(serializer.FromBytes<Holder>(bytes), SerializationException);
  EXPECT_EQ(Cirque::made, 0);

  // A name the catalogue does not hold, and a class that is not serialisable.
  for (std::u16string_view name : {std::u16string_view(u"GraphTest.Circlf"),
                                   std::u16string_view(u"GraphTest.Unmark")}) {
    auto named = serializer.ToBytes(holder);
    Patch(named, u"GraphTest.Circle", name);
    EXPECT_THROW(serializer.FromBytes<Holder>(named), SerializationException) << ToUtf8(name);
  }
}

TEST(BinaryObjectSerializer, EveryTruncationAndCorruptionIsASerializationError) {
  auto holder = std::make_shared<Holder>();
  auto circle = std::make_shared<Circle>();
  circle->Label = u"l";
  holder->Item = circle;
  holder->Nodes = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Node>>>();
  holder->Nodes->Add(MakeNode(u"n"));
  auto tally = std::make_shared<Tally>();
  tally->counts[u"k"] = 1;
  auto sample = std::make_shared<Sample>();
  for (const Value& graph : {Value(holder), Value(tally), Value(sample)}) {
    const auto valid = serializer.ToBytes(graph);
    for (std::size_t n = 0; n < valid.size(); ++n) {
      const std::span<const std::uint8_t> prefix(valid.data(), n);
      EXPECT_THROW(serializer.FromBytes(prefix, TypeOf<Object>()), SerializationException) << n;
      IO::MemoryStream stream(prefix);
      EXPECT_THROW(serializer.Deserialize(stream, TypeOf<Object>()), SerializationException) << n;
    }
    // Single-byte mutations either read or fail cleanly.
    for (std::size_t i = 0; i < valid.size(); ++i) {
      for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0x7F}, std::uint8_t{0x80},
                                 std::uint8_t{0xFF}, static_cast<std::uint8_t>(valid[i] + 1)}) {
        auto bytes = valid;
        bytes[i] = value;
        try {
          (void)serializer.FromBytes(bytes, TypeOf<Object>());
        } catch (const SerializationException&) {
        }
      }
    }
  }
}

TEST(BinaryObjectSerializer, MalformedHeadersAndBombs) {
  const auto valid = serializer.ToBytes(MakeNode(u"n"));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto with = [&](std::size_t at, std::uint8_t v) {
    auto b = valid;
    b[at] = v;
    return b;
  };
  cases.push_back({"magic", with(0, 'X')});
  cases.push_back({"newer version", with(4, BinaryObjectSerializer::FormatVersion + 1)});
  cases.push_back({"flags", with(5, 1)});
  // The declared length claims far more than there is (a length bomb).
  std::vector<std::uint8_t> huge(valid.begin(), valid.begin() + 6);
  for (int i = 0; i < 8; ++i) huge.push_back(0xFF);
  huge.push_back(0x01);
  cases.push_back({"graph length", huge});
  // A text claiming 2^40 code units, an object count of 2^35.
  auto bomb = [&](std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> b(valid.begin(), valid.begin() + 6);
    b.push_back(static_cast<std::uint8_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  };
  cases.push_back({"text length", bomb({1, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0})});
  cases.push_back({"object count", bomb({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})});
  cases.push_back({"overlong number", bomb({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0x01})});
  cases.push_back({"unknown tag", bomb({0, 0, 0x63})});
  cases.push_back({"dangling reference", bomb({0, 0, static_cast<std::uint8_t>(21), 5})});
  // Bytes after the graph: a stream may go on, a byte array must end.
  auto trailing = valid;
  trailing.push_back(0);
  EXPECT_THROW(serializer.FromBytes(trailing, TypeOf<Object>()), SerializationException);
  for (const Case& c : cases) {
    EXPECT_THROW(serializer.FromBytes(c.bytes, TypeOf<Object>()), SerializationException)
        << c.what;
    IO::MemoryStream stream(c.bytes);
    EXPECT_THROW(serializer.Deserialize(stream, TypeOf<Object>()), SerializationException)
        << c.what;
  }

  // Limits of the options.
  BinarySerializerOptions small;
  small.MaxCount = 64;
  const BinaryObjectSerializer strict(small);
  EXPECT_THROW(strict.FromBytes<Node>(serializer.ToBytes(MakeNode(std::u16string(65, u'x')))),
               SerializationException);
  EXPECT_NE(strict.FromBytes<Node>(serializer.ToBytes(MakeNode(u"sky"))), nullptr);
  small.MaxCount = 0;
  EXPECT_THROW(BinaryObjectSerializer{small}, ArgumentOutOfRangeException);
}

// The graph of the format-stability test: every value kind, a derived object in a
// base-typed member, a list with a repeated element and a null, a custom object, and
// a cycle back through it.
std::vector<Value> GoldenGraphs() {
  auto s = std::make_shared<Sample>();
  s->flag = true;
  s->letter = u'\xD800';
  s->i8 = -2;
  s->u8 = 200;
  s->i16 = -300;
  s->u16 = 60000;
  s->i32 = -70000;
  s->u32 = 4'000'000'000u;
  s->i64 = -5'000'000'000;
  s->u64 = 18'000'000'000'000'000'000u;
  s->f = 1.5f;
  s->d = -0.125;
  s->money = Decimal::Parse(u"-1234.5600");
  s->text = u"t\u00E9xt";
  s->when = DateTime(638400000000000000, DateTimeKind::Utc);
  s->span = TimeSpan(-123456789);
  s->id = Guid(0x00112233, 0x4455, 0x6677, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF);
  s->blob = {0, 1, 255};
  s->maybe = std::nullopt;
  s->shade = Shade::Dark;
  s->SetHidden(42);

  auto holder = std::make_shared<Holder>();
  auto circle = std::make_shared<Circle>();
  circle->Label = u"disc";
  circle->Radius = 2.0;
  holder->Item = circle;
  holder->Nodes = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Node>>>();
  auto x = std::make_shared<Node>();
  x->Name = u"x";
  auto tally = std::make_shared<Tally>();
  tally->counts = {{u"a", 1}, {u"b", -1}};
  tally->owner = x;
  holder->Nodes->Add(x);
  holder->Nodes->Add(nullptr);
  holder->Nodes->Add(x);
  return {Value(s), Value(holder), Value(tally)};
}

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const std::string pair(hex.substr(i, 2));
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
  }
  return bytes;
}

// The bytes of GoldenGraphs() as this library has always written them. Files written
// before must keep reading back, so any change here is a change of the format.
TEST(BinaryObjectSerializer, WritesTheDocumentedBytes) {
  // The type names in the bytes name this test program's module.
  ASSERT_EQ(TypeOf<Sample>().QualifiedName(), u"GraphTest.Sample, PlatformTests");
  const char* const expected[] = {
      "435642470100b70302001f4700720061007000680054006500730074002e00530061006d0070006c0065002c"
      "00200050006c006100740066006f0072006d0054006500730074007300150474006500780074000477006800"
      "65006e00047300700061006e0002690064000462006c006f006200056d006100790062006500057300680061"
      "006400650006480069006400640065006e000466006c0061006700066c006500740074006500720002690038"
      "0002750038000369003100360003750031003600036900330032000375003300320003690036003400037500"
      "36003400016600016400056d006f006e0065007900031e4700720061007000680054006500730074002e0053"
      "0068006100640065002c00200050006c006100740066006f0072006d00540065007300740073000001001500"
      "0f047400e900780074001000009ce86a0ddc4811eb32a4f8ffffffff1233221100554477668899aabbccddee"
      "ff13030001ff001401c800000000000000082a000000020300d804fe05c806d4fe0760ea0890eefeff090028"
      "6bee0a000efad5feffffff0b000008c5a1d8ccf90c0000c03f0d000000000000c0bf0e0061bc000000000000"
      "00000000000480",
      "435642470100ce0304001f4700720061007000680054006500730074002e0048006f006c006400650072002c"
      "00200050006c006100740066006f0072006d005400650073007400730002044900740065006d00054e006f00"
      "640065007300001f4700720061007000680054006500730074002e0043006900720063006c0065002c002000"
      "50006c006100740066006f0072006d005400650073007400730002054c006100620065006c00065200610064"
      "00690075007300014c430061006c007600610072006f006e002e004600720061006d00650077006f0072006b"
      "002e0043006f006d0070006f006e0065006e0074004d006f00640065006c002e00420069006e00640069006e"
      "0067004c006900730074003c004700720061007000680054006500730074002e004e006f00640065003e002c"
      "00200050006c006100740066006f0072006d005400650073007400730000001d470072006100700068005400"
      "6500730074002e004e006f00640065002c00200050006c006100740066006f0072006d005400650073007400"
      "730003044e0061006d006500044e00650078007400054f00740068006500720004000102031500150115020f"
      "0464006900730063000d00000000000000400315030015030f0178000000",
      "435642470100bf0102021e4700720061007000680054006500730074002e00540061006c006c0079002c0020"
      "0050006c006100740066006f0072006d005400650073007400730000001d4700720061007000680054006500"
      "730074002e004e006f00640065002c00200050006c006100740066006f0072006d0054006500730074007300"
      "03044e0061006d006500044e00650078007400054f00740068006500720002000115001908020000000f0161"
      "0008010000000f01620008ffffffff15010f0178000000"};
  const auto graphs = GoldenGraphs();
  ASSERT_EQ(graphs.size(), std::size(expected));
  // The second graph names a library template instantiation. It belongs to the module
  // that first ran its declaration, which differs between compilers; the bytes pinned
  // here name this program. Elsewhere they must still read back.
  const bool listInThisProgram =
      TypeOf<ComponentModel::BindingList<std::shared_ptr<Node>>>().QualifiedName() ==
      u"Calvaron.Framework.ComponentModel.BindingList<GraphTest.Node>, PlatformTests";
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const auto bytes = FromHex(expected[i]);
    if (i == 1 && !listInThisProgram) {
      const auto back = serializer.FromBytes(bytes, TypeOf<Object>());
      EXPECT_EQ(serializer.ToBytes(back), serializer.ToBytes(graphs[i]));
      continue;
    }
    EXPECT_EQ(serializer.ToBytes(graphs[i]), bytes) << i;
    // Read back and written again: the same bytes.
    EXPECT_EQ(serializer.ToBytes(serializer.FromBytes(bytes, TypeOf<Object>())), bytes) << i;
  }
}

// Writes what it is given, and on the way tries an object that cannot be written,
// keeping on after the failure.
class Persistent : public Object, public IBinarySerializable {
 public:
  std::shared_ptr<Node> node;
  std::shared_ptr<Unmarked> refused = std::make_shared<Unmarked>();
  mutable int refusals = 0;

  void WriteBinary(BinaryObjectWriter& writer) const override {
    for (int i = 0; i < 2; ++i) {
      try {
        writer.Write(refused);
      } catch (const SerializationException&) {
        ++refusals;
      }
      writer.Write(node);
    }
  }
  void ReadBinary(BinaryObjectReader& reader) override {
    node = reader.Read<std::shared_ptr<Node>>();
    EXPECT_EQ(reader.Read<std::shared_ptr<Node>>(), node);
  }
};
CALVARON_TYPE(Persistent, u"GraphTest.Persistent") { type.Interfaces<IBinarySerializable>(); }

TEST(BinaryObjectSerializer, AnObjectRefusedInsideCustomStateLeavesNoTrace) {
  auto p = std::make_shared<Persistent>();
  p->node = MakeNode(u"kept");
  auto r = RoundTrip(p);
  EXPECT_EQ(p->refusals, 2);  // refused both times, never taken for the node
  ASSERT_NE(r->node, nullptr);
  EXPECT_EQ(r->node->Name, u"kept");
}

// Serializes another graph of its own while it is written.
class Nested : public Object, public IBinarySerializable {
 public:
  std::shared_ptr<Node> inner;
  void WriteBinary(BinaryObjectWriter& writer) const override {
    writer.Write(serializer.ToBytes(inner));
  }
  void ReadBinary(BinaryObjectReader& reader) override {
    inner = serializer.FromBytes<Node>(reader.Read<std::vector<std::uint8_t>>());
  }
};
CALVARON_TYPE(Nested, u"GraphTest.Nested") { type.Interfaces<IBinarySerializable>(); }

TEST(BinaryObjectSerializer, LargeSmallAndNestedGraphsOneAfterAnother) {
  // Many objects, each listed twice and referred to by later ones: identities hold
  // however the writer's tables grow, and writing memory kept between graphs changes
  // nothing in what is written next.
  auto list = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Node>>>();
  std::vector<std::shared_ptr<Node>> nodes;
  for (int i = 0; i < 5000; ++i) {
    nodes.push_back(MakeNode(FromUtf8(std::to_string(i))));
    if (i != 0) nodes.back()->Other = nodes[static_cast<std::size_t>(i / 2)];
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& n : nodes) list->Add(n);
  }
  const auto large = serializer.ToBytes(list);
  const auto small = serializer.ToBytes(MakeNode(u"small"));
  EXPECT_EQ(serializer.ToBytes(list), large);
  EXPECT_EQ(serializer.FromBytes<Node>(small)->Name, u"small");

  auto back = serializer.FromBytes<ComponentModel::BindingList<std::shared_ptr<Node>>>(large);
  ASSERT_EQ(back->Count(), 10000);
  for (int i = 0; i < 5000; ++i) {
    const auto& n = (*back)[i];
    ASSERT_EQ(n, (*back)[i + 5000]) << i;
    EXPECT_EQ(n->Name, FromUtf8(std::to_string(i)));
    if (i != 0) {
      EXPECT_EQ(n->Other, (*back)[i / 2]) << i;
    }
  }

  auto nested = std::make_shared<Nested>();
  nested->inner = nodes[7];  // with the nodes its Other chain reaches
  const auto bytes = serializer.ToBytes(nested);
  EXPECT_EQ(serializer.ToBytes(nested), bytes);
  auto r = serializer.FromBytes<Nested>(bytes);
  ASSERT_NE(r->inner, nullptr);
  EXPECT_EQ(r->inner->Name, u"7");
  ASSERT_NE(r->inner->Other, nullptr);
  EXPECT_EQ(r->inner->Other->Name, u"3");
}

// A serialisable class whose Object part is not at its start, and a class derived from
// it: the members are found in objects of each of them, also when they alternate.
struct Padding {
  virtual ~Padding() = default;
  std::int64_t pad[3] = {1, 2, 3};
};
class Offset : public Padding, public Object {
 public:
  std::u16string Text;
};
CALVARON_TYPE(Offset, u"GraphTest.Offset") {
  type.Attributes(SerializableAttribute()).Property(u"Text", &Offset::Text);
}
struct MorePadding {
  virtual ~MorePadding() = default;
  double more = 4;
};
class FurtherOffset : public MorePadding, public Offset {
 public:
  int Number = 0;
};
CALVARON_TYPE(FurtherOffset, u"GraphTest.FurtherOffset") {
  type.Base<Offset>().Attributes(SerializableAttribute()).Field(u"Number", &FurtherOffset::Number);
}

TEST(BinaryObjectSerializer, FindsMembersWhereverTheClassPutsThem) {
  auto list = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Object>>>();
  for (int i = 0; i < 4; ++i) {
    auto plain = std::make_shared<Offset>();
    plain->Text = u"plain";
    auto further = std::make_shared<FurtherOffset>();
    further->Text = u"further";
    further->Number = i;
    list->Add(plain);
    list->Add(further);
  }
  auto r = RoundTrip(list);
  ASSERT_EQ(r->Count(), 8);
  for (int i = 0; i < 4; ++i) {
    auto plain = std::dynamic_pointer_cast<Offset>((*r)[2 * i]);
    auto further = std::dynamic_pointer_cast<FurtherOffset>((*r)[2 * i + 1]);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(further, nullptr);
    EXPECT_EQ(plain->Text, u"plain");
    EXPECT_EQ(further->Text, u"further");
    EXPECT_EQ(further->Number, i);
  }
}

// Its factory makes a Fickle first and something else on every later call.
class Fickle : public Object {
 public:
  int X = 0;
  static inline int made = 0;
};
CALVARON_TYPE(Fickle, u"GraphTest.Fickle") {
  type.Attributes(SerializableAttribute())
      .Property(u"X", &Fickle::X)
      .Factory([]() -> std::shared_ptr<Object> {
        if (Fickle::made++ == 0) return std::make_shared<Fickle>();
        return std::make_shared<Node>();
      });
}

TEST(BinaryObjectSerializer, EveryObjectAFactoryMakesIsChecked) {
  auto list = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Object>>>();
  list->Add(std::make_shared<Fickle>());
  list->Add(std::make_shared<Fickle>());
  const auto bytes = serializer.ToBytes(list);
  Fickle::made = 0;
  EXPECT_THROW(serializer.FromBytes(bytes, TypeOf<Object>()), SerializationException);
  EXPECT_EQ(Fickle::made, 2);  // the first passed, the second was refused
}

TEST(BinaryObjectSerializer, ReadsFromAStreamThatCannotSeekAndStopsAfterTheGraph) {
  class Trickle : public IO::Stream {
   public:
    explicit Trickle(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return false; }
    bool CanSeek() const override { return false; }
    std::size_t at = 0;

   protected:
    int ReadCore(std::span<std::uint8_t> buffer) override {
      if (at == bytes_.size()) return 0;
      buffer[0] = bytes_[at++];  // one byte at a time
      return 1;
    }

   private:
    std::vector<std::uint8_t> bytes_;
  };
  auto bytes = serializer.ToBytes(MakeNode(u"first"));
  const auto size = bytes.size();
  const auto second = serializer.ToBytes(MakeNode(u"second"));
  bytes.insert(bytes.end(), second.begin(), second.end());
  Trickle stream(bytes);
  EXPECT_EQ(serializer.Deserialize<Node>(stream)->Name, u"first");
  EXPECT_EQ(stream.at, size);
  EXPECT_EQ(serializer.Deserialize<Node>(stream)->Name, u"second");
}


// A memory stream is read where its bytes lie: the stream still ends up just after
// each graph, wherever it started, and a graph cut short is refused before any of it
// is read.
TEST(BinaryObjectSerializer, ReadsGraphsOneAfterAnotherFromAMemoryStream) {
  std::vector<std::uint8_t> bytes{0xEE};  // a byte before the first graph
  const auto first = serializer.ToBytes(MakeNode(u"first"));
  const auto second = serializer.ToBytes(MakeNode(u"second"));
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  IO::MemoryStream stream(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  stream.SetPosition(1);
  EXPECT_EQ(serializer.Deserialize<Node>(stream)->Name, u"first");
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(1 + first.size()));
  EXPECT_EQ(serializer.Deserialize<Node>(stream)->Name, u"second");
  EXPECT_EQ(stream.Position(), stream.Length());

  IO::MemoryStream cut(std::span<const std::uint8_t>(first.data(), first.size() - 1));
  EXPECT_THROW(serializer.Deserialize<Node>(cut), SerializationException);
  IO::MemoryStream closed{std::vector<std::uint8_t>(first)};
  closed.Close();
  EXPECT_THROW(serializer.Deserialize<Node>(closed), ObjectDisposedException);
}


namespace {

void PutCount(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void PutText(std::vector<std::uint8_t>& out, std::u16string_view text) {
  PutCount(out, text.size());
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

// A whole graph around `payload`: header and length.
std::vector<std::uint8_t> Graph(const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> bytes(BinaryObjectSerializer::Magic,
                                  BinaryObjectSerializer::Magic + 4);
  bytes.push_back(BinaryObjectSerializer::FormatVersion);
  bytes.push_back(0);
  PutCount(bytes, payload.size());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// The payload's type table holding Node alone, with its members written.
std::vector<std::uint8_t> NodeTypeTable(std::uint64_t extraMembers = 0) {
  std::vector<std::uint8_t> out;
  PutCount(out, 1);
  out.push_back(0);  // members
  PutText(out, TypeOf<Node>().QualifiedName());
  PutCount(out, 3 + extraMembers);
  for (const char16_t* member : {u"Name", u"Next", u"Other"}) PutText(out, member);
  for (std::uint64_t i = 0; i < extraMembers; ++i) PutText(out, u"");
  return out;
}

// A chain of `length` nodes, as the writer would lay it out, without making the nodes.
std::vector<std::uint8_t> ChainGraph(std::uint64_t length) {
  std::vector<std::uint8_t> out = NodeTypeTable();
  PutCount(out, length);
  out.insert(out.end(), length, 0);  // every object a Node
  out.push_back(21);                 // the root: object 0
  out.push_back(0);
  for (std::uint64_t i = 0; i < length; ++i) {
    out.push_back(15);  // Name: the empty text
    PutText(out, u"");
    if (i + 1 < length) {
      out.push_back(21);  // Next: the following object
      PutCount(out, i + 1);
    } else {
      out.push_back(0);
    }
    out.push_back(0);  // Other: null
  }
  return Graph(out);
}

}  // namespace

TEST(BinaryObjectSerializer, RefusesGraphsDeeperThanTheLimit) {
  // A chain a million objects deep: read, its root dropped by the caller, it would
  // overflow the stack in the destructors. It is refused, and what was made of it is
  // released without deep recursion.
  EXPECT_THROW(serializer.FromBytes<Node>(ChainGraph(1'000'000)), SerializationException);

  BinarySerializerOptions shallow;
  shallow.MaxDepth = 100;
  const BinaryObjectSerializer limited(shallow);
  auto chain = [](int length) {
    auto head = MakeNode(u"0");
    Node* tail = head.get();
    for (int i = 1; i < length; ++i) tail = (tail->Next = MakeNode(u"n")).get();
    return head;
  };
  const auto fits = limited.ToBytes(chain(100));
  const auto back = limited.FromBytes<Node>(fits);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(limited.FromBytes<Node>(ChainGraph(100))->Next->Name, u"");
  EXPECT_THROW(limited.FromBytes<Node>(ChainGraph(101)), SerializationException);
  EXPECT_THROW(limited.ToBytes(chain(101)), SerializationException);
  shallow.MaxDepth = 0;
  EXPECT_THROW(BinaryObjectSerializer{shallow}, ArgumentOutOfRangeException);
}

TEST(BinaryObjectSerializer, WorkingMemoryStaysASmallMultipleOfTheInput) {
  constexpr std::uint64_t n = 200'000;
  std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases;
  {
    // The most type entries the bytes allow, each with a one-letter name.
    std::vector<std::uint8_t> types;
    PutCount(types, n);
    for (std::uint64_t i = 0; i < n; ++i) {
      types.insert(types.end(), {0, 1, 'T', 0, 0});
    }
    types.insert(types.end(), {0, 0});  // no objects, a null root
    cases.emplace_back("type table", Graph(types));
  }
  {
    // An object for every byte of the table, none of them referred to.
    std::vector<std::uint8_t> objects = NodeTypeTable();
    PutCount(objects, n);
    objects.insert(objects.end(), n, 0);
    objects.push_back(0);
    cases.emplace_back("object table", Graph(objects));
  }
  {
    // One type with a great many (empty) member names, all read and dropped.
    std::vector<std::uint8_t> members = NodeTypeTable(n);
    members.insert(members.end(), {1, 0, 21, 0});  // one Node, the root
    members.insert(members.end(), {15, 0, 0, 0});  // Name, Next, Other
    members.insert(members.end(), n, 0);           // the extra members: null
    cases.emplace_back("member names", Graph(members));
  }
  for (const auto& [what, bytes] : cases) {
    std::int64_t peak = 0;
    {
      const MemoryWatch watch;
      try {
        (void)serializer.FromBytes(bytes, TypeOf<Object>());
      } catch (const SerializationException&) {  // NOLINT(bugprone-empty-catch): the limit is what counts
      }
      peak = MemoryWatch::Peak();
    }
    EXPECT_LE(peak, static_cast<std::int64_t>(10 * bytes.size())) << what;
  }
}

TEST(BinaryObjectSerializer, RunningOutOfMemoryIsASerializationError) {
  Value blob(std::vector<std::uint8_t>(std::size_t{4} << 20, 7));
  const auto bytes = serializer.ToBytes(blob);
  IO::MemoryStream stream(bytes);
  const MemoryWatch watch(std::int64_t{1} << 20);
  EXPECT_THROW(serializer.FromBytes(bytes, TypeOf<Object>()), SerializationException);
  EXPECT_THROW(serializer.Deserialize(stream, TypeOf<Object>()), SerializationException);
}

}  // namespace GraphTest
