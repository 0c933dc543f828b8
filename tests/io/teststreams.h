// Streams for the reader and writer tests.
#pragma once

#include <calvaron/platform/memorystream.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

namespace CalvaronTest {

using Calvaron::Framework::IO::MemoryStream;
using Calvaron::Framework::IO::SeekOrigin;
using Calvaron::Framework::IO::Stream;

// A read-only stream that hands out at most `chunk` bytes per read, as a pipe or a
// socket does, and counts how often it was flushed and closed.
class TrickleStream : public Stream {
 public:
  TrickleStream(std::vector<std::uint8_t> bytes, int chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  ~TrickleStream() override { CloseFromDestructor(); }
  bool CanRead() const override { return !IsClosed(); }
  bool CanWrite() const override { return false; }
  bool CanSeek() const override { return false; }
  std::size_t Consumed() const { return at_; }
  int closes = 0;

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), bytes_.size() - at_, static_cast<std::size_t>(chunk_)});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
    at_ += n;
    return static_cast<int>(n);
  }
  void CloseCore() override { ++closes; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  int chunk_;
};

// A writable memory stream that counts flushes and closes.
class CountingStream : public MemoryStream {
 public:
  int flushes = 0;
  int closes = 0;
  ~CountingStream() override { CloseFromDestructor(); }

 protected:
  void FlushCore() override { ++flushes; }
  void CloseCore() override {
    ++closes;
    MemoryStream::CloseCore();
  }
};

// The bytes 0, 1, 2, ... (wrapping at 256).
inline std::vector<std::uint8_t> Sequence(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

inline std::shared_ptr<MemoryStream> Bytes(std::vector<std::uint8_t> bytes) {
  return std::make_shared<MemoryStream>(std::move(bytes));
}

}  // namespace CalvaronTest
