/// @file
/// `BinaryObjectSerializer`: writes and reads a whole object graph in the library's
/// binary form.
///
/// The serializer works from the type catalogue. An object's state is what its class
/// declares serialisable (see serialization.h): the read-write properties and non-const
/// fields of every class in its hierarchy that carries `SerializableAttribute`, minus
/// members marked `NonSerializedAttribute`. A class that implements `IList`
/// (collection.h) also keeps its elements; a class that implements
/// `IBinarySerializable` writes and reads its own state instead. Every object is
/// written once, so an object referenced twice reads back as one object and cycles read
/// back as the same cycles. The byte layout is documented in
/// docs/binary-serialization.md.
///
/// @code
/// BinaryObjectSerializer serializer;
/// auto file = std::make_shared<IO::FileStream>(u"doc.bin", IO::FileMode::Create,
///                                              IO::FileAccess::Write);
/// serializer.Serialize(*file, document);                 // document: shared_ptr<Doc>
/// ...
/// std::shared_ptr<Doc> back = serializer.Deserialize<Doc>(*input);
/// std::vector<std::uint8_t> bytes = serializer.ToBytes(document);
/// auto copy = serializer.FromBytes<Doc>(bytes);          // a deep copy
/// @endcode
///
/// Reading creates only catalogue types, through their factories, and only where their
/// type fits: the root must be assignable to the type asked for, an object held by a
/// property or field to the member's declared type. Every count and length read from
/// the data is checked against the bytes that are really there and against the
/// serializer's limits before anything is allocated, so the working memory of a read
/// stays within a small multiple of the graph's size (about eight times at worst, beside
/// the objects made). The format has no nesting, so a deep graph is written and read
/// with constant stack; the depth of a graph is still bounded
/// (`BinarySerializerOptions::MaxDepth`), because releasing a deep chain recurses. Any
/// malformed input, and any failure while reading (running out of memory included),
/// raises `SerializationException`.
///
/// A serializer is immutable once made and may be used from any number of threads at
/// once; a graph must not change while it is written.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/serialization.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {
class BinaryGraphWriter;
class BinaryGraphReader;
}  // namespace Detail

/// Hands the values of one `IBinarySerializable` object's state to the serializer.
/// Made by the serializer only; valid during `WriteBinary`.
class CALVARON_API BinaryObjectWriter {
 public:
  BinaryObjectWriter(const BinaryObjectWriter&) = delete;
  BinaryObjectWriter& operator=(const BinaryObjectWriter&) = delete;

  /// Writes one value: any kind a `Value` holds inline, the empty value, an enumeration
  /// marked `SerializableEnum<E>`, or a serialisable object (written once in the graph;
  /// this records a reference to it).
  /// @throws SerializationException for a value the format cannot hold (another boxed
  /// type, an object whose class is not serialisable).
  void WriteValue(const Value& value);
  /// Writes `value` as `WriteValue(Value(value))` does.
  template <class T>
  void Write(const T& value) {
    WriteValue(Value(value));
  }

 private:
  friend class Detail::BinaryGraphWriter;
  explicit BinaryObjectWriter(Detail::BinaryGraphWriter& graph) noexcept : graph_(graph) {}
  Detail::BinaryGraphWriter& graph_;
};

/// Gives one `IBinarySerializable` object the values it wrote, in order. Made by the
/// serializer only; valid during `ReadBinary`. Reads stop at the end of what the object
/// wrote; values it leaves unread are skipped.
class CALVARON_API BinaryObjectReader {
 public:
  BinaryObjectReader(const BinaryObjectReader&) = delete;
  BinaryObjectReader& operator=(const BinaryObjectReader&) = delete;

  /// True when every value the object wrote has been read.
  bool AtEnd() const noexcept;
  /// Reads the next value. An object in it must be of a type assignable to `expected`
  /// (`Object` accepts every serialisable class); it may still be waiting for its own
  /// state, which is read after this object's, so use it but do not rely on its members
  /// yet.
  /// @throws SerializationException for malformed data, a read past the end of the
  /// object's values, or an object of a type that does not fit.
  Value ReadValue(const Type& expected);
  /// Reads the next value, any kind.
  Value ReadValue();
  /// Reads the next value as a `T`: exactly that kind (an `int` written is an `int` read),
  /// `std::shared_ptr<U>` for objects (null for the empty value), or `Value`.
  /// @throws SerializationException when the value is of another kind.
  template <class T>
  T Read() {
    Value value = ReadValue(TypeOf<T>());
    if constexpr (std::is_same_v<T, Value>) {
      return value;
    } else {
      auto typed = value.TryAs<T>();
      if (!typed) ThrowUnexpected(value, TypeOf<T>());
      return std::move(*typed);
    }
  }

 private:
  friend class Detail::BinaryGraphReader;
  BinaryObjectReader(Detail::BinaryGraphReader& graph, std::size_t end) noexcept
      : graph_(graph), end_(end) {}
  [[noreturn]] static void ThrowUnexpected(const Value& value, const Type& expected);
  Detail::BinaryGraphReader& graph_;
  std::size_t end_;
};

