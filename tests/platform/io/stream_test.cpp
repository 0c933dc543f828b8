/*
 * Exercises the promises a stream base class makes to callers, with a pipe-like test double and
 * with memory streams. The double overrides only the capability queries, the read hook and the
 * close hook, so its refusals to write, seek or resize come from the base. The tests go from
 * refused operations through use after close and argument checks to short reads, copying and a
 * close that fails.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace Calvaron::Framework::IO {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A read-only, unseekable stream that hands out at most `piece` bytes per read, like a
// pipe; it counts how often it was closed and can fail its close.
class TrickleStream : public Stream {
 public:
  TrickleStream(Bytes bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  // The close has to start here: once this destructor is done, a virtual call from the base
  // destructor would no longer reach the CloseCore below.
  ~TrickleStream() override { CloseFromDestructor(); }
  bool CanRead() const override { return !IsClosed(); }
  bool CanWrite() const override { return false; }
  bool CanSeek() const override { return false; }
  int closes = 0;
  bool failClose = false;

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override {
    // The smallest of three limits keeps the copy inside both arrays: with 1000 bytes, a piece of
    // 3 and next_ at 999, a 10-byte request gets 1. When next_ reaches the size, n is 0, which
    // tells the caller that the stream has ended.
    const std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - next_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, buffer.begin());
    next_ += n;
    return static_cast<int>(n);
  }
  void CloseCore() override {
    // Counted before the throw, so a failed close counts too.
    ++closes;
    if (failClose) throw IOException(u"close failed");
  }

 private:
  Bytes bytes_;
  std::size_t piece_;
  std::size_t next_ = 0;
};

TEST(Stream, MissingCapabilitiesRaiseNotSupported) {
  TrickleStream stream({1, 2, 3}, 1);
  const std::uint8_t byte = 0;
  const std::function<void()> operations[] = {
      [&] { stream.Write(std::span(&byte, 1)); },
      [&] { stream.WriteByte(1); },
      [&] { stream.Seek(0, SeekOrigin::Begin); },
      [&] { (void)stream.Position(); },
      [&] { stream.SetPosition(0); },
      [&] { (void)stream.Length(); },
      [&] { stream.SetLength(0); },
  };
  for (const auto& operation : operations) EXPECT_THROW(operation(), NotSupportedException);
  EXPECT_EQ(stream.ReadByte(), 1);  // reading still works
}

TEST(Stream, EveryOperationAfterCloseRaisesObjectDisposed) {
  MemoryStream stream(Bytes{1, 2, 3});
  stream.Close();
  stream.Close();  // a second close does nothing
  stream.Dispose();
  EXPECT_FALSE(stream.CanRead());
  EXPECT_FALSE(stream.CanWrite());
  EXPECT_FALSE(stream.CanSeek());
  std::uint8_t buffer[2] = {};
  MemoryStream other;
  const std::function<void()> operations[] = {
      [&] { stream.Read(buffer); },     [&] { stream.ReadByte(); },
      [&] { stream.Write(buffer); },    [&] { stream.WriteByte(1); },
      [&] { stream.Flush(); },          [&] { stream.Seek(0, SeekOrigin::Begin); },
      [&] { (void)stream.Position(); }, [&] { (void)stream.Length(); },
      [&] { stream.SetLength(1); },     [&] { stream.CopyTo(other); },
      [&] { other.CopyTo(stream); },
  };
  for (const auto& operation : operations) EXPECT_THROW(operation(), ObjectDisposedException);
}

TEST(Stream, ArgumentsAreCheckedBeforeAnyEffect) {
  MemoryStream stream(Bytes{1, 2, 3, 4});
  std::uint8_t buffer[4] = {};
  EXPECT_THROW(stream.Read(buffer, -1, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(stream.Read(buffer, 0, -1), ArgumentOutOfRangeException);
  // Offset and count are fine on their own, but 3 + 2 = 5 runs past the 4-byte buffer.
  EXPECT_THROW(stream.Read(buffer, 3, 2), ArgumentException);
  // An offset beyond the buffer is refused even when the count is 0.
  EXPECT_THROW(stream.Write(buffer, 5, 0), ArgumentException);
  EXPECT_THROW(stream.Seek(0, static_cast<SeekOrigin>(7)), ArgumentException);
  EXPECT_THROW(stream.SetPosition(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(stream.SetLength(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(stream.CopyTo(stream), ArgumentException);
  MemoryStream target;
  EXPECT_THROW(stream.CopyTo(target, 0), ArgumentOutOfRangeException);
  // Position 0 and an empty target show that the refused calls moved and wrote nothing.
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(target.Length(), 0);
  EXPECT_EQ(stream.Read(buffer, 1, 3), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0, 1, 2, 3}));
}

TEST(Stream, ShortReadsAndCopyTo) {
  Bytes data(1000);
  // The cast wraps modulo 256: index 37 gives 259, stored as 3.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  TrickleStream source(data, 3);
  std::uint8_t buffer[10] = {};
  EXPECT_EQ(source.Read(buffer), 3);  // fewer than asked is not the end
  MemoryStream target;
  // Of 1000 bytes 3 are already read, so 997 remain. Reads of 3 never fill the copy buffer of 7,
  // so the copy must go on until a read returns 0.
  EXPECT_EQ(source.CopyTo(target, 7), 997);
  EXPECT_EQ(source.Read(buffer), 0);
  EXPECT_EQ(source.ReadByte(), -1);
  Bytes expected(data.begin() + 3, data.end());
  EXPECT_EQ(target.ToArray(), expected);
  EXPECT_THROW(target.CopyTo(source), NotSupportedException);  // source cannot be written
}

TEST(Stream, CloseReportsErrorsOnceAndDestructorSwallowsThem) {
  {
    TrickleStream stream({}, 1);
    stream.failClose = true;
    EXPECT_THROW(stream.Close(), IOException);
    EXPECT_FALSE(stream.CanRead());  // closed all the same
    // failClose is still set, so this call would throw if it reached CloseCore again.
    stream.Close();
    EXPECT_EQ(stream.closes, 1);
  }
  // Destruction without Close runs the close and keeps its error inside.
  auto stream = std::make_unique<TrickleStream>(Bytes{}, 1);
  stream->failClose = true;
  EXPECT_NO_THROW(stream.reset());
}

}  // namespace
}  // namespace Calvaron::Framework::IO
