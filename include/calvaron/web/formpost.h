/// @file
/// HTTP form posts (namespace `Calvaron::Net::HttpPost`): `FormPostRequest` collects text
/// fields and files and posts them as `application/x-www-form-urlencoded` or
/// `multipart/form-data`; `StreamBuffer` reads a whole stream into memory.
///
/// @code
/// using namespace Calvaron::Net::HttpPost;
/// FormPostRequest post(u"https://example.org/upload");
/// post.Request()->SetTimeout(TimeSpan::FromSeconds(30));   // any request setting
/// post.AddField(u"title", u"Holiday");
/// post.AddField(u"count", 3);
/// post.AddFile(u"photo", u"/home/me/beach.jpg");            // streamed, not loaded
/// auto response = post.Send();                             // multipart: a file is present
/// @endcode
///
/// Multipart bodies carry an exact Content-Length (unless a file stream cannot tell its
/// length; the body is then sent with chunked transfer coding), their boundary holds 128
/// random bits, and field and file names are written into the part headers with `"`, CR,
/// LF and NUL escaped as %22, %0D, %0A and %00, so no name can end its header, start
/// another or cut it short.
///
/// A `FormPostRequest` is used by one thread at a time and sends once.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/http.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Net::HttpPost {

/// The body format of a form post.
enum class PostMethod {
  UrlEncoded = 0,  ///< application/x-www-form-urlencoded; text fields only
  Multipart = 1,   ///< multipart/form-data; text fields and files
};

namespace Detail {
class FormField;
}

/// Collects form fields and posts them to a URL. Made on the stack or with
/// `std::make_shared`; owns the streams of its file fields until `Send` or `Dispose`.
class CALVARON_API FormPostRequest : public Framework::Object, public Framework::IDisposable {
 public:
  /// The content type of files added without one.
  static constexpr std::u16string_view DefaultFileContentType = u"application/octet-stream";
  /// The suffix of the file name that `AddFile(name, stream)` sends.
  static constexpr std::u16string_view DefaultFileNameSuffix = u".dat";

  /// The User-Agent text the URL constructors set ("Calvaron.Framework/<version>").
  static std::u16string DefaultUserAgent();

  /// A post to `url`. A text that is not an absolute URL raises FormatException, a
  /// scheme other than http or https NotSupportedException.
  explicit FormPostRequest(std::u16string_view url);
  /// A post to `uri` with the library's User-Agent; NotSupportedException unless the
  /// scheme is http or https.
  explicit FormPostRequest(const Framework::Uri& uri);
  /// A post through the caller's request, used as it is (no User-Agent is set). Null
  /// raises ArgumentNullException.
  explicit FormPostRequest(std::shared_ptr<Framework::HttpRequest> request);
  /// Closes the streams of file fields not sent yet.
  ~FormPostRequest() override;
  FormPostRequest(const FormPostRequest&) = delete;
  FormPostRequest& operator=(const FormPostRequest&) = delete;

  /// The request that will be sent: set headers, time-outs or cookies on it before
  /// `Send`. Method, Content-Type and Content-Length are set by `Send`.
  const std::shared_ptr<Framework::HttpRequest>& Request() const noexcept { return request_; }

  /// Adds a text field. A name already present (compared ordinally) raises
  /// ArgumentException; names differing in case are different fields.
  /// InvalidOperationException after `Send` or `Dispose`.
  void AddField(std::u16string_view name, std::u16string_view value);
  /// Adds a text field with `value` in decimal ("-5").
  void AddField(std::u16string_view name, int value);

  /// Adds a file field that takes ownership of `stream` and sends it from its current
  /// position to its end as `fileName` with `contentType`. A null stream raises
  /// ArgumentNullException, a stream that cannot be read ArgumentException, a content
  /// type holding CR, LF or NUL ArgumentException, a duplicate name ArgumentException;
  /// on any error the stream is left as it was (not owned, not closed).
  void AddFile(std::u16string_view name, std::shared_ptr<Framework::IO::Stream> stream,
               std::u16string_view fileName,
               std::u16string_view contentType = DefaultFileContentType);
  /// As above, sent as the field name followed by `DefaultFileNameSuffix`.
  void AddFile(std::u16string_view name, std::shared_ptr<Framework::IO::Stream> stream);
  /// Adds the file at `path`, sent under the last component of the path. Errors as the
  /// next overload.
  void AddFile(std::u16string_view name, std::u16string_view path);
  /// Opens the file at `path` for reading (others may read it too) and adds it as
  /// `fileName`. A duplicate name raises ArgumentException before the file is opened; a
  /// missing file FileNotFoundException, other failures the file system's errors; then
  /// no field is added.
  void AddFile(std::u16string_view name, std::u16string_view path, std::u16string_view fileName,
               std::u16string_view contentType = DefaultFileContentType);

  /// The number of fields added.
  int FieldCount() const noexcept { return static_cast<int>(fields_.size()); }
  /// The multipart boundary of the last multipart `Send`, else the empty text.
  const std::u16string& Boundary() const noexcept { return boundary_; }

  /// Posts the fields: URL-encoded when all are text fields (also when there are
  /// none), otherwise multipart. Returns the response; see `Send(PostMethod)`.
  std::shared_ptr<Framework::HttpResponse> Send();
  /// Posts the fields in the given form and returns the response. `UrlEncoded` with a
  /// file field raises NotSupportedException and a value that is not a `PostMethod`
  /// ArgumentException, both before anything is sent. Errors of the HTTP client
  /// (WebException, the file streams' read errors) pass unchanged; the file streams are
  /// closed once the body has been written, whatever the response. A second `Send`
  /// raises InvalidOperationException.
  std::shared_ptr<Framework::HttpResponse> Send(PostMethod method);

  /// Closes the streams of every file field; the request is not touched. A second call
  /// does nothing.
  void Dispose() override;

  /// The exact length of the multipart body for the fields added so far and
  /// `boundary`, or -1 when a file stream cannot tell its length. The boundary must be a
  /// valid one (1 to 70 characters of the multipart boundary alphabet without a final
  /// space); ArgumentException otherwise.
  std::int64_t MultipartLength(std::u16string_view boundary) const;

 private:
  void CheckNewField(std::u16string_view name) const;
  std::shared_ptr<Framework::HttpResponse> SendUrlEncoded();
  std::shared_ptr<Framework::HttpResponse> SendMultipart();

  std::shared_ptr<Framework::HttpRequest> request_;
  std::vector<std::unique_ptr<Detail::FormField>> fields_;
  std::u16string boundary_;
  bool sent_ = false;
  bool disposed_ = false;
};

/// Reads a whole stream into memory: `Buffer` holds the bytes from the stream's
/// position at construction to its end, `Stream` the stream, which the buffer owns.
class CALVARON_API StreamBuffer : public Framework::IDisposable {
 public:
  /// Reads `stream` from its current position to its end. A null stream raises
  /// ArgumentNullException; more than `INT_MAX` bytes OverflowException; read errors
  /// of the stream propagate. A stream that ends before its reported length gives the
  /// bytes it had.
  explicit StreamBuffer(std::shared_ptr<Framework::IO::Stream> stream);
  ~StreamBuffer() override;
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  /// Clears `Buffer`, closes the stream and clears `Stream`. A second call does
  /// nothing. A close error of the stream propagates (the fields are cleared first).
  void Dispose() override;

  /// The bytes read.
  std::vector<std::uint8_t> Buffer;
  /// The stream read (owned), null after `Dispose`.
  std::shared_ptr<Framework::IO::Stream> Stream;
};

}  // namespace Calvaron::Net::HttpPost