/// A class that writes and reads its own state in the binary form, in place of its
/// members (for instance a dictionary, or a class whose state is not its properties).
/// Declare it among the class's interfaces (`type.Interfaces<IBinarySerializable>()`)
/// so that reading may create the class; it needs a parameterless factory.
class CALVARON_API IBinarySerializable {
 public:
  virtual ~IBinarySerializable();
  /// Writes the state; errors propagate out of `Serialize`.
  virtual void WriteBinary(BinaryObjectWriter& writer) const = 0;
  /// Reads the state into an object freshly made by its factory. Errors become the
  /// inner exception of the `SerializationException` that `Deserialize` raises.
  virtual void ReadBinary(BinaryObjectReader& reader) = 0;

 protected:
  IBinarySerializable() = default;
  IBinarySerializable(const IBinarySerializable&) = default;
  IBinarySerializable& operator=(const IBinarySerializable&) = default;
};

CALVARON_TYPE(IBinarySerializable, u"Calvaron.Framework.IBinarySerializable") {}

/// The limits a serializer applies to data it reads (and, for the depth, to graphs it
/// writes).
struct BinarySerializerOptions {
  /// The largest graph, in bytes, that reading accepts (its declared length).
  std::int64_t MaxGraphSize = std::int64_t{1} << 30;
  /// The largest count read from data: objects, types, members, list elements, code
  /// units of a text, bytes of a byte array.
  int MaxCount = 1 << 26;
  /// The longest chain of references from the root to an object (the root is 1),
  /// counted the shortest way to each object. Reading and writing need no stack for
  /// depth, but releasing a deep chain does: most classes' destructors release the next
  /// link from inside, so dropping the root of a chain of a million objects overflows
  /// the stack. Both reading and writing refuse deeper graphs; raise the limit only for
  /// classes that release their links without recursion.
  int MaxDepth = 10'000;
};

/// Writes and reads object graphs in the library's binary form (see the file overview).
class CALVARON_API BinaryObjectSerializer {
 public:
  /// The first four bytes of the form.
  static constexpr std::uint8_t Magic[4] = {'C', 'V', 'B', 'G'};
  /// The version of the form this library writes (and the newest it reads).
  static constexpr std::uint8_t FormatVersion = 1;

  /// A serializer with the default limits.
  BinaryObjectSerializer() = default;
  /// A serializer with `options`.
  /// @throws ArgumentOutOfRangeException when a limit is below 1.
  explicit BinaryObjectSerializer(const BinarySerializerOptions& options);

  /// The limits in force.
  const BinarySerializerOptions& Options() const noexcept { return options_; }

  /// Writes the graph of `graph` (an object, or a single value of a kind `WriteValue`
  /// takes) to `stream` at its position, in one piece once the whole graph is laid out:
  /// on an error nothing has been written. The stream is not flushed or closed. The
  /// memory used to lay a graph out is kept by the calling thread for its next graph
  /// (unless it grew beyond 16 MiB), so a series of writes does not allocate afresh.
  /// @throws SerializationException for something in the graph the form cannot hold or
  /// a graph deeper than `MaxDepth`; errors of getters and of `WriteBinary` propagate;
  /// errors of the stream propagate.
  void Serialize(IO::Stream& stream, const Value& graph) const;
  /// The graph's binary form as bytes; errors as `Serialize`.
  std::vector<std::uint8_t> ToBytes(const Value& graph) const;

  /// Reads one graph from `stream` at its position and returns its root, which must be
  /// of a type assignable to `expected` (an object, the empty value, or a value of
  /// exactly that type; `Object` takes anything). The stream is left just after the
  /// graph.
  /// @throws SerializationException for malformed or truncated data, a version newer
  /// than `FormatVersion`, an unknown or unfitting type, a limit exceeded, too little
  /// memory, or an error raised by a factory, setter, list or `ReadBinary` (as the inner
  /// exception). Errors of the stream other than its end propagate.
  Value Deserialize(IO::Stream& stream, const Type& expected) const;
  /// Reads a graph whose root is a `T` object; null for a null root. Errors as above.
  template <class T>
  std::shared_ptr<T> Deserialize(IO::Stream& stream) const {
    return Deserialize(stream, TypeOf<T>()).template As<std::shared_ptr<T>>();
  }
  /// Reads a graph from `bytes`, which must hold exactly one graph.
  /// @throws SerializationException as `Deserialize`, and for bytes left after it.
  Value FromBytes(std::span<const std::uint8_t> bytes, const Type& expected) const;
  /// Reads a graph whose root is a `T` object from `bytes`; errors as above.
  template <class T>
  std::shared_ptr<T> FromBytes(std::span<const std::uint8_t> bytes) const {
    return FromBytes(bytes, TypeOf<T>()).template As<std::shared_ptr<T>>();
  }

 private:
  Value Read(std::span<const std::uint8_t> graph, const Type& expected) const;
  BinarySerializerOptions options_;
};

}  // namespace Calvaron::Framework
