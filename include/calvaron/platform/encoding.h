/// @file
/// Text encodings: conversion between UTF-16 text and bytes.
///
/// `Encoding` converts whole texts; `Decoder` and `Encoder` convert a text that arrives
/// in pieces (a character whose bytes are split between two buffers is kept until its
/// last byte arrives). The library's encodings never fail: malformed bytes decode to
/// U+FFFD (one per maximal malformed subsequence for UTF-8, as `FromUtf8` does), an
/// unpaired surrogate encodes as U+FFFD, and ASCII and Latin-1 encode characters they
/// cannot hold as `?`.
///
/// UTF-8 is the library's default encoding (`Encoding::Default()`); it writes no
/// byte-order mark. `Encoding::Utf8WithBom()` writes one. The UTF-16 and UTF-32
/// instances write a byte-order mark by default; `GetBytes` never includes it, only
/// writers that start a stream write `GetPreamble()`.
///
/// @code
/// const Encoding& utf16 = Encoding::GetEncoding(u"utf-16BE");
/// std::vector<std::uint8_t> bytes = utf16.GetBytes(u"Grüße");
/// std::u16string back = utf16.GetString(bytes);
///
/// auto decoder = Encoding::Utf8().GetDecoder();   // text arriving in pieces
/// std::u16string text(Encoding::Utf8().GetMaxCharCount(int(block.size())), u'\0');
/// text.resize(decoder->GetChars(block, text, /*flush=*/false));
/// @endcode
///
/// Encodings are immutable and safe to use from any thread. The built-in instances
/// live until the process ends; an encoding given to a reader, writer or decoder must
/// outlive it. Decoders and encoders hold state and are used by one thread at a time.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {

/// The outcome of `Decoder::Convert` and `Encoder::Convert`.
struct ConvertResult {
  int BytesUsed = 0;       ///< bytes read (decoder) or written (encoder)
  int CharsUsed = 0;       ///< characters written (decoder) or read (encoder)
  bool Completed = false;  ///< all input was used, and with flush nothing is pending
};

/// Stateful conversion of bytes that arrive in pieces to UTF-16 text. Bytes of a
/// character that is not complete stay in the decoder until the next call; a call
/// with `flush` true ends the input, so what is still pending becomes U+FFFD.
class CALVARON_API Decoder {
 public:
  virtual ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  /// The number of characters that `GetChars` with these bytes would produce now
  /// (the decoder does not change). A count above `INT_MAX` raises
  /// ArgumentOutOfRangeException.
  int GetCharCount(std::span<const std::uint8_t> bytes, bool flush) const;
  /// Decodes all of `bytes` into `chars` and returns the number of characters
  /// written. When `chars` is too small, raises ArgumentException and leaves the
  /// decoder unchanged.
  int GetChars(std::span<const std::uint8_t> bytes, std::span<char16_t> chars, bool flush);
  /// Decodes as much of `bytes` as fits into `chars`. At most `INT_MAX` bytes and
  /// characters are taken in one call.
  ConvertResult Convert(std::span<const std::uint8_t> bytes, std::span<char16_t> chars, bool flush);
  /// Forgets pending bytes.
  virtual void Reset() = 0;

 protected:
  Decoder() = default;
  /// The number of characters `bytes` would produce, without changing the state.
  virtual std::size_t CountCore(std::span<const std::uint8_t> bytes, bool flush) const = 0;
  /// Decodes as much as fits; `bytesUsed` and `charsUsed` report the progress.
  virtual void ConvertCore(std::span<const std::uint8_t> bytes, std::span<char16_t> chars,
                           bool flush, std::size_t& bytesUsed, std::size_t& charsUsed,
                           bool& completed) = 0;
};

/// Stateful conversion of UTF-16 text that arrives in pieces to bytes. A high
/// surrogate at the end of one piece waits for its partner in the next; a call with
/// `flush` true ends the input.
class CALVARON_API Encoder {
 public:
  virtual ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  /// The number of bytes `GetBytes` with these characters would produce now (the
  /// encoder does not change). A count above `INT_MAX` raises
  /// ArgumentOutOfRangeException.
  int GetByteCount(std::u16string_view chars, bool flush) const;
  /// Encodes all of `chars` into `bytes` and returns the number of bytes written.
  /// When `bytes` is too small, raises ArgumentException and leaves the encoder
  /// unchanged.
  int GetBytes(std::u16string_view chars, std::span<std::uint8_t> bytes, bool flush);
  /// Encodes as much of `chars` as fits into `bytes`. At most `INT_MAX` characters and
  /// bytes are taken in one call.
  ConvertResult Convert(std::u16string_view chars, std::span<std::uint8_t> bytes, bool flush);
  /// Forgets a pending high surrogate.
  virtual void Reset() = 0;

