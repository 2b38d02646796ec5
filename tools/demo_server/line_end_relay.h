// The demo server's front door. The reader ends request lines with a bare
// line feed, as the device always did; the HTTP library behind the demo
// server insists on CR LF. The relay accepts each connection, mends the line
// ends of the request head, asks the library's server on an internal port
// and passes its answer back before closing the connection.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovrel::demo {

// A request head (request line and header lines, without the empty line)
// with CR LF line ends, its Connection header replaced by "close", and the
// empty line; body bytes are not part of it.
std::string MendRequestHead(std::string_view head);

// The value of a header in a request head, name compared ignoring case; "" when absent.
std::string HeaderValue(std::string_view head, std::string_view name);

class LineEndRelay {
 public:
  LineEndRelay() = default;
  ~LineEndRelay();
  LineEndRelay(const LineEndRelay&) = delete;
  LineEndRelay& operator=(const LineEndRelay&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free one); false when it cannot.
  bool Bind(int port);
  int Port() const { return port_; }
  // Accepts connections until Stop and relays each to 127.0.0.1:backendPort.
  void Run(int backendPort);
  // Ends Run (from any thread) and waits for the connections in progress.
  void Stop();

 private:
  void Relay(int client, int backendPort);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace tovrel::demo
