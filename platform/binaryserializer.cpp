// The binary object serializer. The byte layout is documented in
// docs/binary-serialization.md; the comments here explain the choices behind it.
//
// A graph is laid out flat: a table of the types used, a table of the objects (each by
// its type), the root value, then one section per object holding its state. Objects
// are numbered in the order the writer first meets them (breadth first from the root),
// and values refer to objects by number. This keeps shared references and cycles for
// free, needs no recursion on either side, and lets the reader check an object's type
// against the slot that refers to it before the object is made.

#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/text.h>

#include "catalogue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace Calvaron::Framework {

SerializationException::SerializationException()
    : InvalidDataException(u"The object graph cannot be serialized or deserialized.") {}
SerializationException::SerializationException(std::u16string message, std::exception_ptr inner)
    : InvalidDataException(std::move(message), std::move(inner)) {}
SerializationException::~SerializationException() = default;

SerializableAttribute::~SerializableAttribute() = default;
NonSerializedAttribute::~NonSerializedAttribute() = default;
SerializableEnumAttribute::~SerializableEnumAttribute() = default;
IBinarySerializable::~IBinarySerializable() = default;

namespace Detail {
namespace {

// Value tags. The numbers are part of the format.
enum class Tag : std::uint8_t {
  // Null, False and True are complete in this one byte; the other tags are followed by a payload.
  Null = 0,
  False = 1,
  True = 2,
  Char = 3,
  SByte = 4,
  Byte = 5,
  Int16 = 6,
  UInt16 = 7,
  Int32 = 8,
  UInt32 = 9,
  Int64 = 10,
  UInt64 = 11,
  Single = 12,
  Double = 13,
  Decimal = 14,
  String = 15,
  DateTime = 16,
  TimeSpan = 17,
  Guid = 18,
  Bytes = 19,
  // The payload is the enumeration's index in the type table as a variable-length number, then the
  // value as eight bytes, whatever the width of the enumeration itself.
  Enum = 20,
  // The payload is just the object's number. Its state sits in its own section, so an object
  // referred to ten times is stored once.
  Object = 21,
};

// How an object of a type-table entry keeps its state. Part of the format.
enum class RecordKind : std::uint8_t {
  Members = 0,  // the serialisable members
  List = 1,     // the members, then the elements through IList
  // The section starts with its size in bytes, so a reader can step over values the object does
  // not ask for.
  Custom = 2,   // IBinarySerializable
  Enum = 3,     // not an object: an enumeration used by enum values
};

[[noreturn]] void Fail(std::u16string message) {
  throw SerializationException(std::move(message));
}

// Call this from inside a catch block: it attaches the exception being handled as the inner one,
// and outside a handler there is none to attach.
[[noreturn]] void FailWithInner(std::u16string message) {
  throw SerializationException(std::move(message), std::current_exception());
}

std::u16string Number(std::uint64_t value) { return FromUtf8(std::to_string(value)); }

// ---- Which members a type persists -----------------------------------------------------

struct MemberPlan {
  // Held through the common base of both record types. isField says which derived type it really
  // is, and the writer and the reader pick their static_cast by it.
  const MemberRecord* record = nullptr;
  bool isField = false;
  // The class in the inheritance chain that declares the member. The record's accessors take a
  // pointer to that class, not to the most derived object.
  const Type* declaring = nullptr;
  const Type* memberType = nullptr;
};

bool IsMarkedSerializable(const Type& type) {
  return type.GetAttribute<SerializableAttribute>(false) != nullptr;
}

// The classes reading may make: catalogue classes with a factory that opted in.
bool IsSerializableClass(const Type& type) {
  if (!type.IsClass() || !type.IsRegistered() || type.IsAbstract() || !type.HasFactory()) {
    return false;
  }
  return IsMarkedSerializable(type) || TypeOf<IBinarySerializable>().IsAssignableFrom(type) ||
         TypeOf<IList>().IsAssignableFrom(type);
}

// Lists the members from the root base class down to the type itself, and within one class the
// properties before the fields. Members of one class therefore stand together, which lets
// WriteMembers and ReadMembers compute the object pointer once per class. With B derived from A
// and both marked, the order is A's properties, A's fields, B's properties, B's fields.
std::vector<MemberPlan> PlanOf(const Type& type) {
  std::vector<const Type*> chain;
  for (const Type* t = &type; t != nullptr; t = t->BaseType()) chain.push_back(t);
  std::vector<MemberPlan> plan;
  constexpr auto flags = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic |
                         BindingFlags::DeclaredOnly;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Type* t = *it;
    // Each class answers for itself: an unmarked class adds no members, but marked classes above
    // and below it still do. A list that qualifies through IList alone can thus have an empty plan
    // and keep just its elements.
    if (!IsMarkedSerializable(*t)) continue;
    for (const PropertyDescriptor& p : t->GetProperties(flags)) {
      // A property without a setter is left out because reading could not put the value back;
      // read-only fields are left out below for the same reason.
      if (!p.CanWrite() || p.HasAttribute<NonSerializedAttribute>()) continue;
      plan.push_back({p.Record(), false, t, &p.PropertyType()});
    }
    for (const FieldDescriptor& f : t->GetFields(flags)) {
      if (f.IsReadOnly() || f.GetAttribute<NonSerializedAttribute>() != nullptr) continue;
      plan.push_back({f.Record(), true, t, &f.FieldType()});
    }
  }
  return plan;
}

// The order of the tests matters: a class that implements both interfaces is handled by its own
// WriteBinary and ReadBinary, not as a list. The writer records this answer, and ReadReference
// asks again for the object it made, so both sides must use this one function.
RecordKind KindOfObject(const Object& object) {
  if (dynamic_cast<const IBinarySerializable*>(&object) != nullptr) return RecordKind::Custom;
  if (dynamic_cast<const IList*>(&object) != nullptr) return RecordKind::List;
  return RecordKind::Members;
}

// Turns the object pointer into a pointer to the declaring class. With multiple inheritance the
// two can be different addresses, so handing the Object pointer itself to a member record as void*
// would reach the wrong memory.
void* SelfFor(const Type& declaring, Object& object) {
  auto* const from = declaring.State().fromObject;
  void* self = from != nullptr ? from(&object) : nullptr;
  if (self == nullptr) Fail(u"An object is not of the type " + declaring.FullName() + u".");
  return self;
}

// ---- Little-endian encoding ------------------------------------------------------------

template <class U>
void StoreLE(std::uint8_t* p, U value) noexcept {
  static_assert(std::is_unsigned_v<U>);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof(U));
  } else {
    // Lowest byte first, so 0x1234 is stored as 34 12 on a big-endian machine too.
    for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

template <class U>
U LoadLE(const std::uint8_t* p) noexcept {
  static_assert(std::is_unsigned_v<U>);
  U value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, sizeof(U));
  } else {
    // The byte is widened to U before the shift, since a shift by up to 56 bits would not fit an
    // int. The outer cast undoes the promotion to int that narrow types go through.
    for (std::size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(U{p[i]} << (8 * i));
  }
  return value;
}

