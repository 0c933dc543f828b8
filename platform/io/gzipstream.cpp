/*
 * Compresses to or decompresses from another stream in the gzip format, using one zlib state per
 * object. The constructors all funnel into one that checks the direction and sets up zlib; after
 * that, Impl carries the state. Writes pass through deflate into a fixed buffer that is drained to
 * the underlying stream, while reads refill that buffer and inflate straight into the caller's
 * memory. Compressed output is complete only after closing, because the last block and the gzip
 * trailer are written there.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

namespace Calvaron::Framework::IO {

namespace {

constexpr std::size_t InputBufferSize = 16384;
constexpr std::size_t OutputBufferSize = 16384;
// windowBits 15 with 16 added selects the gzip wrapper (RFC 1952) instead of zlib's.
constexpr int GzipWindowBits = 15 + 16;

// A value outside the named levels, possible through a cast, leaves the switch and reaches the
// throw.
int LevelOf(CompressionLevel level) {
  switch (level) {
    case CompressionLevel::Optimal:
      return 6;
    case CompressionLevel::Fastest:
      return 1;
    case CompressionLevel::NoCompression:
      return 0;
    case CompressionLevel::SmallestSize:
      return 9;
  }
  throw ArgumentOutOfRangeException(u"level", u"The compression level is not valid.");
}

// Returns the direction as a bool so that constructors can validate the mode inside their
// delegating call, before zlib is touched.
bool CheckMode(CompressionMode mode) {
  if (mode != CompressionMode::Compress && mode != CompressionMode::Decompress)
    throw ArgumentOutOfRangeException(u"mode", u"The compression mode is not valid.");
  return mode == CompressionMode::Compress;
}

std::u16string ZlibMessage(const z_stream& z) {
  return z.msg != nullptr ? FromUtf8(z.msg) : std::u16string(u"unknown error");
}

}  // namespace

// Lives on the heap, which keeps z at one address: zlib's internal state points back to its
// z_stream, so the struct must not be moved or copied after initialization.
struct GZipStream::Impl {
  std::shared_ptr<Stream> owned;
  // The stream in use in either case; owned is empty when the caller passed a reference.
  Stream* stream = nullptr;
  bool compress = false;
  bool leaveOpen = false;
  // Zeroed because zlib reads the allocator fields during setup, and null there selects its
  // default allocator.
  z_stream z{};
  bool initialized = false;
  std::vector<std::uint8_t> buffer;  // input (decompress) or output (compress)

  // Decompression state.
  bool inMember = false;    // a member has started and not yet ended
  bool inputEnded = false;  // the underlying stream returned 0
  // Compression state.
  bool pendingInput = false;  // bytes written since the last flush

  // Releases zlib's memory if CloseCore has not done so; the initialized flag prevents a second
  // end call.
  ~Impl() {
    if (!initialized) return;
    if (compress)
      deflateEnd(&z);
    else
      inflateEnd(&z);
  }

  void ThrowCorrupt(int code) const {
    if (code == Z_MEM_ERROR) throw std::bad_alloc();
    throw InvalidDataException(u"The gzip data is corrupt: " + ZlibMessage(z) + u".");
  }

  // Writes what deflate produced into the buffer to the underlying stream.
  void Drain() {
    // What deflate used is the buffer size less the room left: with avail_out at 384, 16384 - 384
    // = 16000 bytes are written.
    const std::size_t produced = buffer.size() - z.avail_out;
    if (produced > 0) stream->Write(std::span<const std::uint8_t>(buffer.data(), produced));
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
  }

  // Runs deflate with `flush` until it has taken all input and, for a flush or the
  // finish, produced all output.
  void Deflate(int flush) {
    for (;;) {
      const int code = deflate(&z, flush);
      // Z_BUF_ERROR is let through on purpose. When a flush ended exactly as the buffer filled,
      // the extra call has nothing to do and reports it, leaves room, and so ends the loop.
      if (code == Z_STREAM_ERROR) throw IOException(u"The gzip compressor failed.");
      // Must be read before Drain, which resets avail_out to the whole buffer.
      const bool full = z.avail_out == 0;
      Drain();
      if (flush == Z_FINISH) {
        // Room in the buffer is not enough here; only Z_STREAM_END says that the trailer has been
        // produced.
        if (code == Z_STREAM_END) return;
      } else if (!full) {
        return;  // room was left, so all input was taken and the flush is complete
      }
    }
  }
};

// Level 6 is what LevelOf gives for Optimal; it has no effect when decompressing.
GZipStream::GZipStream(std::shared_ptr<Stream> stream, CompressionMode mode, bool leaveOpen)
    : GZipStream(std::move(stream), nullptr, CheckMode(mode), 6, leaveOpen) {}

GZipStream::GZipStream(std::shared_ptr<Stream> stream, CompressionLevel level, bool leaveOpen)
    : GZipStream(std::move(stream), nullptr, true, LevelOf(level), leaveOpen) {}

// Takes no ownership and never closes the stream, so the caller must keep it alive until this
// object is closed.
GZipStream::GZipStream(Stream& stream, CompressionMode mode)
    : GZipStream(nullptr, &stream, CheckMode(mode), 6, true) {}

GZipStream::GZipStream(Stream& stream, CompressionLevel level)
    : GZipStream(nullptr, &stream, true, LevelOf(level), true) {}

GZipStream::GZipStream(std::shared_ptr<Stream> owned, Stream* stream, bool compress, int level,
                       bool leaveOpen)
    : impl_(std::make_unique<Impl>()) {
  if (stream == nullptr) {
    if (!owned) throw ArgumentNullException(u"stream");
    stream = owned.get();
  }
  if (compress && !stream->CanWrite())
    throw ArgumentException(u"The stream to compress into cannot be written.", u"stream");
  if (!compress && !stream->CanRead())
    throw ArgumentException(u"The stream to decompress cannot be read.", u"stream");
  Impl& d = *impl_;
  // The raw pointer was taken from owned above and stays valid, since moving a shared_ptr does not
  // move the object.
  d.owned = std::move(owned);
  d.stream = stream;
  d.compress = compress;
  d.leaveOpen = leaveOpen;
  int code = Z_OK;
  if (compress) {
    code = deflateInit2(&d.z, level, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    d.buffer.resize(OutputBufferSize);
    d.z.next_out = d.buffer.data();
    d.z.avail_out = static_cast<uInt>(d.buffer.size());
  } else {
    code = inflateInit2(&d.z, GzipWindowBits);
    d.buffer.resize(InputBufferSize);
  }
  if (code == Z_MEM_ERROR) throw std::bad_alloc();
  if (code != Z_OK) throw IOException(u"The gzip stream could not be set up: " + ZlibMessage(d.z));
  // Set only after success, so a failed setup does not lead ~Impl to end a state that was never
  // created.
  d.initialized = true;
}

// Closing has to start here, while impl_ and this class's overrides still exist; a base destructor
// could no longer reach them.
GZipStream::~GZipStream() { CloseFromDestructor(); }

bool GZipStream::CanRead() const { return !IsClosed() && !impl_->compress; }

bool GZipStream::CanWrite() const { return !IsClosed() && impl_->compress; }

bool GZipStream::CanSeek() const { return false; }

// The closed check guards the raw pointer, which may dangle once CloseCore has released owned.
// When decompressing, the returned stream may stand further on than the data handed out, as input
// is read in blocks.
Stream& GZipStream::BaseStream() const {
  ThrowIfClosed();
  return *impl_->stream;
}

// Returns as soon as any output exists, so a short count does not mean the end. For two small
// members of 100 and 50 bytes and a large buffer, successive calls return 100, 50 and 0.
int GZipStream::ReadCore(std::span<std::uint8_t> buffer) {
  Impl& d = *impl_;
  d.z.next_out = buffer.data();
  d.z.avail_out = static_cast<uInt>(std::min<std::size_t>(buffer.size(), UINT_MAX));
  const uInt requested = d.z.avail_out;
  // Loops only while no output has come: input is taken in fixed blocks and output
  // goes straight into the caller's buffer, so nothing here grows with the data.
  for (;;) {
    if (d.z.avail_in == 0 && !d.inputEnded) {
      const int n = d.stream->Read(d.buffer);
      if (n == 0) {
        d.inputEnded = true;
      } else {
        d.z.next_in = d.buffer.data();
        d.z.avail_in = static_cast<uInt>(n);
      }
    }
    // Input may end only between members; inside one, the data is truncated. No output has come in
    // this call if this point is reached, so the result is 0, also for an empty source.
    if (d.z.avail_in == 0 && d.inputEnded) {
      if (d.inMember) throw InvalidDataException(u"The gzip data ended unexpectedly.");
      return static_cast<int>(requested - d.z.avail_out);
    }
    // The reset leaves next_in and avail_in alone, so bytes already buffered after one member are
    // decoded as the start of the next.
    if (!d.inMember) {
      // Another member follows the last one (or the first one starts).
      if (inflateReset(&d.z) != Z_OK) throw IOException(u"The gzip decompressor failed.");
      d.inMember = true;
    }
    const uInt inputBefore = d.z.avail_in;
    const uInt outputBefore = d.z.avail_out;
    const int code = inflate(&d.z, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      d.inMember = false;
    } else if (code == Z_BUF_ERROR) {
      // No progress although input and room were there: never loop on it.
      if (d.z.avail_in == inputBefore && d.z.avail_out == outputBefore && inputBefore > 0)
        d.ThrowCorrupt(Z_DATA_ERROR);
    } else if (code != Z_OK) {
      d.ThrowCorrupt(code == Z_NEED_DICT ? Z_DATA_ERROR : code);
    }
    const uInt produced = requested - d.z.avail_out;
    if (produced > 0) return static_cast<int>(produced);
  }
}

void GZipStream::WriteCore(std::span<const std::uint8_t> bytes) {
  Impl& d = *impl_;
  while (!bytes.empty()) {
    // zlib counts input in a uInt, so a larger span goes in pieces: 5 GiB becomes 4294967295 bytes
    // and then 1073741825. Deflate takes each piece completely before the span advances.
    const auto chunk = std::min<std::size_t>(bytes.size(), UINT_MAX);
    d.z.next_in = const_cast<Bytef*>(bytes.data());  // NOLINT: zlib does not write input
    d.z.avail_in = static_cast<uInt>(chunk);
    d.Deflate(Z_NO_FLUSH);
    bytes = bytes.subspan(chunk);
  }
  d.pendingInput = true;
}

void GZipStream::FlushCore() {
  Impl& d = *impl_;
  // Without new input a sync flush is skipped, so repeated flushes do not add empty blocks to the
  // output.
  if (d.compress && d.pendingInput) {
    d.z.next_in = nullptr;
    d.z.avail_in = 0;
    d.Deflate(Z_SYNC_FLUSH);
    d.pendingInput = false;
  }
  d.stream->Flush();
}

// Finishes the gzip data before closing the stream beneath it, and cleans up even when a step
// fails. The first exception is kept and rethrown at the very end; a later one from Close is
// dropped.
void GZipStream::CloseCore() {
  Impl& d = *impl_;
  std::exception_ptr error;
  if (d.compress) {
    try {
      d.z.next_in = nullptr;
      d.z.avail_in = 0;
      // Runs even if nothing was written, which yields a valid gzip member with no content.
      d.Deflate(Z_FINISH);
      d.stream->Flush();
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (!d.leaveOpen) {
    try {
      d.stream->Close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (d.initialized) {
    if (d.compress)
      deflateEnd(&d.z);
    else
      inflateEnd(&d.z);
    d.initialized = false;
  }
  // Comes after the last use of d.stream, because this may destroy the stream.
  d.owned.reset();
  std::vector<std::uint8_t>().swap(d.buffer);
  if (error) std::rethrow_exception(error);
}

}  // namespace Calvaron::Framework::IO
