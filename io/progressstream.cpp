#include <calvaron/io/progressstream.h>

#include <calvaron/platform/exceptions.h>

#include <algorithm>
#include <limits>

namespace Calvaron::Framework::IO {

StreamProgressEventArgs::~StreamProgressEventArgs() = default;

namespace {

Stream& Require(const std::shared_ptr<Stream>& stream) {
  if (stream == nullptr) throw ArgumentNullException(u"stream");
  return *stream;
}

int CheckBlockSize(int blockSize) {
  if (blockSize < 1)
    throw ArgumentOutOfRangeException(u"blockSize", u"The block size must be at least 1.");
  return blockSize;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ProgressStream

ProgressStream::ProgressStream(Stream& stream, int blockSize)
    : stream_(&stream), blockSize_(CheckBlockSize(blockSize)) {
  if (stream_->CanSeek()) moved_ = stream_->Position();
}

ProgressStream::ProgressStream(std::shared_ptr<Stream> stream, int blockSize)
    : ProgressStream(Require(stream), blockSize) {
  owned_ = std::move(stream);
}

ProgressStream::~ProgressStream() { CloseFromDestructor(); }

bool ProgressStream::CanRead() const { return !IsClosed() && stream_->CanRead(); }
bool ProgressStream::CanWrite() const { return !IsClosed() && stream_->CanWrite(); }
bool ProgressStream::CanSeek() const { return !IsClosed() && stream_->CanSeek(); }

void ProgressStream::Abort(std::exception_ptr error) {
  if (error == nullptr) throw ArgumentNullException(u"error");
  {
    std::lock_guard guard(abortLock_);
    abortError_ = std::move(error);
  }
  aborted_.store(true, std::memory_order_release);
}

void ProgressStream::ThrowIfAborted() const {
  if (!aborted_.load(std::memory_order_acquire)) return;
  std::exception_ptr error;
  {
    std::lock_guard guard(abortLock_);
    error = abortError_;
  }
  throw IOException(u"The transfer was aborted.", error);
}

void ProgressStream::OnProgress(StreamProgressEventArgs& e) { Progress.Raise(this, e); }

std::int64_t ProgressStream::CurrentPosition() const {
  // A stream that cannot seek (a download) has no position to ask for; the bytes the
  // wrapper moved stand in for it.
  return stream_->CanSeek() ? stream_->Position() : moved_;
}

void ProgressStream::Account(IOOperationType operation, int count) {
  const bool reading = operation == IOOperationType::Read;
  std::int64_t& mine = reading ? unreportedRead_ : unreportedWritten_;
  std::int64_t& other = reading ? unreportedWritten_ : unreportedRead_;
  moved_ += count;
  if (other == 0 && mine + count <= blockSize_) {
    mine += count;
    return;
  }
  const std::int64_t position = CurrentPosition();
  if (other > 0) {
    StreamProgressEventArgs e(reading ? IOOperationType::Write : IOOperationType::Read, position,
                              static_cast<int>(other));
    other = 0;
    OnProgress(e);
  }
  mine += count;
  while (mine > blockSize_) {
    StreamProgressEventArgs e(operation, position - mine + blockSize_, blockSize_);
    mine -= blockSize_;
    OnProgress(e);
  }
}

int ProgressStream::ReadCore(std::span<std::uint8_t> buffer) {
  ThrowIfAborted();
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t piece = std::min(buffer.size() - done, static_cast<std::size_t>(blockSize_));
    const int n = stream_->Read(buffer.subspan(done, piece));
    Account(IOOperationType::Read, n);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

void ProgressStream::WriteCore(std::span<const std::uint8_t> bytes) {
  ThrowIfAborted();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t piece = std::min(bytes.size() - done, static_cast<std::size_t>(blockSize_));
    stream_->Write(bytes.subspan(done, piece));
    Account(IOOperationType::Write, static_cast<int>(piece));
    done += piece;
  }
}

void ProgressStream::FlushCore() { stream_->Flush(); }

std::int64_t ProgressStream::SeekCore(std::int64_t offset, SeekOrigin origin) {
  moved_ = stream_->Seek(offset, origin);
  return moved_;
}

std::int64_t ProgressStream::PositionCore() const { return stream_->Position(); }
std::int64_t ProgressStream::LengthCore() const { return stream_->Length(); }

void ProgressStream::SetLengthCore(std::int64_t value) {
  stream_->SetLength(value);
  moved_ = stream_->Position();
}

// ---------------------------------------------------------------------------------------
// PercentProgressStream

PercentProgressStream::PercentProgressStream(Stream& stream) : ProgressStream(stream) {}
PercentProgressStream::PercentProgressStream(std::shared_ptr<Stream> stream)
    : ProgressStream(std::move(stream)) {}
PercentProgressStream::~PercentProgressStream() = default;

void PercentProgressStream::OnProgress(StreamProgressEventArgs& e) {
  ProgressStream::OnProgress(e);
  total_ += e.Count();
  if (!PercentChanged.HasHandlers()) return;
  const std::int64_t length = BaseStream().Length();
  if (length == 0) throw DivideByZeroException(u"The stream is empty: no percentage exists.");
  std::int64_t percent = 100;
  if (total_ < length) {
    // 100 × total would overflow beyond 92 PB; such lengths divide first.
    percent = length <= std::numeric_limits<std::int64_t>::max() / 100 ? total_ * 100 / length
                                                                       : total_ / (length / 100);
  }
  int value = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
  PercentChanged.Raise(this, value);
}

// ---------------------------------------------------------------------------------------
// NonClosingStream

NonClosingStream::NonClosingStream(Stream& stream) : stream_(&stream) {}
NonClosingStream::NonClosingStream(std::shared_ptr<Stream> stream)
    : owned_(std::move(stream)), stream_(owned_.get()) {
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
}
NonClosingStream::~NonClosingStream() { CloseFromDestructor(); }

bool NonClosingStream::CanRead() const { return !IsClosed() && stream_->CanRead(); }
bool NonClosingStream::CanWrite() const { return !IsClosed() && stream_->CanWrite(); }
bool NonClosingStream::CanSeek() const { return !IsClosed() && stream_->CanSeek(); }

int NonClosingStream::ReadCore(std::span<std::uint8_t> buffer) { return stream_->Read(buffer); }
void NonClosingStream::WriteCore(std::span<const std::uint8_t> bytes) { stream_->Write(bytes); }
int NonClosingStream::ReadByteCore() { return stream_->ReadByte(); }
void NonClosingStream::WriteByteCore(std::uint8_t value) { stream_->WriteByte(value); }
void NonClosingStream::FlushCore() { stream_->Flush(); }
std::int64_t NonClosingStream::SeekCore(std::int64_t offset, SeekOrigin origin) {
  return stream_->Seek(offset, origin);
}
std::int64_t NonClosingStream::PositionCore() const { return stream_->Position(); }
std::int64_t NonClosingStream::LengthCore() const { return stream_->Length(); }
void NonClosingStream::SetLengthCore(std::int64_t value) { stream_->SetLength(value); }
void NonClosingStream::CloseCore() { stream_->Flush(); }

void WriteAll(Stream& stream, std::span<const std::uint8_t> bytes) { stream.Write(bytes); }

}  // namespace Calvaron::Framework::IO
