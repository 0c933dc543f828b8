// The HTTP client over libcurl's multi interface. Each request owns one easy handle in
// a multi handle of its own and is driven from the caller's thread: a write to the
// request stream runs the transfer until curl has taken the bytes, a read from the
// response stream runs it until bytes have arrived. No thread is started and neither
// body is collected in memory; curl's read callback pauses while the caller has not
// written yet.
#include <calvaron/platform/http.h>

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace Calvaron::Framework {

namespace {

void EnsureCurlInitialised() {
  // curl_global_init is not safe to race with itself; a function-local static runs it
  // once.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  // The result is kept for the life of the process, so after one failed initialisation each later
  // call throws as well; nothing tries again.
  if (result != CURLE_OK) {
    throw InvalidOperationException(u"The HTTP library could not be initialised: " +
                                    FromUtf8(curl_easy_strerror(result)));
  }
}

// Accepts the characters HTTP allows in a token. A space, a colon, a quote and non-ASCII
// characters are refused, so a name that passes cannot end early when it is written in front of
// its colon.
constexpr bool IsTokenChar(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return true;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) != std::u16string_view::npos;
}

bool IsHttpToken(std::u16string_view text) noexcept {
  // The emptiness test is needed because all_of is true for an empty range, which would let an
  // empty header name or method through.
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// Folds the 26 ASCII letters by adding 32 ('A' is 65, 'a' is 97) and compares everything else
// exactly, so the result does not depend on a locale.
bool EqualsAsciiIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Strips spaces and tabs at both ends, but CR and LF at the end alone, because curl passes header
// lines with their line ending attached. A line that holds nothing else becomes empty, which is
// how OnHeaderLine recognises the end of a header block.
std::string_view TrimAscii(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Curl reads a time-out of 0 as "use the default" or "no limit", so a positive span must not round
// down to it: half a millisecond divides to 0 but has positive ticks and becomes 1. The upper
// clamp matters where long has 32 bits.
long ToCurlMilliseconds(TimeSpan value) noexcept {
  const std::int64_t ms = value.Ticks() / TimeSpan::TicksPerMillisecond;
  if (ms <= 0) return value.Ticks() > 0 ? 1 : 0;
  return ms > LONG_MAX ? LONG_MAX : static_cast<long>(ms);
}

// Also true for an empty value. Transfer uses it to pick the form in which curl sends a header
// without a value.
bool IsBlankHeaderValue(std::u16string_view value) noexcept {
  return std::all_of(value.begin(), value.end(),
                     [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// Owns one curl URL handle, hence no copying. The handle is null when curl could not allocate it,
// so callers test it before use.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  CurlUrl() = default;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  // Returns nothing when the part is absent from the URL or cannot be extracted. Curl allocates
  // the text it hands out, so it is copied into a std::string and then given back through
  // curl_free.
  std::optional<std::string> Get(CURLUPart part, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Messages

std::u16string Detail::QuotedForMessage(std::u16string_view text) {
  // The limit counts UTF-16 units of the input, not of the result, which escapes can lengthen. The
  // text a"b followed by CR comes out as "a\"b\r" within its quotes, so a message stays on one
  // line and shows where the quoted text ends.
  constexpr std::size_t limit = 64;
  std::u16string quoted = u"\"";
  for (const char16_t c : text.substr(0, limit)) {
    if (c == u'\r') {
      quoted += u"\\r";
    } else if (c == u'\n') {
      quoted += u"\\n";
    } else if (c == u'\\' || c == u'"') {
      quoted += u'\\';
      quoted += c;
    } else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
      // Six characters and the terminating NUL need 7 of the 8 bytes; a char16_t has at most four
      // hex digits, so the text cannot be cut.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      quoted += FromUtf8(buffer);
    } else {
      quoted += c;
    }
  }
  if (text.size() > limit) quoted += u"...";
  return quoted + u"\"";
}

// ---------------------------------------------------------------------------------------
// Uri

std::optional<Uri> Uri::TryCreate(std::u16string_view text) noexcept {
  // The function is noexcept, so whatever is thrown below, even a failed initialisation or
  // allocation, is turned into an empty result.
  try {
    for (char16_t c : text) {
      if (c <= u' ' || c == 0x7F) return std::nullopt;  // no spaces or control characters
    }
    EnsureCurlInitialised();
    CurlUrl url;
    if (url.handle == nullptr) return std::nullopt;
    const std::string utf8 = ToUtf8(text);
    // The flag lets curl parse schemes it cannot transfer, so a Uri is not limited to the web;
    // HttpRequest's constructor makes that check. No flag for guessing a scheme is passed, so text
    // without one is refused.
    if (curl_url_set(url.handle, CURLUPART_URL, utf8.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
      return std::nullopt;
    }
    Uri uri;
    auto full = url.Get(CURLUPART_URL);
    auto scheme = url.Get(CURLUPART_SCHEME);
    auto host = url.Get(CURLUPART_HOST);
    if (!full || !scheme) return std::nullopt;
    const bool web = *scheme == "http" || *scheme == "https";
    // Other schemes may lack a host, and theirs is stored as empty text; for http and https a
    // missing host makes the whole text invalid.
    if (web && (!host || host->empty())) return std::nullopt;
    if (!host) host = std::string();
    uri.text_ = FromUtf8(*full);
    uri.scheme_ = ToLowerInvariant(FromUtf8(*scheme));
    std::u16string h = FromUtf8(*host);
    // Curl returns an IPv6 host in brackets. They belong to the URL's syntax and not to the host,
    // so [::1] is stored as ::1.
    if (h.size() >= 2 && h.front() == u'[' && h.back() == u']') h = h.substr(1, h.size() - 2);
    uri.host_ = std::move(h);
    // With this flag curl supplies the scheme's default when the URL names no port, for example
    // 443 for https. For a scheme without a known default the call fails and port_ keeps its
    // initial value.
    if (auto port = url.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
      uri.port_ = static_cast<int>(std::strtol(port->c_str(), nullptr, 10));
    }
    // The fragment is left out, since it is not part of what a request asks for: a URL ending in
    // /a?b=1#c gives /a?b=1. The path is never empty, because a request line needs at least a
    // slash.
    std::u16string path = FromUtf8(url.Get(CURLUPART_PATH).value_or("/"));
    if (path.empty()) path = u"/";
    if (auto query = url.Get(CURLUPART_QUERY)) path += u"?" + FromUtf8(*query);
    uri.pathAndQuery_ = std::move(path);
    return uri;
  } catch (...) {
    return std::nullopt;
  }
}

Uri::Uri(std::u16string_view text) {
  auto parsed = TryCreate(text);
  if (!parsed)
    throw FormatException(u"The text is not an absolute URL: " + Detail::QuotedForMessage(text));
  *this = std::move(*parsed);
}

// ---------------------------------------------------------------------------------------
// HttpHeaders

void HttpHeaders::ValidateValue(std::u16string_view value, std::u16string_view paramName) {
  // The length 3 is given explicitly because the literal holds a NUL, at which the view would
  // otherwise end. CR or LF would end the header line early and let the rest of the value pass as
  // a line of its own; NUL would cut the C string that curl receives.
  if (value.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) {
    throw ArgumentException(u"A header value must not hold CR, LF or NUL.",
                            std::u16string(paramName));
  }
}

void HttpHeaders::ValidateName(std::u16string_view name, std::u16string_view paramName) {
  if (!IsHttpToken(name)) {
    throw ArgumentException(u"A header name must be a non-empty HTTP token.",
                            std::u16string(paramName));
  }
}

// Appends without looking for an existing line of the same name, so repeated headers keep their
// order and stay separate. Use Set to replace.
void HttpHeaders::Add(std::u16string_view name, std::u16string_view value) {
  ValidateName(name, u"name");
  ValidateValue(value, u"value");
  lines_.push_back({std::u16string(name), std::u16string(value)});
}

// Skips both checks. It serves lines received from a server, whose names need not be proper
// tokens; see OnHeaderLine.
void HttpHeaders::AddUnchecked(std::u16string name, std::u16string value) {
  lines_.push_back({std::move(name), std::move(value)});
}

// Leaves exactly one line with this name. The first match keeps its place and the spelling of its
// name, and later matches are erased: with A:1, B:2, a:3, setting A to 9 gives A:9, B:2.
void HttpHeaders::Set(std::u16string_view name, std::u16string_view value) {
  ValidateName(name, u"name");
  ValidateValue(value, u"value");
  auto first = std::find_if(lines_.begin(), lines_.end(), [&](const HttpHeader& line) {
    return EqualsAsciiIgnoreCase(line.Name, name);
  });
  if (first == lines_.end()) {
    lines_.push_back({std::u16string(name), std::u16string(value)});
    return;
  }
  // The search for duplicates starts after the line just updated; starting at it would erase the
  // new value too.
  first->Value = std::u16string(value);
  lines_.erase(std::remove_if(first + 1, lines_.end(),
                              [&](const HttpHeader& line) {
                                return EqualsAsciiIgnoreCase(line.Name, name);
                              }),
               lines_.end());
}

bool HttpHeaders::Remove(std::u16string_view name) {
  const auto before = lines_.size();
  std::erase_if(lines_, [&](const HttpHeader& line) { return EqualsAsciiIgnoreCase(line.Name, name); });
  return lines_.size() != before;
}

// Joins the values of all matching lines with a comma, in the order they were added, as HTTP
// permits for list headers. A present but empty header gives empty text, an absent one gives
// nothing. For Set-Cookie, whose values may hold commas themselves, GetValues keeps the lines
// apart.
std::optional<std::u16string> HttpHeaders::Get(std::u16string_view name) const {
  std::optional<std::u16string> result;
  for (const auto& line : lines_) {
    if (!EqualsAsciiIgnoreCase(line.Name, name)) continue;
    if (result) {
      *result += u", ";
      *result += line.Value;
    } else {
      result = line.Value;
    }
  }
  return result;
}

std::vector<std::u16string> HttpHeaders::GetValues(std::u16string_view name) const {
  std::vector<std::u16string> values;
  for (const auto& line : lines_) {
    if (EqualsAsciiIgnoreCase(line.Name, name)) values.push_back(line.Value);
  }
  return values;
}

bool HttpHeaders::Contains(std::u16string_view name) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const HttpHeader& line) { return EqualsAsciiIgnoreCase(line.Name, name); });
}

// ---------------------------------------------------------------------------------------
// CookieContainer

namespace Detail {

// A curl share handle holding the cookies, with one mutex for each kind of data curl
// locks, and a private easy handle through which the container adds and lists cookies.
class CookieShare {
 public:
  CookieShare() {
    EnsureCurlInitialised();
    share_ = curl_share_init();
    probe_ = curl_easy_init();
    if (share_ == nullptr || probe_ == nullptr) {
      Release();
      throw InvalidOperationException(u"The cookie store could not be created.");
    }
    // The lock functions and their user data are in place before the probe is attached, because
    // curl calls them from the moment handles use the share. The object's address is what they
    // receive, which is why the class cannot be copied.
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    // Cookies are the one kind of data shared: transfers that use the same container still have
    // their own connections and name lookups.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_easy_setopt(probe_, CURLOPT_SHARE, share_);
  }
  ~CookieShare() { Release(); }
  CookieShare(const CookieShare&) = delete;
  CookieShare& operator=(const CookieShare&) = delete;

  CURLSH* Handle() const noexcept { return share_; }

  // Runs `action` with the private easy handle, one caller at a time.
  template <class F>
  auto WithProbe(F&& action) {
    // An easy handle must not be used by two threads at once, hence this mutex beside those of the
    // share. It is taken before any of curl's locks, and it is not recursive: an action that
    // called WithProbe again would deadlock.
    std::lock_guard lock(probeMutex_);
    return action(probe_);
  }

 private:
  // Curl passes the access mode, but it is ignored: readers exclude each other as well. Locking
  // per kind of data is required because curl may hold the lock of one kind while it takes that of
  // another.
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieShare*>(self)->locks_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieShare*>(self)->locks_[Index(data)].unlock();
  }
  // Keeps the array access in range should the library pass a kind the headers did not know at
  // build time; such kinds share the first mutex.
  static std::size_t Index(curl_lock_data data) noexcept {
    const auto i = static_cast<std::size_t>(data);
    return i < CURL_LOCK_DATA_LAST ? i : 0;
  }
  void Release() noexcept {
    // The probe goes first, because curl refuses to clean up a share that an easy handle still
    // uses. The destructor calls this while the mutexes still exist, as cleaning up may call the
    // lock functions. Null checks let the constructor use it when just one handle was created.
    if (probe_ != nullptr) curl_easy_cleanup(probe_);
    if (share_ != nullptr) curl_share_cleanup(share_);
    probe_ = nullptr;
    share_ = nullptr;
  }

  CURLSH* share_ = nullptr;
  CURL* probe_ = nullptr;
  std::mutex probeMutex_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

}  // namespace Detail

CookieContainer::CookieContainer() : share_(std::make_unique<Detail::CookieShare>()) {}
// Defined here, where CookieShare is a complete type, because the unique_ptr must be able to
// delete it.
CookieContainer::~CookieContainer() = default;

// Hands the cookie to curl as one line of the Netscape cookie file format: domain, subdomain flag,
// path, secure flag, expiry, name and value, parted by tabs. The fields are checked first, since a
// tab or line break inside one would shift all those after it.
void CookieContainer::Add(const Cookie& cookie) {
  auto check = [](std::u16string_view field, std::u16string_view forbidden, const char16_t* name) {
    if (field.find_first_of(forbidden) != std::u16string_view::npos) {
      throw ArgumentException(u"The cookie's field holds a character it must not hold.", name);
    }
  };
  // The lengths are written out because each literal contains a NUL. A name is held to more than a
  // value: "=" would end it early, while a value may contain "=" and spaces.
  static constexpr std::u16string_view kControls(u"\t\r\n\0", 4);
  static constexpr std::u16string_view kNameForbidden(u"\t\r\n\0;= ", 7);
  static constexpr std::u16string_view kValueForbidden(u"\t\r\n\0;", 5);
  if (cookie.Name.empty()) throw ArgumentException(u"A cookie needs a name.", u"cookie");
  if (cookie.Domain.empty() || cookie.Domain == u".") {
    throw ArgumentException(u"A cookie needs a domain.", u"cookie");
  }
  check(cookie.Name, kNameForbidden, u"cookie.Name");
  check(cookie.Value, kValueForbidden, u"cookie.Value");
  check(cookie.Domain, kControls, u"cookie.Domain");
  check(cookie.Path, kControls, u"cookie.Path");
  // A leading dot in the domain is what asks for the cookie to go to subdomains as well; without
  // it the cookie is for that host alone.
  const bool subdomains = cookie.Domain.front() == u'.';
  std::string line = cookie.HttpOnly ? "#HttpOnly_" : "";
  line += ToUtf8(cookie.Domain);
  line += subdomains ? "\tTRUE\t" : "\tFALSE\t";
  line += cookie.Path.empty() ? std::string("/") : ToUtf8(cookie.Path);
  line += cookie.Secure ? "\tTRUE\t" : "\tFALSE\t";
  // An expiry of 0 marks a session cookie in this format, so a real expiry at or before 1970 is
  // raised to 1. It then still counts as long past instead of turning into a cookie that lasts for
  // the session.
  line += std::to_string(cookie.Expires ? std::max<std::int64_t>(cookie.Expires->ToUnixTimeSeconds(), 1) : 0);
  line += '\t' + ToUtf8(cookie.Name) + '\t' + ToUtf8(cookie.Value);
  share_->WithProbe([&](CURL* probe) { curl_easy_setopt(probe, CURLOPT_COOKIELIST, line.c_str()); });
}

// Takes curl's list in the same seven-field format that Add writes and parses it back. The cookies
// returned are copies; changing them does not change the container.
std::vector<Cookie> CookieContainer::GetCookies() const {
  std::vector<Cookie> cookies;
  share_->WithProbe([&](CURL* probe) {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      std::string_view line(item->data);
      std::array<std::string_view, 7> fields{};
      std::size_t count = 0;
      // Six tabs are split off and whatever follows is the value, which may be empty. A line with
      // fewer tabs is not a complete cookie and is skipped.
      while (count < 6) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        fields[count++] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
      }
      if (count != 6) continue;
      fields[6] = line;
      Cookie cookie;
      std::string_view domain = fields[0];
      constexpr std::string_view kHttpOnly = "#HttpOnly_";
      // The HttpOnly mark is a prefix of the domain field, not a field of its own, so it is
      // removed before the domain is stored.
      if (domain.substr(0, kHttpOnly.size()) == kHttpOnly) {
        cookie.HttpOnly = true;
        domain.remove_prefix(kHttpOnly.size());
      }
      cookie.Domain = FromUtf8(domain);
      cookie.Path = FromUtf8(fields[2]);
      cookie.Secure = fields[3] == "TRUE";
      const std::int64_t expires = std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
      // Zero leaves Expires empty, which means a session cookie and mirrors what Add writes.
      if (expires > 0) {
        try {
          cookie.Expires = DateTime::FromUnixTimeSeconds(expires);
        } catch (const ArgumentOutOfRangeException&) {
          // Servers send expiries beyond the range of DateTime to mean "keep this"; the latest
          // date preserves that, where an exception would lose the whole list.
          cookie.Expires = DateTime::MaxValue();
        }
      }
      cookie.Name = FromUtf8(fields[5]);
      cookie.Value = FromUtf8(fields[6]);
      cookies.push_back(std::move(cookie));
    }
    // The fields above are views into this list, so it may be freed only once they have been
    // copied into the cookies.
    curl_slist_free_all(list);
  });
  return cookies;
}

// Builds and parses the whole list on each call, so the cost grows with the number of cookies.
int CookieContainer::Count() const { return static_cast<int>(GetCookies().size()); }

void CookieContainer::Clear() {
  // ALL is curl's command for erasing every cookie it holds in memory, session cookies included.
  share_->WithProbe([](CURL* probe) { curl_easy_setopt(probe, CURLOPT_COOKIELIST, "ALL"); });
}

// ---------------------------------------------------------------------------------------
// WebException

WebException::WebException(std::u16string message, WebExceptionStatus status,
                           std::shared_ptr<HttpResponse> response, std::exception_ptr inner)
    : InvalidOperationException(std::move(message), std::move(inner)),
      status_(status),
      response_(std::move(response)) {}
WebException::~WebException() = default;

// ---------------------------------------------------------------------------------------
// The transfer

namespace Detail {

// Everything a transfer needs, copied out of the request so that later changes there cannot affect
// it. A contentLength of -1 means the length is unknown. When hasBody is set without a pullSource,
// the body is pushed through Write.
struct TransferSettings {
  std::string url;
  std::string method;
  std::vector<std::string> headerLines;
  std::int64_t contentLength = -1;
  bool hasBody = false;
  bool keepAlive = true;
  long connectTimeoutMs = 0;
  long timeoutMs = 0;
  bool followRedirects = true;
  long maxRedirects = 50;
  std::shared_ptr<CookieContainer> cookies;
  std::string callerCookies;  // the caller's Cookie lines, joined with "; "
  std::shared_ptr<IO::Stream> pullSource;
};

// Runs one request as a state machine on the caller's thread. Write, WaitForHeaders and Read each
// call Drive with the condition they wait for; Drive runs curl, which calls back into
// HeaderCallback, WriteCallback and ReadCallback, and these update the members the conditions look
// at. Curl holds the object's address, so it must not be copied or moved. Once done_ is set the
// outcome is in result_ and curl is not run again.
class HttpTransfer {
 public:
  explicit HttpTransfer(TransferSettings settings) : settings_(std::move(settings)) {
    EnsureCurlInitialised();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) {
      Release();
      throw InvalidOperationException(u"The HTTP request could not be created.");
    }
    Configure();
  }
  ~HttpTransfer() { Release(); }
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  bool Started() const noexcept { return started_; }

  // Writes body bytes: they are handed to curl before this returns.
  void Write(std::span<const std::uint8_t> bytes) {
    // The checks come before Start, so a refused write leaves the transfer and the count of
    // written bytes as they were.
    ThrowIfReleased();
    if (bodyEnded_) throw InvalidOperationException(u"The request body was completed already.");
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Comparing with the remainder avoids an overflow in written_ + size. With a length of 10 and
    // 8 bytes written, 3 more bytes exceed the remaining 2 and the whole write is refused; no part
    // of it is sent.
    if (settings_.contentLength >= 0 && size > settings_.contentLength - written_) {
      throw InvalidOperationException(
          u"The bytes written exceed the request's content length of " +
          ToText(settings_.contentLength) + u" bytes.");
    }
    Start();
    if (done_) {
      // The server answered before it had the whole body; what remains is dropped.
      ThrowIfFailed();
      written_ += size;
      return;
    }
    // The bytes are copied, and ReadCallback advances pendingOffset_ as curl takes them. An empty
    // write meets the condition below at once, so it adds the handle but runs nothing.
    pending_.assign(bytes.begin(), bytes.end());
    pendingOffset_ = 0;
    written_ += size;
    // Curl stops asking for data after ReadCallback has paused it. Without this call Drive would
    // wait for an offset that nothing moves.
    Resume();
    Drive([this] { return pendingOffset_ == pending_.size(); });
    // Drive also ends when the transfer is over, perhaps before all bytes were taken. A failure is
    // raised here; if the server simply answered early, the rest is discarded below.
    ThrowIfFailed();
    pending_.clear();
    pendingOffset_ = 0;
  }

  // Marks the end of the body without running the transfer.
  void EndBody() noexcept { bodyEnded_ = true; }

  // Completes the body and runs the transfer until the final response's headers are
  // in.
  void WaitForHeaders() {
    ThrowIfReleased();
    // A pushed body shorter than its declared length would leave the server waiting for bytes that
    // do not come, so the transfer is given up instead. A pulled body is exempt, because nothing
    // of it has been read yet.
    if (settings_.hasBody && settings_.contentLength >= 0 && !settings_.pullSource &&
        written_ < settings_.contentLength) {
      Release();
      throw InvalidOperationException(u"The request body holds " + ToText(written_) +
                                      u" bytes, fewer than its content length of " +
                                      ToText(settings_.contentLength) + u".");
    }
    // Must be set before Resume: continuing can call ReadCallback at once, and without the flag it
    // would pause again instead of reporting the end of the body.
    bodyEnded_ = true;
    Start();
    Resume();
    // CollectResult sets headersDone_ too, so a transfer that fails before any header arrives ends
    // the wait and is reported by the next line.
    Drive([this] { return headersDone_; });
    ThrowIfFailed();
  }

  // Reads body bytes of the response; 0 at the end.
  int Read(std::span<std::uint8_t> buffer) {
    ThrowIfReleased();
    // Curl is run only when everything received so far has been handed out. That bounds what
    // gathers in received_ and makes a fast server wait for a slow reader. Body bytes that arrived
    // together with the headers are already here for the first read.
    if (receivedOffset_ == received_.size()) {
      received_.clear();
      receivedOffset_ = 0;
      Drive([this] { return !received_.empty(); });
      ThrowIfFailed();
      // Drive returned with nothing received and no failure, so the transfer has finished: this is
      // the end of the body.
      if (received_.empty()) return 0;
    }
    // Bytes that do not fit stay for the next call: with 16000 received and a buffer of 4096, the
    // offset moves to 4096 and 11904 remain.
    const std::size_t n = std::min(buffer.size(), received_.size() - receivedOffset_);
    std::memcpy(buffer.data(), received_.data() + receivedOffset_, n);
    receivedOffset_ += n;
    return static_cast<int>(n);
  }

  // Call it after WaitForHeaders and before Release, since it asks the easy handle for data.
  // Curl's own response code stands in when no code was read from the status line.
  void FillResponse(HttpResponse& response) {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    response.statusCode_ = statusCode_ != 0 ? statusCode_ : static_cast<int>(code);
    response.statusDescription_ = FromUtf8(reason_);
    response.headers_ = headers_;
    if (auto length = headers_.Get(u"Content-Length")) {
      // A missing, malformed or negative length leaves the response's initial value in place, so
      // the body is then read as one of unknown length.
      if (auto value = TryParseInteger<std::int64_t>(*length); value && *value >= 0) {
        response.contentLength_ = *value;
      }
    }
    // Curl owns this text, which is valid as long as the handle is; it is copied through the
    // conversion. After redirects it is the address that finally answered.
    char* effective = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      if (auto uri = Uri::TryCreate(FromUtf8(effective))) response.responseUri_ = *uri;
    }
  }

  std::u16string Url() const { return FromUtf8(settings_.url); }

  // Ends the transfer and frees curl's handles; later calls raise RequestCanceled
  // unless the transfer had finished.
  void Release() noexcept {
    // The order is the one curl asks for: take the easy handle out of the multi handle, then free
    // each. The header list goes after the easy handle, because curl uses the caller's list
    // without copying it. The pointers are cleared so that a second call finds nothing to free.
    if (easy_ != nullptr && multi_ != nullptr && started_) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
    easy_ = nullptr;
    multi_ = nullptr;
    headerList_ = nullptr;
    CloseSource();
    released_ = true;
  }

  // The request owns a pulled body; it is closed as soon as curl needs it no more.
  void CloseSource() noexcept {
    if (!settings_.pullSource) return;
    try {
      settings_.pullSource->Close();
    } catch (...) {  // the body has been sent; its own close error changes nothing
    }
    settings_.pullSource.reset();
  }

 private:
  void Configure() {
    // Options travel through a variadic function, so a value must have exactly the type curl
    // expects: 1L and not 1, and curl_off_t for lengths. The first option curl refuses ends the
    // set-up.
    auto set = [this](CURLoption option, auto value) {
      const CURLcode code = curl_easy_setopt(easy_, option, value);
      if (code != CURLE_OK) {
        throw InvalidOperationException(u"The HTTP request could not be set up: " +
                                        FromUtf8(curl_easy_strerror(code)));
      }
    };
    set(CURLOPT_URL, settings_.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, settings_.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, settings_.maxRedirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, settings_.timeoutMs);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_ERRORBUFFER, errorBuffer_.data());
    set(CURLOPT_HEADERFUNCTION, &HeaderCallback);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &WriteCallback);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_READFUNCTION, &ReadCallback);
    set(CURLOPT_READDATA, this);
    // Makes curl close the connection after the transfer; the Connection line added further down
    // tells the server the same.
    if (!settings_.keepAlive) set(CURLOPT_FORBID_REUSE, 1L);
    if (settings_.cookies) {
      set(CURLOPT_SHARE, settings_.cookies->share_->Handle());
      // An empty file name turns curl's cookie engine on without reading a file.
      set(CURLOPT_COOKIEFILE, "");
    }
    // curl sends these in the same Cookie line as the container's cookies (a Cookie
    // header of the caller's own would be a second line). They are meant for the
    // request's own site: a redirect elsewhere drops them (OnRedirect).
    if (!settings_.callerCookies.empty()) set(CURLOPT_COOKIE, settings_.callerCookies.c_str());

    // The method decides how curl treats bodies, not just which word it sends. HEAD needs NOBODY,
    // or curl would wait for a body that HEAD responses do not have. A POST without a body is
    // given empty fields, so curl sends a length of 0 and does not call ReadCallback. Other
    // methods without a body change just the word in the request line.
    const std::string& method = settings_.method;
    if (method == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
    } else if (settings_.hasBody) {
      // Uploading is curl's native form of PUT. Every other method with a body is set up as a
      // POST, and the next branch then replaces the word.
      if (method == "PUT") {
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(settings_.contentLength));
      } else {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(settings_.contentLength));
        // Replaces the word POST but keeps the way the body is sent, for example for PATCH.
        if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
      }
    } else if (method == "POST") {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
      set(CURLOPT_POSTFIELDS, "");
    } else if (method != "GET") {
      set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // curl would wait for "100 Continue" before sending a large body; the body is
    // streamed anyway, so the round trip only costs time. A caller's own Expect line
    // replaces this empty one.
    bool callerExpect = false;
    // The size check keeps the comparison to lines that can hold the seven characters of the name
    // and its colon, whatever case the caller used.
    for (const auto& line : settings_.headerLines) {
      if (line.size() >= 7 && EqualsAsciiIgnoreCase(FromUtf8(line.substr(0, 7)), u"expect:")) {
        callerExpect = true;
      }
    }
    std::vector<std::string> lines = settings_.headerLines;
    if (!callerExpect) lines.emplace_back("Expect:");
    if (!settings_.keepAlive) lines.emplace_back("Connection: close");
    for (const auto& line : lines) {
      // On failure curl_slist_append returns null and leaves the old list as it was. Assigning the
      // result directly would lose the only pointer to that list.
      curl_slist* next = curl_slist_append(headerList_, line.c_str());
      if (next == nullptr) throw std::bad_alloc();
      headerList_ = next;
    }
    set(CURLOPT_HTTPHEADER, headerList_);
  }

  void Start() {
    // Both Write and WaitForHeaders call this, and a handle may be added to a multi handle once.
    // Adding does not send anything yet; that happens in Drive.
    if (started_) return;
    const CURLMcode code = curl_multi_add_handle(multi_, easy_);
    if (code != CURLM_OK) {
      throw InvalidOperationException(u"The HTTP request could not be started: " +
                                      FromUtf8(curl_multi_strerror(code)));
    }
    started_ = true;
  }

  void Resume() {
    if (readPaused_ && !done_) {
      // Cleared before curl continues, because curl_easy_pause can run ReadCallback at once and
      // that may pause again. Clearing it afterwards would wipe out the new pause, and the next
      // Resume would do nothing.
      readPaused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
  }

  template <class Predicate>
  void Drive(Predicate satisfied) {
    // Runs curl until the condition holds or the transfer is over, so callers must check for
    // failure afterwards. A condition that holds already costs no call to curl.
    while (!done_ && !satisfied()) {
      int running = 0;
      CURLMcode code = curl_multi_perform(multi_, &running);
      if (code != CURLM_OK) Fail(code);
      CollectResult();
      // Checked again before waiting, because the call above may have brought what was wanted;
      // otherwise the caller could sit in the poll for up to a second with its data at hand.
      if (done_ || satisfied()) break;
      // curl bounds the wait by its own timers (time-outs, connect attempts).
      code = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
      if (code != CURLM_OK) Fail(code);
    }
  }

  // For errors of the multi interface itself. Failures of the transfer come through CollectResult
  // and ThrowIfFailed instead.
  [[noreturn]] void Fail(CURLMcode code) {
    throw WebException(u"The request to " + Url() + u" failed: " + FromUtf8(curl_multi_strerror(code)),
                       WebExceptionStatus::UnknownError);
  }

  void CollectResult() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      // The message is the one place where curl reports how a transfer ended; the running count
      // does not tell. The result is copied because the message does not outlive the handle's
      // removal.
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        done_ = true;
        result_ = message->data.result;
        headersDone_ = true;
        CloseSource();
      }
    }
  }

  void ThrowIfReleased() const {
    if (released_) {
      throw WebException(u"The request to " + Url() + u" was closed.",
                         WebExceptionStatus::RequestCanceled);
    }
  }

  void ThrowIfFailed() {
    // Says nothing while the transfer is still running. The result stays set after a failure, so
    // each later call that checks it raises the failure again.
    if (!done_ || result_ == CURLE_OK) return;
    // A callback that stopped the transfer stored its reason here. Curl's own code would say only
    // that a callback aborted, so the stored exception takes precedence.
    if (callbackError_) std::rethrow_exception(callbackError_);
    WebExceptionStatus status = WebExceptionStatus::UnknownError;
    // Groups curl's codes by the stage that failed, so callers can tell a name that does not
    // resolve from a refused connection or a bad certificate. Codes not listed keep UnknownError.
    switch (result_) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        status = WebExceptionStatus::NameResolutionFailure;
        break;
      case CURLE_COULDNT_CONNECT:
        status = WebExceptionStatus::ConnectFailure;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        status = WebExceptionStatus::Timeout;
        break;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_CLIENTCERT:
      case CURLE_SSL_SHUTDOWN_FAILED:
        status = WebExceptionStatus::SecureChannelFailure;
        break;
      case CURLE_SEND_ERROR:
      case CURLE_SEND_FAIL_REWIND:
        status = WebExceptionStatus::SendFailure;
        break;
      case CURLE_RECV_ERROR:
      case CURLE_PARTIAL_FILE:
      case CURLE_GOT_NOTHING:
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
        status = WebExceptionStatus::ReceiveFailure;
        break;
      case CURLE_TOO_MANY_REDIRECTS:
        status = WebExceptionStatus::TooManyRedirects;
        break;
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_URL_MALFORMAT:
        // The request's own URL was checked before it started: only a redirect's target
        // can be refused here.
        status = WebExceptionStatus::RedirectRefused;
        break;
      case CURLE_OUT_OF_MEMORY:
        // While headers arrive this is curl refusing a header line longer than it takes
        // (100 KiB), not a lack of memory.
        if (!finalHeadersSeen_) {
          throw WebException(u"The response from " + Url() +
                                 u" has a header line longer than the client accepts (100 KiB).",
                             WebExceptionStatus::MessageLengthLimitExceeded);
        }
        break;
      case CURLE_FILESIZE_EXCEEDED:
        status = WebExceptionStatus::MessageLengthLimitExceeded;
        break;
      default:
        break;
    }
    // The buffer holds the particulars of this failure, such as the host name. Curl does not fill
    // it for every error, in which case the general text for the code is used.
    std::u16string detail = FromUtf8(errorBuffer_.data());
    if (detail.empty()) detail = FromUtf8(curl_easy_strerror(result_));
    throw WebException(u"The request to " + Url() + u" failed: " + detail, status);
  }

  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<HttpTransfer*>(self);
    const std::size_t length = size * count;
    // Counted over all header blocks of the transfer, with those of redirects and interim
    // responses, because it is not reset at a status line. A long chain of redirects therefore
    // shares one limit.
    transfer.headerBytes_ += length;
    if (transfer.headerBytes_ > kMaxHeaderBytes) {
      transfer.callbackError_ = std::make_exception_ptr(
          WebException(u"The response headers from " + transfer.Url() + u" exceed 1 MiB.",
                       WebExceptionStatus::MessageLengthLimitExceeded));
      // Returning a number other than the length makes curl abort the transfer; ThrowIfFailed then
      // raises the stored exception.
      return 0;
    }
    transfer.OnHeaderLine(std::string_view(data, length));
    return length;
  }

  // Receives one complete line per call. Members describing a response are reset by each status
  // line, so in the end they hold the last block alone and not the headers of the redirects before
  // it.
  void OnHeaderLine(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {  // the status line starts a new header block
      headers_.Clear();
      hasLocation_ = false;
      reason_.clear();
      statusCode_ = 0;
      // "HTTP/1.1 404 Not Found" leaves "404 Not Found" after the first space, giving code 404 and
      // reason "Not Found". "HTTP/2 200" gives an empty reason, as HTTP/2 has none.
      std::string_view rest = TrimAscii(line);
      const auto space = rest.find(' ');
      if (space != std::string_view::npos) {
        rest.remove_prefix(space + 1);
        int code = 0;
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
          code = code * 10 + (rest[digits] - '0');
          ++digits;
        }
        statusCode_ = code;
        reason_ = std::string(TrimAscii(rest.substr(digits)));
      }
      return;
    }
    const std::string_view trimmed = TrimAscii(line);
    if (trimmed.empty()) {  // the end of a header block
      // Interim responses such as 100 are followed by another block, and so are redirects that
      // curl will follow, so neither ends the wait for headers. With redirects off, or without a
      // Location line, a 302 is itself the final response. A 304 is not in the list and is final
      // too.
      const bool interim = statusCode_ >= 100 && statusCode_ < 200;
      const bool followed = settings_.followRedirects && hasLocation_ &&
                            (statusCode_ == 301 || statusCode_ == 302 || statusCode_ == 303 ||
                             statusCode_ == 307 || statusCode_ == 308);
      if (!interim && !followed) headersDone_ = finalHeadersSeen_ = true;
      if (followed) OnRedirect();
      return;
    }
    // Without an earlier header there is nothing to continue, and back() on the empty list would
    // be undefined; such a line falls through and is read as an ordinary one.
    if ((line.front() == ' ' || line.front() == '\t') && headers_.Count() > 0) {
      // An obsolete folded line continues the previous value.
      auto& last = headers_.lines_.back();
      last.Value += u" " + FromUtf8(trimmed);
      return;
    }
    // Split at the first colon, so colons inside the value, as in a Location with a port, stay in
    // it. A line without a colon is ignored.
    const auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) return;
    std::u16string name = FromUtf8(TrimAscii(trimmed.substr(0, colon)));
    std::u16string value = FromUtf8(TrimAscii(trimmed.substr(colon + 1)));
    if (EqualsAsciiIgnoreCase(name, u"Location")) hasLocation_ = true;
    // Not checked, because a server's header may break the rules for names that Add enforces, and
    // Add would then throw from within a curl callback.
    headers_.AddUnchecked(std::move(name), std::move(value));
  }

  // The transfer is about to follow a redirect. The caller's cookies go only to the
  // scheme, host and port the request was made for, as curl treats a caller's Cookie
  // header; once another site was asked, they are not sent again.
  void OnRedirect() {
    // Dropping is final: if a later redirect leads back to the first site, the cookies are still
    // not sent.
    if (settings_.callerCookies.empty() || callerCookiesDropped_) return;
    const auto location = headers_.Get(u"Location");
    char* current = nullptr;
    // Stays false when Location is missing or a URL cannot be parsed, so in doubt the cookies are
    // dropped.
    bool sameSite = false;
    if (location && curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK &&
        current) {
      CurlUrl target;
      CurlUrl origin;
      // The current URL is set first so that curl resolves a relative Location against it, as it
      // does when it follows the redirect. The result is compared with the URL of the original
      // request, not with that of the previous hop.
      if (target.handle && origin.handle &&
          curl_url_set(target.handle, CURLUPART_URL, current, 0) == CURLUE_OK &&
          curl_url_set(target.handle, CURLUPART_URL, ToUtf8(*location).c_str(), 0) == CURLUE_OK &&
          curl_url_set(origin.handle, CURLUPART_URL, settings_.url.c_str(), 0) == CURLUE_OK) {
        // Reduces a URL to scheme, host and port for comparison. Letter case is folded, and the
        // default port is filled in, so an https URL without a port equals the same one with 443,
        // while a change from https to http counts as another site.
        const auto site = [](const CurlUrl& url) {
          std::string scheme = url.Get(CURLUPART_SCHEME).value_or("");
          std::string host = url.Get(CURLUPART_HOST).value_or("");
          std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          std::transform(host.begin(), host.end(), host.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          return scheme + "://" + host + ":" +
                 url.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
        };
        sameSite = site(target) == site(origin);
      }
    }
    if (sameSite) return;
    // curl reads the option when it builds the next request, after this callback.
    curl_easy_setopt(easy_, CURLOPT_COOKIE, static_cast<char*>(nullptr));
    callerCookiesDropped_ = true;
  }

  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<HttpTransfer*>(self);
    const std::size_t length = size * count;
    // Body bytes follow the final header block, and curl does not deliver the body of a redirect
    // it follows. The bytes are appended because curl may call this several times before Drive
    // looks at its condition.
    transfer.headersDone_ = true;
    transfer.received_.insert(transfer.received_.end(), data, data + length);
    return length;
  }

  static std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<HttpTransfer*>(self);
    // Capped because a stream's Read returns its count as an int.
    const std::size_t capacity = std::min<std::size_t>(size * count, INT_MAX);
    if (transfer.settings_.pullSource) {
      try {
        // The body is read straight into curl's buffer. A count of 0 tells curl that the body has
        // ended.
        const int n = transfer.settings_.pullSource->Read(
            std::span(reinterpret_cast<std::uint8_t*>(buffer), capacity));
        transfer.written_ += n;
        return static_cast<std::size_t>(n);
      } catch (...) {
        // An exception must not pass through curl's C code, so it is kept, the transfer is
        // aborted, and ThrowIfFailed rethrows it to the caller.
        transfer.callbackError_ = std::current_exception();
        return CURL_READFUNC_ABORT;
      }
    }
    // Pending bytes come before the test for the end, so a closed body still delivers what was
    // written. With 100000 bytes pending and room for 65536, two calls take 65536 and 34464; the
    // offset then equals the size and Write returns.
    const std::size_t available = transfer.pending_.size() - transfer.pendingOffset_;
    if (available > 0) {
      const std::size_t n = std::min(capacity, available);
      std::memcpy(buffer, transfer.pending_.data() + transfer.pendingOffset_, n);
      transfer.pendingOffset_ += n;
      return n;
    }
    // Zero means the end of the body to curl, so it is returned only once the end was marked. If
    // the caller may still write, the transfer is paused instead and Resume continues it.
    if (transfer.bodyEnded_) return 0;
    transfer.readPaused_ = true;
    return CURL_READFUNC_PAUSE;
  }

  static constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

  // Holds the cookie container too, whose share must outlive the easy handle. The destructor frees
  // the handle in Release before this member is destroyed.
  TransferSettings settings_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  // Curl writes into this buffer for as long as the easy handle lives, so it has to be a member.
  std::array<char, CURL_ERROR_SIZE> errorBuffer_{};
  bool started_ = false;
  bool released_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::exception_ptr callbackError_;

  // The piece of the body that the current Write is handing over; bytes before pendingOffset_ have
  // been taken by curl.
  std::vector<std::uint8_t> pending_;
  std::size_t pendingOffset_ = 0;
  // Body bytes accepted from the caller or read from the pulled stream. Write and WaitForHeaders
  // compare it with the declared length.
  std::int64_t written_ = 0;
  bool bodyEnded_ = false;
  bool readPaused_ = false;

  bool headersDone_ = false;
  int statusCode_ = 0;
  std::string reason_;
  bool hasLocation_ = false;
  bool callerCookiesDropped_ = false;
  bool finalHeadersSeen_ = false;  // the end of the final response's header block
  std::size_t headerBytes_ = 0;
  HttpHeaders headers_;
  // Body bytes received and not yet read; those before receivedOffset_ have been handed out.
  std::vector<std::uint8_t> received_;
  std::size_t receivedOffset_ = 0;
};

}  // namespace Detail

