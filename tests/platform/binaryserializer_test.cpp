/*
 * Tests the binary object serialiser by turning object graphs into bytes and back. The types at
 * the top are declared to the catalogue and differ in what matters to the serialiser: marked
 * serialisable or not, derived or unrelated, or writing their own state. Good graphs go through
 * RoundTrip and a memory stream; bad ones are made from valid bytes, by Patch or by changing
 * single bytes, and must end in SerializationException. One constant serializer is shared by the
 * tests, and Cirque keeps a static count that its test resets before use.
 */
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <calvaron/componentmodel/bindinglist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace Calvaron::Framework;

namespace GraphTest {

// Dark is above 127, so a value read back as a signed byte would not compare equal.
// SerializableEnum is what admits the type to a graph.
enum class Shade : std::uint8_t { Light = 1, Dark = 200 };
CALVARON_TYPE(Shade, u"GraphTest.Shade") {
  type.Enumerators({{u"Light", Shade::Light}, {u"Dark", Shade::Dark}})
      .Attributes(SerializableEnum<Shade>());
}

// Declared to the catalogue but without SerializableEnum, so writing one of its values must be
// refused.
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
  // Starts with a value so that a null which is read back can be told from a member that was
  // skipped: skipping would leave 5.
  std::optional<int> maybe = 5;
  Shade shade = Shade::Light;
  int transient = 0;
  // Being const it cannot be assigned when a graph is read, yet it is declared like the other
  // fields.
  const int fixed = 3;

  int Computed() const { return i32 * 2; }
  int Hidden() const { return hidden_; }
  void SetHidden(int value) { hidden_ = value; }

 private:
  int hidden_ = 0;
};
// Mixes fields and properties so that both kinds of declaration are covered. Three members test
// the edges: transient is marked as not serialised, Computed has a getter only, and Hidden is
// non-public but has a setter and must travel. A member added to the class needs a line here and a
// check in RoundTripsEveryValueKind.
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
  // Two links per node are enough to build shared references and cycles. The links own their
  // targets, so a test that closes a cycle has to break it again or the nodes are never freed.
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
  // Base<Shape> ties the two declarations together: Label is not repeated here and still has to be
  // read back for a Circle.
  type.Base<Shape>().Attributes(SerializableAttribute()).Property(u"Radius", &Circle::Radius);
}

// Same name length as Circle, serialisable, but no Shape: a graph naming it where a
// Shape belongs must be refused before one is made.
class Cirque : public Object {
 public:
  Cirque() { ++made; }
  // Counts constructions, so a test can show that a refused graph made no object. It is shared by
  // the whole program, hence reset just before the read that is checked.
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
  // Declared as Shape but filled with a Circle, so the graph has to record the actual type.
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
// Has no SerializableAttribute, which is why graphs holding it are refused.
CALVARON_TYPE(Unmarked, u"GraphTest.Unmarked") { type.Property(u"X", &Unmarked::X); }

// Keeps its state itself: a map the catalogue cannot describe.
class Tally : public Object, public IBinarySerializable {
 public:
  std::map<std::u16string, int> counts;
  std::shared_ptr<Node> owner;