// An append-only byte buffer: grows by doubling and never clears what it is about to
// overwrite (a std::vector would zero every byte first).
class ByteSink {
 public:
  // The view points into the buffer and is valid until the next Put that makes it grow.
  std::span<const std::uint8_t> View() const noexcept { return {data_.get(), size_}; }

  void Put(std::uint8_t b) {
    Reserve(1);
    data_[size_++] = b;
  }
  void PutTag(Tag tag) { Put(static_cast<std::uint8_t>(tag)); }
  template <class U>
  void PutFixed(U value) {
    Reserve(sizeof(U));
    StoreLE(data_.get() + size_, value);
    size_ += sizeof(U);
  }
  // Writes seven bits a byte, low bits first, with the top bit set on each byte but the last. 300
  // becomes AC 02: the low seven bits 0x2C with the top bit added, then 300 >> 7 = 2. A 64-bit
  // value takes at most ten bytes, hence the reservation. Varint and ReadHeader undo this.
  void PutCount(std::uint64_t value) {
    Reserve(10);
    while (value >= 0x80) {
      data_[size_++] = static_cast<std::uint8_t>(value | 0x80);
      value >>= 7;
    }
    data_[size_++] = static_cast<std::uint8_t>(value);
  }
  void PutRaw(const void* data, std::size_t size) {
    // An empty span or vector may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (size == 0) return;
    Reserve(size);
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
  }
  // The count is in UTF-16 code units, not bytes or characters: "ab" is written as 02 61 00 62 00.
  void PutText(std::u16string_view text) {
    PutCount(text.size());
    if constexpr (std::endian::native == std::endian::little) {
      PutRaw(text.data(), text.size() * 2);
    } else {
      for (char16_t c : text) PutFixed(static_cast<std::uint16_t>(c));
    }
  }

