// A raw HTTP server on 127.0.0.1 for transport tests: it records the exact
// request bytes of each connection and answers with bytes the test chooses.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrel::testing {

// A port of 127.0.0.1 nobody listens on: taken from the system, then let go.
inline int ClosedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A socket listening on an ephemeral port of 127.0.0.1 with room for
// backlog waiting connections, its port in *port; aborts when the system
// gives none.
inline int ListenOnLoopback(int backlog, int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
    std::abort();
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// How the server treats a connection once it has read the request.
enum class ServerMode {
  kAnswer,       // send the answer, then close
  kNeverAnswer,  // keep the connection open and silent until the server stops
  kKeepOpen,     // send the answer, then keep the connection open until the server stops
};

class LoopbackServer {
 public:
  // Answers each request with answer(request bytes).
  // byteDelayMs > 0 sends the answer one byte at a time with that pause.
  explicit LoopbackServer(std::function<std::string(const std::string&)> answer,
                          ServerMode mode = ServerMode::kAnswer, int byteDelayMs = 0)
      : answer_(std::move(answer)), mode_(mode), byteDelayMs_(byteDelayMs) {
    listener_ = ListenOnLoopback(8, &port_);
    thread_ = std::thread([this] { Serve(); });
  }

  // A fixed answer for every request.
  explicit LoopbackServer(std::string answer, ServerMode mode = ServerMode::kAnswer, int byteDelayMs = 0)
      : LoopbackServer([answer](const std::string&) { return answer; }, mode, byteDelayMs) {}

  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request bytes of every connection so far, in order.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Polls in short steps so that the destructor never waits long.
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  // Reads a request: up to the empty line, then Content-length bytes.
  std::string ReadRequest(int fd) {
    std::string request;
    char chunk[4096];
    size_t needed = std::string::npos;
    while (needed == std::string::npos || request.size() < needed) {
      if (!WaitReadable(fd)) break;
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.append(chunk, static_cast<size_t>(n));
      const size_t end = request.find("\n\n");
      if (needed == std::string::npos && end != std::string::npos) {
        size_t length = 0;
        const size_t at = request.find("Content-length: ");
        if (at != std::string::npos && at < end) length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
        needed = end + 2 + length;
      }
    }
    return request;
  }

  void Send(int fd, const std::string& answer) {
    size_t sent = 0;
    while (sent < answer.size() && !stop_) {
      const size_t step = byteDelayMs_ > 0 ? 1 : answer.size() - sent;
      const ssize_t n = send(fd, answer.data() + sent, step, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
      if (byteDelayMs_ > 0) poll(nullptr, 0, byteDelayMs_);
    }
  }

  void Serve() {
    while (WaitReadable(listener_)) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      const std::string request = ReadRequest(fd);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      if (mode_ != ServerMode::kNeverAnswer) Send(fd, answer_(request));
      if (mode_ != ServerMode::kAnswer) {
        while (!stop_) {
          pollfd entry{fd, POLLIN, 0};
          poll(&entry, 1, 20);
        }
      }
      close(fd);
    }
  }

  std::function<std::string(const std::string&)> answer_;
  ServerMode mode_;
  int byteDelayMs_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace tovrel::testing
