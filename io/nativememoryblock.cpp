#include <calvaron/io/nativememoryblock.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace Calvaron::Framework::IO {

namespace {

// Both allocators give at least one byte, so a block of size 0 still has an address to
// hand to native code.
void* GlobalAllocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }
void GlobalRelease(void* pointer) noexcept { std::free(pointer); }

void* TaskAllocate(std::size_t size) noexcept {
  constexpr std::size_t Alignment = alignof(std::max_align_t);
  const std::size_t rounded = size == 0 ? Alignment : (size + Alignment - 1) / Alignment * Alignment;
  if (rounded < size) return nullptr;
  return std::aligned_alloc(Alignment, rounded);
}
void TaskRelease(void* pointer) noexcept { std::free(pointer); }

constexpr NativeAllocator GlobalPair{&GlobalAllocate, &GlobalRelease};
constexpr NativeAllocator TaskPair{&TaskAllocate, &TaskRelease};

}  // namespace

NativeMemoryBlock::NativeMemoryBlock(const NativeAllocator& allocator, int size)
    : allocator_(allocator) {
  if (size < 0) throw ArgumentOutOfRangeException(u"size", u"A block size cannot be negative.");
  pointer_ = allocator_.Allocate(static_cast<std::size_t>(size));
  if (pointer_ == nullptr) throw std::bad_alloc();
  size_ = size;
}

NativeMemoryBlock::NativeMemoryBlock(NativeMemoryBlock&& other) noexcept
    : allocator_(other.allocator_),
      pointer_(std::exchange(other.pointer_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      structure_(std::move(other.structure_)) {}

NativeMemoryBlock& NativeMemoryBlock::operator=(NativeMemoryBlock&& other) noexcept {
  if (this != &other) {
    Dispose();
    allocator_ = other.allocator_;
    pointer_ = std::exchange(other.pointer_, nullptr);
    size_ = std::exchange(other.size_, 0);
    structure_ = std::move(other.structure_);
  }
  return *this;
}

NativeMemoryBlock::~NativeMemoryBlock() { Dispose(); }

void NativeMemoryBlock::Dispose() {
  if (pointer_ == nullptr) return;
  allocator_.Release(std::exchange(pointer_, nullptr));
}

std::size_t NativeMemoryBlock::CheckedBytes(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(INT_MAX) / size)
    throw OverflowException(u"The block would be larger than the largest size.");
  return count * size;
}

void NativeMemoryBlock::Check(std::int64_t offset, std::size_t width) const {
  if (pointer_ == nullptr) throw ObjectDisposedException(u"NativeMemoryBlock");
  if (offset < 0 || offset > static_cast<std::int64_t>(size_) - static_cast<std::int64_t>(width))
    throw ArgumentOutOfRangeException(u"offset", u"The access lies outside the block.");
}

void NativeMemoryBlock::Copy(int offset, const void* source, std::size_t bytes) {
  Check(offset, bytes);
  if (bytes > 0) std::memcpy(static_cast<std::uint8_t*>(pointer_) + offset, source, bytes);
}

std::int64_t NativeMemoryBlock::ReadInt64(int offset) const {
  Check(offset, sizeof(std::int64_t));
  std::int64_t value = 0;
  std::memcpy(&value, static_cast<const std::uint8_t*>(pointer_) + offset, sizeof value);
  return value;
}

void NativeMemoryBlock::WriteInt64(std::int64_t value) { Copy(0, &value, sizeof value); }

std::int32_t NativeMemoryBlock::ReadInt32() const {
  Check(0, sizeof(std::int32_t));
  std::int32_t value = 0;
  std::memcpy(&value, pointer_, sizeof value);
  return value;
}

const NativeAllocator& GlobalMemoryBlock::Allocator() noexcept { return GlobalPair; }
GlobalMemoryBlock::~GlobalMemoryBlock() = default;

const NativeAllocator& TaskMemoryBlock::Allocator() noexcept { return TaskPair; }
TaskMemoryBlock::~TaskMemoryBlock() = default;

}  // namespace Calvaron::Framework::IO
