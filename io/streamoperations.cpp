#include <calvaron/io/streamoperations.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>

#include <algorithm>
#include <climits>

#include "streamio.h"

namespace Calvaron::Framework::IO {

namespace {

std::span<std::uint8_t> WorkArray(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) throw ArgumentException(u"The work buffer is empty.", u"buffer");
  return buffer;
}

int CheckBufferSize(int bufferSize) {
  if (bufferSize < 1)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size must be at least 1.");
  return bufferSize;
}

}  // namespace

std::vector<std::uint8_t> StreamOperations::ReadAll(Stream& stream) {
  return ReadAll(stream, DefaultBufferSize);
}

std::vector<std::uint8_t> StreamOperations::ReadAll(Stream& stream, int bufferSize) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(CheckBufferSize(bufferSize)));
  return ReadAll(stream, buffer);
}

std::vector<std::uint8_t> StreamOperations::ReadAll(Stream& stream, IBuffer& buffer) {
  return ReadAll(stream, buffer.Bytes());
}

std::vector<std::uint8_t> StreamOperations::ReadAll(Stream& stream,
                                                    std::span<std::uint8_t> buffer) {
  WorkArray(buffer);
  MemoryStream memory;
  Copy(stream, memory, buffer);
  return memory.ToArray();
}

void StreamOperations::Copy(Stream& input, Stream& output) {
  Copy(input, output, DefaultBufferSize);
}

void StreamOperations::Copy(Stream& input, Stream& output, int bufferSize) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(CheckBufferSize(bufferSize)));
  Copy(input, output, buffer);
}

void StreamOperations::Copy(Stream& input, Stream& output, IBuffer& buffer) {
  Copy(input, output, buffer.Bytes());
}

void StreamOperations::Copy(Stream& input, Stream& output, std::span<std::uint8_t> buffer) {
  WorkArray(buffer);
  while (const int n = input.Read(buffer)) output.Write(buffer.first(static_cast<std::size_t>(n)));
}

std::vector<std::uint8_t> StreamOperations::ReadExact(Stream& stream, int length) {
  if (length < 1)
    throw ArgumentOutOfRangeException(u"length", u"At least one byte must be asked for.");
  return Detail::ReadGrowing(stream, static_cast<std::size_t>(length), true);
}

std::span<std::uint8_t> StreamOperations::ReadExact(Stream& stream,
                                                    std::span<std::uint8_t> array) {
  return ReadExact(stream, array, 0, static_cast<int>(std::min<std::size_t>(array.size(), INT_MAX)));
}

std::span<std::uint8_t> StreamOperations::ReadExact(Stream& stream, IBuffer& buffer) {
  return ReadExact(stream, buffer.Bytes());
}

std::span<std::uint8_t> StreamOperations::ReadExact(Stream& stream, std::span<std::uint8_t> array,
                                                    int count) {
  return ReadExact(stream, array, 0, count);
}

std::span<std::uint8_t> StreamOperations::ReadExact(Stream& stream, IBuffer& buffer, int count) {
  return ReadExact(stream, buffer.Bytes(), 0, count);
}

std::span<std::uint8_t> StreamOperations::ReadExact(Stream& stream, std::span<std::uint8_t> array,
                                                    int startIndex, int count) {
  if (startIndex < 0 || static_cast<std::size_t>(startIndex) >= array.size())
    throw ArgumentOutOfRangeException(u"startIndex", u"The start lies outside the array.");
  if (count < 1 || static_cast<std::size_t>(count) > array.size() - static_cast<std::size_t>(startIndex))
    throw ArgumentOutOfRangeException(u"count", u"The count must be at least 1 and fit the array.");
  Detail::ReadExact(stream, array.subspan(static_cast<std::size_t>(startIndex),
                                          static_cast<std::size_t>(count)));
  return array;
}

std::span<std::uint8_t> StreamOperations::ReadExact(Stream& stream, IBuffer& buffer,
                                                    int startIndex, int count) {
  return ReadExact(stream, buffer.Bytes(), startIndex, count);
}

}  // namespace Calvaron::Framework::IO
