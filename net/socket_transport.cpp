#include "net/socket_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/http_client.h"
#include "net/net_host.h"
#include "net/reply_parser.h"
#include "net/secure_transport.h"
#include "net/socket.h"
#include "net/token_table.h"
#include "platform/network_settings.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

// The request bytes, exactly as the reader's servers expect them: LF line
// ends, the User-Agent joined onto the Connection line, "ACCEPT: ?/?".
std::string BuildRequest(const std::string& path, std::string_view body) {
  std::string request;
  if (body.empty()) {
    request.reserve(path.size() + 16);
    request.append("GET ").append(path).append(" HTTP/1.0\n\n");
    return request;
  }
  request.reserve(path.size() + body.size() + 200);
  request.append("POST ").append(path).append(" HTTP/1.0\n");
  request.append("Connection: Keep-AliveUser-Agent: Mozilla/3.01 (X11; I; AIX 2)\n");
  request.append("ACCEPT: ?/?\n");
  request.append("Content-type: application/x-www-form-urlencoded\n");
  request.append("Content-length: ").append(std::to_string(body.size())).append("\n\n");
  request.append(body);
  return request;
}

// The largest buffer a reply's stated length makes at once.
constexpr uint64_t kMaxSizedReplyBytes = uint64_t{256} << 20;

// The overall deadline of one exchange, beside the per-step time-outs.
class ExchangeClock {
 public:
  explicit ExchangeClock(int deadlineMs)
      : unlimited_(deadlineMs <= 0), end_(Clock::now() + std::chrono::milliseconds(deadlineMs)) {}

  // The time-out for the next step: stepMs (<= 0: none), never past the deadline.
  int Limit(int stepMs) const {
    if (unlimited_) return stepMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    const int remaining = static_cast<int>(std::clamp<long long>(left, 1, INT32_MAX));
    return stepMs > 0 ? std::min(stepMs, remaining) : remaining;
  }
  bool Expired() const { return !unlimited_ && Clock::now() >= end_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool unlimited_;
  Clock::time_point end_;
};

// Reads until the reply is complete: the server closes the connection, or
// the header block and the Content-Length bytes of the body have arrived (a
// server may keep the connection open after that). Doubles the buffer as it
// fills. Returns the bytes held; one byte always stays free for the zero.
uint32_t ReadReply(TcpSocket& socket, const ExchangeClock& clock) {
  PlainReply& reply = MutablePlainReply();
  const int timeoutMs = platform::GetNetworkSettings().receiveTimeoutMs;
  uint32_t total = 0;
  uint64_t expected = 0;       // the whole reply's bytes, once known
  uint32_t headerSearch = 0;   // where the search for the empty line resumes
  bool headerSeen = false;
  for (;;) {
    if (reply.capacity - total <= 1) {
      const uint64_t doubled = 2ull * reply.capacity;
      const uint64_t wanted = std::min<uint64_t>(doubled, ReplyCapacityLimit());
      if (wanted <= reply.capacity || !EnsureReplyCapacity(wanted)) {
        ReportError(5778, "Out of memory.");
        break;
      }
    }
    size_t received = 0;
    const SocketStatus status =
        socket.Receive(reply.buffer.get() + total, reply.capacity - total - 1, clock.Limit(timeoutMs), &received);
    if (status == SocketStatus::kClosed) break;
    if (status == SocketStatus::kTimedOut) {
      ReportError(5777, clock.Expired() ? "Server took too long to answer." : "Server did not answer in time.");
      break;
    }
    if (status == SocketStatus::kError) {
      ReportError(5777, "Buffer overrun.");
      break;
    }
    total += static_cast<uint32_t>(received);
    if (!headerSeen) {
      const std::string_view held(reply.buffer.get(), total);
      if (held.find("\r\n\r\n", headerSearch) == std::string_view::npos) {
        headerSearch = total >= 3 ? total - 3 : 0;
        continue;
      }
      headerSeen = true;
      expected = ExpectedReplyBytes(held);
      // A stated length sizes the buffer once rather than doubling (and
      // copying) its way there; a failure leaves the doubling. A server may
      // state any length: beyond kMaxSizedReplyBytes the doubling goes on.
      if (expected + 1 > reply.capacity) {
        const uint64_t sized = std::min<uint64_t>({expected + 1, ReplyCapacityLimit(), kMaxSizedReplyBytes});
        if (sized > reply.capacity) (void)EnsureReplyCapacity(static_cast<size_t>(sized));
      }
    }
    if (expected != 0 && total >= expected) break;
  }
  return total;
}

}  // namespace