 private:
  void Reserve(std::size_t size) {
    // size_ never exceeds capacity_, so the subtraction cannot wrap, whereas size_ + size could.
    if (capacity_ - size_ < size) Grow(size);
  }
  void Grow(std::size_t size) {
    // Doubling keeps the total cost of copying proportional to the bytes written. The second term
    // covers one large append: with capacity 256, 250 bytes used and 300 more wanted, the new
    // capacity is 550, not 512.
    const std::size_t capacity = std::max({capacity_ * 2, size_ + size, std::size_t{256}});
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

// ---- Writing ---------------------------------------------------------------------------

class BinaryGraphWriter {
 public:
  // Lays out the graph; the result is the header, the tables and the body, in order.
  struct Parts {
    ByteSink header;
    ByteSink tables;
    ByteSink body;
  };

  // The values are written first because the tables are complete only when the last section has
  // been written; the header comes last because it holds the size of both. The body is moved out
  // at the end, so a writer serves for one call.
  Parts Write(const Value& root) {
    // If the root is an object it gets number 0 here, and the loop below then starts with its
    // section.
    WriteValue(root);
    // The queue grows while sections are written: breadth-first numbering.
    for (std::size_t i = 0; i < objects_.size(); ++i) WriteSection(i);

    ByteSink tables;
    tables.PutCount(types_.size());
    for (const TypeEntry& entry : types_) {
      tables.Put(static_cast<std::uint8_t>(entry.kind));
      tables.PutText(entry.type->QualifiedName());
      // The member names are stored once per type, and the sections then hold bare values in this
      // order. The names let the reader match members after the class has changed.
      tables.PutCount(entry.plan.size());
      for (const MemberPlan& member : entry.plan) tables.PutText(member.record->name);
    }
    tables.PutCount(objects_.size());
    for (const ObjectEntry& entry : objects_) tables.PutCount(entry.typeIndex);

    ByteSink header;
    header.PutRaw(BinaryObjectSerializer::Magic, sizeof BinaryObjectSerializer::Magic);
    header.Put(BinaryObjectSerializer::FormatVersion);
    header.Put(0);  // flags, none defined
    // The length counts the tables and the body but not the header. The reader takes exactly this
    // many bytes after it.
    header.PutCount(tables.View().size() + body_.View().size());

    return {std::move(header), std::move(tables), std::move(body_)};
  }

  // Appends one value to the current output, which is the body or, during WriteBinary, that
  // object's payload. An object met for the first time is only numbered and queued here; its
  // members are written later by WriteSection, so a deep graph does not deepen the call stack.
  void WriteValue(const Value& value) {
    ByteSink& out = *out_;
    const auto& data = value.Data();
    switch (value.Kind()) {
      case ValueKind::Empty: out.PutTag(Tag::Null); return;
      case ValueKind::Boolean:
        out.PutTag(std::get<bool>(data) ? Tag::True : Tag::False);
        return;
      case ValueKind::Char:
        out.PutTag(Tag::Char);
        out.PutFixed(static_cast<std::uint16_t>(std::get<char16_t>(data)));
        return;
      case ValueKind::SByte:
        out.PutTag(Tag::SByte);
        out.PutFixed(static_cast<std::uint8_t>(std::get<std::int8_t>(data)));
        return;
      case ValueKind::Byte:
        out.PutTag(Tag::Byte);
        out.PutFixed(std::get<std::uint8_t>(data));
        return;
      case ValueKind::Int16:
        out.PutTag(Tag::Int16);
        out.PutFixed(static_cast<std::uint16_t>(std::get<std::int16_t>(data)));
        return;
      case ValueKind::UInt16:
        out.PutTag(Tag::UInt16);
        out.PutFixed(std::get<std::uint16_t>(data));
        return;
      case ValueKind::Int32:
        out.PutTag(Tag::Int32);
        out.PutFixed(static_cast<std::uint32_t>(std::get<std::int32_t>(data)));
        return;
      case ValueKind::UInt32:
        out.PutTag(Tag::UInt32);
        out.PutFixed(std::get<std::uint32_t>(data));
        return;
      case ValueKind::Int64:
        out.PutTag(Tag::Int64);
        out.PutFixed(static_cast<std::uint64_t>(std::get<std::int64_t>(data)));
        return;
      case ValueKind::UInt64:
        out.PutTag(Tag::UInt64);
        out.PutFixed(std::get<std::uint64_t>(data));
        return;
      case ValueKind::Single:
        out.PutTag(Tag::Single);
        // The bit pattern is kept as it is, so negative zero and the payload of a NaN survive the
        // round trip.
        out.PutFixed(std::bit_cast<std::uint32_t>(std::get<float>(data)));
        return;
      case ValueKind::Double:
        out.PutTag(Tag::Double);
        out.PutFixed(std::bit_cast<std::uint64_t>(std::get<double>(data)));
        return;
      case ValueKind::Decimal: {
        out.PutTag(Tag::Decimal);
        const auto bytes = std::get<Decimal>(data).GetBytes();
        out.PutRaw(bytes.data(), bytes.size());
        return;
      }
      case ValueKind::String:
        out.PutTag(Tag::String);
        out.PutText(std::get<std::u16string>(data));
        return;
      case ValueKind::DateTime: {
        // Ticks and kind exactly as held; no conversion between zones.
        const DateTime d = std::get<DateTime>(data);
        out.PutTag(Tag::DateTime);
        // The ticks take the low 62 bits and the kind the top two: 5 ticks of kind 2 become
        // 0x8000000000000005. ReadValue splits them with the same shift and mask.
        out.PutFixed(static_cast<std::uint64_t>(d.Ticks()) |
                     (static_cast<std::uint64_t>(d.Kind()) << 62));
        return;
      }
      case ValueKind::TimeSpan:
        out.PutTag(Tag::TimeSpan);
        out.PutFixed(static_cast<std::uint64_t>(std::get<TimeSpan>(data).Ticks()));
        return;
      case ValueKind::Guid: {
        out.PutTag(Tag::Guid);
        const auto bytes = std::get<Guid>(data).ToByteArray();
        out.PutRaw(bytes.data(), bytes.size());
        return;
      }
      case ValueKind::Bytes: {
        const auto& bytes = std::get<std::vector<std::uint8_t>>(data);
        out.PutTag(Tag::Bytes);
        out.PutCount(bytes.size());
        out.PutRaw(bytes.data(), bytes.size());
        return;
      }
      case ValueKind::Object: {
        const auto& object = std::get<std::shared_ptr<Object>>(data);
        // Objects are told apart by address, not by equality, so two equal but separate objects
        // stay separate. The number given is the index the object will have in objects_, which
        // also holds a reference to it. Without that reference, an object made on the fly by a
        // getter could be freed and its address taken by another during the same write.
        auto [it, added] = ids_.try_emplace(object.get(), static_cast<std::uint32_t>(objects_.size()));
        if (added) {
          try {
            objects_.push_back({object, ClassIndex(*object)});
          } catch (...) {
            // A refused object must not keep its number. Otherwise a WriteBinary that catches the
            // exception and goes on could later refer to an entry that objects_ does not have.
            ids_.erase(it);
            throw;
          }
        }
        // The tag is written after the object has been accepted, so a refusal leaves no
        // half-written value in the output.
        out.PutTag(Tag::Object);
        out.PutCount(it->second);
        return;
      }
      case ValueKind::Boxed: {
        const auto& box = std::get<std::shared_ptr<const ValueBox>>(data);
        const Type& type = box->GetType();
        const auto* marker = type.IsEnum() ? type.GetAttribute<SerializableEnumAttribute>(false)
                                           : nullptr;
        if (marker == nullptr) {
          Fail(u"A value of type " + type.FullName() +
               (type.IsEnum() ? u" cannot be serialized: the enumeration is not marked "
                                u"SerializableEnum."
                              : u" cannot be serialized: the binary form holds only the "
                                u"built-in value kinds, enumerations and objects."));
        }
        // This is converted before the tag is written, so an exception from the conversion adds
        // nothing to the output.
        const std::int64_t number = marker->ToNumber(value);
        out.PutTag(Tag::Enum);
        // Enumerations share one type table with classes; the first value of an enumeration adds
        // its entry.
        out.PutCount(TypeIndex(type, RecordKind::Enum));
        out.PutFixed(static_cast<std::uint64_t>(number));
        return;
      }
    }
    Fail(u"The value has no binary form.");
  }

 private:
  struct TypeEntry {
    const Type* type = nullptr;
    RecordKind kind = RecordKind::Members;
    std::vector<MemberPlan> plan;
  };
  struct ObjectEntry {
    std::shared_ptr<Object> object;
    std::uint32_t typeIndex = 0;
  };

  // Gives the type's place in the table, adding it on first use. The kind counts only at that
  // moment; later calls return the index found.
  std::uint32_t TypeIndex(const Type& type, RecordKind kind) {
    auto found = typeIndexes_.find(&type);
    if (found != typeIndexes_.end()) return found->second;
    TypeEntry entry{&type, kind, {}};
    // Custom types write their own state and enumerations have no members, so their plans stay
    // empty. The reader refuses a graph that lists members for either.
    if (kind == RecordKind::Members || kind == RecordKind::List) entry.plan = PlanOf(type);
    const auto index = static_cast<std::uint32_t>(types_.size());
    types_.push_back(std::move(entry));
    typeIndexes_.emplace(&type, index);
    return index;
  }

  std::uint32_t ClassIndex(const Object& object) {
    // Graphs hold many objects of few classes; the C++ type tells the catalogue type
    // without asking the catalogue again.
    const std::type_info& cppType = typeid(object);
    // Remembers just the last class seen, which suits a list of a thousand equal items: the first
    // is looked up and the rest end here. The type_info objects are compared by value because one
    // C++ type may have more than one of them across shared libraries.
    if (lastCppType_ != nullptr && *lastCppType_ == cppType) return lastClassIndex_;
    const Type& type = object.GetType();
    auto found = typeIndexes_.find(&type);
    // A type already in the table has passed the checks below, so they are not run again.
    if (found != typeIndexes_.end()) {
      lastCppType_ = &cppType;
      lastClassIndex_ = found->second;
      return found->second;
    }
    if (!IsSerializableClass(type)) {
      if (!type.IsRegistered()) {
        Fail(u"An object of type " + type.FullName() +
             u" cannot be serialized: the type is not declared to the type catalogue.");
      }
      if (!type.HasFactory()) {
        Fail(u"An object of type " + type.FullName() +
             u" cannot be serialized: the type has no parameterless factory.");
      }
      Fail(u"An object of type " + type.FullName() +
           u" cannot be serialized: the type is not marked serializable.");
    }
    // The index is set before the type it belongs to. If TypeIndex throws, neither changes and the
    // remembered pair still fits together.
    lastClassIndex_ = TypeIndex(type, KindOfObject(object));
    lastCppType_ = &cppType;
    return lastClassIndex_;
  }

  void WriteMembers(Object& object, const std::vector<MemberPlan>& plan) {
    const Type* declaring = nullptr;
    const void* self = nullptr;
    for (const MemberPlan& member : plan) {
      // The plan is grouped by declaring class, so the pointer is worked out once for each class
      // in the chain, not once for each member.
      if (member.declaring != declaring) {
        declaring = member.declaring;
        self = SelfFor(*declaring, object);
      }
      if (member.isField) {
        WriteValue(static_cast<const FieldRecord*>(member.record)->Get(self));
      } else {
        WriteValue(static_cast<const PropertyRecord*>(member.record)->Get(self));
      }
    }
  }

  void WriteSection(std::size_t index) {
    // A copy of the pointer: objects_ may grow while the section is written.
    const std::shared_ptr<Object> object = objects_[index].object;
    const TypeEntry& entry = types_[objects_[index].typeIndex];
    const RecordKind kind = entry.kind;
    const std::vector<MemberPlan>& plan = entry.plan;
    switch (kind) {
      case RecordKind::Members: WriteMembers(*object, plan); break;
      case RecordKind::List: {
        WriteMembers(*object, plan);
        const auto& list = dynamic_cast<const IList&>(*object);
        const int count = list.Count();
        // A negative count is stored as zero. The loop below then runs zero times as well, so the
        // count written matches the number of elements.
        body_.PutCount(static_cast<std::uint64_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) WriteValue(list.GetValue(i));
        break;
      }
      case RecordKind::Custom: {
        // The size stands in front of the payload but is known only afterwards, so the object
        // writes into a buffer of its own. Objects it refers to are queued and get their own
        // sections, so two such buffers are never in use at once.
        ByteSink payload;
        out_ = &payload;
        try {
          BinaryObjectWriter writer(*this);
          dynamic_cast<const IBinarySerializable&>(*object).WriteBinary(writer);
        } catch (...) {
          // out_ must leave the payload before that is destroyed, or a later write through it
          // would go to freed memory.
          out_ = &body_;
          throw;
        }
        out_ = &body_;
        body_.PutCount(payload.View().size());
        body_.PutRaw(payload.View().data(), payload.View().size());
        break;
      }
      case RecordKind::Enum: break;
    }
  }

  ByteSink body_;
  // Where WriteValue appends. It points at body_ except while a Custom object writes itself.
  ByteSink* out_ = &body_;
  std::deque<TypeEntry> types_;  // a deque: entries stay put while sections add types
  std::unordered_map<const Type*, std::uint32_t> typeIndexes_;
  std::vector<ObjectEntry> objects_;
  std::unordered_map<const Object*, std::uint32_t> ids_;
  const std::type_info* lastCppType_ = nullptr;
  std::uint32_t lastClassIndex_ = 0;
};

// ---- Reading ---------------------------------------------------------------------------

class BinaryGraphReader {
 public:
  // The data and the options are referred to, not copied, so both must outlive the reader.
  BinaryGraphReader(std::span<const std::uint8_t> data, const BinarySerializerOptions& options)
      : data_(data), limit_(data.size()), options_(options) {}

  // Follows the layout the writer produced: types, objects, root value, then the sections in
  // number order. The root may be an object that has just been made and is still unfilled; the
  // sections fill it before it is returned.
  Value Read(const Type& expected) {
    ReadTypeTable();
    ReadObjectTable();
    Value root = ReadValue(expected);
    // ReadValue compares the expected type for enumerations and objects only, so a root that is a
    // number or a string is checked here. An empty root passes for any expected type, and Object
    // accepts whatever was read.
    if (!root.IsEmpty() && &expected != &TypeOf<Object>() && !expected.IsInstanceOfType(root)) {
      Fail(u"The graph holds a value of type " + root.GetType().FullName() + u", not " +
           expected.FullName() + u".");
    }
    for (std::size_t i = 0; i < objects_.size(); ++i) ReadSection(i);
    if (pos_ != data_.size()) Fail(u"The graph has bytes after its last object.");
    return root;
  }

  // Reads one value at the current position. The expected type guards enumerations and object
  // references; other kinds are returned as the tag says, and whoever takes the value decides
  // whether it fits.
  Value ReadValue(const Type& expected) {
    const auto tag = static_cast<Tag>(Byte());
    switch (tag) {
      case Tag::Null: return Value();
      case Tag::False: return Value(false);
      case Tag::True: return Value(true);
      case Tag::Char: return Value(static_cast<char16_t>(Fixed<std::uint16_t>()));
      case Tag::SByte: return Value(static_cast<std::int8_t>(Fixed<std::uint8_t>()));
      case Tag::Byte: return Value(Fixed<std::uint8_t>());
      case Tag::Int16: return Value(static_cast<std::int16_t>(Fixed<std::uint16_t>()));
      case Tag::UInt16: return Value(Fixed<std::uint16_t>());
      case Tag::Int32: return Value(static_cast<std::int32_t>(Fixed<std::uint32_t>()));
      case Tag::UInt32: return Value(Fixed<std::uint32_t>());
      case Tag::Int64: return Value(static_cast<std::int64_t>(Fixed<std::uint64_t>()));
      case Tag::UInt64: return Value(Fixed<std::uint64_t>());
      case Tag::Single: return Value(std::bit_cast<float>(Fixed<std::uint32_t>()));
      case Tag::Double: return Value(std::bit_cast<double>(Fixed<std::uint64_t>()));
      case Tag::Decimal: return ReadDecimal();
      case Tag::String: return Value(Text());
      case Tag::DateTime: {
        const auto bits = Fixed<std::uint64_t>();
        const auto kind = bits >> 62;
        const auto ticks = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 62) - 1));
        // Two bits can hold 3, which is not a kind. The mask leaves the ticks non-negative, so the
        // upper bound is the only one to test.
        if (kind > 2 || ticks > DateTime::MaxTicks) Fail(u"The graph holds a malformed date.");
        return Value(DateTime(ticks, static_cast<DateTimeKind>(kind)));
      }
      case Tag::TimeSpan: return Value(TimeSpan(static_cast<std::int64_t>(Fixed<std::uint64_t>())));
      case Tag::Guid: return Value(Guid(Take(16)));
      case Tag::Bytes: {
        const auto count = Count(1);
        const auto bytes = Take(count);
        return Value(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      }
      case Tag::Enum: return ReadEnum(expected);
      case Tag::Object: return ReadReference(expected);
    }
    // The tag is a raw byte cast to the enumeration, so it can hold a number that no case names.
    Fail(u"The graph holds an unknown value tag " + Number(static_cast<std::uint8_t>(tag)) + u".");
  }

