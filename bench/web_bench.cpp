// Benchmarks of the web subsystem.
//
// URL and HTML encoding of 1 MB of mixed text (ASCII words and punctuation, accented
// Latin, Greek, CJK and characters beyond the BMP). URL encoding and decoding are
// compared with libcurl's curl_easy_escape and curl_easy_unescape and with POCO's
// Poco::URI::encode and decode, which a user would pick instead, working on the same
// text in UTF-8. HTML encoding is compared with Poco::Net::htmlize (which replaces only
// < > " &, where EncodeHtml also writes U+00A0 to U+00FF as references); POCO has no
// HTML decoder, so DecodeHtml reports throughput only.
//
// Uploads: a 100 MB file with one text field posted as multipart/form-data to a sink on
// 127.0.0.1 (a server thread of this program that reads and discards the body), by
// FormPostRequest and by libcurl's own curl_mime, one new request and connection each
// time. Wall time is the whole exchange; CPU time is the client thread's only (both
// clients run the transfer on the calling thread; the sink's thread is not counted).
//
// After the runs a summary prints the times, MB/s (10^6 bytes) and the ratios
// Calvaron / peer.
//
// libcurl is used when its header is found; bench/CMakeLists.txt links it. POCO runs
// need its headers and CALVARON_BENCH_WITH_POCO (Poco::Foundation linked), htmlize also
// CALVARON_BENCH_WITH_POCO_NET (Poco::Net linked), so the program links without POCO.

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>
#include <calvaron/web/formpost.h>
#include <calvaron/web/httputility.h>

#include <benchmark/benchmark.h>

#if __has_include(<curl/curl.h>)
#include <curl/curl.h>
#define CALVARON_BENCH_CURL 1
#endif

#if __has_include(<Poco/URI.h>) && defined(CALVARON_BENCH_WITH_POCO)
#include <Poco/URI.h>
#define CALVARON_BENCH_POCO 1
#endif
#if __has_include(<Poco/Net/Net.h>) && defined(CALVARON_BENCH_WITH_POCO_NET)
#include <Poco/Net/Net.h>
#define CALVARON_BENCH_POCO_NET 1
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calvaron::Framework::FromUtf8;
using Calvaron::Framework::ToUtf8;
using Calvaron::Web::HttpUtility;

constexpr std::size_t TargetBytes = 1 << 20;

// About 1 MB of UTF-8: mostly ASCII text with spaces, punctuation and markup, and
// one word in five from another script.
const std::u16string& MixedText() {
  static const std::u16string text = [] {
    const std::u16string_view words[] = {
        u"the",          u"quick",   u"brown",      u"fox",    u"jumps",  u"over",
        u"lazy",         u"dog",     u"a=b&c",      u"50%",    u"x+y",    u"(ok)",
        u"caf\u00E9",    u"na\u00EFve", u"\u00FCber", u"\u03B1\u03B2\u03B3",
        u"\u65E5\u672C", u"\U0001F600", u"<b>",     u"\"quoted\"", u"path/to/file.txt",
        u"it's",         u"~home",   u"2024-01-01", u"\u20AC10", u"&amp;",
    };
    std::u16string result;
    std::uint32_t seed = 12345;
    std::size_t utf8 = 0;
    while (utf8 < TargetBytes) {
      seed = seed * 1103515245u + 12345u;
      const auto& word = words[(seed >> 16) % std::size(words)];
      result += word;
      result += (seed & 0x700) == 0 ? u'\n' : u' ';
      utf8 += ToUtf8(word).size() + 1;
    }
    return result;
  }();
  return text;
}

const std::string& MixedUtf8() {
  static const std::string text = ToUtf8(MixedText());
  return text;
}

const std::u16string& EncodedText() {
  static const std::u16string text = HttpUtility::EncodeUrl(MixedText());
  return text;
}

const std::string& EncodedAscii() {
  static const std::string text = ToUtf8(EncodedText());
  return text;
}

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(MixedUtf8().size()));
}

void EncodeUrlText(benchmark::State& state) {
  const auto& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::EncodeUrl(text));
  SetBytes(state);
}
BENCHMARK(EncodeUrlText)->Unit(benchmark::kMicrosecond);

void EncodeUrlBytes(benchmark::State& state) {
  const auto bytes = AsBytes(MixedUtf8());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::EncodeUrlToBytes(bytes));
  SetBytes(state);
}
BENCHMARK(EncodeUrlBytes)->Unit(benchmark::kMicrosecond);