namespace {

// The writing end of a transfer. Closing it marks the end of the body and sends nothing, so
// destroying the stream cannot fail or block; GetResponse completes the request.
class RequestBodyStream final : public IO::Stream {
 public:
  explicit RequestBodyStream(std::shared_ptr<Detail::HttpTransfer> transfer)
      : transfer_(std::move(transfer)) {}
  // Called here because once the base class's destructor runs, this class's CloseCore can no
  // longer be reached.
  ~RequestBodyStream() override { CloseFromDestructor(); }
  bool CanRead() const override { return false; }
  bool CanWrite() const override { return !IsClosed(); }
  bool CanSeek() const override { return false; }

 protected:
  void WriteCore(std::span<const std::uint8_t> bytes) override { transfer_->Write(bytes); }
  void CloseCore() override { transfer_->EndBody(); }

 private:
  std::shared_ptr<Detail::HttpTransfer> transfer_;
};

// The reading end of a transfer. Closing it releases the whole transfer, even if part of the body
// is unread, and that holds for the response it came from as well.
class ResponseBodyStream final : public IO::Stream {
 public:
  explicit ResponseBodyStream(std::shared_ptr<Detail::HttpTransfer> transfer)
      : transfer_(std::move(transfer)) {}
  ~ResponseBodyStream() override { CloseFromDestructor(); }
  bool CanRead() const override { return !IsClosed(); }
  bool CanWrite() const override { return false; }
  bool CanSeek() const override { return false; }

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override { return transfer_->Read(buffer); }
  void CloseCore() override { transfer_->Release(); }

