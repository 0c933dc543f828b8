#include <calvaron/web/formpost.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <utility>

#include "webtextsafety.h"

namespace Calvaron::Net::HttpPost {

using namespace Calvaron::Framework;
using IO::Stream;
using Web::Detail::EscapeDispositionName;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kWriteBlock = 64 * 1024;

// The escaping of the URL-encoded body: unreserved characters of RFC 3986 and
// ! * ' ( ) stay, every other byte of the UTF-8 form becomes %XX.
void AppendFormEscaped(std::vector<std::uint8_t>& out, std::u16string_view text) {
  // The bytes are taken as unsigned so that the shift gives an index from 0 to 15: the byte C3
  // yields %C3. A space becomes %20, not a plus sign, so a b&c is written as a%20b%26c.
  for (unsigned char c : ToUtf8(text)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(static_cast<std::uint8_t>(kHexDigits[c >> 4]));
      out.push_back(static_cast<std::uint8_t>(kHexDigits[c & 0x0F]));
    }
  }
}

std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
  // Compares before adding, since signed overflow is undefined. This needs a to be zero or more,
  // or the subtraction itself could overflow; MultipartLength starts at 0 and adds only lengths
  // that are not negative.
  if (b > std::numeric_limits<std::int64_t>::max() - a) {
    throw OverflowException(u"The form body is longer than 2^63 bytes.");
  }
  return a + b;
}

bool IsBoundaryChar(char16_t c) noexcept {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         std::u16string_view(u"'()+_,-./:=? ").find(c) != std::u16string_view::npos;
}

void ValidateBoundary(std::u16string_view boundary) {
  // A boundary holds 1 to 70 characters of the multipart set; a space is allowed inside but not at
  // the end.
  if (boundary.empty() || boundary.size() > 70 || boundary.back() == u' ' ||
      !std::all_of(boundary.begin(), boundary.end(), IsBoundaryChar)) {
    throw ArgumentException(u"The text is not a valid multipart boundary.", u"boundary");
  }
}

// Sixteen random bytes become 32 hex digits after a 24-character prefix, 56 characters in all and
// within the limit of 70. Randomness makes it very unlikely that a file contains the delimiter by
// chance, which would end its part early.
std::u16string MakeBoundary() {
  std::array<unsigned char, 16> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    throw CryptographicException(u"No random bytes were available for the multipart boundary.");
  }
  std::u16string boundary = u"----CalvaronFormBoundary";
  for (unsigned char b : random) {
    boundary += static_cast<char16_t>(kHexDigits[b >> 4]);
    boundary += static_cast<char16_t>(kHexDigits[b & 0x0F]);
  }
  return boundary;
}

