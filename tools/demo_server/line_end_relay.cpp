/*
 * Handles one request per connection between a client and the HTTP server on another local port.
 * Bind opens the listening socket and sets the running flag; Run then accepts clients and gives
 * each a thread that executes Relay. Relay buffers the request until the head and the declared
 * body are in, sends both on with the head rebuilt, and streams the answer back until the backend
 * closes. Stop clears the flag, which Run checks between polls, and joins the connection threads.
 */
#include "tools/demo_server/line_end_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tovrel::demo {
namespace {

constexpr int kPollMs = 100;
// Each wait for bytes starts this limit anew, so it bounds a pause, not a whole transfer. Stop
// joins the connection threads, so a silent peer can hold it up this long.
constexpr int kSilenceMs = 5'000;
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, and a char above 127
           // may be negative; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Lines of a head split at LF, each without a final CR.
std::vector<std::string_view> HeadLines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  return lines;
}

// Waits for bytes; false after kSilenceMs without any or when the relay stops.
bool ReceiveSome(int fd, std::string* into) {
  pollfd entry{fd, POLLIN, 0};
  if (poll(&entry, 1, kSilenceMs) <= 0) return false;
  char chunk[16 * 1024];
  ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  into->append(chunk, static_cast<size_t>(n));
  return true;
}

bool SendAll(int fd, std::string_view bytes) {
  // send may take only part of the bytes, so the rest goes round again. MSG_NOSIGNAL makes a
  // closed peer an error return instead of a SIGPIPE, which by default ends the process.
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The end of the head: after the first empty line, whether its line ends are LF or CR LF.
size_t HeadEnd(std::string_view bytes, size_t* bodyStart) {
  // The result is the index of the LF that ends the last header line. For "GET / HTTP/1.0\r\n\r\n"
  // it is 15 and bodyStart is 18; the head then still ends in the CR at 14, which HeadLines
  // strips.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      *bodyStart = i + 2;
      return i;
    }
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
      *bodyStart = i + 3;
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string MendRequestHead(std::string_view head) {
  std::string mended;
  for (std::string_view line : HeadLines(head)) {
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoringCase(line.substr(0, colon), "Connection")) continue;
    mended.append(line).append("\r\n");
  }
  // Asks the backend to close after its answer, which is how Relay learns that the answer is
  // complete; on a connection kept alive it could have to wait out the silence limit.
  mended.append("Connection: close\r\n\r\n");
  return mended;
}

std::string HeaderValue(std::string_view head, std::string_view name) {
  for (std::string_view line : HeadLines(head)) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoringCase(line.substr(0, colon), name)) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return {};
}

LineEndRelay::~LineEndRelay() {
  Stop();
  if (listener_ >= 0) close(listener_);
}

bool LineEndRelay::Bind(int port) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return false;
  int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Set here rather than in Run, so that a Stop arriving between Bind and Run still makes Run
  // return at once.
  running_ = true;
  return true;
}

void LineEndRelay::Run(int backendPort) {
  while (running_) {
    pollfd entry{listener_, POLLIN, 0};
    // The timeout brings the loop back to running_ when no client comes; a blocking accept would
    // not notice Stop until the next connection.
    if (poll(&entry, 1, kPollMs) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client, backendPort] { Relay(client, backendPort); });
  }
}

void LineEndRelay::Stop() {
  running_ = false;
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

void LineEndRelay::Relay(int client, int backendPort) {
  std::string request;
  size_t bodyStart = 0;
  size_t headEnd = std::string::npos;
  while ((headEnd = HeadEnd(request, &bodyStart)) == std::string::npos && request.size() < kMaxHeadBytes) {
    if (!ReceiveSome(client, &request)) break;
  }
  if (headEnd == std::string::npos) {
    close(client);
    return;
  }
  std::string_view head(request.data(), headEnd);
  size_t bodyLength = std::strtoul(HeaderValue(head, "Content-Length").c_str(), nullptr, 10);
  bodyLength = std::min(bodyLength, kMaxBodyBytes);
  // The read that completed the head may have brought body bytes along. With bodyStart 100, 120
  // bytes held and a length of 50, 20 are there and 30 are still awaited.
  while (request.size() - bodyStart < bodyLength) {
    if (!ReceiveSome(client, &request)) break;
  }
  std::string forwarded = MendRequestHead(head);
  forwarded.append(request, bodyStart, bodyLength);

  int backend = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(backendPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (backend >= 0 && connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      SendAll(backend, forwarded)) {
    std::string answer;
    while (ReceiveSome(backend, &answer)) {
      if (!SendAll(client, answer)) break;
      answer.clear();
    }
  }
  if (backend >= 0) close(backend);
  close(client);
}

}  // namespace tovrel::demo
