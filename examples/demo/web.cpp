// Section: URL and HTML encoding, a parsed query string, and a form with a file posted
// to a small server that the demo runs on 127.0.0.1.
#include <calvaron/platform/text.h>
#include <calvaron/web.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "sections.h"

namespace CalvaronDemo {

void Web();

namespace {

// The value of the quoted parameter `key` ("name", "filename") in a part's headers.
std::string_view Parameter(std::string_view headers, std::string_view key) {
  const std::string marker = "; " + std::string(key) + "=\"";
  const std::size_t start = headers.find(marker);
  if (start == std::string_view::npos) return {};
  const std::size_t from = start + marker.size();
  return headers.substr(from, headers.find('"', from) - from);
}

// One line per part of a multipart/form-data body: text fields with their values, files
// with their names and sizes.
std::string DescribeForm(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "\r\n--" + std::string(boundary);
  std::string summary;
  // The first delimiter has no line break before it; every later one does.
  std::size_t at = body.find(delimiter.substr(2));
  if (at == std::string_view::npos) return "no parts\n";
  at += delimiter.size() - 2;
  while (body.substr(at, 2) == "\r\n") {
    const std::size_t headersEnd = body.find("\r\n\r\n", at);
    const std::size_t next = body.find(delimiter, headersEnd);
    if (headersEnd == std::string_view::npos || next == std::string_view::npos) break;
    const std::string_view headers = body.substr(at + 2, headersEnd - at - 2);
    const std::string_view data = body.substr(headersEnd + 4, next - headersEnd - 4);
    const std::string_view fileName = Parameter(headers, "filename");
    summary += "  " + std::string(Parameter(headers, "name"));
    summary += fileName.empty() ? " = " + std::string(data)
                                : ": file " + std::string(fileName) + ", " +
                                      std::to_string(data.size()) + " bytes";
    summary += '\n';
    at = next + delimiter.size();
  }
  return summary;
}

// A stand-in for a web site: one HTTP server thread on a loopback port that the system
// picks. It takes one POST with a Content-Length, answers with a description of the form
// it carried and closes. Waits are bounded, so a client that never comes ends it too.
class FormServer {
 public:
  FormServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  FormServer(const FormServer&) = delete;
  FormServer& operator=(const FormServer&) = delete;
  ~FormServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::u16string Url(std::string_view path) const {
    return Calvaron::Framework::FromUtf8("http://127.0.0.1:" + std::to_string(port_) +
                                         std::string(path));
  }

 private:
  void Serve() {
    pollfd waiting{listener_, POLLIN, 0};
    for (int i = 0; i < 100 && !stopping_; ++i) {  // at most 10 s
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      timeval timeout{10, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string answer;
      try {
        answer = Answer(connection);
      } catch (const std::exception&) {  // a Content-Length that is not a number
        answer = "malformed request\n";
      }
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8"
                                   "\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(answer.size()) + "\r\n\r\n" + answer;
      ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(connection);
      return;
    }
  }

  // Reads the request: the head up to the empty line, then Content-Length bytes of body.
  static std::string Answer(int connection) {
    std::string data;
    std::size_t headEnd = 0;
    std::size_t bodyLength = 0;
    char block[65536];
    while (true) {
      if ((headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        const std::string head = ToLower(data.substr(0, headEnd));
        const std::size_t at = head.find("\r\ncontent-length:");
        if (at != std::string::npos) bodyLength = std::stoul(head.substr(at + 17));
        if (data.size() >= headEnd + 4 + bodyLength) break;
      }
      const ssize_t n = ::recv(connection, block, sizeof block, 0);
      if (n <= 0) return "incomplete request\n";
      data.append(block, static_cast<std::size_t>(n));
    }
    const std::string_view head(data.data(), headEnd);
    const std::size_t boundary = head.find("boundary=");
    if (boundary == std::string_view::npos) return "not a multipart form\n";
    return DescribeForm(std::string_view(data).substr(headEnd + 4, bodyLength),
                        head.substr(boundary + 9, head.find("\r\n", boundary) - boundary - 9));
  }

  static std::string ToLower(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

void Web() {
  using namespace Calvaron::Framework;
  using Calvaron::Web::HttpUtility;
  namespace fs = std::filesystem;
  std::cout << "\n== Web ==\n";

  // URLs: form encoding escapes every byte of the UTF-8 text but letters, digits and
  // a few marks; decoding takes it back.
  const std::u16string url = u"/search?q=" + HttpUtility::EncodeUrl(u"Grüße & Küsse: 100% echt?");
  std::cout << "encoded URL: " << ToUtf8(url) << '\n';
  std::cout << "decoded:     " << ToUtf8(HttpUtility::DecodeUrl(url)) << '\n';

  // HTML: the markup characters and Latin-1 letters become references, and back.
  const std::u16string html = HttpUtility::EncodeHtml(u"<p class=\"price\">Crème brûlée & tea</p>");
  std::cout << "encoded HTML: " << ToUtf8(html) << '\n';
  std::cout << "decoded:      " << ToUtf8(HttpUtility::DecodeHtml(html + u" &euro;4.50")) << '\n';

  // A query string: keys ignore case, and a repeated key collects its values.
  std::cout << "query:\n";
  for (const auto& entry : HttpUtility::ParseQuery(u"?q=caf%C3%A9+au+lait&page=2&Tag=hot&tag=sweet")) {
    std::cout << "  " << ToUtf8(entry.Key.value_or(u"(no key)")) << ':';
    for (const auto& value : entry.Values) std::cout << " [" << ToUtf8(value) << ']';
    std::cout << '\n';
  }

  // A form with two fields and a file, posted as multipart/form-data; the file is
  // streamed from disk, not loaded.
  const fs::path photo = fs::temp_directory_path() / "calvaron-demo-beach.jpg";
  std::ofstream(photo, std::ios::binary) << std::string(150'000, '\xAB');
  FormServer server;
  Calvaron::Net::HttpPost::FormPostRequest post(server.Url("/upload"));
  post.Request()->SetTimeout(TimeSpan::FromSeconds(10));  // any request setting, before Send
  post.AddField(u"title", u"Holiday at the sea");
  post.AddField(u"count", 1);
  post.AddFile(u"photo", FromUtf8(photo.string()), u"beach.jpg", u"image/jpeg");
  const auto response = post.Send();
  std::cout << "posted, status " << response->StatusCode() << "; the server received:\n"
            << ToUtf8(response->ReadAllText());
  std::error_code ignored;
  fs::remove(photo, ignored);
}

}  // namespace CalvaronDemo