 private:
  std::shared_ptr<Detail::HttpTransfer> transfer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// HttpRequest

HttpRequest::HttpRequest(std::u16string_view url) : HttpRequest(Uri(url)) {}

HttpRequest::HttpRequest(const Uri& uri) : uri_(uri) {
  // A Uri may hold other schemes, so the check belongs here; Transfer can then rely on an http or
  // https address.
  if (!uri_.IsHttp()) {
    throw NotSupportedException(u"Only http and https URLs can be requested: " + uri_.ToString());
  }
}

HttpRequest::~HttpRequest() = default;

// Two tests are needed because GetResponse moves transfer_ into the response: afterwards the
// pointer is null and responded_ alone shows that the request was used.
void HttpRequest::ThrowIfStarted() const {
  if (transfer_) {
    throw InvalidOperationException(u"The request has been started; it cannot be changed.");
  }
  if (responded_) throw InvalidOperationException(u"The request has been sent.");
}

void HttpRequest::SetMethod(std::u16string_view method) {
  if (!IsHttpToken(method)) throw ArgumentException(u"The method must be an HTTP token.", u"method");
  ThrowIfStarted();
  method_ = method;
}

// The state is checked when the reference is taken, not when it is used. A reference kept past the
// start still works, but the transfer has its own copy of the headers, so changes no longer reach
// the server.
HttpHeaders& HttpRequest::Headers() {
  ThrowIfStarted();
  return headers_;
}

void HttpRequest::SetUserAgent(std::u16string_view value) {
  HttpHeaders::ValidateValue(value, u"value");
  ThrowIfStarted();
  headers_.Set(u"User-Agent", value);
}

void HttpRequest::SetContentType(std::u16string_view value) {
  HttpHeaders::ValidateValue(value, u"value");
  ThrowIfStarted();
  headers_.Set(u"Content-Type", value);
}

void HttpRequest::SetContentLength(std::int64_t value) {
  // -1 stands for an unknown length.
  if (value < -1) throw ArgumentOutOfRangeException(u"value", u"The content length must be -1 or more.");
  ThrowIfStarted();
  contentLength_ = value;
}

void HttpRequest::SetKeepAlive(bool value) {
  ThrowIfStarted();
  keepAlive_ = value;
}

void HttpRequest::SetConnectTimeout(TimeSpan value) {
  // Zero is accepted and leaves the time to curl's default for connecting.
  if (value < TimeSpan::Zero()) throw ArgumentOutOfRangeException(u"value", u"A time-out must not be negative.");
  ThrowIfStarted();
  connectTimeout_ = value;
}

void HttpRequest::SetTimeout(TimeSpan value) {
  // Zero means no limit. Otherwise the span covers the whole transfer from its start, including
  // the reading of the body, so the time a caller spends between two reads counts too.
  if (value < TimeSpan::Zero()) throw ArgumentOutOfRangeException(u"value", u"A time-out must not be negative.");
  ThrowIfStarted();
  timeout_ = value;
}

void HttpRequest::SetAllowAutoRedirect(bool value) {
  ThrowIfStarted();
  allowAutoRedirect_ = value;
}

void HttpRequest::SetMaximumAutomaticRedirections(int value) {
  // With a limit of 0 the first redirect fails as TooManyRedirects. To receive the redirect itself
  // as the response, turn automatic redirects off instead.
  if (value < 0) throw ArgumentOutOfRangeException(u"value", u"The redirect limit must not be negative.");
  ThrowIfStarted();
  maxRedirects_ = value;
}

// Needs no check for a started request, since GetResponse reads it only after the headers have
// arrived.
void HttpRequest::SetThrowOnErrorStatus(bool value) { throwOnErrorStatus_ = value; }

// Copied into the response by GetResponse. It limits ReadAllBytes and, through it, ReadAllText;
// reading from the response stream is not limited. A limit of 0 admits empty bodies alone.
void HttpRequest::SetMaxResponseBufferSize(std::int64_t value) {
  if (value < 0) throw ArgumentOutOfRangeException(u"value", u"The limit must not be negative.");
  maxResponseBuffer_ = value;
}

// The container is shared, so cookies set by one response are there for the next request that uses
// it. Null leaves the cookie engine off.
void HttpRequest::SetCookies(std::shared_ptr<CookieContainer> value) {
  ThrowIfStarted();
  cookies_ = std::move(value);
}

// The stream is read while the response is awaited, and the request closes it. Null takes away a
// body set earlier. A pulled body and a request stream exclude each other, and that is tested
// first to give the more precise message.
void HttpRequest::SetRequestBody(std::shared_ptr<IO::Stream> body) {
  if (body && !body->CanRead()) throw ArgumentException(u"The body stream must be readable.", u"body");
  if (requestStream_) throw InvalidOperationException(u"The request stream has been taken already.");
  ThrowIfStarted();
  body_ = std::move(body);
}

Detail::HttpTransfer& HttpRequest::Transfer(bool pushBody) {
  // The transfer is built once, and pushBody matters only then: after GetRequestStream,
  // GetResponse gets the existing transfer although it passes false.
  if (transfer_) return *transfer_;
  // Checked before anything is built. These two headers describe how the body is framed, which
  // curl works out from the content length; a second opinion from the caller could contradict it.
  for (const auto& line : headers_) {
    if (EqualsAsciiIgnoreCase(line.Name, u"Content-Length") ||
        EqualsAsciiIgnoreCase(line.Name, u"Transfer-Encoding")) {
      throw ArgumentException(u"The " + line.Name + u" header is managed by the request; use SetContentLength.",
                              u"Headers");
    }
  }
  Detail::TransferSettings settings;
  settings.url = ToUtf8(uri_.ToString());
  settings.method = ToUtf8(method_);
  for (const auto& line : headers_) {
    // The caller's cookies go out in the one Cookie line, with the container's.
    if (EqualsAsciiIgnoreCase(line.Name, u"Cookie")) {
      // Blank lines are skipped so that no stray separator appears; lines "a=1" and "b=2" become
      // "a=1; b=2".
      const std::u16string_view value = TrimView(line.Value);
      if (value.empty()) continue;
      if (!settings.callerCookies.empty()) settings.callerCookies += "; ";
      settings.callerCookies += ToUtf8(value);
      continue;
    }
    // curl sends "Name;" as a header with an empty value; "Name:" with nothing but white
    // space after it would remove the header instead. White space around a value is
    // not part of it in HTTP, so a value of only spaces is sent as the empty value.
    settings.headerLines.push_back(
        ToUtf8(line.Name) + (IsBlankHeaderValue(line.Value) ? ";" : ": " + ToUtf8(line.Value)));
  }
  settings.hasBody = body_ != nullptr || pushBody;
  settings.contentLength = contentLength_;
  // A length set by the caller takes precedence. Otherwise a seekable body counts from its current
  // position: length 100 at position 40 gives 60. A position past the end gives 0 and not a
  // negative number, which would mean "unknown".
  if (body_ && contentLength_ < 0 && body_->CanSeek()) {
    settings.contentLength = std::max<std::int64_t>(body_->Length() - body_->Position(), 0);
  }
  settings.keepAlive = keepAlive_;
  settings.connectTimeoutMs = ToCurlMilliseconds(connectTimeout_);
  settings.timeoutMs = ToCurlMilliseconds(timeout_);
  settings.followRedirects = allowAutoRedirect_;
  settings.maxRedirects = maxRedirects_;
  settings.cookies = cookies_;
  settings.pullSource = body_;
  // Sets the transfer up but sends nothing. If the constructor throws, transfer_ stays null and
  // the request can still be changed.
  transfer_ = std::make_shared<Detail::HttpTransfer>(std::move(settings));
  return *transfer_;
}

std::shared_ptr<IO::Stream> HttpRequest::GetRequestStream() {
  // Repeated calls return the same stream, also after the response was requested, when it is
  // closed.
  if (requestStream_) return requestStream_;
  if (responded_) throw InvalidOperationException(u"The request has been sent.");
  if (body_) throw InvalidOperationException(u"The request has a body stream already.");
  if (method_ == u"GET" || method_ == u"HEAD") {
    throw InvalidOperationException(u"A " + method_ + u" request cannot carry a body.");
  }
  // Goes first because it can throw: requestStream_ is then still empty and the request is not
  // left half started.
  Transfer(/*pushBody=*/true);
  requestStream_ = std::make_shared<RequestBodyStream>(transfer_);
  return requestStream_;
}

std::shared_ptr<HttpResponse> HttpRequest::GetResponse() {
  if (responded_) throw InvalidOperationException(u"The response has been requested already.");
  if (body_ && (method_ == u"GET" || method_ == u"HEAD")) {
    throw InvalidOperationException(u"A " + method_ + u" request cannot carry a body.");
  }
  // Comes before responded_ is set, so a header refused there leaves the request usable. From then
  // on there is one attempt: if waiting for the headers fails, a new request is needed.
  auto& transfer = Transfer(/*pushBody=*/false);
  responded_ = true;
  if (requestStream_) {
    // Closing the request stream only marks the end of the body; it cannot fail.
    requestStream_->Close();
  }
  transfer.WaitForHeaders();
  std::shared_ptr<HttpResponse> response(new HttpResponse());
  transfer.FillResponse(*response);
  response->maxBuffer_ = maxResponseBuffer_;
  // The response takes over the transfer. Abort on the request has no effect afterwards; closing
  // the response ends the connection.
  response->transfer_ = std::move(transfer_);
  // The response travels in the exception with its body unread, so a handler can still read what
  // the server said about the error.
  if (throwOnErrorStatus_ && response->statusCode_ >= 400) {
    std::u16string message = u"The server at " + uri_.ToString() + u" answered " +
                             ToText(response->statusCode_);
    if (!response->statusDescription_.empty()) message += u" (" + response->statusDescription_ + u")";
    throw WebException(message + u".", WebExceptionStatus::ProtocolError, response);
  }
  return response;
}

void HttpRequest::Abort() noexcept {
  // Does nothing before a transfer exists. After it, GetResponse meets the released transfer and
  // raises RequestCanceled.
  if (transfer_) transfer_->Release();
}

// ---------------------------------------------------------------------------------------
// HttpResponse

// The connection stays open while a stream taken from the response is alive; the
// transfer releases it when its last holder goes.
HttpResponse::~HttpResponse() = default;

std::u16string HttpResponse::ContentType() const { return headers_.Get(u"Content-Type").value_or(u""); }

std::shared_ptr<IO::Stream> HttpResponse::GetResponseStream() {
  // There is one stream per response, since the body can be read once. After Close a stream taken
  // earlier is still returned, though closed; without one there is nothing left to read from.
  if (!stream_) {
    if (!transfer_) throw ObjectDisposedException(u"HttpResponse");
    stream_ = std::make_shared<ResponseBodyStream>(transfer_);
  }
  return stream_;
}

std::vector<std::uint8_t> HttpResponse::ReadAllBytes() {
  auto limitError = [this] {
    return WebException(u"The response from " + responseUri_.ToString() + u" exceeds the limit of " +
                            ToText(maxBuffer_) + u" bytes.",
                        WebExceptionStatus::MessageLengthLimitExceeded);
  };
  // A declared length over the limit is refused before any of the body is read or memory reserved.
  if (contentLength_ > maxBuffer_) throw limitError();
  auto stream = GetResponseStream();
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 16384> block{};
  if (contentLength_ > 0) {
    // The length is known: one allocation of exactly that size.
    bytes.reserve(static_cast<std::size_t>(contentLength_));
    while (const int n = stream->Read(block)) {
      // The bytes are counted as they arrive, so the limit does not depend on the declared length
      // being right.
      if (static_cast<std::int64_t>(bytes.size()) + n > maxBuffer_) throw limitError();
      bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    }
    return bytes;
  }
  // The length is unknown: the body is kept in pieces of at most 1 MiB, then copied into
  // one vector of the exact size, each piece freed once copied. A growing vector would
  // hold up to twice the body, and three times while it moves.
  constexpr std::size_t MaxPiece = std::size_t{1} << 20;
  std::vector<std::vector<std::uint8_t>> pieces;
  std::int64_t total = 0;
  while (const int n = stream->Read(block)) {
    if (total + n > maxBuffer_) throw limitError();
    total += n;
    const auto* data = block.data();
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
      // Pieces double from 16 KiB: a body of 100 KiB takes pieces of 16, 32 and 64 KiB, 112 KiB in
      // all. Fullness is judged by capacity, as reserve may give more than was asked.
      if (pieces.empty() || pieces.back().size() == pieces.back().capacity()) {
        // Pieces grow geometrically up to 1 MiB, so small bodies stay small.
        const std::size_t size = pieces.empty() ? block.size() : std::min(MaxPiece, 2 * pieces.back().capacity());
        pieces.emplace_back().reserve(size);
      }
      std::vector<std::uint8_t>& piece = pieces.back();
      // Never more than the free room, so the insert cannot reallocate the piece. A block that
      // does not fit is split, and its rest goes into a new piece on the next round.
      const std::size_t take = std::min(left, piece.capacity() - piece.size());
      piece.insert(piece.end(), data, data + take);
      data += take;
      left -= take;
    }
  }
  bytes.reserve(static_cast<std::size_t>(total));
  for (std::vector<std::uint8_t>& piece : pieces) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    // Swapping with an empty vector frees the piece's memory at once; clear would keep its
    // capacity until the end.
    std::vector<std::uint8_t>().swap(piece);
  }
  return bytes;
}

