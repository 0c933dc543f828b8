#include <calvaron/io/streamtransfer.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>

#include "streamio.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Calvaron::Framework::IO {

// ---------------------------------------------------------------------------------------
// StreamTransfer

std::vector<std::uint8_t> StreamTransfer::ReadToArray(Stream& stream) {
  MemoryStream memory;
  CopyTo(stream, memory);
  return memory.ToArray();
}

void StreamTransfer::CopyTo(Stream& input, Stream& output, bool rewind, int bufferSize,
                            const ContinueCallback& callback) {
  if (!input.CanRead()) throw Exception(u"The input stream cannot be read.");
  if (!output.CanWrite()) throw Exception(u"The output stream cannot be written.");
  if (bufferSize < 1)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size must be at least 1.");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
  auto copy = [&](std::size_t chunk) {
    const int n = input.Read(std::span(buffer).first(chunk));
    if (n == 0) return false;
    output.Write(std::span(buffer).first(static_cast<std::size_t>(n)));
    return true;
  };
  if (input.CanSeek()) {
    const std::int64_t length = input.Length();
    // An input positioned past its end has nothing left (and no negative chunk).
    for (std::int64_t position = input.Position(); position < length; position = input.Position()) {
      const auto chunk = static_cast<std::size_t>(
          std::min<std::int64_t>(bufferSize, length - position));
      if (!copy(chunk)) break;
      if (callback && !callback()) return;
    }
  } else {
    while (copy(buffer.size())) {
      if (callback && !callback()) return;
    }
  }
  output.Flush();
  if (rewind) output.SetPosition(0);
}

void StreamTransfer::CopyToFile(Stream& stream, std::u16string_view path) {
  // The temporary file holds exactly the stream's bytes, so no tail of a longer old file
  // survives, and a failed copy leaves the old file as it was.
  File::WriteAtomically(path, [&stream](Stream& file) { CopyTo(stream, file); });
}

void StreamTransfer::WriteRepeated(Stream& stream, std::uint8_t value, std::int64_t count) {
  if (count <= 0) return;
  std::array<std::uint8_t, 4096> block;
  block.fill(value);
  while (count > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, block.size()));
    stream.Write(std::span(block).first(n));
    count -= static_cast<std::int64_t>(n);
  }
}

std::vector<std::uint8_t> StreamTransfer::ReadBlock(Stream& stream, int count) {
  if (count < 0) throw OverflowException(u"A block cannot have a negative size.");
  std::vector<std::uint8_t> block = Detail::ReadGrowing(stream, static_cast<std::size_t>(count), false);
  if (block.size() != static_cast<std::size_t>(count)) throw Exception();
  return block;
}

void StreamTransfer::Skip(Stream& stream, std::int64_t count) {
  const std::int64_t from = stream.Position();
  std::int64_t to = 0;
  if (__builtin_add_overflow(from, count, &to))
    throw OverflowException(u"The skip target does not fit 64 bits.");
  SkipRange(stream, from, to);
}

void StreamTransfer::SkipRange(Stream& stream, std::int64_t from, std::int64_t to) {
  if (to < from) throw FormatException();
  if (to == from) return;
  if (stream.CanSeek()) {
    stream.Seek(to, SeekOrigin::Begin);
    return;
  }
  std::array<std::uint8_t, 1024> sink;
  // Computed without overflow: both lie in int64 and to > from.
  std::uint64_t left = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  while (left > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sink.size()));
    const int got = stream.Read(std::span(sink).first(n));
    if (got == 0) throw FormatException(u"The stream ended before the end of the skipped range.");
    left -= static_cast<std::uint64_t>(got);
  }
}

