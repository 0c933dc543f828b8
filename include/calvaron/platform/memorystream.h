/// @file
/// `MemoryStream`: a stream over bytes in memory.
///
/// An expandable memory stream (the default) owns its bytes and grows as it is
/// written; a memory stream over a caller's buffer reads and writes that buffer in
/// place and never grows. Closing a memory stream keeps its bytes: `ToArray()` and
/// `GetBuffer()` work after close, so a writer that closes the stream it owns does not
/// lose the result.
///
/// @code
/// auto memory = std::make_shared<MemoryStream>();
/// {
///   StreamWriter writer(memory);
///   writer.Write(u"hello");
/// }                                    // closes the writer and the stream
/// std::vector<std::uint8_t> bytes = memory->ToArray();
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <climits>
#include <cstdint>
#include <span>
#include <vector>

namespace Calvaron::Framework::IO {

/// Byte stream over memory. Positions and lengths are bounded by `MaxLength`; writing
/// past the end extends the stream, filling any gap with zero bytes; seeking beyond
/// the end is allowed. Used by one thread at a time.
class CALVARON_API MemoryStream : public Stream {
 public:
  /// The largest length and capacity of a memory stream (the largest `int`).
  static constexpr int MaxLength = INT_MAX;

  /// An empty, expandable, writable stream.
  MemoryStream();
  /// An empty, expandable stream with room for `capacity` bytes; a negative capacity
  /// raises ArgumentOutOfRangeException.
  explicit MemoryStream(int capacity);
  /// An expandable, writable stream that starts with `bytes` (copied or moved in) at
  /// position 0. More than `MaxLength` bytes raise ArgumentOutOfRangeException.
  explicit MemoryStream(std::vector<std::uint8_t> bytes);
  /// A stream over the caller's `buffer`, which it neither copies nor owns: the buffer
  /// must outlive the stream. Its length starts at the buffer's size and can never
  /// exceed it (writing beyond raises NotSupportedException). `writable` false makes
  /// it read-only.
  MemoryStream(std::span<std::uint8_t> buffer, bool writable);
  /// A read-only stream over the caller's `buffer`, which must outlive the stream.
  explicit MemoryStream(std::span<const std::uint8_t> buffer);
  ~MemoryStream() override;

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

  /// The number of bytes the stream can hold without reallocating (for a stream over a
  /// caller's buffer: the buffer's size). Works after close.
  int Capacity() const noexcept { return capacity_; }
  /// Sets the capacity; below the length raises ArgumentOutOfRangeException. A stream
  /// over a caller's buffer raises NotSupportedException for any other value than its
  /// capacity; a closed stream raises ObjectDisposedException.
  void SetCapacity(int value);

  /// A copy of the stream's bytes, from 0 to the length. Works after close.
  std::vector<std::uint8_t> ToArray() const;
  /// A view of the stream's bytes, from 0 to the length, without copying. Valid until
  /// the stream is next written, resized or destroyed. Works after close.
  std::span<const std::uint8_t> GetBuffer() const noexcept;
  /// Writes all bytes of the stream, from 0 to the length, to `destination`; the
  /// position does not matter and does not change. Errors of `destination` pass.
  void WriteTo(Stream& destination) const;

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override;
  void WriteCore(std::span<const std::uint8_t> bytes) override;
  int ReadByteCore() override;
  void WriteByteCore(std::uint8_t value) override;
  std::int64_t SeekCore(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t PositionCore() const override;
  std::int64_t LengthCore() const override;
  void SetLengthCore(std::int64_t value) override;
  void CloseCore() override;

 private:
  // Makes room for `required` bytes; the gap between the length and `required` is
  // not cleared here.
  void EnsureCapacity(std::int64_t required);

  std::vector<std::uint8_t> storage_;  // the bytes of an expandable stream
  std::uint8_t* data_ = nullptr;       // storage_.data() or the caller's buffer
  int capacity_ = 0;
  int length_ = 0;
  std::int64_t position_ = 0;  // may lie beyond the length, up to MaxLength
  bool expandable_ = true;
  bool writable_ = true;
};

}  // namespace Calvaron::Framework::IO
