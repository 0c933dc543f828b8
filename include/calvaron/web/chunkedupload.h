/// @file
/// `ChunkedUpload`: one file sent as a multipart/form-data POST, one chunk per call, so
/// that a caller can show progress between chunks.
///
/// @code
/// Calvaron::Web::ChunkedUpload upload(u"https://example.org/upload");
/// upload.Prepare(u"report.pdf", std::make_shared<IO::FileStream>(path, IO::FileMode::Open,
///                IO::FileAccess::Read), {{u"folder", u"inbox"}}, u"file", u"application/pdf");
/// while (upload.SendNextChunk()) progress.SetValue(upload.PercentSent());
/// std::u16string answer = upload.GetResponseText();
/// // or, for a service that answers in XML:
/// //   auto reader = upload.GetResponseXml();
/// //   reader->MoveToContent();  // on the root element
/// @endcode
///
/// Every chunk goes straight to the connection; nothing is collected in memory beyond
/// the part headers. Used by one thread at a time.
#pragma once

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/http.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/xml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Web {

/// A file upload sent chunk by chunk: constructed, prepared (`Prepare`, which opens the
/// request body), sending (`SendNextChunk` until it returns false), answered
/// (`GetResponseText` or `GetResponseXml`).
class CALVARON_API ChunkedUpload : public Framework::IDisposable {
 public:
  /// The smallest chunk size `OpenRequest` chooses.
  static constexpr int MinimumChunkSize = 65536;

  /// A POST request for `url` without a total time-out. FormatException for a text that
  /// is not an absolute URL, NotSupportedException for a scheme other than http(s).
  explicit ChunkedUpload(std::u16string_view url);
  /// Closes the request stream if it is open.
  ~ChunkedUpload() override;
  ChunkedUpload(const ChunkedUpload&) = delete;
  ChunkedUpload& operator=(const ChunkedUpload&) = delete;

  /// The request sent; replace it before `Prepare` to set other options.
  const std::shared_ptr<Framework::HttpRequest>& Request() const noexcept { return request_; }
  /// Null raises ArgumentNullException; InvalidOperationException once the request
  /// stream is open.
  void SetRequest(std::shared_ptr<Framework::HttpRequest> value);

  /// The bytes sent before the file data.
  const std::vector<std::uint8_t>& Header() const noexcept { return header_; }
  void SetHeader(std::vector<std::uint8_t> value);
  /// The bytes sent after the file data.
  const std::vector<std::uint8_t>& Footer() const noexcept { return footer_; }
  void SetFooter(std::vector<std::uint8_t> value);
  /// The stream of the file data (owned); its length must be known.
  const std::shared_ptr<Framework::IO::Stream>& DataStream() const noexcept { return data_; }
  /// ArgumentException for a stream that cannot be read or cannot tell its length;
  /// InvalidOperationException once the request stream is open.
  void SetDataStream(std::shared_ptr<Framework::IO::Stream> value);
  /// The request body stream once `OpenRequest` opened it, else null.
  const std::shared_ptr<Framework::IO::Stream>& RequestStream() const noexcept {
    return requestStream_;
  }

  /// The most bytes one `SendNextChunk` sends. Below 1 raises
  /// ArgumentOutOfRangeException.
  int ChunkSize() const noexcept { return chunkSize_; }
  void SetChunkSize(int value);
  /// The bytes sent so far.
  std::int64_t Position() const noexcept { return position_; }
  /// Header, data (from the stream's position) and footer lengths together.
  std::int64_t TotalLength() const;

  /// Builds `Header` and `Footer` for a multipart/form-data body with a random boundary:
  /// the `formFields` in order, then the file part named `fieldName` carrying
  /// `fileName` and `contentType`; then takes `dataStream` and calls `OpenRequest`.
  /// Names go into the part headers with `"`, CR, LF and NUL escaped as %22, %0D, %0A
  /// and %00.
  /// A null stream raises ArgumentNullException; a content type holding CR, LF or NUL
  /// ArgumentException; other errors as `SetDataStream` and `OpenRequest`.
  void Prepare(std::u16string_view fileName, std::shared_ptr<Framework::IO::Stream> dataStream,
               const std::vector<std::pair<std::u16string, std::u16string>>& formFields,
               std::u16string_view fieldName,
               std::u16string_view contentType = u"application/octet-stream");
  /// Sets the content length to `TotalLength()`, turns keep-alive off, opens the
  /// request stream (the connection is made with the first chunk) and sets `ChunkSize`
  /// to the larger of the data length / 100 and `MinimumChunkSize`.
  /// InvalidOperationException without a data stream or when opened already.
  void OpenRequest();
  /// Sends the next chunk (never spanning header, data and footer) and returns whether
  /// bytes remain. InvalidOperationException before `OpenRequest`; EndOfStreamException
  /// when the data stream ends before its length, saying how many bytes were missing;
  /// WebException for connection failures.
  bool SendNextChunk();
  /// Position × 100 / TotalLength, rounded down. DivideByZeroException when the total
  /// length is 0.
  int PercentSent() const;

  /// Completes the body, requests the response and returns its body as text in
  /// `encoding`, unless a byte-order mark names another; the response is closed.
  /// InvalidOperationException while bytes remain to be sent; WebException as
  /// `HttpRequest::GetResponse`.
  std::u16string GetResponseText(const Framework::IO::Encoding& encoding);
  /// As above with the charset of the response's Content-Type, or UTF-8.
  std::u16string GetResponseText();
  /// Completes the body and returns the response, read as `GetResponseText()` does, as a
  /// parsed XML document: a reader standing before its first node. The whole document is
  /// checked first, so a body that is not well-formed XML (or holds no element, or a
  /// document type declaration that `settings` refuses) raises `XmlException` here and
  /// not half-way through the caller's reading. The reader holds its own copy of the
  /// text and does not depend on the upload. Other errors as `GetResponseText()`.
  std::unique_ptr<Framework::XmlReader> GetResponseXml(
      const Framework::XmlReaderSettings& settings = {});

  /// Closes the request stream if it is open and releases the data stream. A second
  /// call does nothing.
  void Dispose() override;

 private:
  void ThrowIfOpen() const;
  std::shared_ptr<Framework::HttpResponse> FinishAndRespond();

  std::shared_ptr<Framework::HttpRequest> request_;
  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> footer_;
  std::shared_ptr<Framework::IO::Stream> data_;
  std::int64_t dataLength_ = 0;
  std::shared_ptr<Framework::IO::Stream> requestStream_;
  std::int64_t position_ = 0;
  int chunkSize_ = MinimumChunkSize;
  std::vector<std::uint8_t> block_;
};

}  // namespace Calvaron::Web