int StreamTransfer::PercentRead(Stream& stream) {
  const std::int64_t length = stream.Length();
  const std::int64_t position = stream.Position();
  if (length == 0) throw DivideByZeroException(u"The stream is empty: no percentage exists.");
  // position × 100 would overflow for positions beyond 92 PB; divide first there.
  const std::int64_t percent = position <= std::numeric_limits<std::int64_t>::max() / 100
                                   ? position * 100 / length
                                   : position / length * 100 + position % length * 100 / length;
  return static_cast<int>(std::clamp<std::int64_t>(percent, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------------------------------
// ByteArrayOperations

int ByteArrayOperations::IndexOf(std::span<const std::uint8_t> array,
                                 std::span<const std::uint8_t> pattern, int startIndex) {
  if (pattern.empty()) throw IndexOutOfRangeException(u"The pattern is empty.");
  if (startIndex < 0)
    throw ArgumentOutOfRangeException(u"startIndex", u"The start must not be negative.");
  if (static_cast<std::size_t>(startIndex) >= array.size()) return -1;
  const auto found = std::search(array.begin() + startIndex, array.end(), pattern.begin(),
                                 pattern.end());
  return found == array.end() ? -1 : static_cast<int>(found - array.begin());
}

std::optional<std::vector<std::uint8_t>> ByteArrayOperations::ReplaceFirst(
    std::span<const std::uint8_t> array, std::span<const std::uint8_t> pattern,
    std::span<const std::uint8_t> replacement) {
  const int at = IndexOf(array, pattern);
  if (at < 0) return std::nullopt;
  std::vector<std::uint8_t> result;
  result.reserve(array.size() - pattern.size() + replacement.size());
  result.insert(result.end(), array.begin(), array.begin() + at);
  result.insert(result.end(), replacement.begin(), replacement.end());
  result.insert(result.end(), array.begin() + at + static_cast<std::ptrdiff_t>(pattern.size()),
                array.end());
  return result;
}

std::optional<std::vector<std::uint8_t>> ByteArrayOperations::RemoveFirst(
    std::span<const std::uint8_t> array, std::span<const std::uint8_t> pattern) {
  return ReplaceFirst(array, pattern, {});
}

std::optional<std::vector<std::uint8_t>> ByteArrayOperations::ReplaceRange(
    std::span<const std::uint8_t> array, int start, int end,
    std::span<const std::uint8_t> replacement) {
  if (start < 0) return std::nullopt;
  const std::int64_t after = static_cast<std::int64_t>(end) + 1;
  if (start > after || after > static_cast<std::int64_t>(array.size()))
    throw ArgumentException(u"The range must lie within the array.", u"end");
  std::vector<std::uint8_t> result;
  result.reserve(array.size() - static_cast<std::size_t>(after - start) + replacement.size());
  result.insert(result.end(), array.begin(), array.begin() + start);
  result.insert(result.end(), replacement.begin(), replacement.end());
  result.insert(result.end(), array.begin() + after, array.end());
  return result;
}

int ByteArrayOperations::LongestCommonSubstring(std::span<const std::uint8_t> a,
                                                std::span<const std::uint8_t> b,
                                                std::optional<std::vector<std::uint8_t>>& result) {
  result.reset();
  if (a.empty() || b.empty()) return 0;
  // Two rows of the run-length table are enough: a cell needs only its upper-left
  // neighbour. Filled in the same order as the full table, so ties resolve the same.
  std::vector<int> previous(b.size() + 1, 0);
  std::vector<int> current(b.size() + 1, 0);
  int best = 0;
  std::size_t bestEnd = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      const int cell = a[i] == b[j] ? previous[j] + 1 : 0;
      current[j + 1] = cell;
      if (cell > best) {
        best = cell;
        bestEnd = i;
      }
    }
    std::swap(previous, current);
  }
  if (best > 0)
    result.emplace(a.begin() + static_cast<std::ptrdiff_t>(bestEnd + 1 - static_cast<std::size_t>(best)),
                   a.begin() + static_cast<std::ptrdiff_t>(bestEnd + 1));
  return best;
}

}  // namespace Calvaron::Framework::IO
