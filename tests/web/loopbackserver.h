// A real HTTP server on 127.0.0.1 for the tests: cpp-httplib on a port the system picks,
// serving from a thread of its own until the fixture ends. Handlers that must wait
// (a server that answers too late) wait on `Released()`, which the destructor signals,
// so no test waits for a sleeping handler.
#pragma once

// Debian builds cpp-httplib as a shared library with TLS, zlib and brotli support; the
// header must see the same switches as the library (pkg-config cpp-httplib gives them).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT 1
#endif
#include <httplib.h>

#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace CalvaronTest {

class LoopbackServer {
 public:
  LoopbackServer() = default;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  ~LoopbackServer() { Stop(); }

  /// The server to add handlers to before `Start()`.
  httplib::Server& Server() { return server_; }

  /// Binds to a free loopback port and starts serving.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_changed_.notify_all();
    if (!thread_.joinable()) return;
    // stop() only works once the serving loop runs; the socket listens already, so
    // the wait is short.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    server_.stop();
    thread_.join();
  }

  int Port() const { return port_; }

  /// The URL of `path` on this server.
  std::u16string Url(std::string_view path) const {
    return Calvaron::Framework::FromUtf8("http://127.0.0.1:" + std::to_string(port_) +
                                         std::string(path));
  }

  /// Blocks a handler until the fixture ends or `limit` passes.
  void WaitUntilReleased(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    released_changed_.wait_for(lock, limit, [this] { return released_; });
  }

  /// Reads the whole raw body of a request through a content reader, so that
  /// multipart bodies reach the test unparsed.
  static std::string ReadBody(const httplib::ContentReader& reader) {
    std::string body;
    reader([&](const char* data, std::size_t length) {
      body.append(data, length);
      return true;
    });
    return body;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
};

/// One request as it arrived at `RawHttpServer`: header names in lower case, the body
/// exactly as sent (chunked bodies decoded).
struct RawRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;
  std::string body;
  /// The bytes that arrived on the connection for the body, before chunk decoding.
  std::size_t wireBodyBytes = 0;

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

/// A minimal HTTP/1.1 server on 127.0.0.1 that hands every request to the test
/// unparsed beyond the framing (cpp-httplib always runs its own multipart parser, and
/// the tests must see the raw multipart body). One connection at a time; every answer
/// closes the connection.
class RawHttpServer {
 public:
  using Handler = std::function<std::string(const RawRequest&)>;  // returns the response body

  explicit RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;
  ~RawHttpServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::u16string Url(std::string_view path) const {
    return Calvaron::Framework::FromUtf8("http://127.0.0.1:" + std::to_string(port_) + std::string(path));
  }

  /// The last request received.
  RawRequest Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      timeval timeout{10, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      Handle(connection);
      ::close(connection);
    }
  }

  // Reads until `buffer_` holds `n` bytes beyond `at`; false when the peer stops.
  bool Fill(int fd, std::string& data, std::size_t needed) {
    char block[65536];
    while (data.size() < needed) {
      const ssize_t n = ::recv(fd, block, sizeof block, 0);
      if (n <= 0) return false;
      data.append(block, static_cast<std::size_t>(n));
    }
    return true;
  }

  bool FillUntil(int fd, std::string& data, std::size_t from, std::string_view marker, std::size_t& found) {
    while ((found = data.find(marker, from)) == std::string::npos) {
      if (!Fill(fd, data, data.size() + 1)) return false;
    }
    return true;
  }

  void Handle(int fd) {
    std::string data;
    std::size_t headerEnd = 0;
    if (!FillUntil(fd, data, 0, "\r\n\r\n", headerEnd)) return;
    RawRequest request;
    std::string_view head(data.data(), headerEnd);
    const auto firstLine = head.find("\r\n");
    std::string_view requestLine = head.substr(0, firstLine);
    request.method = std::string(requestLine.substr(0, requestLine.find(' ')));
    requestLine.remove_prefix(requestLine.find(' ') + 1);
    request.target = std::string(requestLine.substr(0, requestLine.find(' ')));
    head.remove_prefix(std::min(head.size(), firstLine + 2));
    while (!head.empty()) {
      const auto end = std::min(head.find("\r\n"), head.size());
      std::string_view line = head.substr(0, end);
      const auto colon = line.find(':');
      std::string name(line.substr(0, colon));
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers[name] = std::string(value);
      head.remove_prefix(std::min(head.size(), end + 2));
    }
    std::size_t at = headerEnd + 4;
    if (request.Header("transfer-encoding") == "chunked") {
      while (true) {
        std::size_t lineEnd = 0;
        if (!FillUntil(fd, data, at, "\r\n", lineEnd)) return;
        const std::size_t size = std::stoul(data.substr(at, lineEnd - at), nullptr, 16);
        at = lineEnd + 2;
        if (size == 0) {
          std::size_t trailerEnd = 0;
          if (data.compare(at, 2, "\r\n") != 0 && !FillUntil(fd, data, at, "\r\n\r\n", trailerEnd)) return;
          break;
        }
        if (!Fill(fd, data, at + size + 2)) return;
        request.body.append(data, at, size);
        at += size + 2;
      }
      request.wireBodyBytes = at - (headerEnd + 4);
    } else {
      const std::string length = request.Header("content-length");
      const std::size_t size = length.empty() ? 0 : std::stoul(length);
      if (!Fill(fd, data, at + size)) return;
      request.body = data.substr(at, size);
      request.wireBodyBytes = data.size() - at;  // more than announced would show here
    }
    std::string body = handler_(request);
    {
      std::lock_guard lock(mutex_);
      last_ = std::move(request);
    }
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  RawRequest last_;
};

/// A loopback port on which nothing listens (bound once, then closed).
inline int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

/// A readable stream over bytes that cannot seek (a pipe, a socket): its length is
/// unknown to whoever reads it.
class NonSeekableStream final : public Calvaron::Framework::IO::Stream {
 public:
  explicit NonSeekableStream(std::vector<std::uint8_t> bytes)
      : inner_(std::move(bytes)) {}
  ~NonSeekableStream() override { CloseFromDestructor(); }
  bool CanRead() const override { return !IsClosed(); }
  bool CanWrite() const override { return false; }
  bool CanSeek() const override { return false; }
  bool WasClosed() const { return IsClosed(); }

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override {
    // Short reads, as a pipe gives them.
    return inner_.Read(buffer.first(std::min<std::size_t>(buffer.size(), 777)));
  }

 private:
  Calvaron::Framework::IO::MemoryStream inner_;
};

/// Bytes 0..255 repeated, with CR LF and "--" placed where a multipart parser might
/// trip over them.
inline std::vector<std::uint8_t> TrickyBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  const std::string_view marks = "\r\n--\r\n\r\n--";
  for (std::size_t at = 0; at + marks.size() < size; at += 4093) {
    std::copy(marks.begin(), marks.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

}  // namespace CalvaronTest