 protected:
  Encoder() = default;
  /// The number of bytes `chars` would produce, without changing the state.
  virtual std::size_t CountCore(std::u16string_view chars, bool flush) const = 0;
  /// Encodes as much as fits; `charsUsed` and `bytesUsed` report the progress.
  virtual void ConvertCore(std::u16string_view chars, std::span<std::uint8_t> bytes, bool flush,
                           std::size_t& charsUsed, std::size_t& bytesUsed, bool& completed) = 0;
};

/// A text encoding. Immutable; safe to share between threads.
class CALVARON_API Encoding : public Object {
 public:
  ~Encoding() override;

  /// UTF-8 without byte-order mark: the library's default.
  static const Encoding& Utf8();
  /// UTF-8 whose preamble is the byte-order mark EF BB BF.
  static const Encoding& Utf8WithBom();
  /// UTF-16, little-endian, preamble FF FE.
  static const Encoding& Utf16LE();
  /// UTF-16, big-endian, preamble FE FF.
  static const Encoding& Utf16BE();
  /// UTF-32, little-endian, preamble FF FE 00 00.
  static const Encoding& Utf32LE();
  /// UTF-32, big-endian, preamble 00 00 FE FF.
  static const Encoding& Utf32BE();
  /// 7-bit ASCII: characters above U+007F encode as `?`, bytes above 7F decode as
  /// U+FFFD.
  static const Encoding& Ascii();
  /// ISO-8859-1: characters above U+00FF encode as `?`.
  static const Encoding& Latin1();
  /// The encoding used wherever none is given: `Utf8()`.
  static const Encoding& Default();

  /// The encoding of a name, ignoring ASCII case: "utf-8", "utf-16" (= "utf-16le",
  /// "unicode"), "utf-16BE", "utf-32", "utf-32BE", "us-ascii", "iso-8859-1" and common
  /// aliases. An unknown name raises ArgumentException.
  static const Encoding& GetEncoding(std::u16string_view name);
  /// The encoding of a code page number (65001, 1200, 1201, 12000, 12001, 20127,
  /// 28591). An unknown one raises NotSupportedException.
  static const Encoding& GetEncoding(int codePage);
  /// The encoding of a name as `GetEncoding`, or null when the name is unknown.
  static const Encoding* FindEncoding(std::u16string_view name) noexcept;
  /// The encoding announced by a byte-order mark at the start of `bytes` (UTF-8,
  /// UTF-16 or UTF-32 in either order; FF FE 00 00 counts as UTF-32), with the mark's
  /// length in `preambleLength`; null and 0 when there is none. The result's preamble
  /// is the mark that was found.
  static const Encoding* DetectByteOrderMark(std::span<const std::uint8_t> bytes,
                                             int& preambleLength) noexcept;

  /// The IANA name, for instance "utf-8" or "utf-16BE".
  virtual std::u16string_view WebName() const = 0;
  /// A readable name, for instance "Unicode (UTF-8)".
  virtual std::u16string_view EncodingName() const = 0;
  /// The code page number, for instance 65001 for UTF-8.
  virtual int CodePage() const = 0;
  /// Whether every character takes one byte.
  virtual bool IsSingleByte() const = 0;
  /// The bytes a writer puts at the start of a stream (a byte-order mark, or none).
  /// The view lives as long as the encoding.
  virtual std::span<const std::uint8_t> GetPreamble() const = 0;
  /// The most bytes `charCount` characters can take, also with an encoder's pending
  /// surrogate. A negative count or a result above `INT_MAX` raises
  /// ArgumentOutOfRangeException.
  virtual int GetMaxByteCount(int charCount) const = 0;
  /// The most characters `byteCount` bytes can give, also with a decoder's pending
  /// bytes. A negative count or a result above `INT_MAX` raises
  /// ArgumentOutOfRangeException.
  virtual int GetMaxCharCount(int byteCount) const = 0;

