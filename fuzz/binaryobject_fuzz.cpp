// Reads arbitrary bytes as a binary object graph: every input must either give a graph
// or raise SerializationException, without crashing, hanging or allocating beyond the
// input. The input is tried as a whole graph and, so that the fuzzer need not discover
// the header first, as the body behind a valid header.
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/collection.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace FuzzGraph {

using namespace Calvaron::Framework;

enum class Mood : std::int16_t { Calm = 1, Cross = -2 };
CALVARON_TYPE(Mood, u"FuzzGraph.Mood") {
  type.Enumerators({{u"Calm", Mood::Calm}, {u"Cross", Mood::Cross}}).Attributes(SerializableEnum<Mood>());
}

// Covers text, a number, an enum, a byte array, a typed reference and an untyped one. The two
// references let a graph contain cycles, which shared_ptr cannot free by itself; Release exists
// for that.
class Node : public Object {
 public:
  std::u16string Name;
  double Weight = 0;
  Mood Feeling = Mood::Calm;
  std::vector<std::uint8_t> Data;
  std::shared_ptr<Node> Next;
  std::shared_ptr<Object> Anything;
};
CALVARON_TYPE(Node, u"FuzzGraph.Node") {
  type.Attributes(SerializableAttribute())
      .Property(u"Name", &Node::Name)
      .Property(u"Weight", &Node::Weight)
      .Property(u"Feeling", &Node::Feeling)
      .Property(u"Data", &Node::Data)
      .Property(u"Next", &Node::Next)
      .Property(u"Anything", &Node::Anything);
}

class Bag : public Object, public IBinarySerializable {
 public:
  std::vector<Value> items;
  void WriteBinary(BinaryObjectWriter& writer) const override {
    writer.Write(static_cast<int>(items.size()));
    for (const Value& v : items) writer.WriteValue(v);
  }
  void ReadBinary(BinaryObjectReader& reader) override {
    const int n = reader.Read<int>();
    // The count comes from the input and cannot be trusted: a negative one reads nothing, and a
    // huge one stops at the end of the data. Space is not reserved from `n`, so the list grows
    // only with values really read.
    for (int i = 0; i < n && !reader.AtEnd(); ++i) items.push_back(reader.ReadValue());
  }
};
CALVARON_TYPE(Bag, u"FuzzGraph.Bag") { type.Interfaces<IBinarySerializable>(); }

// Breaks cycles so that the graph read is freed.
void Release(const Value& root) {
  // An explicit stack replaces recursion, so a long chain of Next links cannot exhaust the call
  // stack, either here or in nested destructors.
  std::vector<std::shared_ptr<Object>> pending;
  if (auto o = root.TryAs<std::shared_ptr<Object>>()) pending.push_back(*o);
  std::size_t guard = 0;
  while (!pending.empty() && guard++ < 1'000'000) {
    auto object = std::move(pending.back());
    pending.pop_back();
    if (auto node = std::dynamic_pointer_cast<Node>(object)) {
      // Moving the link out is what breaks a cycle. With A and B pointing at each other, A gives
      // up B, B gives up A, and the second visit to A finds no links and adds nothing.
      if (node->Next) pending.push_back(std::move(node->Next));
      if (node->Anything) pending.push_back(std::move(node->Anything));
    } else if (auto bag = std::dynamic_pointer_cast<Bag>(object)) {
      for (Value& v : bag->items) {
        if (auto o = v.TryAs<std::shared_ptr<Object>>(); o && *o) pending.push_back(*o);
      }
      bag->items.clear();
    }
  }
}

void Try(std::span<const std::uint8_t> bytes, const Type& expected) {
  // The limits every caller gets: what they let through must be safe.
  static const BinaryObjectSerializer serializer;
  try {
    Release(serializer.FromBytes(bytes, expected));
  } catch (const SerializationException&) {
  }
}

}  // namespace FuzzGraph

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  const std::span<const std::uint8_t> input(data, size);
  FuzzGraph::Try(input, TypeOf<Object>());

  std::vector<std::uint8_t> framed(std::begin(BinaryObjectSerializer::Magic),
                                   std::end(BinaryObjectSerializer::Magic));
  framed.push_back(BinaryObjectSerializer::FormatVersion);
  framed.push_back(0);
  // Writes the body's size seven bits at a time, lowest first, with the top bit set while more
  // follow: 300 becomes 0xAC 0x02. The exit test comes after the push, so size 0 still gives one
  // byte.
  for (std::size_t n = size; ; n >>= 7) {
    framed.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
    if (n < 0x80) break;
  }
  framed.insert(framed.end(), data, data + size);
  // The same framed bytes are read twice, once expecting the general Object type and once
  // expecting a Node.
  FuzzGraph::Try(framed, TypeOf<Object>());
  FuzzGraph::Try(framed, TypeOf<FuzzGraph::Node>());
  return 0;
}
