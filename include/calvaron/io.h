/// @file
/// Binary data, streams and buffers.
///
/// What exists so far:
/// - `<calvaron/io/endianconverter.h>`: `Conversion::EndianConverter` with its two shared
///   instances `Little()` and `Big()`: numbers, floats (bit patterns kept), `Decimal`
///   and characters to and from bytes in a chosen byte order, and `ToHexString`.
/// - `<calvaron/io/endiandatawriter.h>`, `<calvaron/io/endiandatareader.h>`:
///   `IO::EndianDataWriter` and `IO::EndianDataReader`, the binary stream format with
///   compact (7-bit group) length prefixes, in either byte order and any encoding.
/// - `<calvaron/io/binarydatareader.h>`: `IO::BinaryDataReader` (little-endian, UTF-8,
///   alignment, padded strings) and its variants `BigEndianDataReader` and `BitReader`.
/// - `<calvaron/io/protectedstring.h>`: texts stored encrypted in a binary stream.
/// - `<calvaron/io/buffer.h>`, `<calvaron/io/cachingbuffermanager.h>`: leased work
///   buffers (`IO::IBuffer`, `IO::IBufferManager`) and `IO::CachingBufferManager`, the
///   thread-safe pool that reuses them.
/// - `<calvaron/io/progressstream.h>`: `IO::ProgressStream`, `IO::PercentProgressStream`
///   (progress reports while data moves), `IO::NonClosingStream` and `IO::WriteAll`.
/// - `<calvaron/io/comstream.h>`: the structured-storage stream interface `IO::IStream`
///   with `STATSTG` and `ComException`, and the bridges `ComStreamAdapter` (stream to
///   interface) and `ComStreamWrapper` (interface to stream).
/// - `<calvaron/io/streamoperations.h>`: `IO::StreamOperations` (read all, copy, read
///   exactly, with sized, caller's or leased work buffers).
/// - `<calvaron/io/linesequence.h>`: `IO::LineSequence` and `IO::ReverseLineSequence`
///   (lines forwards, and backwards from the end of a seekable stream) and
///   `IO::EncodedStringWriter`.
/// - `<calvaron/io/streamtransfer.h>`: `IO::StreamTransfer` (copies with a continue
///   callback, skips, blocks, repeated bytes) and `IO::ByteArrayOperations` (pattern
///   search and replacement, longest common run).
/// - `<calvaron/io/directorypackage.h>`: `IO::DirectoryPackage`, directory trees packed
///   into gzip-compressed package files and extracted safely, with identified packages
///   that deploy once.
/// - `<calvaron/io/nativememoryblock.h>`: `IO::NativeMemoryBlock` with
///   `GlobalMemoryBlock` and `TaskMemoryBlock`, owned blocks of native memory.
///
/// Readers and writers given a `std::shared_ptr<Stream>` own it and close it with
/// themselves; given a `Stream&` they borrow it. None of them buffers: each value goes
/// to or comes from the stream at once. Lengths read from a stream never size an
/// allocation up front.
///
/// @code
/// auto memory = std::make_shared<IO::MemoryStream>();
/// {
///   IO::EndianDataWriter writer(Conversion::EndianConverter::Big(), memory);
///   writer.Write(std::int32_t{42});
///   writer.Write(u"name");
/// }
/// memory->SetPosition(0);  // MemoryStream keeps its bytes after close
/// @endcode
#pragma once

#include <calvaron/platform.h>

#include <calvaron/io/binarydatareader.h>
#include <calvaron/io/buffer.h>
#include <calvaron/io/cachingbuffermanager.h>
#include <calvaron/io/comstream.h>
#include <calvaron/io/directorypackage.h>
#include <calvaron/io/endianconverter.h>
#include <calvaron/io/endiandatareader.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/io/linesequence.h>
#include <calvaron/io/nativememoryblock.h>
#include <calvaron/io/progressstream.h>
#include <calvaron/io/protectedstring.h>
#include <calvaron/io/streamoperations.h>
#include <calvaron/io/streamtransfer.h>