  /// The number of bytes `chars` encodes to. Above `INT_MAX` raises
  /// ArgumentOutOfRangeException.
  int GetByteCount(std::u16string_view chars) const;
  /// The bytes of `chars` (without preamble).
  std::vector<std::uint8_t> GetBytes(std::u16string_view chars) const;
  /// Encodes `chars` into `bytes` and returns the count written; `bytes` too small
  /// raises ArgumentException before anything is written.
  int GetBytes(std::u16string_view chars, std::span<std::uint8_t> bytes) const;
  /// The number of characters `bytes` decodes to. Above `INT_MAX` raises
  /// ArgumentOutOfRangeException.
  int GetCharCount(std::span<const std::uint8_t> bytes) const;
  /// The text of `bytes`. A byte-order mark in `bytes` is not removed (it decodes to
  /// U+FEFF).
  std::u16string GetString(std::span<const std::uint8_t> bytes) const;
  /// Decodes `bytes` into `chars` and returns the count written; `chars` too small
  /// raises ArgumentException before anything is written.
  int GetChars(std::span<const std::uint8_t> bytes, std::span<char16_t> chars) const;

  /// A new decoder for text in pieces.
  virtual std::unique_ptr<Decoder> GetDecoder() const = 0;
  /// A new encoder for text in pieces.
  virtual std::unique_ptr<Encoder> GetEncoder() const = 0;

  /// The web name.
  std::u16string ToString() const override;
  /// Equal when both are the same encoding with the same preamble.
  bool Equals(const Object& other) const override;
  std::size_t GetHashCode() const override;

 protected:
  Encoding() = default;
  /// The number of bytes of `chars` as a complete text.
  virtual std::size_t CountBytes(std::u16string_view chars) const = 0;
  /// Encodes `chars` as a complete text into `out`, which holds `CountBytes(chars)`
  /// bytes; returns the count written.
  virtual std::size_t EncodeInto(std::u16string_view chars, std::uint8_t* out) const = 0;
  /// The number of characters of `bytes` as a complete input.
  virtual std::size_t CountChars(std::span<const std::uint8_t> bytes) const = 0;
  /// Decodes `bytes` as a complete input into `out`, which holds at least
  /// `CountChars(bytes)` characters (`GetString` passes `GetMaxCharCount` of the size,
  /// so that must never be smaller); returns the count written.
  virtual std::size_t DecodeInto(std::span<const std::uint8_t> bytes, char16_t* out) const = 0;
};

/// UTF-8. Malformed input decodes exactly as `FromUtf8` does.
class CALVARON_API Utf8Encoding final : public Encoding {
 public:
  /// UTF-8 that writes the byte-order mark when `byteOrderMark` is true.
  explicit Utf8Encoding(bool byteOrderMark = false) noexcept : bom_(byteOrderMark) {}
  ~Utf8Encoding() override;
  std::u16string_view WebName() const override;
  std::u16string_view EncodingName() const override;
  int CodePage() const override;
  bool IsSingleByte() const override;
  std::span<const std::uint8_t> GetPreamble() const override;
  int GetMaxByteCount(int charCount) const override;
  int GetMaxCharCount(int byteCount) const override;
  std::unique_ptr<Decoder> GetDecoder() const override;
  std::unique_ptr<Encoder> GetEncoder() const override;

 protected:
  std::size_t CountBytes(std::u16string_view chars) const override;
  std::size_t EncodeInto(std::u16string_view chars, std::uint8_t* out) const override;
  std::size_t CountChars(std::span<const std::uint8_t> bytes) const override;
  std::size_t DecodeInto(std::span<const std::uint8_t> bytes, char16_t* out) const override;

 private:
  bool bom_;
};

namespace Detail {

/// The body that the UTF-16 and UTF-32 encodings share: code units of a fixed width in
/// either byte order, with the byte-order mark as preamble or none.
class CALVARON_API UnitEncoding : public Encoding {
 public:
  ~UnitEncoding() override;
  /// Whether the most significant byte comes first.
  bool IsBigEndian() const noexcept { return bigEndian_; }
  std::u16string_view WebName() const override;
  std::u16string_view EncodingName() const override;
  int CodePage() const override;
  bool IsSingleByte() const override;
  std::span<const std::uint8_t> GetPreamble() const override;
  int GetMaxByteCount(int charCount) const override;
  int GetMaxCharCount(int byteCount) const override;
  std::unique_ptr<Decoder> GetDecoder() const override;
  std::unique_ptr<Encoder> GetEncoder() const override;

