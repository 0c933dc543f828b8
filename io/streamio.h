// Exact and growing reads shared by the binary readers.
#pragma once

#include <calvaron/platform/stream.h>

#include <cstdint>
#include <span>
#include <vector>

namespace Calvaron::Framework::IO::Detail {

// Raises EndOfStreamException saying how many bytes were still missing.
[[noreturn]] void ThrowEndOfStream(std::size_t missing);

// Reads until `buffer` is full; the end of the stream before that raises
// EndOfStreamException (the bytes taken stay consumed).
void ReadExact(Stream& stream, std::span<std::uint8_t> buffer);

// Reads until `buffer` is full or the stream ends; returns the count read.
std::size_t ReadFully(Stream& stream, std::span<std::uint8_t> buffer);

// Reads `count` bytes (or fewer at the end, unless `exact`, which then raises
// EndOfStreamException). The buffer grows as data arrives instead of being sized by
// `count` up front, so a length read from damaged data cannot force one huge
// allocation before the data runs out.
std::vector<std::uint8_t> ReadGrowing(Stream& stream, std::size_t count, bool exact);

}  // namespace Calvaron::Framework::IO::Detail
