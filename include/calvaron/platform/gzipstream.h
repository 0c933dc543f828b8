/// @file
/// `GZipStream`: gzip compression and decompression (RFC 1952) over another stream.
///
/// A compressing stream takes bytes through `Write` and writes the gzip form to the
/// underlying stream; `Close()` completes the gzip member (its trailer), so a
/// compressor must be closed for its output to be valid. A decompressing stream reads
/// the gzip form from the underlying stream and returns the original bytes from
/// `Read`; input of several gzip members (concatenated files) reads as one.
///
/// @code
/// auto file = std::make_shared<FileStream>(u"data.gz", FileMode::Create, FileAccess::Write);
/// GZipStream zip(file, CompressionMode::Compress);   // owns `file`
/// zip.Write(bytes);
/// zip.Close();                                        // trailer written, file closed
/// @endcode
///
/// Decompression never allocates according to the data: each `Read` writes at most the
/// caller's buffer, so a small input that expands enormously costs time in proportion
/// to what the caller reads, never memory. Corrupt or truncated input raises
/// InvalidDataException (an IOException) with a message that says so; data after the
/// last member that is not another gzip member counts as corrupt.
///
/// Used by one thread at a time.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <memory>
#include <span>

namespace Calvaron::Framework::IO {

/// Whether a `GZipStream` compresses (writes) or decompresses (reads).
enum class CompressionMode {
  Decompress = 0,
  Compress = 1,
};

/// The trade-off of a compressing `GZipStream`.
enum class CompressionLevel {
  Optimal = 0,        ///< a balance of speed and size (zlib level 6)
  Fastest = 1,        ///< fastest (level 1)
  NoCompression = 2,  ///< stored blocks (level 0)
  SmallestSize = 3,   ///< smallest output (level 9)
};

/// A gzip compressor or decompressor over another stream. Not seekable.
class CALVARON_API GZipStream : public Stream {
 public:
  /// A compressor (with `CompressionLevel::Optimal`) or decompressor over `stream`,
  /// which it closes when it closes unless `leaveOpen`. A null stream raises
  /// ArgumentNullException; a stream that cannot be written (compress) or read
  /// (decompress) raises ArgumentException; an unknown mode ArgumentOutOfRangeException.
  GZipStream(std::shared_ptr<Stream> stream, CompressionMode mode, bool leaveOpen = false);
  /// A compressor with the given level; errors as above.
  GZipStream(std::shared_ptr<Stream> stream, CompressionLevel level, bool leaveOpen = false);
  /// A compressor or decompressor over a borrowed `stream`, which must outlive it and
  /// is never closed by it.
  GZipStream(Stream& stream, CompressionMode mode);
  /// A compressor with the given level over a borrowed stream.
  GZipStream(Stream& stream, CompressionLevel level);
  /// Closes the stream (writing the trailer when compressing); errors are swallowed,
  /// so call `Close()` to see them.
  ~GZipStream() override;

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

  /// The underlying stream. ObjectDisposedException after close.
  Stream& BaseStream() const;

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override;
  void WriteCore(std::span<const std::uint8_t> bytes) override;
  /// When compressing, ends the current deflate block so that everything written so far
  /// can be decompressed from the output, then flushes the underlying stream.
  void FlushCore() override;
  void CloseCore() override;

 private:
  struct Impl;
  GZipStream(std::shared_ptr<Stream> owned, Stream* stream, bool compress, int level,
             bool leaveOpen);

  std::unique_ptr<Impl> impl_;
};

}  // namespace Calvaron::Framework::IO
