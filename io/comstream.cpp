/*
 * Joins two stream interfaces in both directions: ComStreamAdapter offers a Stream through
 * IStream, and ComStreamWrapper offers an IStream as a Stream. Both work through a raw pointer; an
 * owning pointer stands behind it only when they are built from a shared_ptr, so with a reference
 * the caller must keep the stream alive. The adapter also keeps a pending position, set by Seek
 * and used up by the next transfer of at least one byte, so that seeking past the end does not
 * lengthen the stream by itself. The wrapper hands its operations straight on and turns a short
 * write into an exception.
 */
#include <calvaron/io/comstream.h>

#include <calvaron/platform/text.h>

#include "streamio.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Calvaron::Framework::IO {

namespace {

// Takes four bits at a time from the top, so leading zeros stay and the text has eight digits:
// 0x1F gives 0x0000001F.
std::u16string CodeText(std::uint32_t code) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text = u"The storage call failed with result 0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += Digits[(code >> shift) & 0xF];
  text += u'.';
  return text;
}

[[noreturn]] void ThrowInvalidFunction() { throw ComException(STG_E_INVALIDFUNCTION); }

// A count equal to the buffer size passes. The sign is tested before the cast to an unsigned type.
void CheckCount(int count, std::size_t size) {
  if (count < 0 || static_cast<std::size_t>(count) > size)
    throw ArgumentOutOfRangeException(u"count", u"The count must lie within the buffer.");
}

}  // namespace

ComException::ComException(std::uint32_t errorCode)
    : SystemException(CodeText(errorCode)), errorCode_(errorCode) {}
ComException::ComException(std::uint32_t errorCode, std::u16string message)
    : SystemException(std::move(message)), errorCode_(errorCode) {}
ComException::~ComException() = default;

// ---------------------------------------------------------------------------------------
// ComStreamAdapter

ComStreamAdapter::ComStreamAdapter(Stream& stream) : stream_(&stream) {}
ComStreamAdapter::ComStreamAdapter(std::shared_ptr<Stream> stream)
    : owned_(std::move(stream)), stream_(owned_.get()) {
  // Tested on stream_, since the parameter is already empty after the move.
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
}
ComStreamAdapter::~ComStreamAdapter() = default;

// Carries out a seek that Seek put off; a negative pending_ means there is none. With a length of
// 10 and a pending position of 15, a write first sets the length to 15 and then goes on from
// there.
void ComStreamAdapter::ApplyPendingPosition(bool extend) {
  if (pending_ < 0) return;
  const std::int64_t target = pending_;
  // Only a write may lengthen the stream; a read there simply finds the end.
  if (extend && target > stream_->Length()) stream_->SetLength(target);
  stream_->Seek(target, SeekOrigin::Begin);
  // Cleared only after the seek worked, so the position is kept if one of the steps above throws.
  pending_ = -1;
}

void ComStreamAdapter::Read(std::span<std::uint8_t> buffer, int count, int* bytesRead) {
  CheckCount(count, buffer.size());
  std::size_t done = 0;
  // A count of zero leaves both the stream and the pending position alone.
  if (count > 0) {
    ApplyPendingPosition(false);
    done = Detail::ReadFully(*stream_, buffer.first(static_cast<std::size_t>(count)));
  }
  if (bytesRead != nullptr) *bytesRead = static_cast<int>(done);
}

void ComStreamAdapter::Write(std::span<const std::uint8_t> buffer, int count, int* bytesWritten) {
  CheckCount(count, buffer.size());
  if (count > 0) {
    ApplyPendingPosition(true);
    stream_->Write(buffer.first(static_cast<std::size_t>(count)));
  }
  // Stream::Write returns no count; reaching this line means that it did not throw, so the full
  // count is reported.
  if (bytesWritten != nullptr) *bytesWritten = count;
}

void ComStreamAdapter::Seek(std::int64_t move, int origin, std::int64_t* newPosition) {
  std::int64_t base = 0;
  switch (origin) {
    case SeekSet:
      break;
    case SeekCur:
      // A pending position counts as the current one: after a seek to 15 in a stream of length 10,
      // moving by 2 gives 17.
      base = pending_ >= 0 ? pending_ : stream_->Position();
      break;
    case SeekEnd:
      base = stream_->Length();
      break;
    default:
      ThrowInvalidFunction();
  }
  std::int64_t target = 0;
  // Refuses both a sum beyond 64 bits and a position before the start, before any state changes.
  if (__builtin_add_overflow(base, move, &target) || target < 0) ThrowInvalidFunction();
  // Only a writable stream can grow to such a position later; a stream that cannot write is asked
  // to seek there at once.
  if (stream_->CanWrite() && target > stream_->Length()) {
    pending_ = target;
  } else {
    // The new seek replaces an earlier pending one, even when it fails below.
    pending_ = -1;
    try {
      stream_->Seek(target, SeekOrigin::Begin);
    } catch (const ArgumentException&) {
      ThrowInvalidFunction();
    }
  }
  if (newPosition != nullptr) *newPosition = target;
}

void ComStreamAdapter::SetSize(std::int64_t size) { stream_->SetLength(size); }

