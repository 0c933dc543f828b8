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
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include "kernel/catalogue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <new>
#include <optional>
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
  Enum = 20,
  Object = 21,
};

// How an object of a type-table entry keeps its state. Part of the format.
enum class RecordKind : std::uint8_t {
  Members = 0,  // the serialisable members
  List = 1,     // the members, then the elements through IList
  Custom = 2,   // IBinarySerializable
  Enum = 3,     // not an object: an enumeration used by enum values
};

[[noreturn]] void Fail(std::u16string message) {
  throw SerializationException(std::move(message));
}

[[noreturn]] void FailWithInner(std::u16string message) {
  throw SerializationException(std::move(message), std::current_exception());
}

std::u16string Number(std::uint64_t value) { return FromUtf8(std::to_string(value)); }

// ---- Which members a type persists -----------------------------------------------------

struct MemberPlan {
  const MemberRecord* record = nullptr;
  bool isField = false;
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

std::vector<MemberPlan> PlanOf(const Type& type) {
  std::vector<const Type*> chain;
  for (const Type* t = &type; t != nullptr; t = t->BaseType()) chain.push_back(t);
  std::vector<MemberPlan> plan;
  constexpr auto flags = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic |
                         BindingFlags::DeclaredOnly;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Type* t = *it;
    if (!IsMarkedSerializable(*t)) continue;
    for (const PropertyDescriptor& p : t->GetProperties(flags)) {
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

RecordKind KindOfObject(const Object& object) {
  if (dynamic_cast<const IBinarySerializable*>(&object) != nullptr) return RecordKind::Custom;
  if (dynamic_cast<const IList*>(&object) != nullptr) return RecordKind::List;
  return RecordKind::Members;
}

void* SelfFor(const Type& declaring, Object& object) {
  auto* const from = declaring.State().fromObject;
  void* self = from != nullptr ? from(&object) : nullptr;
  if (self == nullptr) Fail(u"An object is not of the type " + declaring.FullName() + u".");
  return self;
}

// Where the part of each member's declaring class lies in an object. Finding it takes a
// dynamic_cast, and graphs hold many objects of one class; in every object of one
// most-derived class the parts lie at the same distances from the Object part, so the
// distances are learnt from the first object of a class and reused while objects of
// that class follow.
class PartLayout {
 public:
  // Makes the layout fit `object`, learning it again when the object's class differs
  // from the last one's. `declaringOf(i)` is the declaring class of member `i` of
  // `count`, or null for a member that is skipped.
  template <class DeclaringOf>
  void Fit(Object& object, std::size_t count, const DeclaringOf& declaringOf) {
    const std::type_info& cppType = typeid(object);
    if (cppType_ == &cppType || (cppType_ != nullptr && *cppType_ == cppType)) return;
    const auto base = reinterpret_cast<std::uintptr_t>(&object);
    std::vector<std::uintptr_t> offsets(count, 0);
    const Type* declaring = nullptr;
    std::uintptr_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Type* type = declaringOf(i);
      if (type == nullptr) continue;
      if (type != declaring) {
        declaring = type;
        offset = reinterpret_cast<std::uintptr_t>(SelfFor(*type, object)) - base;
      }
      offsets[i] = offset;
    }
    offsets_ = std::move(offsets);
    cppType_ = &cppType;
  }
  // The declaring part of member `i` in `object`, which the layout fits.
  void* Self(Object& object, std::size_t i) const noexcept {
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&object) + offsets_[i]);
  }

 private:
  const std::type_info* cppType_ = nullptr;
  std::vector<std::uintptr_t> offsets_;  // modulo 2^N: a part may lie before Object's
};

// The object held by `value`, moved out of it, or null when it holds no object. For
// values the serializer made itself and drops next (list elements, getter results,
// factory results): moving saves a pair of atomic count changes per object, which a
// threaded process pays on every copy of a shared_ptr.
std::shared_ptr<Object> TakeObject(Value& value) noexcept {
  // The value is not const, so its storage may be changed; it stays a valid value.
  auto& data = const_cast<Value::Storage&>(value.Data());
  auto* object = std::get_if<std::shared_ptr<Object>>(&data);
  return object != nullptr ? std::move(*object) : nullptr;
}

// ---- Little-endian encoding ------------------------------------------------------------

template <class U>
void StoreLE(std::uint8_t* p, U value) noexcept {
  static_assert(std::is_unsigned_v<U>);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof(U));
  } else {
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
    for (std::size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(U{p[i]} << (8 * i));
  }
  return value;
}

