/*
 * Turns a host and port into a connected TCP stream and moves bytes over it, reporting results as
 * SocketStatus rather than as messages. A caller resolves the host first, then constructs a
 * TcpSocket, checks IsValid, connects, sends and receives. Connecting, sending and receiving all
 * pause in WaitFor, which polls the one descriptor under the caller's time limit.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/net_state.h"
#include "platform/blocking_wait.h"

namespace tovrel {
namespace {

// Waits for the events on fd; kOk when ready, kTimedOut, or kError.
SocketStatus WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  platform::BlockingWait serverWait;
  for (;;) {
    // poll takes a negative limit as no limit; passing 0 through would return at once instead of
    // waiting.
    const int r = poll(&entry, 1, timeoutMs > 0 ? timeoutMs : -1);
    // An error or hang-up on the descriptor also counts as ready; the socket call that follows the
    // wait reports it.
    if (r > 0) return SocketStatus::kOk;
    if (r == 0) return SocketStatus::kTimedOut;
    if (errno != EINTR) return SocketStatus::kError;
  }
}

// The system's resolver: the first IPv4 address getaddrinfo gives.
bool SystemResolve(const std::string& host, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool ok = false;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in{};
      // Copied out, so the address outlives the freeaddrinfo below.
      std::memcpy(&in, a->ai_addr, sizeof in);
      *address = in.sin_addr.s_addr;
      ok = true;
      break;
    }
  }
  freeaddrinfo(found);
  return ok;
}

}  // namespace

void SetHostResolverForTests(HostResolver resolver) { NetPart().resolverForTests = resolver; }

bool ResolveIpv4(const std::string& host, uint32_t* address) {
  if (host.empty()) return false;
  in_addr parsed{};
  if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
    *address = parsed.s_addr;
    return true;
  }
  const HostResolver resolver = NetPart().resolverForTests;
  return resolver != nullptr ? resolver(host, address) : SystemResolve(host, address);
}

TcpSocket::TcpSocket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) {}

TcpSocket::~TcpSocket() { Close(); }

void TcpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second Close, such as the destructor's after an explicit one, do nothing; the old
    // number may by then belong to another descriptor.
    fd_ = -1;
  }
}

SocketStatus TcpSocket::Connect(uint32_t address, uint16_t port, int timeoutMs) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  // Already in network byte order, so unlike port it is not converted.
  target.sin_addr.s_addr = address;
  // Connect without blocking so that the wait can be bounded, then go back
  // to blocking transfers.
  const int flags = fcntl(fd_, F_GETFL, 0);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) return SocketStatus::kError;
  connectError_ = 0;
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    // After either error the attempt continues in the background, so it is waited for, not
    // repeated.
    if (errno != EINPROGRESS && errno != EINTR) {
      connectError_ = errno;
      return SocketStatus::kError;
    }
    const SocketStatus waited = WaitFor(fd_, POLLOUT, timeoutMs);
    if (waited != SocketStatus::kOk) return waited;
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      connectError_ = error != 0 ? error : errno;
      return SocketStatus::kError;
    }
  }
  if (fcntl(fd_, F_SETFL, flags) < 0) return SocketStatus::kError;
  return SocketStatus::kOk;
}

SocketStatus TcpSocket::SendAll(const char* data, size_t n, int timeoutMs, size_t* sent) {
  *sent = 0;
  while (*sent < n) {
    // The limit starts anew on each pass: if 600 of 1000 bytes go out, the remaining 400 get a
    // fresh timeoutMs.
    const SocketStatus ready = WaitFor(fd_, POLLOUT, timeoutMs);
    if (ready != SocketStatus::kOk) return ready;
    // MSG_NOSIGNAL: a peer that has gone away is an error, not a signal.
    const ssize_t r = send(fd_, data + *sent, n - *sent, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return SocketStatus::kError;
    }
    *sent += static_cast<size_t>(r);
  }
  return SocketStatus::kOk;
}

SocketStatus TcpSocket::Receive(char* data, size_t n, int timeoutMs, size_t* received) {
  *received = 0;
  for (;;) {
    const SocketStatus ready = WaitFor(fd_, POLLIN, timeoutMs);
    if (ready != SocketStatus::kOk) return ready;
    const ssize_t r = recv(fd_, data, n, 0);
    if (r > 0) {
      *received = static_cast<size_t>(r);
      return SocketStatus::kOk;
    }
    // n must be above 0, since a zero-length recv also returns 0 and would look like the end of
    // the stream.
    if (r == 0) return SocketStatus::kClosed;
    if (errno != EINTR && errno != EAGAIN) return SocketStatus::kError;
  }
}

}  // namespace tovrel
