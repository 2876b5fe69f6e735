// A small HTTP server for tests: 127.0.0.1 only, an ephemeral port,
// fixed replies from a table, one request per connection, every request
// line recorded. It serves on its own thread and stops with the object,
// or by itself after a time limit, so a test that goes wrong cannot
// leave it running.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xmltest {

// Serves fixed HTTP replies from a path-keyed table to one connection at a time. The constructor
// binds the loopback address on port 0, reads the assigned port back with getsockname, and starts
// a thread running Serve. Serve polls the listener and hands each accepted socket to Answer.
// Answer reads the request head, normalises the path, records it, and writes the stored reply or a
// 404. replies_ and requests_ are shared between the test thread and the server thread under
// mutex_. If any setup step fails, port_ stays 0 and ok() is false.
class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string location;  // sent with 3xx
  };

  // Every early return leaves port_ at 0; wsa_ is set only after WSAStartup succeeds, so the
  // destructor calls WSACleanup only when it is due.
  explicit LocalHttpServer(std::chrono::seconds limit = std::chrono::seconds(90)) : limit_(limit) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
    wsa_ = true;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then writes back into addr.
    addr.sin_port = 0;
    int len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      closesocket(listener_);
      listener_ = INVALID_SOCKET;
      return;
    }
    port_ = ntohs(addr.sin_port);
    // The thread starts only after the listener is bound and port_ is known.
    thread_ = std::thread([this] { Serve(); });
  }

  ~LocalHttpServer() {
    // Serve notices stop_ within one 100 ms select timeout, but a connection being answered can
    // delay the join by up to its 5 s receive timeout.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (wsa_) WSACleanup();
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void Put(const std::string& path, const std::string& body) { Set(path, Reply{200, body, ""}); }
  void Set(const std::string& path, const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = reply;
  }
  // The paths asked for, in order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    auto end = std::chrono::steady_clock::now() + limit_;
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(listener_, &set);
      timeval tv{0, 100 * 1000};
      // A timeout or error just loops back to recheck stop_ and the time limit.
      if (select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) continue;
      Answer(s);
      closesocket(s);
    }
  }

  void Answer(SOCKET s) {
    // Without a receive timeout, a client that never finishes its head would block the only
    // serving thread.
    DWORD ms = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    std::string head;
    char buf[1024];
    // Reading stops at the blank line or after 16384 bytes; any request body is ignored.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    // "GET /path HTTP/1.0"
    size_t sp1 = head.find(' ');
    // For "GET /x HTTP/1.0", sp1 is 3 and sp2 is 6, giving the path "/x". A head with fewer than
    // two spaces gets no reply.
    size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) return;
    std::string path = Normalise(head.substr(sp1 + 1, sp2 - sp1 - 1));
    Reply reply{404, "not here", ""};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Every parsed path is recorded, including ones that have no reply, so tests can check what
      // was asked for.
      requests_.push_back(path);
      auto it = replies_.find(path);
      if (it != replies_.end()) reply = it->second;
    }
    // Only 200 gets the reason phrase "OK"; every other status is sent as "Other".
    std::string out = "HTTP/1.0 " + std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Other") + "\r\n";
    out += "Content-Type: text/xml\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
    out += "Connection: close\r\n\r\n" + reply.body;
    send(s, out.data(), static_cast<int>(out.size()), 0);
    // Shutting down the send side lets the client see the end of the reply before the socket is
    // closed.
    shutdown(s, SD_SEND);
  }

  // The path as a file server resolves it: escapes decoded, dot
  // segments removed.
  static std::string Normalise(const std::string& raw) {
    std::string decoded;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A '%' is decoded only when two hex digits follow it; otherwise it is kept as a literal
      // character.
      if (raw[i] == '%' && i + 2 < raw.size() && isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
          isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
        decoded += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += raw[i];
      }
    }
    std::vector<std::string> segs;
    // Starting at 1 skips the leading '/'. For "/xsl/%2e%2e/other/inc.xsl", decoding gives
    // "/xsl/../other/inc.xsl", and the ".." pops "xsl", leaving "/other/inc.xsl".
    size_t start = 1;
    while (start <= decoded.size()) {
      size_t end = decoded.find('/', start);
      if (end == std::string::npos) end = decoded.size();
      std::string seg = decoded.substr(start, end - start);
      if (seg == "..") {
        // A ".." at the root is dropped, so the path never climbs above "/".
        if (!segs.empty()) segs.pop_back();
      } else if (seg != ".") {
        // Empty segments are kept, so "/a/" stays "/a/" and "//" is not collapsed.
        segs.push_back(seg);
      }
      start = end + 1;
    }
    std::string out;
    for (const std::string& seg : segs) out += "/" + seg;
    return out.empty() ? "/" : out;
  }

  std::chrono::seconds limit_;
  bool wsa_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  // Atomic because the destructor writes it on one thread while Serve reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Mutable so that the const Requests() can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
};

}  // namespace xmltest