 protected:
  /// `unitBytes` is 2 (UTF-16) or 4 (UTF-32).
  UnitEncoding(int unitBytes, bool bigEndian, bool byteOrderMark) noexcept
      : unitBytes_(unitBytes), bigEndian_(bigEndian), bom_(byteOrderMark) {}
  std::size_t CountBytes(std::u16string_view chars) const override;
  std::size_t EncodeInto(std::u16string_view chars, std::uint8_t* out) const override;
  std::size_t CountChars(std::span<const std::uint8_t> bytes) const override;
  std::size_t DecodeInto(std::span<const std::uint8_t> bytes, char16_t* out) const override;

 private:
  int unitBytes_;
  bool bigEndian_;
  bool bom_;
};

/// The body that ASCII and ISO-8859-1 share: one byte per character, the characters
/// below a limit, `?` for the others, no preamble.
class CALVARON_API SingleByteEncoding : public Encoding {
 public:
  ~SingleByteEncoding() override;
  std::u16string_view WebName() const override;
  std::u16string_view EncodingName() const override;
  int CodePage() const override;
  bool IsSingleByte() const override;
  std::span<const std::uint8_t> GetPreamble() const override;
  int GetMaxByteCount(int charCount) const override;
  int GetMaxCharCount(int byteCount) const override;
  std::unique_ptr<Decoder> GetDecoder() const override;
  std::unique_ptr<Encoder> GetEncoder() const override;

 protected:
  /// `limit` is 0x80 (ASCII) or 0x100 (ISO-8859-1).
  explicit SingleByteEncoding(char32_t limit) noexcept : limit_(limit) {}
  std::size_t CountBytes(std::u16string_view chars) const override;
  std::size_t EncodeInto(std::u16string_view chars, std::uint8_t* out) const override;
  std::size_t CountChars(std::span<const std::uint8_t> bytes) const override;
  std::size_t DecodeInto(std::span<const std::uint8_t> bytes, char16_t* out) const override;

 private:
  char32_t limit_;
};

}  // namespace Detail

/// UTF-16 in either byte order. A trailing odd byte decodes as U+FFFD.
class CALVARON_API Utf16Encoding final : public Detail::UnitEncoding {
 public:
  /// UTF-16, most significant byte first when `bigEndian`; the preamble is the
  /// byte-order mark when `byteOrderMark` is true.
  explicit Utf16Encoding(bool bigEndian = false, bool byteOrderMark = true) noexcept
      : UnitEncoding(2, bigEndian, byteOrderMark) {}
  ~Utf16Encoding() override;
};

/// UTF-32 in either byte order. Values above U+10FFFF and surrogate values decode as
/// U+FFFD, as does a trailing incomplete unit.
class CALVARON_API Utf32Encoding final : public Detail::UnitEncoding {
 public:
  /// UTF-32, most significant byte first when `bigEndian`; the preamble is the
  /// byte-order mark when `byteOrderMark` is true.
  explicit Utf32Encoding(bool bigEndian = false, bool byteOrderMark = true) noexcept
      : UnitEncoding(4, bigEndian, byteOrderMark) {}
  ~Utf32Encoding() override;
};

/// 7-bit ASCII. A character above U+007F (a surrogate pair counts as one) encodes as
/// `?`; a byte above 7F decodes as U+FFFD. No preamble.
class CALVARON_API AsciiEncoding final : public Detail::SingleByteEncoding {
 public:
  AsciiEncoding() noexcept : SingleByteEncoding(0x80) {}
  ~AsciiEncoding() override;
};

/// ISO-8859-1: each byte is the character of the same value. A character above U+00FF
/// (a surrogate pair counts as one) encodes as `?`. No preamble.
class CALVARON_API Latin1Encoding final : public Detail::SingleByteEncoding {
 public:
  Latin1Encoding() noexcept : SingleByteEncoding(0x100) {}
  ~Latin1Encoding() override;
};

}  // namespace Calvaron::Framework::IO