void DecodeUrlText(benchmark::State& state) {
  const auto& text = EncodedText();
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrl(text));
  SetBytes(state);
}
BENCHMARK(DecodeUrlText)->Unit(benchmark::kMicrosecond);

void DecodeUrlBytes(benchmark::State& state) {
  const auto bytes = AsBytes(EncodedAscii());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrl(bytes));
  SetBytes(state);
}
BENCHMARK(DecodeUrlBytes)->Unit(benchmark::kMicrosecond);

// The encoded text with every `+` written as %20: curl decodes no `+`, so this is the
// input that both sides decode when they are compared on the same bytes.
const std::string& EncodedAsciiPercent20() {
  static const std::string encoded = [] {
    std::string s;
    for (const char c : EncodedAscii()) {
      if (c == '+') {
        s += "%20";
      } else {
        s.push_back(c);
      }
    }
    return s;
  }();
  return encoded;
}

void DecodeUrlBytesPercent20(benchmark::State& state) {
  const auto bytes = AsBytes(EncodedAsciiPercent20());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrl(bytes));
  SetBytes(state);
}
BENCHMARK(DecodeUrlBytesPercent20)->Unit(benchmark::kMicrosecond);

void DecodeUrlToBytes(benchmark::State& state) {
  const auto bytes = AsBytes(EncodedAscii());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrlToBytes(bytes));
  SetBytes(state);
}
BENCHMARK(DecodeUrlToBytes)->Unit(benchmark::kMicrosecond);

void EncodeHtml(benchmark::State& state) {
  const auto& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::EncodeHtml(text));
  SetBytes(state);
}
BENCHMARK(EncodeHtml)->Unit(benchmark::kMicrosecond);

void DecodeHtml(benchmark::State& state) {
  static const std::u16string encoded = HttpUtility::EncodeHtml(MixedText());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeHtml(encoded));
  SetBytes(state);
}
BENCHMARK(DecodeHtml)->Unit(benchmark::kMicrosecond);

#if defined(CALVARON_BENCH_CURL)
void CurlEscape(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  const auto& text = MixedUtf8();
  for (auto _ : state) {
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(escaped);
    curl_free(escaped);
  }
  curl_easy_cleanup(curl);
  SetBytes(state);
}
BENCHMARK(CurlEscape)->Unit(benchmark::kMicrosecond);

void CurlUnescape(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  // curl decodes no `+`: it gets the text with spaces as %20.
  const std::string& encoded = EncodedAsciiPercent20();
  for (auto _ : state) {
    int length = 0;
    char* decoded =
        curl_easy_unescape(curl, encoded.data(), static_cast<int>(encoded.size()), &length);
    benchmark::DoNotOptimize(decoded);
    curl_free(decoded);
  }
  curl_easy_cleanup(curl);
  SetBytes(state);
}
BENCHMARK(CurlUnescape)->Unit(benchmark::kMicrosecond);
#endif

#if defined(CALVARON_BENCH_POCO)
// The RFC 3986 reserved characters escaped as well, as for a query component. POCO then
// escapes the same set as the form encoding, except that it writes the space as %20 and
// also escapes ! ' ( ) *.
void PocoEncode(benchmark::State& state) {
  const auto& text = MixedUtf8();
  const std::string reserved = "!#$&'()*+,/:;=?@[]";
  for (auto _ : state) {
    std::string encoded;
    Poco::URI::encode(text, reserved, encoded);
    benchmark::DoNotOptimize(encoded);
  }
  SetBytes(state);
}
BENCHMARK(PocoEncode)->Unit(benchmark::kMicrosecond);

void PocoDecode(benchmark::State& state) {
  const auto& encoded = EncodedAscii();
  for (auto _ : state) {
    std::string decoded;
    Poco::URI::decode(encoded, decoded, /*plusAsSpace=*/true);
    benchmark::DoNotOptimize(decoded);
  }
  SetBytes(state);
}
BENCHMARK(PocoDecode)->Unit(benchmark::kMicrosecond);
#endif

#if defined(CALVARON_BENCH_POCO_NET)
void PocoHtmlize(benchmark::State& state) {
  const auto& text = MixedUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(Poco::Net::htmlize(text));
  SetBytes(state);
}
BENCHMARK(PocoHtmlize)->Unit(benchmark::kMicrosecond);
#endif

// ---- Multipart uploads ---------------------------------------------------------------

constexpr std::int64_t UploadBytes = 100'000'000;