int OpenNetwork() {
  PlainReply& reply = MutablePlainReply();
  reply.size = 0;
  reply.bodyOffset = 0;
  reply.headerLineCount = 0;
  FreeTokens();
  reply.buffer = AllocateReplyBlock(kInitialReplyCapacity);
  if (!reply.buffer) {
    reply.capacity = 0;
    return 1;
  }
  reply.capacity = kInitialReplyCapacity;
  reply.buffer[0] = '\0';
  return 0;
}

int CloseNetwork() {
  PlainReply& reply = MutablePlainReply();
  reply = PlainReply{};
  FreeTokens();
  if (IsSecureTransportOpen()) CloseSecureTransport();
  return 0;
}

int FetchUrl(FetchKind kind, std::string_view url, std::string_view body) {
  // The exchange blocks the event loop: finish pending painting first.
  GetNetHost().FinishPainting();
  if (IsSecureUrl(url) || kind == FetchKind::kSecure) {
    if (OpenSecureTransport() != 0) {
      // The secure record's exchange reports nothing itself (its caller adds the cause).
      if (kind != FetchKind::kSecure) ReportErrorDetail(5770, "Unable to open network.", SecureFailureCause().c_str());
      return 1;
    }
    return kind == FetchKind::kSecure ? SecureExchange(url, body) : SecureFetch(url, body);
  }
  return SocketExchange(url, body);
}

std::string ConnectFailureCause(SocketStatus status, int error) {
  if (status == SocketStatus::kTimedOut) return "connecting timed out";
  switch (error) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "connecting timed out";
    case ECONNRESET: return "connection reset";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case 0: return "connection failed";
    default: return std::strerror(error);
  }
}

int SocketExchange(std::string_view url, std::string_view body) {
  PlainReply& reply = MutablePlainReply();
  HttpClientState& client = GetHttpClientState();
  reply.size = 0;
  reply.success = false;
  reply.headerLineCount = 0;  // a failed exchange has no status line to show
  client.secureCurrent = false;
  if (!EnsureReplyCapacity(kInitialReplyCapacity)) {
    ReportError(5778, "Out of memory.");
    return 1;
  }

  std::string host;
  std::string path;
  int port = 80;
  if (!ParseHttpUrl(url, &host, &path, &port)) {
    ReportError(5771, "Unable parse URL request.");
    return 1;
  }
  const std::string request = BuildRequest(path, body);
  // The request area also holds a terminating zero byte.
  if (request.size() >= kRequestAreaBytes) {
    ReportError(5776, "Request is too large to send.");
    return 1;
  }

  const platform::NetworkSettings& settings = platform::GetNetworkSettings();
  const ExchangeClock clock(settings.exchangeDeadlineMs);
  uint32_t address = 0;
  if (!ResolveIpv4(host, &address)) {
    ReportError(5772, "Host not found.");
    return 1;
  }
  TcpSocket socket;
  if (!socket.IsValid()) {
    ReportError(5773, "Invalid socket.");
    return 1;
  }
  // A port outside 1 to 65535 cannot be connected to; never let it wrap.
  const bool portUsable = port > 0 && port <= 65535;
  const SocketStatus connected =
      portUsable ? socket.Connect(address, static_cast<uint16_t>(port), clock.Limit(settings.connectTimeoutMs))
                 : SocketStatus::kError;
  if (connected != SocketStatus::kOk) {
    const std::string cause = (!portUsable ? std::string("no such port")
                                           : ConnectFailureCause(connected, socket.ConnectError())) +
                              " (" + host + ":" + std::to_string(port) + ")";
    socket.Close();
    ReportErrorDetail(5774, "Socket error.", cause.c_str());
    return 1;
  }
  size_t sent = 0;
  const SocketStatus sendStatus =
      socket.SendAll(request.data(), request.size(), clock.Limit(settings.receiveTimeoutMs), &sent);
  if (sendStatus == SocketStatus::kError && sent == 0) {
    socket.Close();
    ReportError(5775, "Invalid response from server.");
    return 1;
  }
  if (sent != request.size()) {
    socket.Close();
    ReportError(5776, "Send data failed.");
    return 1;
  }

  const uint32_t total = ReadReply(socket, clock);
  socket.Close();
  reply.buffer[total] = '\0';
  ParseReply(reply, total);
  return reply.success ? 0 : 1;
}

}  // namespace tovrel