  std::size_t Position() const noexcept { return pos_; }
  std::size_t Limit() const noexcept { return limit_; }

 private:
  struct TypeEntry {
    std::u16string name;
    RecordKind kind = RecordKind::Members;
    std::vector<std::u16string> members;
    // Null until Resolve has looked the type up at its first use. Mapping and plan are filled at
    // the same time, so a type that no value or object uses is not looked up at all.
    const Type* type = nullptr;
    // The pointers lead into plan below, which must therefore not change once the mapping is
    // built.
    std::vector<const MemberPlan*> mapping;  // per written member; null: no longer there
    std::vector<MemberPlan> plan;
  };
  struct ObjectEntry {
    std::uint32_t typeIndex = 0;
    // Null until the first reference makes the object. From then on each reference shares it.
    std::shared_ptr<Object> object;
  };

  // -- primitive reads, all bounded by limit_ --

  void Need(std::size_t size) const {
    // Compared with what is left, not as pos_ + size, which could wrap for a huge size. A limit
    // short of the end of the data means that a Custom object is reading, hence the two messages.
    if (size > limit_ - pos_) {
      Fail(limit_ == data_.size() ? u"The graph ends unexpectedly."
                                  : u"An object reads past the end of its own values.");
    }
  }
  std::uint8_t Byte() {
    Need(1);
    return data_[pos_++];
  }
  template <class U>
  U Fixed() {
    Need(sizeof(U));
    const U value = LoadLE<U>(data_.data() + pos_);
    pos_ += sizeof(U);
    return value;
  }
  // The result is a view into the input, so callers copy what they want to keep.
  std::span<const std::uint8_t> Take(std::size_t size) {
    Need(size);
    const auto result = data_.subspan(pos_, size);
    pos_ += size;
    return result;
  }
  std::uint64_t Varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = Byte();
      // The tenth byte has room for the single bit left of 64, so it can be only 0 or 1. A larger
      // one would lose bits or announce an eleventh byte.
      if (shift == 63 && b > 1) break;
      // For AC 02 this adds 0x2C = 44 and then 2 << 7 = 256, which gives 300.
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return value;
    }
    Fail(u"The graph holds a malformed number.");
  }
  // A count of items each taking at least `unit` bytes: checked against the limit and
  // against the bytes left before anything is sized by it.
  std::size_t Count(std::size_t unit) {
    const std::uint64_t count = Varint();
    if (count > static_cast<std::uint64_t>(options_.MaxCount)) {
      Fail(u"The graph holds a count of " + Number(count) + u", above the limit of " +
           Number(static_cast<std::uint64_t>(options_.MaxCount)) + u".");
    }
    // Dividing avoids the overflow that count * unit could have. With 100 bytes left and a unit of
    // 2, a count of 50 passes and 51 fails, before any memory is set aside for it.
    if (count > (limit_ - pos_) / unit) Fail(u"The graph ends unexpectedly.");
    return static_cast<std::size_t>(count);
  }
  Value ReadDecimal() {
    const auto bytes = Take(16);
    try {
      return Value(Decimal::FromBytes(bytes));
    } catch (const ArgumentException&) {
      FailWithInner(u"The graph holds a malformed decimal.");
    }
  }
  // The size of a nested block of bytes: checked against the bytes left.
  std::size_t Size() {
    const std::uint64_t size = Varint();
    // MaxCount does not apply here: this is a number of bytes already present in the graph, not a
    // number of items to make.
    if (size > limit_ - pos_) Fail(u"The graph ends unexpectedly.");
    return static_cast<std::size_t>(size);
  }
  std::u16string Text() {
    const std::size_t count = Count(2);
    const auto bytes = Take(count * 2);
    std::u16string text(count, u'\0');
    if constexpr (std::endian::native == std::endian::little) {
      if (count != 0) std::memcpy(text.data(), bytes.data(), count * 2);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char16_t>(LoadLE<std::uint16_t>(bytes.data() + 2 * i));
      }
    }
    return text;
  }

  // -- tables --

  void ReadTypeTable() {
    // The smallest possible entry takes three bytes: its kind, an empty name's count and a member
    // count of zero.
    const std::size_t count = Count(3);
    types_.resize(count);
    for (TypeEntry& entry : types_) {
      const std::uint8_t kind = Byte();
      if (kind > static_cast<std::uint8_t>(RecordKind::Enum)) {
        Fail(u"The graph holds an unknown record kind " + Number(kind) + u".");
      }
      entry.kind = static_cast<RecordKind>(kind);
      entry.name = Text();
      const std::size_t members = Count(1);
      if (members != 0 && (entry.kind == RecordKind::Enum || entry.kind == RecordKind::Custom)) {
        Fail(u"The graph lists members for a type that has none.");
      }
      entry.members.reserve(members);
      for (std::size_t i = 0; i < members; ++i) entry.members.push_back(Text());
    }
  }

  void ReadObjectTable() {
    const std::size_t count = Count(1);
    objects_.resize(count);
    for (ObjectEntry& entry : objects_) {
      const std::uint64_t index = Varint();
      // Checked once here, so ReadReference and ReadSection can index types_ by this number
      // without a test of their own.
      if (index >= types_.size()) Fail(u"An object names a type the graph does not list.");
      if (types_[index].kind == RecordKind::Enum) Fail(u"An object names an enumeration type.");
      entry.typeIndex = static_cast<std::uint32_t>(index);
    }
  }

  // The catalogue type of a type-table entry. The expected type is tried first: it is
  // known to the catalogue even when it is a template instantiation that registers only
  // on first use.
  const Type& Resolve(TypeEntry& entry, const Type& expected) {
    // The lookup and the mapping are done once per entry. The expected type of later calls plays
    // no part in them, which is why the callers compare it themselves each time.
    if (entry.type != nullptr) return *entry.type;
    const Type* type = nullptr;
    if (expected.IsRegistered() && expected.QualifiedName() == entry.name) {
      type = &expected;
    } else {
      type = Type::FindByQualifiedName(entry.name);
    }
    if (type == nullptr) {
      Fail(u"The graph names the type \"" + entry.name + u"\", which the type catalogue does "
           u"not hold.");
    }
    if (entry.kind == RecordKind::Enum) {
      if (!type->IsEnum() || type->GetAttribute<SerializableEnumAttribute>(false) == nullptr) {
        Fail(u"The type " + type->FullName() + u" is not a serializable enumeration.");
      }
    } else {
      // A name in the data can thus lead only to a class that takes part in serialization. This
      // comes before the plan is built and before ReadReference calls the factory.
      if (!IsSerializableClass(*type)) {
        Fail(u"The type " + type->FullName() + u" is not a serializable class.");
      }
      entry.plan = PlanOf(*type);
      // A base and a derived class may have members of the same name, so a match is used up. If
      // the graph lists "Name" twice, the first goes to the base's member and the second to the
      // derived one's, because both lists run from the base down.
      std::vector<bool> used(entry.plan.size(), false);
      entry.mapping.reserve(entry.members.size());
      for (const std::u16string& name : entry.members) {
        const MemberPlan* match = nullptr;
        for (std::size_t i = 0; i < entry.plan.size(); ++i) {
          if (!used[i] && entry.plan[i].record->name == name) {
            used[i] = true;
            match = &entry.plan[i];
            break;
          }
        }
        // A null keeps the place of a member that no longer exists, since its value is still in
        // each section and has to be read past. A member the graph does not mention gets no entry
        // and keeps what the factory gave it.
        entry.mapping.push_back(match);
      }
    }
    // Set last, because a type here marks the whole entry as resolved.
    entry.type = type;
    return *type;
  }

  [[noreturn]] void FailMisfit(const Type& found, const Type& expected) {
    Fail(u"The graph holds a " + found.FullName() + u" where a " + expected.FullName() +
         u" is expected.");
  }

  Value ReadEnum(const Type& expected) {
    const std::uint64_t index = Varint();
    if (index >= types_.size() || types_[index].kind != RecordKind::Enum) {
      Fail(u"An enumeration value names a type the graph does not list as an enumeration.");
    }
    const Type& type = Resolve(types_[index], expected);
    // Tested for each value, not once per type: the same enumeration may turn up in slots of
    // different types.
    if (!expected.IsAssignableFrom(type)) FailMisfit(type, expected);
    const auto number = static_cast<std::int64_t>(Fixed<std::uint64_t>());
    try {
      return type.GetAttribute<SerializableEnumAttribute>(false)->FromNumber(number);
    } catch (const Exception&) {
      FailWithInner(u"The graph holds a value that the enumeration " + type.FullName() +
                    u" cannot hold.");
    }
  }

  // Makes the object at its first reference and leaves it unfilled until its own section is
  // reached. This is what closes cycles: if object 0 refers to 1 and 1 back to 0, section 0 makes
  // 1, and section 1 finds 0 already there. Setters and AddValue may therefore be handed an object
  // whose state has not been read yet.
  Value ReadReference(const Type& expected) {
    const std::uint64_t id = Varint();
    if (id >= objects_.size()) Fail(u"A reference names an object the graph does not hold.");
    ObjectEntry& entry = objects_[id];
    const Type& type = Resolve(types_[entry.typeIndex], expected);
    // Compared before the factory runs, so a class that does not fit the slot is not created.
    // Later references to the same object are compared again, each with its own slot.
    if (!expected.IsAssignableFrom(type)) FailMisfit(type, expected);
    if (entry.object == nullptr) {
      std::shared_ptr<Object> made;
      try {
        made = type.CreateObject();
      } catch (const Exception&) {
        FailWithInner(u"The factory of " + type.FullName() + u" failed.");
      }
      // The factory must give exactly the type asked for, not a derived one. The kind must also
      // match the graph: if a class has become a list since it was written, its section has no
      // element count and would be read wrongly.
      if (made == nullptr || &made->GetType() != &type ||
          KindOfObject(*made) != types_[entry.typeIndex].kind) {
        Fail(u"The type " + type.FullName() + u" does not keep its state the way the graph "
             u"says it does.");
      }
      entry.object = std::move(made);
    }
    return Value(entry.object);
  }

  // -- sections --

  void ReadMembers(Object& object, TypeEntry& entry) {
    const Type* declaring = nullptr;
    void* self = nullptr;
    for (const MemberPlan* member : entry.mapping) {
      // The value is read as Object so that any kind passes. Reading it also makes an object that
      // only this member refers to, without which ReadSection would refuse that object's section.
      if (member == nullptr) {
        (void)ReadValue(TypeOf<Object>());  // a member the type no longer has
        continue;
      }
      Value value = ReadValue(*member->memberType);
      if (member->declaring != declaring) {
        declaring = member->declaring;
        self = SelfFor(*declaring, object);
      }
      // Only the setter is inside the try, so a failure to read the value keeps its own message
      // and is not blamed on the member.
      try {
        if (member->isField) {
          static_cast<const FieldRecord*>(member->record)->Set(self, value);
        } else {
          static_cast<const PropertyRecord*>(member->record)->Set(self, value);
        }
      } catch (const Exception&) {
        FailWithInner(u"The member " + member->record->name + u" of " +
                      member->declaring->FullName() + u" does not take the value read.");
      }
    }
  }

  void ReadSection(std::size_t index) {
    ObjectEntry& entry = objects_[index];
    // The writer numbers an object when it first refers to it, so the root or an earlier section
    // must have made it by now. An object without a reference would also have had no slot to check
    // its type against.
    if (entry.object == nullptr) {
      Fail(u"The graph holds an object that nothing before it refers to.");
    }
    const std::shared_ptr<Object> object = entry.object;
    TypeEntry& type = types_[entry.typeIndex];
    switch (type.kind) {
      case RecordKind::Members: ReadMembers(*object, type); break;
      case RecordKind::List: {
        ReadMembers(*object, type);
        auto& list = dynamic_cast<IList&>(*object);
        const std::size_t count = Count(1);
        try {
          // The factory or a setter may already have put items in the list. If the factory adds
          // two and the graph holds three, the result must be three, not five. A list that is
          // already empty is not asked to clear itself.
          if (list.Count() != 0) list.Clear();
        } catch (const Exception&) {
          FailWithInner(u"The list " + type.type->FullName() + u" cannot be filled.");
        }
        for (std::size_t i = 0; i < count; ++i) {
          // The element type is not known here, so any value is read and AddValue decides whether
          // the list takes it.
          Value item = ReadValue(TypeOf<Object>());
          try {
            list.AddValue(item);
          } catch (const Exception&) {
            FailWithInner(u"The list " + type.type->FullName() + u" does not take an item read.");
          }
        }
        break;
      }
      case RecordKind::Custom: {
        const std::size_t size = Size();
        const std::size_t end = pos_ + size;
        // Narrows all reads to this object's bytes, so a ReadBinary that asks for too much fails
        // instead of running into the next section.
        limit_ = end;
        BinaryObjectReader reader(*this, end);
        try {
          dynamic_cast<IBinarySerializable&>(*object).ReadBinary(reader);
        } catch (const SerializationException&) {
          throw;
        } catch (const Exception&) {
          FailWithInner(u"An object of type " + type.type->FullName() +
                        u" failed to read its state.");
        }
        // Sections do not nest, so the limit to return to is the end of the data. After an
        // exception it is not restored; the exception leaves Read and ends the reader's use.
        limit_ = data_.size();
        pos_ = end;  // values the object left unread
        break;
      }
      case RecordKind::Enum: break;
    }
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::size_t limit_;
  const BinarySerializerOptions& options_;
  std::vector<TypeEntry> types_;
  std::vector<ObjectEntry> objects_;
};