// The file uploaded: 100 MB of pseudo-random bytes in the temporary directory, written
// on first use and removed when the program ends.
class UploadFile {
 public:
  UploadFile()
      : path_(std::filesystem::temp_directory_path() /
              ("calvaron-web-bench-" + std::to_string(::getpid()) + ".bin")) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    std::uint32_t seed = 2463534242u;
    for (std::int64_t left = UploadBytes; left > 0;) {
      for (char& c : block) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed);
      }
      const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
    if (!out) throw std::runtime_error("cannot write the upload file");
  }
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;
  ~UploadFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

  static const UploadFile& Get() {
    static const UploadFile file;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// An HTTP sink on 127.0.0.1 (a port the system picks): one connection at a time, it
// reads the request head, answers "100 Continue" when asked, reads and discards
// Content-Length bytes of body and answers 200 with the number of body bytes as its
// body (411 without a length, 400 when the body ends early), then closes.
class UploadSink {
 public:
  UploadSink() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload";
    thread_ = std::thread([this] { Serve(); });
  }
  UploadSink(const UploadSink&) = delete;
  UploadSink& operator=(const UploadSink&) = delete;
  ~UploadSink() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  const std::string& Url() const { return url_; }

  static UploadSink& Get() {
    static UploadSink sink;
    return sink;
  }

 private:
  void Serve() {
    std::vector<char> buffer(1 << 20);
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      timeval timeout{10, 0};  // a client that stalls cannot hold the sink forever
      ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      try {
        Handle(connection, buffer);
      } catch (const std::exception&) {  // a Content-Length that is not a number
        Send(connection, Response("400 Bad Request", "bad length"));
      }
      ::close(connection);
    }
  }

  static void Handle(int connection, std::vector<char>& buffer) {
    std::string head;
    std::size_t headEnd = 0;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(connection, buffer.data(), 4096, 0);
      if (n <= 0) return;
      head.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::int64_t received = static_cast<std::int64_t>(head.size() - headEnd - 4);
    head.resize(headEnd + 2);
    for (char& c : head) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (head.find("\r\nexpect: 100-continue\r\n") != std::string::npos) {
      Send(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    const std::size_t at = head.find("\r\ncontent-length:");
    if (at == std::string::npos) {
      Send(connection, Response("411 Length Required", ""));
      return;
    }
    const std::int64_t expected = std::stoll(head.substr(at + 17));
    while (received < expected) {
      const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received += n;
    }
    Send(connection, received == expected ? Response("200 OK", std::to_string(received))
                                          : Response("400 Bad Request", "short body"));
  }

  static std::string Response(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
  }

  static void Send(int connection, std::string_view data) {
    ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
  }

  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The body length the sink reported, or -1 when its answer is not a number.
std::int64_t ReportedLength(const std::string& answer) {
  try {
    return std::stoll(answer);
  } catch (const std::exception&) {
    return -1;
  }
}

// The upload file and the sink's URL; false (the run skipped) when either cannot be made.
bool PrepareUpload(benchmark::State& state, std::string& path, std::string& url) {
  try {
    path = UploadFile::Get().Path().string();
    url = UploadSink::Get().Url();
    return true;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return false;
  }
}

void SetUploadBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * UploadBytes);
}

