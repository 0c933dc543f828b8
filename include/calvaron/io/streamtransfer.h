/// @file
/// Two small toolkits for raw bytes: `StreamTransfer` copies, skips and reads blocks of
/// streams; `ByteArrayOperations` searches and replaces byte patterns and finds the
/// longest common run of two arrays.
///
/// @code
/// StreamTransfer::CopyTo(input, output, /*rewind=*/true);
/// StreamTransfer::CopyToFile(input, u"copy.bin");     // replaces the file atomically
/// auto patched = ByteArrayOperations::ReplaceFirst(bytes, oldMarker, newMarker);
/// @endcode
///
/// Stateless; safe from any thread for distinct streams. Errors of the streams pass.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {

/// Copies and skips with small buffers.
class CALVARON_API StreamTransfer {
 public:
  StreamTransfer() = delete;

  /// The buffer size of a copy when none is given.
  static constexpr int DefaultBufferSize = 256;

  /// Asked after each chunk of a copy; false stops it at once.
  using ContinueCallback = std::function<bool()>;

  /// The bytes from the stream's position to its end (a `CopyTo` with the defaults).
  static std::vector<std::uint8_t> ReadToArray(Stream& stream);

  /// Copies the input from its position to its end into the output, through a buffer of
  /// `bufferSize` bytes. A seekable input is copied up to the length it has at the start
  /// (an input already at or past its end copies nothing). After each chunk `callback`
  /// (when given) is asked; false stops the copy at once, leaving the output unflushed and
  /// unmoved. A copy that ran to the end flushes the output and, with `rewind`, moves it
  /// to its start.
  ///
  /// An input that cannot be read or an output that cannot be written raises the general
  /// `Exception` (each with its own message), `bufferSize` below 1
  /// ArgumentOutOfRangeException, all before anything is copied.
  static void CopyTo(Stream& input, Stream& output, bool rewind = false,
                     int bufferSize = DefaultBufferSize, const ContinueCallback& callback = {});

  /// Replaces the file at `path` with the bytes from the stream's position to its end
  /// (written to a temporary file in the same directory and renamed over it, so the file
  /// holds exactly the stream's bytes and a failure leaves the old file). File errors as
  /// `FileStream`.
  static void CopyToFile(Stream& stream, std::u16string_view path);

  /// Writes `value` `count` times (nothing for a count of 0 or below).
  static void WriteRepeated(Stream& stream, std::uint8_t value, std::int64_t count);

  /// A new array of exactly `count` bytes. A negative count raises OverflowException; the
  /// end of the stream before `count` bytes the general `Exception` without a message.
  /// Short reads are continued, and the array grows as data arrives.
  static std::vector<std::uint8_t> ReadBlock(Stream& stream, int count);

  /// `SkipRange(stream, position, position + count)`; the stream must report its
  /// position. A target beyond 64 bits raises OverflowException.
  static void Skip(Stream& stream, std::int64_t count);

  /// Moves a stream that is at `from` to `to`: a seekable stream is positioned at `to`,
  /// any other reads and drops `to - from` bytes in chunks of at most 1 KiB. `to` below
  /// `from` raises FormatException; so does the end of a non-seekable stream before
  /// `to`. `to` equal to `from` does nothing.
  static void SkipRange(Stream& stream, std::int64_t from, std::int64_t to);

  /// position × 100 ÷ length, truncated. A length of 0 raises DivideByZeroException.
  static int PercentRead(Stream& stream);
};

/// Byte-pattern searches and replacements. Results are new arrays; inputs never change.
class CALVARON_API ByteArrayOperations {
 public:
  ByteArrayOperations() = delete;

  /// The index of the first occurrence of `pattern` starting at or after `startIndex`,
  /// or -1. An empty pattern raises IndexOutOfRangeException, a negative start
  /// ArgumentOutOfRangeException; a start at or beyond the end finds nothing.
  static int IndexOf(std::span<const std::uint8_t> array, std::span<const std::uint8_t> pattern,
                     int startIndex = 0);
  /// `array` with the first occurrence of `pattern` replaced by `replacement`, or
  /// `std::nullopt` when the pattern does not occur. Errors as `IndexOf`.
  static std::optional<std::vector<std::uint8_t>> ReplaceFirst(
      std::span<const std::uint8_t> array, std::span<const std::uint8_t> pattern,
      std::span<const std::uint8_t> replacement);
  /// `ReplaceFirst` with an empty replacement.
  static std::optional<std::vector<std::uint8_t>> RemoveFirst(std::span<const std::uint8_t> array,
                                                              std::span<const std::uint8_t> pattern);
  /// The bytes before `start`, then `replacement`, then the bytes after `end` (the range
  /// includes both ends); `std::nullopt` when `start` is below 0. Otherwise `start` ≤
  /// `end` + 1 ≤ the array's size must hold, or ArgumentException is raised.
  static std::optional<std::vector<std::uint8_t>> ReplaceRange(
      std::span<const std::uint8_t> array, int start, int end,
      std::span<const std::uint8_t> replacement);
  /// Whether the array is empty.
  static bool IsNullOrEmpty(std::span<const std::uint8_t> array) noexcept { return array.empty(); }
  /// The length of the longest run of bytes found in both arrays, with `result` set to
  /// that run (taken from `a`; of equal runs the one ending first in `a`, then in `b`).
  /// 0 with `result` empty (`std::nullopt`) when either array is empty. Time is
  /// proportional to the product of the lengths, memory to the length of `b`.
  static int LongestCommonSubstring(std::span<const std::uint8_t> a,
                                    std::span<const std::uint8_t> b,
                                    std::optional<std::vector<std::uint8_t>>& result);
};

}  // namespace Calvaron::Framework::IO