// Picks the encoding in order of certainty: a byte order mark in the body, then the charset of the
// Content-Type, then UTF-8.
std::u16string HttpResponse::ReadAllText() {
  const auto bytes = ReadAllBytes();
  int preamble = 0;
  const IO::Encoding* encoding = IO::Encoding::DetectByteOrderMark(bytes, preamble);
  if (encoding == nullptr) {
    const std::u16string type = ContentType();
    // The search runs on a lower-case copy so that Charset= is found too, and the name is cut from
    // the original, 8 characters on. From Charset="utf-8"; x=1 the cut at the semicolon leaves
    // "utf-8" in quotes, which are then removed.
    const auto at = ToLowerInvariant(type).find(u"charset=");
    if (at != std::u16string::npos) {
      std::u16string_view name = std::u16string_view(type).substr(at + 8);
      name = name.substr(0, name.find(u';'));
      name = TrimView(name);
      if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
      encoding = IO::Encoding::FindEncoding(name);
    }
  }
  if (encoding == nullptr) encoding = &IO::Encoding::Utf8();
  // Skips the byte order mark, which is not part of the text; without one preamble is still 0.
  return encoding->GetString(std::span(bytes).subspan(static_cast<std::size_t>(preamble)));
}

void HttpResponse::Close() noexcept {
  // Closing the stream already releases the transfer, and the second release then finds nothing to
  // free. It is needed when no stream was ever taken.
  if (stream_) {
    try {
      stream_->Close();
    } catch (...) {  // closing a response stream only releases the connection
    }
  }
  if (transfer_) transfer_->Release();
  transfer_.reset();
}

}  // namespace Calvaron::Framework