// Writes `value` as a count at `p`; returns the end. `p` must have room for 10 bytes.
inline std::uint8_t* StoreCount(std::uint8_t* p, std::uint64_t value) noexcept {
  while (value >= 0x80) {
    *p++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(value);
  return p;
}

// An append-only byte buffer. It grows by doubling through realloc, which moves a large
// block by remapping its pages rather than copying them, and never clears what it is
// about to overwrite (a std::vector would zero every byte first).
class ByteSink {
 public:
  ByteSink() noexcept = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  ~ByteSink() { std::free(data_); }

  std::span<const std::uint8_t> View() const noexcept { return {data_, size_}; }
  std::size_t Capacity() const noexcept { return capacity_; }
  // Empties the buffer, keeping its memory.
  void Clear() noexcept { size_ = 0; }

  // Room for `size` more bytes, to be filled and then committed with `CommitTo`.
  std::uint8_t* Room(std::size_t size) {
    if (capacity_ - size_ < size) Grow(size);
    return data_ + size_;
  }
  // Ends a write begun with `Room` at `end`, just past the last byte written.
  void CommitTo(const std::uint8_t* end) noexcept { size_ = static_cast<std::size_t>(end - data_); }

  void Put(std::uint8_t b) {
    Room(1)[0] = b;
    ++size_;
  }
  void PutCount(std::uint64_t value) { CommitTo(StoreCount(Room(10), value)); }
  void PutRaw(const void* data, std::size_t size) {
    if (size == 0) return;
    std::memcpy(Room(size), data, size);
    size_ += size;
  }
  // A tag, a count, then `size` raw bytes: one check for room.
  void PutTaggedBlock(std::uint8_t tag, const void* data, std::size_t count, std::size_t size) {
    std::uint8_t* p = Room(11 + size);
    *p++ = tag;
    p = StoreCount(p, count);
    if (size != 0) std::memcpy(p, data, size);
    CommitTo(p + size);
  }
  void PutText(std::u16string_view text) { PutTaggedText(std::nullopt, text); }
  // A text, preceded by `tag` when there is one.
  void PutTaggedText(std::optional<std::uint8_t> tag, std::u16string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
      if (tag) {
        PutTaggedBlock(*tag, text.data(), text.size(), text.size() * 2);
      } else {
        PutCount(text.size());
        PutRaw(text.data(), text.size() * 2);
      }
    } else {
      if (tag) Put(*tag);
      PutCount(text.size());
      for (char16_t c : text) {
        StoreLE(Room(2), static_cast<std::uint16_t>(c));
        size_ += 2;
      }
    }
  }

 private:
  void Grow(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() / 4 - size_) throw std::bad_alloc();
    const std::size_t capacity = std::max({capacity_ * 2, size_ + size, std::size_t{256}});
    void* data = std::realloc(data_, capacity);
    if (data == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(data);
    capacity_ = capacity;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The numbers given to the objects met so far, keyed by address: open addressing with
// linear probing in a power-of-two table kept at most half full. Every object of a
// graph passes through here once per reference, so the table avoids a node allocation
// per object and keeps its slots small: a slot holds 32 bits of the address and the
// number, and the full address is checked against the object recorded under that
// number only when those bits match.
class IdentityTable {
 public:
  std::size_t Bytes() const noexcept { return capacity_ * sizeof(Slot); }
  // Empties the table, keeping its memory unless it was mostly unused: a table sized for
  // a large graph is not cleared again and again for small ones.
  void Clear() noexcept {
    if (size_ == 0) return;
    if (capacity_ > 4096 && size_ * 8 < capacity_) {
      slots_.reset();
      capacity_ = 0;
    } else {
      std::memset(slots_.get(), 0, capacity_ * sizeof(Slot));
    }
    size_ = 0;
  }
  // Makes room for `count` entries in all without growing again.
  void Reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity / 2 < count) capacity *= 2;
    if (capacity > capacity_) Rehash(capacity);
  }
  // The number of `object`, entering it with `next` when it is new; `added` tells which.
  // `objectOf(number)` gives the object entered under a number.
  template <class ObjectOf>
  std::uint32_t FindOrAdd(const Object* object, std::uint32_t next, bool& added,
                          const ObjectOf& objectOf) {
    if ((size_ + 1) * 2 > capacity_) Rehash(std::max<std::size_t>(16, capacity_ * 2));
    const std::uint32_t tag = TagOf(object);
    for (std::size_t i = HomeOf(tag);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.numberPlusOne == 0) {
        slot = {tag, next + 1};
        ++size_;
        added = true;
        return next;
      }
      if (slot.tag == tag && objectOf(slot.numberPlusOne - 1) == object) {
        added = false;
        return slot.numberPlusOne - 1;
      }
    }
  }
  // Takes out the entry just added for `object` under `number` (when recording the
  // object failed).
  void Remove(const Object* object, std::uint32_t number) noexcept {
    std::size_t i = HomeOf(TagOf(object));
    while (slots_[i].numberPlusOne != number + 1) i = (i + 1) & mask_;
    slots_[i] = Slot{0, 0};
    --size_;
    // Entries after it in the same run would become unreachable; enter them again.
    for (i = (i + 1) & mask_; slots_[i].numberPlusOne != 0; i = (i + 1) & mask_) {
      const Slot moved = slots_[i];
      slots_[i] = Slot{0, 0};
      std::size_t j = HomeOf(moved.tag);
      while (slots_[j].numberPlusOne != 0) j = (j + 1) & mask_;
      slots_[j] = moved;
    }
  }

 private:
  // All bits zero is the empty slot.
  struct Slot {
    std::uint32_t tag;            // bits 4 to 35 of the address
    std::uint32_t numberPlusOne;  // 0 for an empty slot
  };
  static std::uint32_t TagOf(const Object* object) noexcept {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object) >> 4);
  }
  std::size_t HomeOf(std::uint32_t tag) const noexcept {
    // The page of the address picks a random start (Fibonacci hashing of its number);
    // the place within the page is added to it. Objects made one after another share a
    // page and so land in neighbouring slots, which keeps the probes of a long run of
    // new objects in cache, while addresses with a common stride (one object per page)
    // are still spread over the whole table.
    const auto page =
        static_cast<std::size_t>((std::uint64_t{tag >> 8} * 0x9E3779B97F4A7C15ull) >> shift_);
    return (page + ((tag >> 2) & 63)) & mask_;
  }
  void Rehash(std::size_t capacity) {
    // calloc: a large table comes as fresh zeroed pages, with no pass to clear it.
    SlotArray slots(static_cast<Slot*>(std::calloc(capacity, sizeof(Slot))));
    if (slots == nullptr) throw std::bad_alloc();
    std::swap(slots, slots_);
    const std::size_t old = capacity_;
    capacity_ = capacity;
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    for (std::size_t k = 0; k < old; ++k) {
      const Slot& slot = slots[k];
      if (slot.numberPlusOne == 0) continue;
      std::size_t i = HomeOf(slot.tag);
      while (slots_[i].numberPlusOne != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  struct FreeSlots {
    void operator()(Slot* slots) const noexcept { std::free(slots); }
  };
  using SlotArray = std::unique_ptr<Slot[], FreeSlots>;

  SlotArray slots_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 64;
};

// An object met by the writer, by number: kept alive until the graph is written, so
// that no other object can take its address meanwhile.
struct WrittenObject {
  std::shared_ptr<Object> object;
  std::uint32_t typeIndex = 0;
  std::uint32_t depth = 0;  // 1 for the root: the length of the chain of references to it
};

// The working memory of a writer. Each thread keeps one for its next graph, unless it
// grew beyond MaxKeptScratch, so that writing graphs one after another reuses memory
// already mapped instead of faulting in fresh pages for every graph.
struct WriterScratch {
  static constexpr std::size_t MaxKeptScratch = std::size_t{16} << 20;

  ByteSink header;
  ByteSink tables;
  ByteSink body;
  ByteSink payload;  // the values of one IBinarySerializable object
  IdentityTable ids;
  std::vector<WrittenObject> objects;

  std::size_t Footprint() const noexcept {
    return header.Capacity() + tables.Capacity() + body.Capacity() + payload.Capacity() +
           ids.Bytes() + objects.capacity() * sizeof(WrittenObject);
  }
  // Empties everything, keeping the memory; releases the objects held.
  void Clear() noexcept {
    objects.clear();
    ids.Clear();
    header.Clear();
    tables.Clear();
    body.Clear();
    payload.Clear();
  }
};

std::unique_ptr<WriterScratch>& SpareScratch() noexcept {
  thread_local std::unique_ptr<WriterScratch> spare;
  return spare;
}

}  // namespace

// ---- Writing ---------------------------------------------------------------------------

class BinaryGraphWriter {
 public:
  explicit BinaryGraphWriter(int maxDepth)
      : maxDepth_(static_cast<std::uint32_t>(maxDepth)),
        scratch_(SpareScratch() ? std::move(SpareScratch()) : std::make_unique<WriterScratch>()),
        body_(scratch_->body),
        out_(&body_),
        objects_(scratch_->objects),
        ids_(scratch_->ids) {}
  BinaryGraphWriter(const BinaryGraphWriter&) = delete;
  BinaryGraphWriter& operator=(const BinaryGraphWriter&) = delete;
  ~BinaryGraphWriter() {
    scratch_->Clear();
    std::unique_ptr<WriterScratch>& spare = SpareScratch();
    if (spare == nullptr && scratch_->Footprint() <= WriterScratch::MaxKeptScratch) {
      spare = std::move(scratch_);
    }
  }

  // Lays out the graph; the result is the header, the tables and the body, in order,
  // valid while the writer lives.
  std::array<std::span<const std::uint8_t>, 3> Write(const Value& root) {
    WriteValue(root);
    // The queue grows while sections are written: breadth-first numbering.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      depth_ = objects_[i].depth;
      WriteSection(i);
    }

    ByteSink& tables = scratch_->tables;
    tables.PutCount(types_.size());
    for (const TypeEntry& entry : types_) {
      tables.Put(static_cast<std::uint8_t>(entry.kind));
      tables.PutText(entry.type->QualifiedName());
      tables.PutCount(entry.plan.size());
      for (const MemberPlan& member : entry.plan) tables.PutText(member.record->name);
    }
    tables.PutCount(objects_.size());
    // At most five bytes per object: numbers of types are 32-bit.
    std::uint8_t* p = tables.Room(objects_.size() * 5);
    for (const WrittenObject& entry : objects_) p = StoreCount(p, entry.typeIndex);
    tables.CommitTo(p);

    ByteSink& header = scratch_->header;
    header.PutRaw(BinaryObjectSerializer::Magic, sizeof BinaryObjectSerializer::Magic);
    header.Put(BinaryObjectSerializer::FormatVersion);
    header.Put(0);  // flags, none defined
    header.PutCount(tables.View().size() + body_.View().size());

    return {header.View(), tables.View(), body_.View()};
  }

  void WriteValue(const Value& value) {
    ByteSink& out = *out_;
    const auto& data = value.Data();
    // Every kind but texts, byte arrays and objects fits in a tag and 16 bytes; those
    // three ask for their own room.
    switch (value.Kind()) {
      case ValueKind::Empty: out.Put(static_cast<std::uint8_t>(Tag::Null)); return;
      case ValueKind::Boolean:
        out.Put(static_cast<std::uint8_t>(*std::get_if<bool>(&data) ? Tag::True : Tag::False));
        return;
      case ValueKind::Char:
        PutFixed(out, Tag::Char, static_cast<std::uint16_t>(*std::get_if<char16_t>(&data)));
        return;
      case ValueKind::SByte:
        PutFixed(out, Tag::SByte, static_cast<std::uint8_t>(*std::get_if<std::int8_t>(&data)));
        return;
      case ValueKind::Byte: PutFixed(out, Tag::Byte, *std::get_if<std::uint8_t>(&data)); return;
      case ValueKind::Int16:
        PutFixed(out, Tag::Int16, static_cast<std::uint16_t>(*std::get_if<std::int16_t>(&data)));
        return;
      case ValueKind::UInt16:
        PutFixed(out, Tag::UInt16, *std::get_if<std::uint16_t>(&data));
        return;
      case ValueKind::Int32:
        PutFixed(out, Tag::Int32, static_cast<std::uint32_t>(*std::get_if<std::int32_t>(&data)));
        return;
      case ValueKind::UInt32:
        PutFixed(out, Tag::UInt32, *std::get_if<std::uint32_t>(&data));
        return;
      case ValueKind::Int64:
        PutFixed(out, Tag::Int64, static_cast<std::uint64_t>(*std::get_if<std::int64_t>(&data)));
        return;
      case ValueKind::UInt64:
        PutFixed(out, Tag::UInt64, *std::get_if<std::uint64_t>(&data));
        return;
      case ValueKind::Single:
        PutFixed(out, Tag::Single, std::bit_cast<std::uint32_t>(*std::get_if<float>(&data)));
        return;
      case ValueKind::Double:
        PutFixed(out, Tag::Double, std::bit_cast<std::uint64_t>(*std::get_if<double>(&data)));
        return;
      case ValueKind::Decimal: {
        const auto bytes = std::get_if<Decimal>(&data)->GetBytes();
        PutBlock(out, Tag::Decimal, bytes.data(), bytes.size());
        return;
      }
      case ValueKind::String:
        out.PutTaggedText(static_cast<std::uint8_t>(Tag::String),
                          *std::get_if<std::u16string>(&data));
        return;
      case ValueKind::DateTime: {
        // Ticks and kind exactly as held; no conversion between zones.
        const DateTime d = *std::get_if<DateTime>(&data);
        PutFixed(out, Tag::DateTime,
                 static_cast<std::uint64_t>(d.Ticks()) |
                     (static_cast<std::uint64_t>(d.Kind()) << 62));
        return;
      }
      case ValueKind::TimeSpan:
        PutFixed(out, Tag::TimeSpan,
                 static_cast<std::uint64_t>(std::get_if<TimeSpan>(&data)->Ticks()));
        return;
      case ValueKind::Guid: {
        const auto bytes = std::get_if<Guid>(&data)->ToByteArray();
        PutBlock(out, Tag::Guid, bytes.data(), bytes.size());
        return;
      }
      case ValueKind::Bytes: {
        const auto& bytes = *std::get_if<std::vector<std::uint8_t>>(&data);
        out.PutTaggedBlock(static_cast<std::uint8_t>(Tag::Bytes), bytes.data(), bytes.size(),
                           bytes.size());
        return;
      }
      case ValueKind::Object:
        WriteObject(*std::get_if<std::shared_ptr<Object>>(&data));
        return;
      case ValueKind::Boxed: {
        const auto& box = *std::get_if<std::shared_ptr<const ValueBox>>(&data);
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
        const std::int64_t number = marker->ToNumber(value);
        const std::uint32_t index = TypeIndex(type, RecordKind::Enum);
        std::uint8_t* p = out.Room(14);
        *p++ = static_cast<std::uint8_t>(Tag::Enum);
        p = StoreCount(p, index);
        StoreLE(p, static_cast<std::uint64_t>(number));
        out.CommitTo(p + 8);
        return;
      }
    }
    Fail(u"The value has no binary form.");
  }

  // Writes a value that the writer owns and drops next: an object in it is moved rather
  // than copied into the object table.
  void WriteOwnedValue(Value& value) {
    if (value.Kind() == ValueKind::Object) {
      std::shared_ptr<Object> object = TakeObject(value);
      WriteObject(std::move(object));
    } else {
      WriteValue(value);
    }
  }

 private:
  struct TypeEntry {
    const Type* type = nullptr;
    RecordKind kind = RecordKind::Members;
    std::vector<MemberPlan> plan;
    PartLayout layout;
  };
  // Numbers of objects are 32-bit, and one number is kept free for the identity table.
  static constexpr std::size_t MaxObjects = std::numeric_limits<std::uint32_t>::max() - 1;

  template <class U>
  static void PutFixed(ByteSink& out, Tag tag, U value) {
    std::uint8_t* p = out.Room(1 + sizeof(U));
    p[0] = static_cast<std::uint8_t>(tag);
    StoreLE(p + 1, value);
    out.CommitTo(p + 1 + sizeof(U));
  }
  static void PutBlock(ByteSink& out, Tag tag, const std::uint8_t* bytes, std::size_t size) {
    std::uint8_t* p = out.Room(1 + size);
    p[0] = static_cast<std::uint8_t>(tag);
    std::memcpy(p + 1, bytes, size);
    out.CommitTo(p + 1 + size);
  }

  // A reference to `object` (not null); a new object is numbered and queued for its
  // section. `object` is moved from when it is an rvalue.
  template <class Pointer>
  void WriteObject(Pointer&& object) {
    ByteSink& out = *out_;
    if (objects_.size() >= MaxObjects) Fail(u"The graph holds too many objects.");
    const auto next = static_cast<std::uint32_t>(objects_.size());
    const Object* const address = object.get();
    bool added = false;
    const std::uint32_t id = ids_.FindOrAdd(
        address, next, added,
        [this](std::uint32_t number) { return objects_[number].object.get(); });
    if (added) {
      try {
        // Readers refuse a graph deeper than they accept; so does the writer, rather
        // than lay out a graph that cannot be read back.
        if (depth_ >= maxDepth_) {
          Fail(u"The graph is deeper than the limit of " + Number(maxDepth_) +
               u" objects (BinarySerializerOptions::MaxDepth).");
        }
        const std::uint32_t typeIndex = ClassIndex(*object);
        objects_.push_back({std::forward<Pointer>(object), typeIndex, depth_ + 1});
      } catch (...) {
        ids_.Remove(address, next);
        throw;
      }
    }
    std::uint8_t* p = out.Room(6);
    *p++ = static_cast<std::uint8_t>(Tag::Object);
    out.CommitTo(StoreCount(p, id));
  }

  std::uint32_t TypeIndex(const Type& type, RecordKind kind) {
    auto found = typeIndexes_.find(&type);
    if (found != typeIndexes_.end()) return found->second;
    TypeEntry entry{&type, kind, {}, {}};
    if (kind == RecordKind::Members || kind == RecordKind::List) entry.plan = PlanOf(type);
    const auto index = static_cast<std::uint32_t>(types_.size());
    types_.push_back(std::move(entry));
    try {
      typeIndexes_.emplace(&type, index);
    } catch (...) {
      types_.pop_back();
      throw;
    }
    return index;
  }

  std::uint32_t ClassIndex(const Object& object) {
    // Graphs hold many objects of few classes; the C++ type tells the catalogue type
    // without asking the catalogue again.
    const std::type_info& cppType = typeid(object);
    if (lastCppType_ != nullptr && (lastCppType_ == &cppType || *lastCppType_ == cppType)) {
      return lastClassIndex_;
    }
    const Type& type = object.GetType();
    auto found = typeIndexes_.find(&type);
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
    lastClassIndex_ = TypeIndex(type, KindOfObject(object));
    lastCppType_ = &cppType;
    return lastClassIndex_;
  }

  void WriteMembers(Object& object, TypeEntry& entry) {
    const std::vector<MemberPlan>& plan = entry.plan;
    if (plan.empty()) return;
    entry.layout.Fit(object, plan.size(), [&plan](std::size_t i) { return plan[i].declaring; });
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const void* self = entry.layout.Self(object, i);
      Value value = plan[i].isField ? static_cast<const FieldRecord*>(plan[i].record)->Get(self)
                                    : static_cast<const PropertyRecord*>(plan[i].record)->Get(self);
      WriteOwnedValue(value);
    }
  }

  void WriteList(const IList& list) {
    const int count = list.Count();
    body_.PutCount(static_cast<std::uint64_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      Value item = list.GetValue(i);
      if (i == 0 && item.Kind() == ValueKind::Object) {
        // A list of objects usually brings as many new objects as it has elements: make
        // room for them at once rather than growing step by step. Only so far, though,
        // as a list may make its elements as they are asked for.
        const std::size_t expected =
            objects_.size() + std::min(static_cast<std::size_t>(count), std::size_t{1} << 22);
        ids_.Reserve(expected);
        objects_.reserve(expected);
      }
      WriteOwnedValue(item);
    }
  }

  void WriteSection(std::size_t index) {
    // The object stays alive in objects_, which may grow (and move) while the section
    // is written.
    Object& object = *objects_[index].object;
    TypeEntry& entry = types_[objects_[index].typeIndex];
    switch (entry.kind) {
      case RecordKind::Members: WriteMembers(object, entry); break;
      case RecordKind::List:
        WriteMembers(object, entry);
        WriteList(dynamic_cast<const IList&>(object));
        break;
      case RecordKind::Custom: {
        // Written apart first, as the block is preceded by its size.
        ByteSink& payload = scratch_->payload;
        payload.Clear();
        out_ = &payload;
        try {
          BinaryObjectWriter writer(*this);
          dynamic_cast<const IBinarySerializable&>(object).WriteBinary(writer);
        } catch (...) {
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

  const std::uint32_t maxDepth_;
  std::uint32_t depth_ = 0;  // of the object whose section is being written; 0: the root value
  std::unique_ptr<WriterScratch> scratch_;
  ByteSink& body_;
  ByteSink* out_;
  std::vector<WrittenObject>& objects_;
  IdentityTable& ids_;
  std::deque<TypeEntry> types_;  // a deque: entries stay put while sections add types
  std::unordered_map<const Type*, std::uint32_t> typeIndexes_;
  const std::type_info* lastCppType_ = nullptr;
  std::uint32_t lastClassIndex_ = 0;
};

// ---- Reading ---------------------------------------------------------------------------

class BinaryGraphReader {
 public:
  BinaryGraphReader(std::span<const std::uint8_t> data, const BinarySerializerOptions& options)
      : data_(data), limit_(data.size()), options_(options) {}

  Value Read(const Type& expected) {
    ReadTypeTable();
    ReadObjectTable();
    Value root = ReadValue(expected);
    if (!root.IsEmpty() && &expected != &TypeOf<Object>() && !expected.IsInstanceOfType(root)) {
      Fail(u"The graph holds a value of type " + root.GetType().FullName() + u", not " +
           expected.FullName() + u".");
    }
    for (std::size_t i = 0; i < objects_.size(); ++i) ReadSection(i);
    if (pos_ != data_.size()) Fail(u"The graph has bytes after its last object.");
    return root;
  }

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
    Fail(u"The graph holds an unknown value tag " + Number(static_cast<std::uint8_t>(tag)) + u".");
  }

  std::size_t Position() const noexcept { return pos_; }
  std::size_t Limit() const noexcept { return limit_; }

 private:
  // What a type-table entry resolves to, made when a value first uses the entry.
  struct ResolvedType {
    const Type* type = nullptr;
    std::vector<const MemberPlan*> mapping;  // per written member; null: no longer there
    std::vector<MemberPlan> plan;
    PartLayout layout;  // of the members in mapping
    // The C++ class of an object its factory made that passed the checks of
    // ReadReference; objects of the same class pass them too.
    const std::type_info* madeAs = nullptr;
  };
  // A type-table entry as written. Its texts stay in the data until the entry is
  // resolved, so that the table costs a small multiple of its bytes whatever it holds.
  struct TypeEntry {
    std::size_t nameAt = 0;     // the name's code units in data_
    std::size_t membersAt = 0;  // the member names, texts one after another, in data_
    std::uint32_t nameLength = 0;
    std::uint32_t memberCount = 0;
    RecordKind kind = RecordKind::Members;
    std::unique_ptr<ResolvedType> resolved;
  };
  struct ObjectEntry {
    std::uint32_t typeIndex = 0;
    std::uint32_t depth = 0;  // 1 for the root: the length of the chain of references to it
    std::shared_ptr<Object> object;
  };

  // -- primitive reads, all bounded by limit_ --

  void Need(std::size_t size) const {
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
      if (shift == 63 && b > 1) break;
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
    if (size > limit_ - pos_) Fail(u"The graph ends unexpectedly.");
    return static_cast<std::size_t>(size);
  }
  std::u16string Text() {
    const std::size_t count = Count(2);
    return TextAt(Take(count * 2));
  }
  static std::u16string TextAt(std::span<const std::uint8_t> bytes) {
    const std::size_t count = bytes.size() / 2;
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
    // An entry takes five bytes at least: its kind, a name of one code unit or more, and
    // its member count.
    const std::size_t count = Count(5);
    types_.resize(count);
    for (TypeEntry& entry : types_) {
      const std::uint8_t kind = Byte();
      if (kind > static_cast<std::uint8_t>(RecordKind::Enum)) {
        Fail(u"The graph holds an unknown record kind " + Number(kind) + u".");
      }
      entry.kind = static_cast<RecordKind>(kind);
      const std::size_t nameLength = Count(2);
      if (nameLength == 0) Fail(u"The graph lists a type without a name.");
      entry.nameAt = pos_;
      entry.nameLength = static_cast<std::uint32_t>(nameLength);
      Take(nameLength * 2);
      const std::size_t members = Count(1);
      if (members != 0 && (entry.kind == RecordKind::Enum || entry.kind == RecordKind::Custom)) {
        Fail(u"The graph lists members for a type that has none.");
      }
      entry.membersAt = pos_;
      entry.memberCount = static_cast<std::uint32_t>(members);
      for (std::size_t i = 0; i < members; ++i) Take(Count(2) * 2);
    }
  }

  void ReadObjectTable() {
    // An object takes three bytes at least: its entry here and a reference to it.
    const std::size_t count = Count(3);
    objects_.resize(count);
    for (ObjectEntry& entry : objects_) {
      const std::uint64_t index = Varint();
      if (index >= types_.size()) Fail(u"An object names a type the graph does not list.");
      if (types_[index].kind == RecordKind::Enum) Fail(u"An object names an enumeration type.");
      entry.typeIndex = static_cast<std::uint32_t>(index);
    }
  }

  // The catalogue type of a type-table entry. The expected type is tried first: it is
  // known to the catalogue even when it is a template instantiation that registers only
  // on first use.
  const Type& Resolve(TypeEntry& entry, const Type& expected) {
    if (entry.resolved != nullptr) return *entry.resolved->type;
    const std::u16string name = TextAt(data_.subspan(entry.nameAt, entry.nameLength * 2));
    const Type* type = nullptr;
    if (expected.IsRegistered() && expected.QualifiedName() == name) {
      type = &expected;
    } else {
      type = Type::FindByQualifiedName(name);
    }
    if (type == nullptr) {
      Fail(u"The graph names the type \"" + name + u"\", which the type catalogue does "
           u"not hold.");
    }
    auto resolved = std::make_unique<ResolvedType>();
    if (entry.kind == RecordKind::Enum) {
      if (!type->IsEnum() || type->GetAttribute<SerializableEnumAttribute>(false) == nullptr) {
        Fail(u"The type " + type->FullName() + u" is not a serializable enumeration.");
      }
    } else {
      if (!IsSerializableClass(*type)) {
        Fail(u"The type " + type->FullName() + u" is not a serializable class.");
      }
      resolved->plan = PlanOf(*type);
      std::vector<bool> used(resolved->plan.size(), false);
      resolved->mapping.reserve(entry.memberCount);
      // The member names were checked when the table was read.
      const std::size_t pos = pos_;
      const std::size_t limit = limit_;
      pos_ = entry.membersAt;
      limit_ = data_.size();
      for (std::uint32_t m = 0; m < entry.memberCount; ++m) {
        const std::u16string member = Text();
        const MemberPlan* match = nullptr;
        for (std::size_t i = 0; i < resolved->plan.size(); ++i) {
          if (!used[i] && resolved->plan[i].record->name == member) {
            used[i] = true;
            match = &resolved->plan[i];
            break;
          }
        }
        resolved->mapping.push_back(match);
      }
      pos_ = pos;
      limit_ = limit;
    }
    resolved->type = type;
    entry.resolved = std::move(resolved);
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
    if (!expected.IsAssignableFrom(type)) FailMisfit(type, expected);
    const auto number = static_cast<std::int64_t>(Fixed<std::uint64_t>());
    try {
      return type.GetAttribute<SerializableEnumAttribute>(false)->FromNumber(number);
    } catch (const Exception&) {
      FailWithInner(u"The graph holds a value that the enumeration " + type.FullName() +
                    u" cannot hold.");
    }
  }

  Value ReadReference(const Type& expected) {
    const std::uint64_t id = Varint();
    if (id >= objects_.size()) Fail(u"A reference names an object the graph does not hold.");
    ObjectEntry& entry = objects_[id];
    const Type& type = Resolve(types_[entry.typeIndex], expected);
    if (!expected.IsAssignableFrom(type)) FailMisfit(type, expected);
    if (entry.object == nullptr) {
      // Releasing a chain of objects recurses as deep as the chain in most classes'
      // destructors, so a graph deeper than the caller could release is refused.
      if (depth_ >= static_cast<std::uint32_t>(options_.MaxDepth)) {
        Fail(u"The graph is deeper than the limit of " +
             Number(static_cast<std::uint64_t>(options_.MaxDepth)) +
             u" objects (BinarySerializerOptions::MaxDepth).");
      }
      entry.depth = depth_ + 1;
      std::shared_ptr<Object> made;
      try {
        // As CreateObject does (the type is a class: Resolve checked it), with the object
        // moved out of the factory's value rather than copied.
        Value instance = type.CreateInstance();
        made = TakeObject(instance);
        if (made == nullptr) made = instance.As<std::shared_ptr<Object>>();
      } catch (const Exception&) {
        FailWithInner(u"The factory of " + type.FullName() + u" failed.");
      }
      if (made == nullptr) Fail(u"The factory of " + type.FullName() + u" made nothing.");
      TypeEntry& typeEntry = types_[entry.typeIndex];
      ResolvedType& resolved = *typeEntry.resolved;
      const Object& object = *made;
      const std::type_info& cppType = typeid(object);
      if (resolved.madeAs != &cppType &&
          (resolved.madeAs == nullptr || *resolved.madeAs != cppType)) {
        if (&made->GetType() != &type || KindOfObject(*made) != typeEntry.kind) {
          Fail(u"The type " + type.FullName() + u" does not keep its state the way the graph "
               u"says it does.");
        }
        resolved.madeAs = &cppType;
      }
      entry.object = std::move(made);
    }
    return Value(entry.object);
  }

  // -- sections --

  void ReadMembers(Object& object, ResolvedType& entry) {
    const std::vector<const MemberPlan*>& mapping = entry.mapping;
    if (mapping.empty()) return;
    entry.layout.Fit(object, mapping.size(), [&mapping](std::size_t i) {
      return mapping[i] != nullptr ? mapping[i]->declaring : nullptr;
    });
    for (std::size_t i = 0; i < mapping.size(); ++i) {
      const MemberPlan* member = mapping[i];
      if (member == nullptr) {
        (void)ReadValue(TypeOf<Object>());  // a member the type no longer has
        continue;
      }
      Value value = ReadValue(*member->memberType);
      void* self = entry.layout.Self(object, i);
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
    if (entry.object == nullptr) {
      Fail(u"The graph holds an object that nothing before it refers to.");
    }
    // The table is not resized while sections are read, and nothing takes an object out
    // of it before the read ends: the entry keeps the object alive.
    Object* const object = entry.object.get();
    depth_ = entry.depth;
    const RecordKind kind = types_[entry.typeIndex].kind;
    ResolvedType& type = *types_[entry.typeIndex].resolved;
    switch (kind) {
      case RecordKind::Members: ReadMembers(*object, type); break;
      case RecordKind::List: {
        ReadMembers(*object, type);
        auto& list = dynamic_cast<IList&>(*object);
        const std::size_t count = Count(1);
        try {
          if (list.Count() != 0) list.Clear();
        } catch (const Exception&) {
          FailWithInner(u"The list " + type.type->FullName() + u" cannot be filled.");
        }
        for (std::size_t i = 0; i < count; ++i) {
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
  std::uint32_t depth_ = 0;  // of the object whose section is being read; 0: the root value
  std::vector<TypeEntry> types_;
  // Destroyed first to last: each object is released while the next still holds its
  // successors, so dropping a long chain on an error recurses no deeper than one link.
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
  if (head[4] == 0 || head[4] > BinaryObjectSerializer::FormatVersion) {
    Fail(u"The object graph has format version " + Number(head[4]) +
         u", which this library does not read.");
  }
  if (head[5] != 0) Fail(u"The object graph has unknown flags.");
  std::uint64_t length = 0;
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

bool BinaryObjectReader::AtEnd() const noexcept { return graph_.Position() >= end_; }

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
  if (options.MaxGraphSize < 1) throw ArgumentOutOfRangeException(u"options.MaxGraphSize");
  if (options.MaxCount < 1) throw ArgumentOutOfRangeException(u"options.MaxCount");
  if (options.MaxDepth < 1) throw ArgumentOutOfRangeException(u"options.MaxDepth");
}

std::vector<std::uint8_t> BinaryObjectSerializer::ToBytes(const Value& graph) const {
  Detail::BinaryGraphWriter writer(options_.MaxDepth);
  const auto pieces = writer.Write(graph);
  std::vector<std::uint8_t> result;
  result.reserve(pieces[0].size() + pieces[1].size() + pieces[2].size());
  for (const auto piece : pieces) result.insert(result.end(), piece.begin(), piece.end());
  return result;
}

void BinaryObjectSerializer::Serialize(IO::Stream& stream, const Value& graph) const {
  Detail::BinaryGraphWriter writer(options_.MaxDepth);
  for (const auto piece : writer.Write(graph)) {
    if (!piece.empty()) stream.Write(piece);
  }
}

Value BinaryObjectSerializer::Read(std::span<const std::uint8_t> graph,
                                   const Type& expected) const {
  try {
    Detail::BinaryGraphReader reader(graph, options_);
    return reader.Read(expected);
  } catch (const SerializationException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw SerializationException(u"There is not enough memory to read the object graph.",
                                 std::current_exception());
  } catch (const Exception&) {
    throw SerializationException(u"The object graph cannot be read.", std::current_exception());
  } catch (const std::exception&) {
    throw SerializationException(u"The object graph cannot be read.", std::current_exception());
  }
}

Value BinaryObjectSerializer::Deserialize(IO::Stream& stream, const Type& expected) const {
  const std::uint64_t length = Detail::ReadHeader([&stream] { return stream.ReadByte(); });
  if (length > static_cast<std::uint64_t>(options_.MaxGraphSize)) {
    throw SerializationException(u"The object graph is larger than the limit of " +
                                 Detail::Number(static_cast<std::uint64_t>(options_.MaxGraphSize)) +
                                 u" bytes.");
  }
  if (stream.CanSeek()) {
    const std::int64_t left = stream.Length() - stream.Position();
    if (left < 0 || length > static_cast<std::uint64_t>(left)) {
      throw SerializationException(u"The object graph is longer than the data left.");
    }
  }
  // Without a known end the buffer grows only as bytes really arrive.
  std::vector<std::uint8_t> bytes;
  const auto total = static_cast<std::size_t>(length);
  std::size_t chunk = stream.CanSeek() ? total : std::min<std::size_t>(total, 64 * 1024);
  while (bytes.size() < total) {
    const std::size_t at = bytes.size();
    const std::size_t want = std::min(chunk, total - at);
    try {
      bytes.resize(at + want);
    } catch (const std::bad_alloc&) {
      throw SerializationException(u"There is not enough memory to read the object graph.",
                                   std::current_exception());
    }
    std::size_t got = 0;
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

Value BinaryObjectSerializer::FromBytes(std::span<const std::uint8_t> bytes,
                                        const Type& expected) const {
  std::size_t at = 0;
  const std::uint64_t length = Detail::ReadHeader(
      [&] { return at < bytes.size() ? static_cast<int>(bytes[at++]) : -1; });
  if (length > static_cast<std::uint64_t>(options_.MaxGraphSize)) {
    throw SerializationException(u"The object graph is larger than the limit of " +
                                 Detail::Number(static_cast<std::uint64_t>(options_.MaxGraphSize)) +
                                 u" bytes.");
  }
  if (length != bytes.size() - at) {
    throw SerializationException(length > bytes.size() - at
                                     ? u"The object graph ends unexpectedly."
                                     : u"The data has bytes after the object graph.");
  }
  return Read(bytes.subspan(at), expected);
}

}  // namespace Calvaron::Framework