void ComStreamAdapter::CopyTo(IStream& destination, std::int64_t count, std::int64_t* bytesRead,
                              std::int64_t* bytesWritten) {
  if (count < 0) throw ArgumentOutOfRangeException(u"count", u"The count must not be negative.");
  std::int64_t copied = 0;
  if (count > 0) {
    ApplyPendingPosition(false);
    std::array<std::uint8_t, 4096> buffer;
    while (copied < count) {
      // A count of 10000 is copied in pieces of at most 4096, 4096 and 1808 bytes.
      const auto piece = static_cast<std::size_t>(
          std::min<std::int64_t>(count - copied, static_cast<std::int64_t>(buffer.size())));
      const int n = stream_->Read(std::span(buffer).first(piece));
      // The end of the source ends the copy without an error; the caller sees it in the smaller
      // counts.
      if (n == 0) break;
      int written = 0;
      destination.Write(buffer, n, &written);
      // The out parameters are left unset when this throws.
      if (written != n) throw IOException(u"The destination took fewer bytes than were copied.");
      copied += n;
    }
  }
  if (bytesRead != nullptr) *bytesRead = copied;
  if (bytesWritten != nullptr) *bytesWritten = copied;
}

void ComStreamAdapter::Commit(int) { stream_->Flush(); }
void ComStreamAdapter::Revert() { ThrowInvalidFunction(); }
void ComStreamAdapter::LockRegion(std::int64_t, std::int64_t, int) { ThrowInvalidFunction(); }
void ComStreamAdapter::UnlockRegion(std::int64_t, std::int64_t, int) { ThrowInvalidFunction(); }

void ComStreamAdapter::Stat(STATSTG* statistics, int) {
  if (statistics == nullptr) return;
  // Only the size is filled in; the other fields keep their initial values.
  STATSTG result;
  result.cbSize = static_cast<std::uint64_t>(stream_->Length());
  *statistics = std::move(result);
}

void ComStreamAdapter::Clone(std::unique_ptr<IStream>* clone) {
  // Emptied before the throw, so the caller is not left with an earlier stream in it.
  if (clone != nullptr) clone->reset();
  ThrowInvalidFunction();
}

// ---------------------------------------------------------------------------------------
// ComStreamWrapper

ComStreamWrapper::ComStreamWrapper(IStream& stream) : stream_(&stream) {}
ComStreamWrapper::ComStreamWrapper(std::shared_ptr<IStream> stream)
    : owned_(std::move(stream)), stream_(owned_.get()) {
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
}
// Called here because virtual calls made from a base destructor no longer reach this class's
// overrides.
ComStreamWrapper::~ComStreamWrapper() { CloseFromDestructor(); }

bool ComStreamWrapper::CanRead() const { return !IsClosed(); }
bool ComStreamWrapper::CanWrite() const { return !IsClosed(); }
bool ComStreamWrapper::CanSeek() const { return !IsClosed(); }

int ComStreamWrapper::Read(std::span<std::uint8_t> buffer, int offset, int count) {
  if (offset != 0)
    throw NotImplementedException(u"The storage stream reads into the start of a buffer only.");
  return Stream::Read(buffer, offset, count);
}

void ComStreamWrapper::Write(std::span<const std::uint8_t> bytes, int offset, int count) {
  if (offset != 0)
    throw NotImplementedException(u"The storage stream writes from the start of a buffer only.");
  Stream::Write(bytes, offset, count);
}

// A short count is returned as it is, unlike in WriteCore, where it is an error.
int ComStreamWrapper::ReadCore(std::span<std::uint8_t> buffer) {
  int read = 0;
  stream_->Read(buffer, static_cast<int>(buffer.size()), &read);
  return read;
}

void ComStreamWrapper::WriteCore(std::span<const std::uint8_t> bytes) {
  const int count = static_cast<int>(bytes.size());
  int written = 0;
  stream_->Write(bytes, count, &written);
  if (written != count)
    throw IOException(u"The storage stream took " + ToText(written) + u" of " + ToText(count) +
                      u" bytes.");
}

void ComStreamWrapper::FlushCore() { stream_->Commit(0); }

std::int64_t ComStreamWrapper::SeekCore(std::int64_t offset, SeekOrigin origin) {
  std::int64_t position = 0;
  // The cast relies on SeekOrigin using the same numbers as the origins of IStream.
  stream_->Seek(offset, static_cast<int>(origin), &position);
  return position;
}

std::int64_t ComStreamWrapper::PositionCore() const {
  std::int64_t position = 0;
  // Moving by zero from the current place reports the position without changing it.
  stream_->Seek(0, IStream::SeekCur, &position);
  return position;
}

std::int64_t ComStreamWrapper::LengthCore() const {
  STATSTG statistics;
  stream_->Stat(&statistics, IStream::StatFlagNoName);
  // The size is unsigned; from 2^63 on, the cast below would make it negative.
  if (statistics.cbSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw OverflowException(u"The storage stream reports a size beyond 64 bits.");
  return static_cast<std::int64_t>(statistics.cbSize);
}

void ComStreamWrapper::SetLengthCore(std::int64_t value) { stream_->SetSize(value); }

}  // namespace Calvaron::Framework::IO
