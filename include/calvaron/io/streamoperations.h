/// @file
/// `StreamOperations`: read a stream to its end, copy one stream into another, fill a
/// byte range exactly. Every operation that needs a work buffer takes a buffer size, a
/// caller's array or an `IBuffer` leased from a buffer manager, so repeated calls need
/// not allocate.
///
/// @code
/// std::vector<std::uint8_t> all = StreamOperations::ReadAll(file);
/// auto lease = manager->GetBuffer(64 * 1024);
/// StreamOperations::Copy(input, output, *lease);
/// std::array<std::uint8_t, 16> header;
/// StreamOperations::ReadExact(input, header);      // EndOfStreamException when short
/// @endcode
///
/// Errors of the streams pass unchanged. Stateless; safe from any thread for distinct
/// streams.
#pragma once

#include <calvaron/io/buffer.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <span>
#include <vector>

namespace Calvaron::Framework::IO {

/// Whole-stream reads, copies and exact reads.
class CALVARON_API StreamOperations {
 public:
  StreamOperations() = delete;

  /// The work buffer size used when none is given.
  static constexpr int DefaultBufferSize = 8192;

  /// Every byte from the stream's position to its end.
  static std::vector<std::uint8_t> ReadAll(Stream& stream);
  /// As above through a buffer of `bufferSize` bytes; below 1 raises
  /// ArgumentOutOfRangeException.
  static std::vector<std::uint8_t> ReadAll(Stream& stream, int bufferSize);
  /// As above through a leased buffer; an empty one raises ArgumentException, a disposed
  /// one ObjectDisposedException.
  static std::vector<std::uint8_t> ReadAll(Stream& stream, IBuffer& buffer);
  /// As above through the caller's `buffer`; empty raises ArgumentException.
  static std::vector<std::uint8_t> ReadAll(Stream& stream, std::span<std::uint8_t> buffer);

  /// Writes every byte from the input's position to its end to the output.
  static void Copy(Stream& input, Stream& output);
  /// As above through a buffer of `bufferSize` bytes; below 1 raises
  /// ArgumentOutOfRangeException.
  static void Copy(Stream& input, Stream& output, int bufferSize);
  /// As above through a leased buffer (errors as `ReadAll`).
  static void Copy(Stream& input, Stream& output, IBuffer& buffer);
  /// As above through the caller's `buffer`; empty raises ArgumentException.
  static void Copy(Stream& input, Stream& output, std::span<std::uint8_t> buffer);

  /// A new array of `length` bytes read from the stream. `length` below 1 raises
  /// ArgumentOutOfRangeException; the end of the stream before `length` bytes
  /// EndOfStreamException saying how many were missing. The array grows as data
  /// arrives, so a length taken from damaged data does not allocate it all up front.
  static std::vector<std::uint8_t> ReadExact(Stream& stream, int length);
  /// Fills all of `array`; returns it. Errors as the general form.
  static std::span<std::uint8_t> ReadExact(Stream& stream, std::span<std::uint8_t> array);
  /// Fills all of the buffer's bytes; returns them.
  static std::span<std::uint8_t> ReadExact(Stream& stream, IBuffer& buffer);
  /// Stores `count` bytes at the start of `array`; returns the whole array.
  static std::span<std::uint8_t> ReadExact(Stream& stream, std::span<std::uint8_t> array,
                                           int count);
  /// Stores `count` bytes at the start of the buffer's bytes; returns them all.
  static std::span<std::uint8_t> ReadExact(Stream& stream, IBuffer& buffer, int count);
  /// Stores `count` bytes in `array` from `startIndex` on and returns the whole array.
  /// `startIndex` below 0 or not below the array's size, `count` below 1 or reaching past
  /// the end raise ArgumentOutOfRangeException before anything is read; the end of the
  /// stream first raises EndOfStreamException naming the missing byte count (the bytes
  /// read stay stored and consumed).
  static std::span<std::uint8_t> ReadExact(Stream& stream, std::span<std::uint8_t> array,
                                           int startIndex, int count);
  /// The general form over the buffer's bytes.
  static std::span<std::uint8_t> ReadExact(Stream& stream, IBuffer& buffer, int startIndex,
                                           int count);
};

}  // namespace Calvaron::Framework::IO