void UploadFormPost(benchmark::State& state) {
  std::string file, sink;
  if (!PrepareUpload(state, file, sink)) return;
  const std::u16string path = FromUtf8(file);
  const std::u16string url = FromUtf8(sink);
  for (auto _ : state) {
    try {
      Calvaron::Net::HttpPost::FormPostRequest post(url);
      post.AddField(u"title", u"benchmark upload");
      post.AddFile(u"file", path, u"data.bin");
      const auto answer = ToUtf8(post.Send()->ReadAllText());
      if (ReportedLength(answer) <= UploadBytes) {
        state.SkipWithError("the sink received too few bytes");
        break;
      }
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  SetUploadBytes(state);
}
BENCHMARK(UploadFormPost)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#if defined(CALVARON_BENCH_CURL)
std::size_t CollectAnswer(char* data, std::size_t size, std::size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

// What a libcurl user writes: a mime post of a text part and a file part, with the
// "Expect: 100-continue" round trip turned off as FormPostRequest does.
void UploadCurlMime(benchmark::State& state) {
  std::string path, url;
  if (!PrepareUpload(state, path, url)) return;
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (auto _ : state) {
    CURL* curl = curl_easy_init();
    curl_mime* mime = curl_mime_init(curl);
    curl_mimepart* field = curl_mime_addpart(mime);
    curl_mime_name(field, "title");
    curl_mime_data(field, "benchmark upload", CURL_ZERO_TERMINATED);
    curl_mimepart* file = curl_mime_addpart(mime);
    curl_mime_name(file, "file");
    curl_mime_filedata(file, path.c_str());
    curl_mime_filename(file, "data.bin");
    curl_mime_type(file, "application/octet-stream");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_mime_free(mime);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || status != 200 || ReportedLength(answer) <= UploadBytes) {
      state.SkipWithError(code != CURLE_OK ? curl_easy_strerror(code) : "the upload failed");
      break;
    }
  }
  curl_slist_free_all(headers);
  SetUploadBytes(state);
}
BENCHMARK(UploadCurlMime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
#endif

// Keeps the per-iteration wall and CPU time of every run (the median when a benchmark
// repeats) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0)) continue;
      // The function's name, without the iteration and repetition settings.
      std::string name = run.run_name.function_name;
      if (!median && medians_.count(name) != 0) continue;
      if (median) medians_.insert(name);
      const double scale = benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e-6;
      times_[name] = {run.GetAdjustedRealTime() / scale, run.GetAdjustedCPUTime() / scale};
    }
  }

  void PrintSummary() const {
    std::printf("\nSummary (time per 1 MB of UTF-8 text; ratio = Calvaron / peer)\n");
    Ratio("EncodeUrl, UTF-16 text", "EncodeUrlText", "CurlEscape", "curl_easy_escape");
    Ratio("", "EncodeUrlText", "PocoEncode", "Poco::URI::encode");
    Ratio("EncodeUrlToBytes, UTF-8", "EncodeUrlBytes", "CurlEscape", "curl_easy_escape");
    Ratio("", "EncodeUrlBytes", "PocoEncode", "Poco::URI::encode");
    Ratio("DecodeUrl, UTF-16 text", "DecodeUrlText", "CurlUnescape", "curl_easy_unescape");
    Ratio("", "DecodeUrlText", "PocoDecode", "Poco::URI::decode");
    Ratio("DecodeUrl, bytes", "DecodeUrlBytes", "CurlUnescape", "curl_easy_unescape");
    Ratio("DecodeUrl, the same bytes", "DecodeUrlBytesPercent20", "CurlUnescape",
          "curl_easy_unescape");
    Ratio("", "DecodeUrlBytes", "PocoDecode", "Poco::URI::decode");
    Ratio("DecodeUrlToBytes", "DecodeUrlToBytes", "CurlUnescape", "curl_easy_unescape");
    Ratio("", "DecodeUrlToBytes", "PocoDecode", "Poco::URI::decode");
    Ratio("EncodeHtml", "EncodeHtml", "PocoHtmlize", "Poco::Net::htmlize");
    for (const char* name : {"EncodeHtml", "DecodeHtml"}) {
      const auto it = times_.find(name);
      if (it == times_.end() || it->second.wall <= 0) continue;
      std::printf("  %-26s %9.1f us  %8.1f MB/s\n", name, it->second.wall,
                  static_cast<double>(MixedUtf8().size()) / it->second.wall);
    }

    std::printf("\nUploads of a 100 MB file as multipart/form-data to a loopback sink\n");
    const auto calvaron = times_.find("UploadFormPost");
    const auto curl = times_.find("UploadCurlMime");
    for (const auto& it : {calvaron, curl}) {
      if (it == times_.end() || it->second.wall <= 0) continue;
      std::printf("  %-16s wall %8.1f ms  %8.1f MB/s   client CPU %8.1f ms\n",
                  it == calvaron ? "FormPostRequest" : "curl_mime", it->second.wall / 1e3,
                  static_cast<double>(UploadBytes) / it->second.wall, it->second.cpu / 1e3);
    }
    if (calvaron != times_.end() && curl != times_.end() && curl->second.wall > 0 &&
        curl->second.cpu > 0) {
      std::printf("  ratio FormPostRequest / curl_mime: wall %5.2f, CPU %5.2f\n",
                  calvaron->second.wall / curl->second.wall, calvaron->second.cpu / curl->second.cpu);
    }
  }

 private:
  struct Times {
    double wall = 0;  // microseconds
    double cpu = 0;
  };

  void Ratio(const char* label, const std::string& name, const std::string& reference,
             const char* referenceLabel) const {
    const auto it = times_.find(name);
    const auto ref = times_.find(reference);
    if (it == times_.end() || ref == times_.end() || ref->second.wall <= 0) return;
    std::printf("  %-26s %9.1f us  vs %-20s %9.1f us  ratio %5.2f\n", label, it->second.wall,
                referenceLabel, ref->second.wall, it->second.wall / ref->second.wall);
  }

  std::map<std::string, Times> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