// Collects small pieces of the body and hands them on in large blocks, so the HTTP
// client is not driven once per header line.
class BodyWriter {
 public:
  explicit BodyWriter(Stream& target) : target_(target) { buffer_.reserve(kWriteBlock); }
  void Write(std::span<const std::uint8_t> bytes) {
    // Older bytes have to leave before a new piece that does not fit, or the order of the body
    // would change. With 65,000 bytes held, a piece of 1,000 would pass 65,536, so the 65,000 go
    // out and the buffer then holds 1,000.
    if (buffer_.size() + bytes.size() > kWriteBlock) Flush();
    // A piece of a full block or more goes straight to the target; the buffer is empty by now.
    if (bytes.size() >= kWriteBlock) {
      target_.Write(bytes);
    } else {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
  }
  void Write(std::string_view text) {
    Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // The class has no flushing destructor, so the owner must call this after the last write or the
  // tail of the body is lost.
  void Flush() {
    if (buffer_.empty()) return;
    target_.Write(buffer_);
    buffer_.clear();
  }

 private:
  Stream& target_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

namespace Detail {

// One field of the form: its name, the bytes of its part headers after the name, and
// its data.
class FormField {
 public:
  explicit FormField(std::u16string name) : name_(std::move(name)) {}
  virtual ~FormField() = default;
  FormField(const FormField&) = delete;
  FormField& operator=(const FormField&) = delete;

  const std::u16string& Name() const noexcept { return name_; }
  virtual bool IsFile() const noexcept { return false; }
  // The data's length, or -1 when it cannot be known in advance.
  virtual std::int64_t DataLength() const = 0;
  virtual void WriteData(BodyWriter& writer) = 0;
  virtual void Dispose() noexcept {}

  // Content-Disposition with the name, then the field's own header lines and the empty
  // line that ends the part's headers.
  const std::string& PartHeader() {
    // Built once and kept, so the bytes measured for Content-Length are the same bytes written
    // later.
    if (!header_) {
      header_ = "Content-Disposition: form-data; name=\"" + EscapeDispositionName(name_) + "\"" +
                HeaderTail() + "\r\n\r\n";
    }
    return *header_;
  }

 protected:
  // Starts right after the closing quote of the name; an override adds parameters or header lines
  // but no final line break, which PartHeader appends.
  virtual std::string HeaderTail() const { return {}; }

 private:
  std::u16string name_;
  std::optional<std::string> header_;
};

namespace {

class TextFormField final : public FormField {
 public:
  TextFormField(std::u16string name, std::u16string_view value)
      : FormField(std::move(name)), value_(value), bytes_(ToUtf8(value)) {}
  const std::u16string& Value() const noexcept { return value_; }
  std::int64_t DataLength() const override { return static_cast<std::int64_t>(bytes_.size()); }
  void WriteData(BodyWriter& writer) override { writer.Write(bytes_); }

 private:
  std::u16string value_;
  // The UTF-8 form, kept because the multipart length counts bytes, not UTF-16 units: the euro
  // sign is one unit but three bytes.
  std::string bytes_;
};

class FileFormField final : public FormField {
 public:
  FileFormField(std::u16string name, std::shared_ptr<Stream> stream, std::u16string_view fileName,
                std::u16string_view contentType)
      : FormField(std::move(name)),
        stream_(std::move(stream)),
        fileName_(fileName),
        contentType_(contentType) {}
  ~FileFormField() override { Dispose(); }

  bool IsFile() const noexcept override { return true; }

  std::int64_t DataLength() const override {
    if (!stream_) throw ObjectDisposedException(u"FormPostRequest", u"The file field was sent or disposed.");
    // The -1 travels up through MultipartLength, which then returns -1 for the whole form.
    if (!stream_->CanSeek()) return -1;
    // Counted from the current position, which is where the data is read from.
    return std::max<std::int64_t>(stream_->Length() - stream_->Position(), 0);
  }

  void WriteData(BodyWriter& writer) override {
    if (!stream_) throw ObjectDisposedException(u"FormPostRequest", u"The file field was sent or disposed.");
    // The stream is copied block by block until Read returns 0, so a large file is not held in
    // memory whole.
    std::vector<std::uint8_t> block(kWriteBlock);
    while (const int n = stream_->Read(block)) writer.Write(std::span(block).first(static_cast<std::size_t>(n)));
  }

  void Dispose() noexcept override {
    if (!stream_) return;
    // Moved out first, so a repeated call, such as the one from the destructor after sending,
    // returns at once.
    auto stream = std::move(stream_);
    try {
      stream->Close();
    } catch (...) {  // a read-only source has nothing to lose on close
    }
  }

 protected:
  std::string HeaderTail() const override {
    return "; filename=\"" + EscapeDispositionName(fileName_) + "\"\r\nContent-Type: " + ToUtf8(contentType_);
  }

 private:
  std::shared_ptr<Stream> stream_;
  std::u16string fileName_;
  std::u16string contentType_;
};

}  // namespace
}  // namespace Detail

// ---------------------------------------------------------------------------------------

std::u16string FormPostRequest::DefaultUserAgent() {
  return std::u16string(u"Calvaron.Framework/") + CALVARON_VERSION_STRING;
}

FormPostRequest::FormPostRequest(std::u16string_view url) : FormPostRequest(Uri(url)) {}

FormPostRequest::FormPostRequest(const Uri& uri) : request_(std::make_shared<HttpRequest>(uri)) {
  request_->SetUserAgent(DefaultUserAgent());
}

FormPostRequest::FormPostRequest(std::shared_ptr<HttpRequest> request) : request_(std::move(request)) {
  if (!request_) throw ArgumentNullException(u"request");
}

FormPostRequest::~FormPostRequest() { Dispose(); }

void FormPostRequest::CheckNewField(std::u16string_view name) const {
  if (sent_ || disposed_) throw InvalidOperationException(u"The form has been sent or disposed.");
  for (const auto& field : fields_) {
    if (field->Name() == name) {
      throw ArgumentException(
          u"The form has a field named " + Framework::Detail::QuotedForMessage(name) + u" already.",
          u"name");
    }
  }
}

void FormPostRequest::AddField(std::u16string_view name, std::u16string_view value) {
  CheckNewField(name);
  fields_.push_back(std::make_unique<Detail::TextFormField>(std::u16string(name), value));
}

void FormPostRequest::AddField(std::u16string_view name, int value) { AddField(name, ToText(value)); }

void FormPostRequest::AddFile(std::u16string_view name, std::shared_ptr<Stream> stream,
                              std::u16string_view fileName, std::u16string_view contentType) {
  if (!stream) throw ArgumentNullException(u"stream");
  if (!stream->CanRead()) throw ArgumentException(u"The file stream must be readable.", u"stream");
  HttpHeaders::ValidateValue(contentType, u"contentType");
  CheckNewField(name);
  fields_.push_back(
      std::make_unique<Detail::FileFormField>(std::u16string(name), std::move(stream), fileName, contentType));
}

void FormPostRequest::AddFile(std::u16string_view name, std::shared_ptr<Stream> stream) {
  AddFile(name, std::move(stream), std::u16string(name) + std::u16string(DefaultFileNameSuffix));
}

void FormPostRequest::AddFile(std::u16string_view name, std::u16string_view path) {
  // Only the part after the last slash is sent as the file name: /tmp/a.txt gives a.txt, and a
  // path without a slash is used whole.
  const auto slash = path.find_last_of(u'/');
  AddFile(name, path, slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

void FormPostRequest::AddFile(std::u16string_view name, std::u16string_view path,
                              std::u16string_view fileName, std::u16string_view contentType) {
  HttpHeaders::ValidateValue(contentType, u"contentType");
  // Checked before the file is opened, so a refused field opens nothing.
  CheckNewField(name);
  auto stream = std::make_shared<IO::FileStream>(path, IO::FileMode::Open, IO::FileAccess::Read,
                                                 IO::FileShare::Read);
  fields_.push_back(
      std::make_unique<Detail::FileFormField>(std::u16string(name), std::move(stream), fileName, contentType));
}

std::shared_ptr<HttpResponse> FormPostRequest::Send() {
  // One file is enough to need multipart; a form of text alone, or without fields, goes
  // URL-encoded.
  const bool anyFile = std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->IsFile(); });
  return Send(anyFile ? PostMethod::Multipart : PostMethod::UrlEncoded);
}

std::shared_ptr<HttpResponse> FormPostRequest::Send(PostMethod method) {
  if (method != PostMethod::UrlEncoded && method != PostMethod::Multipart) {
    throw ArgumentException(u"The value is not a PostMethod.", u"method");
  }
  if (sent_) throw InvalidOperationException(u"The form has been sent already.");
  if (disposed_) throw ObjectDisposedException(u"FormPostRequest");
  if (method == PostMethod::UrlEncoded) {
    if (std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->IsFile(); })) {
      throw NotSupportedException(u"A URL-encoded form cannot carry files; send it as multipart.");
    }
    return SendUrlEncoded();
  }
  return SendMultipart();
}

std::shared_ptr<HttpResponse> FormPostRequest::SendUrlEncoded() {
  std::vector<std::uint8_t> body;
  bool first = true;
  for (const auto& field : fields_) {
    if (!first) body.push_back('&');
    first = false;
    AppendFormEscaped(body, field->Name());
    body.push_back('=');
    // The cast holds because Send has refused forms with file fields, and text fields are the only
    // other kind.
    AppendFormEscaped(body, static_cast<const Detail::TextFormField&>(*field).Value());
  }
  request_->SetMethod(u"POST");
  request_->SetContentType(u"application/x-www-form-urlencoded");
  request_->SetContentLength(static_cast<std::int64_t>(body.size()));
  // Set before the request stream is asked for, so a failed attempt cannot be repeated with this
  // object.
  sent_ = true;
  if (!body.empty()) request_->GetRequestStream()->Write(body);
  Dispose();
  return request_->GetResponse();
}

std::int64_t FormPostRequest::MultipartLength(std::u16string_view boundary) const {
  ValidateBoundary(boundary);
  // With the 56-character boundary from MakeBoundary a delimiter is 60 bytes. A form with one text
  // field a = hi takes 62 for the delimiter line, 44 for the part headers, 2 for the data and 62
  // for the closing delimiter, 170 in all.
  const auto delimiter = static_cast<std::int64_t>(4 + ToUtf8(boundary).size());  // CR LF - - boundary
  std::int64_t total = 0;
  for (const auto& field : fields_) {
    const std::int64_t data = field->DataLength();
    if (data < 0) return -1;
    // The delimiter line ends with CR LF before the part's headers.
    total = CheckedAdd(total, delimiter + 2);
    total = CheckedAdd(total, static_cast<std::int64_t>(field->PartHeader().size()));
    total = CheckedAdd(total, data);
  }
  return CheckedAdd(total, delimiter + 2);  // the closing delimiter with its two hyphens
}

std::shared_ptr<HttpResponse> FormPostRequest::SendMultipart() {
  std::u16string boundary = MakeBoundary();
  const std::int64_t length = MultipartLength(boundary);
  const std::string delimiter = "\r\n--" + ToUtf8(boundary);
  request_->SetMethod(u"POST");
  request_->SetContentType(u"multipart/form-data; boundary=" + boundary);
  request_->SetContentLength(length);
  boundary_ = std::move(boundary);
  sent_ = true;
  auto body = request_->GetRequestStream();
  BodyWriter writer(*body);
  for (const auto& field : fields_) {
    // What is written here has to match MultipartLength piece for piece, including the line break
    // before the first delimiter.
    writer.Write(delimiter);
    writer.Write("\r\n");
    writer.Write(field->PartHeader());
    field->WriteData(writer);
  }
  writer.Write(delimiter);
  writer.Write("--");
  writer.Flush();
  // The body is complete, so the file streams can be closed before the wait for the response.
  Dispose();
  return request_->GetResponse();
}

void FormPostRequest::Dispose() {
  for (auto& field : fields_) field->Dispose();
  // A form disposed after sending stays marked as sent only, so a second Send reports that it was
  // sent; one disposed unsent is refused as disposed. The fields stay in the list with their
  // streams closed.
  disposed_ = disposed_ || !sent_;
}

// ---------------------------------------------------------------------------------------

StreamBuffer::StreamBuffer(std::shared_ptr<IO::Stream> stream) : Stream(std::move(stream)) {
  if (!Stream) throw ArgumentNullException(u"stream");
  if (Stream->CanSeek()) {
    // Reading starts at the current position: a length of 10 at position 4 gives a buffer of 6
    // bytes.
    const std::int64_t left = std::max<std::int64_t>(Stream->Length() - Stream->Position(), 0);
    if (left > INT_MAX) throw OverflowException(u"The stream is too long for one buffer.");
    Buffer.resize(static_cast<std::size_t>(left));
    std::size_t filled = 0;
    while (filled < Buffer.size()) {
      const int n = Stream->Read(std::span(Buffer).subspan(filled));
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    // A stream that ended early gives what it had, not zeros in place of the rest.
    Buffer.resize(filled);
    return;
  }
  // Without a known length the data is collected in 16 KiB blocks, and the size is checked before
  // each one is appended so that Buffer stays within INT_MAX.
  std::array<std::uint8_t, 16384> block{};
  while (const int n = Stream->Read(block)) {
    if (Buffer.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(INT_MAX)) {
      throw OverflowException(u"The stream is too long for one buffer.");
    }
    Buffer.insert(Buffer.end(), block.begin(), block.begin() + n);
  }
}

StreamBuffer::~StreamBuffer() {
  try {
    Dispose();
  } catch (...) {  // a destructor cannot report the close error; Dispose() can
  }
}

void StreamBuffer::Dispose() {
  Buffer.clear();
  Buffer.shrink_to_fit();
  // The member is emptied before Close, so the stream is given up even if closing throws, and a
  // second call has nothing left to close.
  if (auto stream = std::move(Stream)) {
    Stream.reset();
    stream->Close();
  }
}

}  // namespace Calvaron::Net::HttpPost