namespace {

// Reads the fixed header and the graph's length one byte at a time, so that nothing
// beyond the graph is taken from the stream.
std::uint64_t ReadHeader(const std::function<int()>& next) {
  std::uint8_t head[6];
  for (std::uint8_t& b : head) {
    const int c = next();
    if (c < 0) Fail(u"The data ends before the header of an object graph.");
    b = static_cast<std::uint8_t>(c);
  }
  if (std::memcmp(head, BinaryObjectSerializer::Magic, 4) != 0) {
    Fail(u"The data is not an object graph of this library.");
  }
  // Versions from 1 up to the current one are accepted; a newer one is refused before its contents
  // are interpreted.
  if (head[4] == 0 || head[4] > BinaryObjectSerializer::FormatVersion) {
    Fail(u"The object graph has format version " + Number(head[4]) +
         u", which this library does not read.");
  }
  if (head[5] != 0) Fail(u"The object graph has unknown flags.");
  std::uint64_t length = 0;
  // The same number form as Varint reads, including the rule that a tenth byte may be only 0 or 1.
  // It is read through the callback because the graph's bytes are not in memory yet.
  for (int shift = 0; shift < 64; shift += 7) {
    const int c = next();
    if (c < 0) Fail(u"The data ends before the header of an object graph.");
    if (shift == 63 && c > 1) break;
    length |= static_cast<std::uint64_t>(c & 0x7F) << shift;
    if ((c & 0x80) == 0) return length;
  }
  Fail(u"The object graph has a malformed length.");
}

}  // namespace
}  // namespace Detail

