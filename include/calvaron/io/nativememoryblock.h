/// @file
/// Blocks of memory for handing structures and arrays to native functions.
///
/// A `NativeMemoryBlock` owns one fixed block of memory from an allocator pair;
/// `GlobalMemoryBlock` and `TaskMemoryBlock` differ only in the pair (on this system both
/// are C heap allocators kept apart, so memory from one is never released by the other).
/// The native form of a structure is its object representation: structures copied into a
/// block must be trivially copyable.
///
/// @code
/// struct Point { std::int32_t x, y, z; };
/// const std::array<Point, 3> points{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
/// GlobalMemoryBlock block = GlobalMemoryBlock::Create(std::span<const Point>(points));
/// NativeCall(block.Pointer(), block.Size());        // 36 bytes, element 2 at offset 24
/// @endcode
///
/// Every read and write is bounds-checked and done with `memcpy` (no alignment needed).
/// A block is released by `Dispose` or by its destructor, whichever comes first; blocks
/// move but never copy. Used by one thread at a time.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <any>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace Calvaron::Framework::IO {

/// An allocator pair: `Allocate` gives fixed memory of the size asked (null on failure),
/// `Release` frees what `Allocate` gave.
struct NativeAllocator {
  void* (*Allocate)(std::size_t size) noexcept;
  void (*Release)(void* pointer) noexcept;
};

/// Owns one block of native memory.
class CALVARON_API NativeMemoryBlock : public IDisposable {
 public:
  NativeMemoryBlock(const NativeMemoryBlock&) = delete;
  NativeMemoryBlock& operator=(const NativeMemoryBlock&) = delete;
  /// Releases the block unless it was disposed.
  ~NativeMemoryBlock() override;

  /// The structure copied in at construction, or empty.
  const std::any& Structure() const noexcept { return structure_; }
  /// The address of the block; null after `Dispose` (and in a block moved from).
  void* Pointer() const noexcept { return pointer_; }
  /// The size in bytes.
  int Size() const noexcept { return size_; }

  /// Writes the elements one after another from offset 0. More bytes than the block holds
  /// raise ArgumentOutOfRangeException; a disposed block ObjectDisposedException.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  void CopyArray(std::span<const T> elements) {
    Copy(0, elements.data(), CheckedBytes(elements.size(), sizeof(T)));
  }

  /// The 64-bit integer at `offset` (machine byte order). An offset below 0 or less than
  /// 8 bytes before the end raises ArgumentOutOfRangeException; a disposed block
  /// ObjectDisposedException.
  std::int64_t ReadInt64(int offset = 0) const;
  /// Writes `value` at offset 0. Errors as `ReadInt64`.
  void WriteInt64(std::int64_t value);
  /// The 32-bit integer at offset 0. Errors as `ReadInt64` (4 bytes).
  std::int32_t ReadInt32() const;

  /// Releases the block; a second call does nothing.
  void Dispose() override;

 protected:
  /// A block of `size` bytes (content undefined). A negative size raises
  /// ArgumentOutOfRangeException; allocation failure std::bad_alloc.
  NativeMemoryBlock(const NativeAllocator& allocator, int size);
  /// A block holding the native form of `structure`. The delete-old flag asks that what
  /// the block's previous content refers to be released first; a new block has no
  /// previous content and a trivially copyable structure refers to nothing it owns, so
  /// there is nothing to release.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  NativeMemoryBlock(const NativeAllocator& allocator, const T& structure, bool /*deleteOld*/)
      : NativeMemoryBlock(allocator, static_cast<int>(CheckedBytes(1, sizeof(T)))) {
    std::memcpy(pointer_, &structure, sizeof(T));
    structure_ = structure;
  }
  NativeMemoryBlock(NativeMemoryBlock&& other) noexcept;
  NativeMemoryBlock& operator=(NativeMemoryBlock&& other) noexcept;

  /// `count` × `size` bytes, checked to fit the block size type. OverflowException when
  /// they do not.
  static std::size_t CheckedBytes(std::size_t count, std::size_t size);
  /// Copies `bytes` bytes from `source` to `offset`, bounds-checked.
  void Copy(int offset, const void* source, std::size_t bytes);

 private:
  void Check(std::int64_t offset, std::size_t width) const;

  NativeAllocator allocator_;
  void* pointer_ = nullptr;
  int size_ = 0;
  std::any structure_;
};

/// A block from the global-memory allocator.
class CALVARON_API GlobalMemoryBlock final : public NativeMemoryBlock {
 public:
  /// The allocator pair of these blocks.
  static const NativeAllocator& Allocator() noexcept;

  /// A block of `size` bytes; errors as the base.
  explicit GlobalMemoryBlock(int size) : NativeMemoryBlock(Allocator(), size) {}
  /// A block holding `structure`.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  explicit GlobalMemoryBlock(const T& structure, bool deleteOld = false)
      : NativeMemoryBlock(Allocator(), structure, deleteOld) {}
  GlobalMemoryBlock(GlobalMemoryBlock&&) noexcept = default;
  GlobalMemoryBlock& operator=(GlobalMemoryBlock&&) noexcept = default;
  ~GlobalMemoryBlock() override;

  /// A block of element size × count bytes holding the elements. A total beyond the
  /// largest `int` raises OverflowException.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  static GlobalMemoryBlock Create(std::span<const T> elements) {
    GlobalMemoryBlock block(static_cast<int>(CheckedBytes(elements.size(), sizeof(T))));
    block.CopyArray(elements);
    return block;
  }
  /// A block holding a copy of `bytes` (an empty array gives a block of size 0).
  static GlobalMemoryBlock Create(std::span<const std::uint8_t> bytes) {
    return Create<std::uint8_t>(bytes);
  }
};

/// A block from the task-memory allocator.
class CALVARON_API TaskMemoryBlock final : public NativeMemoryBlock {
 public:
  /// The allocator pair of these blocks.
  static const NativeAllocator& Allocator() noexcept;

  /// A block of `size` bytes; errors as the base.
  explicit TaskMemoryBlock(int size) : NativeMemoryBlock(Allocator(), size) {}
  /// A block holding `structure`.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  explicit TaskMemoryBlock(const T& structure, bool deleteOld = false)
      : NativeMemoryBlock(Allocator(), structure, deleteOld) {}
  TaskMemoryBlock(TaskMemoryBlock&&) noexcept = default;
  TaskMemoryBlock& operator=(TaskMemoryBlock&&) noexcept = default;
  ~TaskMemoryBlock() override;

  /// A block of element size × count bytes holding the elements; errors as
  /// `GlobalMemoryBlock::Create`.
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  static TaskMemoryBlock Create(std::span<const T> elements) {
    TaskMemoryBlock block(static_cast<int>(CheckedBytes(elements.size(), sizeof(T))));
    block.CopyArray(elements);
    return block;
  }
};

}  // namespace Calvaron::Framework::IO
