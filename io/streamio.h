// Exact and growing reads shared by the binary readers.
#pragma once

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <span>
#include <string>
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

// Texts of up to this many encoded bytes are read and written through a buffer on the
// stack.
constexpr std::size_t SmallTextBytes = 1024;

// Reads a text of exactly `count` encoded bytes (EndOfStreamException when the data ends
// early) and decodes it. A short text goes through the stack, a long one through
// ReadGrowing, so no length read from the stream drives one large allocation.
std::u16string ReadText(Stream& stream, std::size_t count, const Encoding& encoding);

}  // namespace Calvaron::Framework::IO::Detail
