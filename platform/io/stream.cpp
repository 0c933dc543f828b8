/*
 * Gives byte streams a common front: public calls check their arguments, the closed flag and the
 * needed capability, then hand the work to a hook whose name ends in Core. A derived stream
 * overrides the hooks it supports; the defaults throw, do nothing or, for single bytes, use the
 * span hooks with a length of one. The shared state is closed_, which Close sets and nothing here
 * clears. Hooks do not repeat the checks, so code that calls one directly must have made them
 * first.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/stream.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

namespace Calvaron::Framework::IO {

namespace {

// The offset is compared with the size first, so the subtraction after it cannot wrap; adding
// offset and count as ints could overflow. With size 10, offset 8 and count 3, 3 > 2 throws, while
// offset 10 with count 0 passes as an empty range.
void CheckRange(std::size_t size, int offset, int count) {
  if (offset < 0) throw ArgumentOutOfRangeException(u"offset", u"The offset cannot be negative.");
  if (count < 0) throw ArgumentOutOfRangeException(u"count", u"The count cannot be negative.");
  if (static_cast<std::size_t>(offset) > size ||
      static_cast<std::size_t>(count) > size - static_cast<std::size_t>(offset))
    throw ArgumentException(u"The offset and count describe a range beyond the buffer.", u"count");
}

}  // namespace

Stream::~Stream() = default;

int Stream::Read(std::span<std::uint8_t> buffer) {
  ThrowIfClosed();
  if (!CanRead()) ThrowNotSupported(u"reading");
  // An empty buffer gives 0 without reaching ReadCore, so 0 means the end of the stream only to a
  // caller who passed room for data.
  if (buffer.empty()) return 0;
  // The result is an int, so one call covers at most INT_MAX bytes and a larger buffer gets a
  // short read.
  if (buffer.size() > static_cast<std::size_t>(INT_MAX)) buffer = buffer.first(INT_MAX);
  return ReadCore(buffer);
}

int Stream::Read(std::span<std::uint8_t> buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  return Read(buffer.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

int Stream::ReadByte() {
  ThrowIfClosed();
  if (!CanRead()) ThrowNotSupported(u"reading");
  return ReadByteCore();
}

void Stream::Write(std::span<const std::uint8_t> bytes) {
  ThrowIfClosed();
  if (!CanWrite()) ThrowNotSupported(u"writing");
  if (!bytes.empty()) WriteCore(bytes);
}

void Stream::Write(std::span<const std::uint8_t> bytes, int offset, int count) {
  CheckRange(bytes.size(), offset, count);
  Write(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

void Stream::WriteByte(std::uint8_t value) {
  ThrowIfClosed();
  if (!CanWrite()) ThrowNotSupported(u"writing");
  WriteByteCore(value);
}

// No capability is asked for, so a stream that cannot write may still be flushed.
void Stream::Flush() {
  ThrowIfClosed();
  FlushCore();
}

std::int64_t Stream::Seek(std::int64_t offset, SeekOrigin origin) {
  // An origin cast from some other number is refused here, since the switch in ResolveSeekTarget
  // has no default and would treat it like Begin.
  if (origin != SeekOrigin::Begin && origin != SeekOrigin::Current && origin != SeekOrigin::End)
    throw ArgumentException(u"The seek origin is not valid.", u"origin");
  ThrowIfClosed();
  if (!CanSeek()) ThrowNotSupported(u"seeking");
  return SeekCore(offset, origin);
}

std::int64_t Stream::Position() const {
  ThrowIfClosed();
  if (!CanSeek()) ThrowNotSupported(u"seeking");
  return PositionCore();
}

void Stream::SetPosition(std::int64_t value) {
  if (value < 0) throw ArgumentOutOfRangeException(u"value", u"The position cannot be negative.");
  ThrowIfClosed();
  if (!CanSeek()) ThrowNotSupported(u"seeking");
  SeekCore(value, SeekOrigin::Begin);
}

std::int64_t Stream::Length() const {
  ThrowIfClosed();
  if (!CanSeek()) ThrowNotSupported(u"seeking");
  return LengthCore();
}

void Stream::SetLength(std::int64_t value) {
  if (value < 0) throw ArgumentOutOfRangeException(u"value", u"The length cannot be negative.");
  ThrowIfClosed();
  if (!CanSeek()) ThrowNotSupported(u"seeking");
  if (!CanWrite()) ThrowNotSupported(u"writing");
  SetLengthCore(value);
}

std::int64_t Stream::CopyTo(Stream& destination, int bufferSize) {
  if (bufferSize < 1)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size must be at least 1.");
  if (&destination == this)
    throw ArgumentException(u"A stream cannot be copied into itself.", u"destination");
  ThrowIfClosed();
  destination.ThrowIfClosed();
  if (!CanRead()) ThrowNotSupported(u"reading");
  if (!destination.CanWrite()) ThrowNotSupported(u"writing");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
  std::int64_t total = 0;
  // ReadCore can be called directly because this stream was checked above and the buffer holds at
  // least one byte. Write repeats the destination's checks for each block, so closing it midway
  // throws. Only the n bytes just read are passed on; the rest of the buffer may be left from an
  // earlier round.
  while (const int n = ReadCore(buffer)) {
    destination.Write(std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(n)));
    total += n;
  }
  return total;
}

void Stream::Close() {
  if (closed_) return;
  // Set before CloseCore, so the hook does not run again if it throws or calls Close itself. In
  // return the public calls already throw while CloseCore runs, and an override must finish its
  // work through the hooks.
  closed_ = true;
  CloseCore();
}

void Stream::Dispose() { Close(); }

int Stream::ReadCore(std::span<std::uint8_t>) { ThrowNotSupported(u"reading"); }

void Stream::WriteCore(std::span<const std::uint8_t>) { ThrowNotSupported(u"writing"); }

// A read of nothing becomes -1, which no byte value from 0 to 255 can equal.
int Stream::ReadByteCore() {
  std::uint8_t byte = 0;
  return ReadCore(std::span(&byte, 1)) == 0 ? -1 : byte;
}

void Stream::WriteByteCore(std::uint8_t value) { WriteCore(std::span(&value, 1)); }

void Stream::FlushCore() {}

std::int64_t Stream::SeekCore(std::int64_t, SeekOrigin) { ThrowNotSupported(u"seeking"); }

std::int64_t Stream::PositionCore() const { ThrowNotSupported(u"seeking"); }

std::int64_t Stream::LengthCore() const { ThrowNotSupported(u"seeking"); }

void Stream::SetLengthCore(std::int64_t) { ThrowNotSupported(u"seeking"); }

void Stream::CloseCore() {}

void Stream::ThrowIfClosed() const {
  if (closed_) throw ObjectDisposedException(u"Stream", u"The stream is closed.");
}

// A derived destructor has to call this itself: once ~Stream runs, the derived part is gone and
// CloseCore would resolve to the empty default.
void Stream::CloseFromDestructor() noexcept {
  try {
    Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw; callers
                   // who need the error call Close() themselves.
  }
}

// With length 250, End and -50 give 200, while Begin and -1 throw. A target past the length is
// returned as it is, so the caller decides what that means.
std::int64_t Stream::ResolveSeekTarget(std::int64_t offset, SeekOrigin origin,
                                       std::int64_t position, std::int64_t length) {
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin:
      base = 0;
      break;
    case SeekOrigin::Current:
      base = position;
      break;
    case SeekOrigin::End:
      base = length;
      break;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target))
    throw ArgumentOutOfRangeException(u"offset", u"The seek target does not fit 64 bits.");
  if (target < 0)
    throw IOException(u"An attempt was made to move the position before the start of the stream.");
  return target;
}

// This must not return: hooks such as ReadCore and LengthCore have a result type but no return
// statement after the call.
void Stream::ThrowNotSupported(const char16_t* what) {
  throw NotSupportedException(u"The stream does not support " + std::u16string(what) + u".");
}

}  // namespace Calvaron::Framework::IO