// ---- Public surface --------------------------------------------------------------------

void BinaryObjectWriter::WriteValue(const Value& value) { graph_.WriteValue(value); }

// The end is that of the object's own section, as set by ReadSection, not the end of the graph.
bool BinaryObjectReader::AtEnd() const noexcept { return graph_.Position() >= end_; }

// Reads through the shared graph reader, so each call moves the position on. Values must be asked
// for in the order WriteBinary wrote them.
Value BinaryObjectReader::ReadValue(const Type& expected) { return graph_.ReadValue(expected); }

Value BinaryObjectReader::ReadValue() { return graph_.ReadValue(TypeOf<Object>()); }

void BinaryObjectReader::ThrowUnexpected(const Value& value, const Type& expected) {
  throw SerializationException(u"The value read is " +
                               (value.IsEmpty() ? std::u16string(u"empty")
                                                : u"a " + value.GetType().FullName()) +
                               u", not a " + expected.FullName() + u".");
}

BinaryObjectSerializer::BinaryObjectSerializer(const BinarySerializerOptions& options)
    : options_(options) {
  // With both limits at least 1, the later casts to an unsigned type cannot turn a negative limit
  // into a huge one.
  if (options.MaxGraphSize < 1) throw ArgumentOutOfRangeException(u"options.MaxGraphSize");
  if (options.MaxCount < 1) throw ArgumentOutOfRangeException(u"options.MaxCount");
}

