// The operating system's TCP sockets, as the plain transport needs them:
// IPv4 only, blocking transfers with time limits on connect and on silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovrel {

// Outcome of one socket operation.
enum class SocketStatus { kOk, kClosed, kError, kTimedOut };

// The IPv4 address (network byte order) of a dotted-number text or, failing
// that, the resolver's first IPv4 address; false when there is none.
bool ResolveIpv4(const std::string& host, uint32_t* address);

// Looks a name up: true with its IPv4 address (network byte order), false
// when it has none.
using HostResolver = bool (*)(const std::string& name, uint32_t* address);
// Tests only: names (never dotted numbers) go to resolver instead of the
// system's resolver, so that no look-up leaves the machine; nullptr puts the
// system's back. Held by the Reader, so it ends with it.
void SetHostResolverForTests(HostResolver resolver);

// One TCP stream socket; closed when destroyed.
class TcpSocket {
 public:
  TcpSocket();
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // True when the socket could be created.
  bool IsValid() const { return fd_ >= 0; }

  // Connects within timeoutMs (<= 0: no limit); kOk, kError or kTimedOut.
  SocketStatus Connect(uint32_t address, uint16_t port, int timeoutMs);
  // The system's error number of the last failed Connect (0 for a time-out).
  int ConnectError() const { return connectError_; }

  // Sends all bytes unless an error or timeoutMs of stalling stops it;
  // *sent tells how many went out.
  SocketStatus SendAll(const char* data, size_t n, int timeoutMs, size_t* sent);

  // Receives up to n bytes; kOk with *received > 0, kClosed at the end of the
  // stream, kTimedOut after timeoutMs of silence (<= 0: no limit), kError.
  SocketStatus Receive(char* data, size_t n, int timeoutMs, size_t* received);

  // Closes the socket now.
  void Close();

 private:
  int fd_ = -1;
  int connectError_ = 0;
};

}  // namespace tovrel