  // ReadBinary must take the values in exactly this order and with the same types: the count, then
  // a key and a number for each entry, then the owner.
  void WriteBinary(BinaryObjectWriter& writer) const override {
    writer.Write(static_cast<int>(counts.size()));
    for (const auto& [key, count] : counts) {
      writer.Write(key);
      writer.Write(count);
    }
    writer.Write(owner);
  }
  void ReadBinary(BinaryObjectReader& reader) override {
    // Entries are added to what the map already holds, so this relies on a freshly made object. A
    // negative count reads no entries.
    const int n = reader.Read<int>();
    for (int i = 0; i < n; ++i) {
      // The key is read in a statement of its own. In one assignment, counts[read key] = read
      // number, C++ evaluates the right side first, and the number would be taken before the key.
      auto key = reader.Read<std::u16string>();
      counts[key] = reader.Read<int>();
    }
    owner = reader.Read<std::shared_ptr<Node>>();
  }
};
// No SerializableAttribute is given: the interface alone lets a Tally be written.
CALVARON_TYPE(Tally, u"GraphTest.Tally") { type.Interfaces<IBinarySerializable>(); }

const BinaryObjectSerializer serializer;

// Writes a graph and reads it back as the same static type. A null result is returned as it is, so
// callers check for it before using members.
template <class T>
std::shared_ptr<T> RoundTrip(const std::shared_ptr<T>& graph) {
  IO::MemoryStream stream;
  serializer.Serialize(stream, graph);
  // Writing leaves the position at the end; without the rewind there would be nothing to read.
  stream.SetPosition(0);
  auto result = serializer.Deserialize<T>(stream);
  // Shows that reading consumed exactly what writing produced, no less and no more.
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
  // A different length would contradict the lengths stored in the graph, and the read would fail
  // for that reason and not for the changed name.
  ASSERT_EQ(from.size(), to.size());
  std::vector<std::uint8_t> pattern;
  for (char16_t c : from) {
    // Texts are stored low byte first, so 'G' is searched for as 47 00.
    pattern.push_back(static_cast<std::uint8_t>(c));
    pattern.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // Finds the first occurrence only; later ones stay as they are.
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
  // Negative zero equals zero and NaN does not equal itself, so these two are checked below by
  // signbit and isnan instead of by comparison.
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
  // Differs from the initial 0, so a value that travelled by mistake would show.
  s->transient = 9;
  s->SetHidden(42);

  auto r = RoundTrip(s);
  ASSERT_NE(r, nullptr);
  // The result has to be a new object; the same pointer would make the comparisons below
  // meaningless.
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

// Roots need not be objects: null, numbers, texts and enumerators are graphs too. Asking for
// Object accepts each of them, while asking for a 64-bit integer refuses a root holding an int, so
// no widening takes place.
TEST(BinaryObjectSerializer, SingleValuesAndNullRoots) {
  const std::vector<Value> values = {Value(), Value(7), Value(7L), Value(u"x"), Value(2.5),
                                     Value(Shade::Light)};
  for (const Value& v : values) {
    const auto bytes = serializer.ToBytes(v);
    EXPECT_EQ(serializer.FromBytes(bytes, TypeOf<Object>()), v);
  }
  // A null root read as a class gives a null pointer, not an exception.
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
  // Compares pointers and not names: a reader that made a second copy of a node would give equal
  // names but break the identity.
  EXPECT_EQ(ra->Next->Next, ra);
  EXPECT_EQ(ra->Other, ra->Next->Other);
  EXPECT_EQ(ra->Other->Other, ra->Other);
  EXPECT_EQ(ra->Other->Name, u"shared");
  // The test breaks the cycles it made.
  const auto rb = ra->Next;
  // Clearing Next on both originals and both copies opens the a-b cycle on each side; the
  // self-references of the shared nodes are cleared separately below.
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
  // The same node is added twice with a null between, so the list must keep its length, its gap
  // and the identity of the first and last entries.
  holder->Nodes->Add(x);
  holder->Nodes->Add(nullptr);
  holder->Nodes->Add(x);

  auto r = RoundTrip(holder);
  // The cast succeeds only if the class was chosen by the type recorded in the graph and not by
  // the declared type of the member.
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
  // Starts at 1 because the head is already there, which gives 30,000 nodes in all. The raw tail
  // pointer stays valid since each node is owned by the one before it.
  for (int i = 1; i < 30'000; ++i) {
    tail->Next = MakeNode(u"n");
    tail = tail->Next.get();
  }
  auto r = RoundTrip(head);
  int length = 0;
  for (Node* n = r.get(); n != nullptr; n = n->Next.get()) ++length;
  EXPECT_EQ(length, 30'000);
  // Unlink iteratively: destroying a long chain recursively would overflow the stack.
  for (auto* chain : {&head, &r}) {
    // Each step takes a node's Next before the node is released, so the node dies with an empty
    // link and its destructor goes no deeper. Both the original chain and the copy need this.
    std::shared_ptr<Node> next = std::move((*chain)->Next);
    while (next) next = std::move(next->Next);
  }
}

TEST(BinaryObjectSerializer, WritingRefusesWhatCannotBeReadBack) {
  struct Point {
    int x = 0;
    bool operator==(const Point&) const = default;
  };
  // Three reasons for refusal: a class without the attribute, an enumeration without
  // SerializableEnum, and a type that the catalogue does not know at all.
  const std::vector<Value> refused = {Value(std::make_shared<Unmarked>()), Value(Plain::B),
                                      Value(Point{})};
  for (const Value& v : refused) EXPECT_THROW(serializer.ToBytes(v), SerializationException);
  // Refused deep in the graph: nothing is written.
  auto list = std::make_shared<ComponentModel::BindingList<std::shared_ptr<Object>>>();
  // The acceptable node comes first, so a serialiser writing straight to the stream would already
  // have left bytes there when it met the Unmarked.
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
  // Still zero: the type was checked against the member before an object was constructed, so no
  // foreign constructor ran.
  EXPECT_EQ(Cirque::made, 0);

  // A name the catalogue does not hold, and a class that is not serialisable.
  for (std::u16string_view name : {std::u16string_view(u"GraphTest.Circlf"),
                                   std::u16string_view(u"GraphTest.Unmark")}) {
    // Patch changes bytes in place, so each name starts from newly written ones.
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
  // The three graphs cover references with a list, state written by the object itself, and the
  // simple value kinds.
  for (const Value& graph : {Value(holder), Value(tally), Value(sample)}) {
    const auto valid = serializer.ToBytes(graph);
    // Covers each proper prefix, starting with the empty one; the complete graph is left out
    // because it is valid. Byte array and stream are both tried, as they learn of the end in
    // different ways.
    for (std::size_t n = 0; n < valid.size(); ++n) {
      const std::span<const std::uint8_t> prefix(valid.data(), n);
      EXPECT_THROW(serializer.FromBytes(prefix, TypeOf<Object>()), SerializationException) << n;
      IO::MemoryStream stream(prefix);
      EXPECT_THROW(serializer.Deserialize(stream, TypeOf<Object>()), SerializationException) << n;
    }
    // Single-byte mutations either read or fail cleanly.
    for (std::size_t i = 0; i < valid.size(); ++i) {
      // 0x7F is the largest number that fits in one byte of the seven-bit encoding, while 0x80 and
      // 0xFF announce that another byte follows. The last value is a near miss and wraps from 255
      // to 0.
      for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0x7F}, std::uint8_t{0x80},
                                 std::uint8_t{0xFF}, static_cast<std::uint8_t>(valid[i] + 1)}) {
        auto bytes = valid;
        bytes[i] = value;
        // Reading may succeed, since some changes give another valid graph. Only
        // SerializationException is caught, so an exception of another type fails the test.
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
  // Returns a changed copy, so the cases do not affect one another. Byte 4 holds the format
  // version and byte 5 the flags.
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
  // Numbers are stored seven bits to a byte, lowest first, with the high bit set while more
  // follow. Eight FF bytes and 01 therefore claim a length of 2^57 - 1.
  for (int i = 0; i < 8; ++i) huge.push_back(0xFF);
  huge.push_back(0x01);
  cases.push_back({"graph length", huge});
  // A text claiming 2^40 code units, an object count of 2^35.
  auto bomb = [&](std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> b(valid.begin(), valid.begin() + 6);
    // One byte is enough for the length while a payload is shorter than 128 bytes; the longest
    // here has 11. The length is correct, so the reader gets past it and meets the fault in the
    // payload itself.
    b.push_back(static_cast<std::uint8_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  };
  // The five 80 bytes add nothing but shift the next by 35 bits: 0x20 times 2^35 is 2^40. The
  // count must be refused before memory is reserved for it.
  cases.push_back({"text length", bomb({1, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0})});
  cases.push_back({"object count", bomb({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})});
  // Eleven groups of seven bits make 77, more than a 64-bit number can hold.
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
  // The limit applies to the length of a text as well: 65 characters are refused and "sky" passes.
  // A limit of zero is rejected when the serialiser is constructed.
  small.MaxCount = 64;
  const BinaryObjectSerializer strict(small);
  EXPECT_THROW(strict.FromBytes<Node>(serializer.ToBytes(MakeNode(std::u16string(65, u'x')))),
               SerializationException);
  EXPECT_NE(strict.FromBytes<Node>(serializer.ToBytes(MakeNode(u"sky"))), nullptr);
  small.MaxCount = 0;
  EXPECT_THROW(BinaryObjectSerializer{small}, ArgumentOutOfRangeException);
}

TEST(BinaryObjectSerializer, ReadsFromAStreamThatCannotSeekAndStopsAfterTheGraph) {
  class Trickle : public IO::Stream {
   public:
    explicit Trickle(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool CanRead() const override { return true; }
    bool CanWrite() const override { return false; }
    bool CanSeek() const override { return false; }
    // The number of bytes handed out so far, public so that the test can see how far the
    // serialiser has read.
    std::size_t at = 0;

   protected:
    int ReadCore(std::span<std::uint8_t> buffer) override {
      if (at == bytes_.size()) return 0;
      // Relies on a buffer with room for at least one byte. Such short reads are legal for a
      // stream, so the serialiser has to keep reading until it has what it needs.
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
  // Had the serialiser read ahead, those bytes would be lost, as this stream cannot seek back, and
  // the second graph could not be read.
  EXPECT_EQ(stream.at, size);
  EXPECT_EQ(serializer.Deserialize<Node>(stream)->Name, u"second");
}

}  // namespace GraphTest