std::vector<std::uint8_t> BinaryObjectSerializer::ToBytes(const Value& graph) const {
  Detail::BinaryGraphWriter writer;
  auto parts = writer.Write(graph);
  std::vector<std::uint8_t> result;
  result.reserve(parts.header.View().size() + parts.tables.View().size() +
                 parts.body.View().size());
  for (const auto* part : {&parts.header, &parts.tables, &parts.body}) {
    result.insert(result.end(), part->View().begin(), part->View().end());
  }
  return result;
}

// The graph is laid out completely before the first byte goes to the stream, so an object that
// cannot be serialized leaves the stream untouched.
void BinaryObjectSerializer::Serialize(IO::Stream& stream, const Value& graph) const {
  Detail::BinaryGraphWriter writer;
  const auto parts = writer.Write(graph);
  for (const auto* part : {&parts.header, &parts.tables, &parts.body}) {
    if (!part->View().empty()) stream.Write(part->View());
  }
}

// Takes the tables and the body without the header, which both callers have already read and
// checked against MaxGraphSize.
Value BinaryObjectSerializer::Read(std::span<const std::uint8_t> graph,
                                   const Type& expected) const {
  Detail::BinaryGraphReader reader(graph, options_);
  return reader.Read(expected);
}

// Takes the header and then exactly the announced length, so the stream is left right behind the
// graph and another can follow it.
Value BinaryObjectSerializer::Deserialize(IO::Stream& stream, const Type& expected) const {
  const std::uint64_t length = Detail::ReadHeader([&stream] { return stream.ReadByte(); });
  if (length > static_cast<std::uint64_t>(options_.MaxGraphSize)) {
    throw SerializationException(u"The object graph is larger than the limit of " +
                                 Detail::Number(static_cast<std::uint64_t>(options_.MaxGraphSize)) +
                                 u" bytes.");
  }
  // A stream that knows its length shows at once whether the announced size is possible, which
  // must be settled before a buffer of that size is made. The difference is negative if the
  // position lies beyond the end.
  if (stream.CanSeek()) {
    const std::int64_t left = stream.Length() - stream.Position();
    if (left < 0 || length > static_cast<std::uint64_t>(left)) {
      throw SerializationException(u"The object graph is longer than the data left.");
    }
  }
  // Without a known end the buffer grows only as bytes really arrive.
  std::vector<std::uint8_t> bytes;
  const auto total = static_cast<std::size_t>(length);
  // A seekable stream is read in one pass. Otherwise the first piece is at most 64 KB and the size
  // doubles: 200 KB arrive as 64, 128 and 8, so a false length costs little memory before the data
  // runs out.
  std::size_t chunk = stream.CanSeek() ? total : std::min<std::size_t>(total, 64 * 1024);
  while (bytes.size() < total) {
    const std::size_t at = bytes.size();
    const std::size_t want = std::min(chunk, total - at);
    bytes.resize(at + want);
    std::size_t got = 0;
    // One call may return fewer bytes than asked for, so the piece is filled in a loop. Zero bytes
    // means the end of the stream.
    while (got < want) {
      const auto n = stream.Read(std::span<std::uint8_t>(bytes).subspan(
          at + got, std::min<std::size_t>(want - got, std::numeric_limits<int>::max())));
      if (n == 0) throw SerializationException(u"The object graph ends unexpectedly.");
      got += static_cast<std::size_t>(n);
    }
    chunk = std::min<std::size_t>(chunk * 2, std::size_t{1} << 30);
  }
  return Read(bytes, expected);
}

// The span must hold one graph and nothing else, unlike Deserialize, which leaves what follows in
// the stream.
Value BinaryObjectSerializer::FromBytes(std::span<const std::uint8_t> bytes,
                                        const Type& expected) const {
  std::size_t at = 0;
  // The callback moves `at` forward, so once the header has been read it marks the start of the
  // tables.
  const std::uint64_t length = Detail::ReadHeader(
      [&] { return at < bytes.size() ? static_cast<int>(bytes[at++]) : -1; });
  if (length > static_cast<std::uint64_t>(options_.MaxGraphSize)) {
    throw SerializationException(u"The object graph is larger than the limit of " +
                                 Detail::Number(static_cast<std::uint64_t>(options_.MaxGraphSize)) +
                                 u" bytes.");
  }
  // The length must match exactly. Both directions are refused here, before the content is read.
  if (length != bytes.size() - at) {
    throw SerializationException(length > bytes.size() - at
                                     ? u"The object graph ends unexpectedly."
                                     : u"The data has bytes after the object graph.");
  }
  return Read(bytes.subspan(at), expected);
}

}  // namespace Calvaron::Framework
