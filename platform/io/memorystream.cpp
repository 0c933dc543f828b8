/*
 * Provides a seekable stream over one contiguous block of bytes, either a vector it owns or a
 * buffer belonging to the caller. All access goes through data_, so whatever reallocates storage_
 * must refresh data_ and capacity_ as well. Valid content is the first length_ bytes; the rest of
 * the capacity may hold stale ones. The position may lie past the length: reads there report the
 * end, and a write fills the gap with zeros.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace Calvaron::Framework::IO {

namespace {

constexpr int MinimumGrowth = 256;

}  // namespace

MemoryStream::MemoryStream() = default;

// Only reserves room; the length stays apart from the capacity and grows with writes.
MemoryStream::MemoryStream(int capacity) {
  if (capacity < 0)
    throw ArgumentOutOfRangeException(u"capacity", u"The capacity cannot be negative.");
  storage_.resize(static_cast<std::size_t>(capacity));
  data_ = storage_.data();
  capacity_ = capacity;
}

// Adopts the vector's memory without copying; its whole content counts as the length.
MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(MaxLength))
    throw ArgumentOutOfRangeException(u"bytes", u"The bytes exceed the largest memory stream.");
  storage_ = std::move(bytes);
  data_ = storage_.data();
  capacity_ = static_cast<int>(storage_.size());
  length_ = capacity_;
}

// Works directly on the caller's memory, which must outlive the stream. The content can be
// shortened and extended again, but not beyond the buffer's size.
MemoryStream::MemoryStream(std::span<std::uint8_t> buffer, bool writable)
    : expandable_(false), writable_(writable) {
  if (buffer.size() > static_cast<std::size_t>(MaxLength))
    throw ArgumentOutOfRangeException(u"buffer", u"The buffer exceeds the largest memory stream.");
  data_ = buffer.data();
  capacity_ = static_cast<int>(buffer.size());
  length_ = capacity_;
}

MemoryStream::MemoryStream(std::span<const std::uint8_t> buffer)
    // The stream is read-only, so the bytes are never written through this pointer.
    : MemoryStream(std::span<std::uint8_t>(const_cast<std::uint8_t*>(buffer.data()),  // NOLINT
                                           buffer.size()),
                   false) {}

MemoryStream::~MemoryStream() { CloseFromDestructor(); }

bool MemoryStream::CanRead() const { return !IsClosed(); }

bool MemoryStream::CanWrite() const { return !IsClosed() && writable_; }

bool MemoryStream::CanSeek() const { return !IsClosed(); }

// Setting the current capacity is accepted even on a fixed buffer. The new block is allocated
// before any member changes, so a failed allocation leaves the stream intact. Views from GetBuffer
// become invalid.
void MemoryStream::SetCapacity(int value) {
  if (value < length_)
    throw ArgumentOutOfRangeException(u"value", u"The capacity cannot be less than the length.");
  ThrowIfClosed();
  if (value == capacity_) return;
  if (!expandable_) throw NotSupportedException(u"The memory stream is not expandable.");
  std::vector<std::uint8_t> resized(static_cast<std::size_t>(value));
  if (length_ > 0) std::memcpy(resized.data(), data_, static_cast<std::size_t>(length_));
  storage_ = std::move(resized);
  data_ = storage_.data();
  capacity_ = value;
}

std::vector<std::uint8_t> MemoryStream::ToArray() const {
  const auto view = GetBuffer();
  return {view.begin(), view.end()};
}

// Covers the content from the start, whatever the position. The view is valid only until the
// storage is reallocated.
std::span<const std::uint8_t> MemoryStream::GetBuffer() const noexcept {
  return {data_, static_cast<std::size_t>(length_)};
}

void MemoryStream::WriteTo(Stream& destination) const { destination.Write(GetBuffer()); }

// With length 10, position 7 and room for 8 bytes, it copies 3, moves to 10, and the next call
// returns 0.
int MemoryStream::ReadCore(std::span<std::uint8_t> buffer) {
  if (position_ >= length_) return 0;
  const auto available = static_cast<std::size_t>(length_ - position_);
  const std::size_t n = std::min(available, buffer.size());
  std::memcpy(buffer.data(), data_ + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return static_cast<int>(n);
}

int MemoryStream::ReadByteCore() {
  if (position_ >= length_) return -1;
  return data_[position_++];
}

// Capacity 0 with 10 required grows to 256, 256 with 257 required to 512, and 1000 with 5000
// required to 5000. The doubling is done in 64 bits so that it cannot overflow an int.
void MemoryStream::EnsureCapacity(std::int64_t required) {
  if (required <= capacity_) return;
  if (!expandable_) throw NotSupportedException(u"The memory stream is not expandable.");
  // Geometric growth keeps a series of small writes linear in the total size.
  std::int64_t grown =
      std::max<std::int64_t>({required, MinimumGrowth, static_cast<std::int64_t>(capacity_) * 2});
  // Cannot fall below what is required, since both callers have already limited that to MaxLength.
  grown = std::min<std::int64_t>(grown, MaxLength);
  storage_.resize(static_cast<std::size_t>(grown));
  data_ = storage_.data();
  capacity_ = static_cast<int>(grown);
}

void MemoryStream::WriteCore(std::span<const std::uint8_t> bytes) {
  // Subtracting avoids overflow in a sum; the position never exceeds MaxLength, as SeekCore
  // refuses such targets.
  if (bytes.size() > static_cast<std::size_t>(MaxLength - position_))
    throw IOException(u"The memory stream cannot grow beyond its largest length.");
  const std::int64_t end = position_ + static_cast<std::int64_t>(bytes.size());
  if (end > length_) {
    // The source may be a view of this stream's own bytes (from GetBuffer); growing
    // moves them, so find them again afterwards.
    const std::uint8_t* source = bytes.data();
    // The function objects give a total order even for unrelated pointers, which the built-in
    // operators do not promise.
    const bool aliased = data_ != nullptr && std::less_equal<>()(data_, source) &&
                         std::less<>()(source, data_ + capacity_);
    const std::ptrdiff_t sourceOffset = aliased ? source - data_ : 0;
    EnsureCapacity(end);
    if (aliased) bytes = std::span<const std::uint8_t>(data_ + sourceOffset, bytes.size());
    // Bytes between the old end and the write position read as zero, also when the
    // capacity was used before and shrunk away by SetLength.
    if (position_ > length_)
      std::memset(data_ + length_, 0, static_cast<std::size_t>(position_ - length_));
    // Updated only once growth has succeeded, so an exception from EnsureCapacity leaves length
    // and position unchanged.
    length_ = static_cast<int>(end);
  }
  // memmove, because source and target may overlap when the stream's own bytes are written back to
  // it.
  std::memmove(data_ + position_, bytes.data(), bytes.size());
  position_ = end;
}

// Overwriting inside the content needs no checks; at or past the end, WriteCore handles growth and
// the gap.
void MemoryStream::WriteByteCore(std::uint8_t value) {
  if (position_ < length_) {
    data_[position_++] = value;
    return;
  }
  WriteCore(std::span(&value, 1));
}

// Moving past the end changes neither length nor capacity until something is written.
std::int64_t MemoryStream::SeekCore(std::int64_t offset, SeekOrigin origin) {
  const std::int64_t target = ResolveSeekTarget(offset, origin, position_, length_);
  if (target > MaxLength)
    throw ArgumentOutOfRangeException(u"offset",
                                      u"The position lies beyond the largest memory stream.");
  position_ = target;
  return target;
}

std::int64_t MemoryStream::PositionCore() const { return position_; }

std::int64_t MemoryStream::LengthCore() const { return length_; }

// Growing clears the added range, since old bytes may remain there: going from length 10 to 4 and
// back to 10 leaves bytes 4 to 9 zero. A position beyond the new length is pulled back to it.
void MemoryStream::SetLengthCore(std::int64_t value) {
  if (value > MaxLength)
    throw ArgumentOutOfRangeException(u"value", u"The length exceeds the largest memory stream.");
  if (value > length_) {
    EnsureCapacity(value);
    std::memset(data_ + length_, 0, static_cast<std::size_t>(value - length_));
  }
  length_ = static_cast<int>(value);
  position_ = std::min<std::int64_t>(position_, length_);
}

// Frees nothing, so GetBuffer and ToArray still deliver the content after closing.
void MemoryStream::CloseCore() {}

}  // namespace Calvaron::Framework::IO
