#include <calvaron/web/chunkedupload.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <climits>

#include "webtextsafety.h"

namespace Calvaron::Web {

using namespace Calvaron::Framework;
using Detail::EscapeDispositionName;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

ChunkedUpload::ChunkedUpload(std::u16string_view url)
    : request_(std::make_shared<HttpRequest>(url)) {
  request_->SetMethod(u"POST");
  request_->SetTimeout(TimeSpan::Zero());
}

// Destructors are noexcept by default, so an exception leaving this one would end the program.
ChunkedUpload::~ChunkedUpload() {
  try {
    Dispose();
  } catch (...) {  // closing the body of an unfinished upload has nothing to report
  }
}

// Content-Length is fixed on opening, so the setters that alter the body or the request call this
// before they assign.
void ChunkedUpload::ThrowIfOpen() const {
  if (requestStream_) throw InvalidOperationException(u"The upload's request has been opened.");
}

void ChunkedUpload::SetRequest(std::shared_ptr<HttpRequest> value) {
  if (!value) throw ArgumentNullException(u"value");
  ThrowIfOpen();
  request_ = std::move(value);
}

void ChunkedUpload::SetHeader(std::vector<std::uint8_t> value) {
  ThrowIfOpen();
  header_ = std::move(value);
}

void ChunkedUpload::SetFooter(std::vector<std::uint8_t> value) {
  ThrowIfOpen();
  footer_ = std::move(value);
}

void ChunkedUpload::SetDataStream(std::shared_ptr<IO::Stream> value) {
  if (value && (!value->CanRead() || !value->CanSeek())) {
    throw ArgumentException(u"The data stream must be readable and know its length.", u"value");
  }
  ThrowIfOpen();
  data_ = std::move(value);
  // Only the part from the current position on is uploaded: length 1000 at position 200 counts as
  // 800. A position past the end counts as 0.
  dataLength_ = data_ ? std::max<std::int64_t>(data_->Length() - data_->Position(), 0) : 0;
}

void ChunkedUpload::SetChunkSize(int value) {
  if (value < 1) throw ArgumentOutOfRangeException(u"value", u"The chunk size must be at least 1.");
  chunkSize_ = value;
}

std::int64_t ChunkedUpload::TotalLength() const {
  return static_cast<std::int64_t>(header_.size()) + dataLength_ +
         static_cast<std::int64_t>(footer_.size());
}

void ChunkedUpload::Prepare(
    std::u16string_view fileName, std::shared_ptr<IO::Stream> dataStream,
    const std::vector<std::pair<std::u16string, std::u16string>>& formFields,
    std::u16string_view fieldName, std::u16string_view contentType) {
  if (!dataStream) throw ArgumentNullException(u"dataStream");
  HttpHeaders::ValidateValue(contentType, u"contentType");
  ThrowIfOpen();
  // The same boundary has to appear in the content type, before each part and in the footer, or
  // the receiver cannot split the body.
  const std::u16string boundary = Guid::NewGuid().ToString();
  const std::string delimiter = "--" + ToUtf8(boundary) + "\r\n";
  std::string header;
  for (const auto& [name, value] : formFields) {
    header += delimiter;
    header +=
        "Content-Disposition: form-data; name=\"" + EscapeDispositionName(name) + "\"\r\n\r\n";
    header += ToUtf8(value) + "\r\n";
  }
  header += delimiter;
  header += "Content-Disposition: form-data; name=\"" + EscapeDispositionName(fieldName) +
            "\"; filename=\"" + EscapeDispositionName(fileName) + "\"\r\n";
  header += "Content-Type: " + ToUtf8(contentType) + "\r\n\r\n";

  request_->SetContentType(u"multipart/form-data; boundary=" + boundary);
  SetDataStream(std::move(dataStream));
  header_ = Bytes(header);
  // The leading line break separates the file's data from the closing delimiter; the two hyphens
  // after the boundary mark the end of the form.
  footer_ = Bytes("\r\n--" + ToUtf8(boundary) + "--\r\n");
  OpenRequest();
}

void ChunkedUpload::OpenRequest() {
  if (!data_) throw InvalidOperationException(u"The upload has no data stream.");
  ThrowIfOpen();
  // Set before the request stream is obtained, because in HTTP the headers come before the body.
  request_->SetContentLength(TotalLength());
  request_->SetKeepAlive(false);
  requestStream_ = request_->GetRequestStream();
  position_ = 0;
  // Aims at about a hundred chunks for large data: 500,000,000 bytes give 5,000,000 per chunk
  // unless MinimumChunkSize is larger. This replaces the current size, so a size of the caller's
  // own has to be set after opening.
  chunkSize_ =
      static_cast<int>(std::clamp<std::int64_t>(dataLength_ / 100, MinimumChunkSize, INT_MAX));
}

// Each call writes from one section only. With a chunk size of 1000, a header of 300, data of 2500
// and a footer of 60, the calls send 300, 1000, 1000, 500 and 60 bytes. The fifth returns false
// along with the last bytes, and further calls return false without writing.
bool ChunkedUpload::SendNextChunk() {
  if (!requestStream_) throw InvalidOperationException(u"The upload's request is not open.");
  const auto headerLength = static_cast<std::int64_t>(header_.size());
  const std::int64_t dataEnd = headerLength + dataLength_;
  const std::int64_t total = TotalLength();
  if (position_ >= total) return false;
  std::int64_t sent = 0;
  if (position_ < headerLength) {
    sent = std::min<std::int64_t>(chunkSize_, headerLength - position_);
    requestStream_->Write(std::span(header_).subspan(static_cast<std::size_t>(position_),
                                                     static_cast<std::size_t>(sent)));
  } else if (position_ < dataEnd) {
    sent = std::min<std::int64_t>(chunkSize_, dataEnd - position_);
    block_.resize(static_cast<std::size_t>(sent));
    std::size_t filled = 0;
    // Read may return fewer bytes than asked, so the block is filled before it is written. The end
    // of the stream here would leave the body shorter than the announced Content-Length.
    while (filled < block_.size()) {
      const int n = data_->Read(std::span(block_).subspan(filled));
      if (n == 0) {
        const std::int64_t missing = dataEnd - position_ - static_cast<std::int64_t>(filled);
        throw EndOfStreamException(u"The data stream ended " + ToText(missing) +
                                   u" bytes before its reported length.");
      }
      filled += static_cast<std::size_t>(n);
    }
    requestStream_->Write(block_);
  } else {
    sent = std::min<std::int64_t>(chunkSize_, total - position_);
    requestStream_->Write(std::span(footer_).subspan(static_cast<std::size_t>(position_ - dataEnd),
                                                     static_cast<std::size_t>(sent)));
  }
  // Moved only after the write has returned, so position_ does not count the bytes of a failed
  // write.
  position_ += sent;
  return position_ < total;
}

int ChunkedUpload::PercentSent() const {
  const std::int64_t total = TotalLength();
  if (total == 0)
    throw DivideByZeroException(u"The upload has nothing to send; no percentage exists.");
  // position <= total, so position * 100 only overflows for totals near 2^63 / 100.
  if (position_ > INT64_MAX / 100) return static_cast<int>(position_ / (total / 100));
  // Rounds down, so 2859 of 2860 bytes is still 99.
  return static_cast<int>(position_ * 100 / total);
}

std::shared_ptr<HttpResponse> ChunkedUpload::FinishAndRespond() {
  if (!requestStream_) throw InvalidOperationException(u"The upload's request is not open.");
  if (position_ < TotalLength())
    throw InvalidOperationException(u"The upload has bytes left to send.");
  requestStream_->Close();
  return request_->GetResponse();
}

std::u16string ChunkedUpload::GetResponseText(const IO::Encoding& encoding) {
  auto response = FinishAndRespond();
  const auto bytes = response->ReadAllBytes();
  response->Close();
  int preamble = 0;
  const IO::Encoding* detected = IO::Encoding::DetectByteOrderMark(bytes, preamble);
  // A byte order mark in the response outranks the caller's encoding, and its bytes are skipped
  // before decoding.
  return (detected ? *detected : encoding)
      .GetString(std::span(bytes).subspan(static_cast<std::size_t>(preamble)));
}

std::u16string ChunkedUpload::GetResponseText() {
  auto response = FinishAndRespond();
  std::u16string text = response->ReadAllText();
  response->Close();
  return text;
}

std::unique_ptr<XmlReader> ChunkedUpload::GetResponseXml(const XmlReaderSettings& settings) {
  const std::u16string text = GetResponseText();
  // The library has no document tree: the document is checked whole with one reader and
  // handed out as a second one, so that parse errors surface at this call.
  auto check = XmlReader::FromText(text, settings);
  bool hasElement = false;
  while (check->Read()) hasElement = hasElement || check->NodeType() == XmlNodeType::Element;
  if (!hasElement) {
    throw XmlException(u"The response holds no XML element.", check->LineNumber(),
                       check->LinePosition());
  }
  return XmlReader::FromText(text, settings);
}

void ChunkedUpload::Dispose() {
  // Both pointers are moved into locals first, so a second call finds null and closes nothing.
  auto stream = std::move(requestStream_);
  requestStream_.reset();
  auto data = std::move(data_);
  data_.reset();
  if (data) data->Close();
  if (stream) stream->Close();
}

}  // namespace Calvaron::Web
