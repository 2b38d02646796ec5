#include "net/socket_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <system_error>
#include <utility>

#include "net/http_client.h"
#include "net/net_host.h"
#include "net/reply_parser.h"
#include "net/secure_transport.h"
#include "net/socket.h"
#include "net/token_table.h"
#include "platform/network_settings.h"
#include "script/error_report.h"

namespace tovrel {
namespace {

struct TransportState {
  PlainReply reply;
  uint32_t capacityLimit = kMaxReplyCapacity;
  uint32_t received = 0;  // bytes held by the reply being assembled
};

TransportState& State() {
  static TransportState state;
  return state;
}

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

// Makes the reply buffer hold at least wanted bytes; false when it cannot.
bool EnsureCapacity(size_t wanted) {
  PlainReply& reply = State().reply;
  if (reply.buffer && reply.capacity >= wanted) return true;
  if (wanted > State().capacityLimit) return false;
  if (!GrowBuffer(reply.buffer, reply.buffer ? reply.capacity : 0, wanted)) return false;
  reply.capacity = static_cast<uint32_t>(wanted);
  return true;
}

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
  PlainReply& reply = State().reply;
  const int timeoutMs = platform::GetNetworkSettings().receiveTimeoutMs;
  uint32_t total = 0;
  uint64_t expected = 0;       // the whole reply's bytes, once known
  uint32_t headerSearch = 0;   // where the search for the empty line resumes
  bool headerSeen = false;
  for (;;) {
    if (reply.capacity - total <= 1) {
      const uint64_t doubled = 2ull * reply.capacity;
      const uint64_t wanted = std::min<uint64_t>(doubled, State().capacityLimit);
      if (wanted <= reply.capacity || !EnsureCapacity(wanted)) {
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
        const uint64_t sized = std::min<uint64_t>({expected + 1, State().capacityLimit, kMaxSizedReplyBytes});
        if (sized > reply.capacity) (void)EnsureCapacity(static_cast<size_t>(sized));
      }
    }
    if (expected != 0 && total >= expected) break;
  }
  return total;
}

}  // namespace

int OpenNetwork() {
  PlainReply& reply = State().reply;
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
  PlainReply& reply = State().reply;
  reply = PlainReply{};
  FreeTokens();
  if (IsSecureTransportOpen()) CloseSecureTransport();
  return 0;
}

const PlainReply& GetPlainReply() { return State().reply; }

void SwapPlainReply(PlainReply& record) { std::swap(State().reply, record); }

void SetReplyCapacityLimit(uint32_t bytes) {
  State().capacityLimit = std::min(bytes, kMaxReplyCapacity);
}

uint32_t ReplyCapacityLimit() { return State().capacityLimit; }

void BeginReceivedReply() {
  PlainReply& reply = State().reply;
  reply.size = 0;
  reply.success = false;
  GetHttpClientState().secureCurrent = false;
  State().received = 0;
}

bool AppendReceivedBytes(const char* bytes, size_t n) {
  PlainReply& reply = State().reply;
  const uint64_t needed = uint64_t{State().received} + n + 1;
  if (needed > reply.capacity) {
    // Doubling, as the plain transport grows, so that large replies copy little.
    const uint64_t doubled = std::max<uint64_t>(needed, 2ull * reply.capacity);
    const uint64_t wanted = std::min<uint64_t>(doubled, State().capacityLimit);
    if (wanted < needed || !EnsureCapacity(wanted)) {
      ReportError(5778, "Out of memory.");
      return false;
    }
  }
  std::memcpy(reply.buffer.get() + State().received, bytes, n);
  State().received += static_cast<uint32_t>(n);
  return true;
}

int FinishReceivedReply() {
  PlainReply& reply = State().reply;
  if (!EnsureCapacity(State().received + 1)) return 1;
  reply.buffer[State().received] = '\0';
  ParseReply(reply, State().received);
  return reply.success ? 0 : 1;
}

namespace {

// Blocks this large are filled through large pages where the system offers
// them on request: a 100 MB reply then takes some fifty page faults, not
// twenty-five thousand.
constexpr size_t kLargePageBlockBytes = size_t{4} << 20;

void AskForLargePages(char* block, size_t bytes) {
  if (bytes < kLargePageBlockBytes) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

bool GrowBuffer(ReplyBlock& block, size_t used, size_t wanted) {
  if (wanted == 0) return false;
  if (used >= wanted || !block) {
    ReplyBlock grown = AllocateReplyBlock(wanted);
    if (!grown) return false;
    AskForLargePages(grown.get(), wanted);
    if (block && used > 0) std::memcpy(grown.get(), block.get(), std::min(used, wanted));
    block = std::move(grown);
    return true;
  }
  // realloc keeps the first used bytes (the block is larger) and, for large
  // blocks, moves pages rather than bytes; on failure the old block stays.
  char* grown = static_cast<char*>(std::realloc(block.get(), wanted));
  if (grown == nullptr) return false;
  (void)block.release();
  block.reset(grown);
  AskForLargePages(grown, wanted);
  return true;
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

bool IsSecureUrl(std::string_view url) { return url.starts_with("https://"); }

bool IsRemoteUrl(std::string_view location) {
  return (location.starts_with("http://") && location.size() > 7) || (IsSecureUrl(location) && location.size() > 8);
}

bool ParseHttpUrl(std::string_view url, std::string* host, std::string* path, int* port) {
  *port = 80;
  host->clear();
  path->clear();
  // Script texts end at their first zero byte.
  url = url.substr(0, url.find('\0'));
  if (url.empty() || url.size() >= kUrlAreaBytes) return false;
  // The URL goes into the request line: a line break there would let it add
  // header lines of its own.
  if (url.find_first_of("\r\n") != std::string_view::npos) return false;
  size_t i = 0;
  if (url.starts_with("http://")) {
    i = 7;
  } else if (IsSecureUrl(url)) {
    i = 8;
    *port = kDefaultSecurePort;
  }
  const size_t hostStart = i;
  size_t hostEnd = url.size();
  size_t portStart = std::string_view::npos;
  std::string_view rest;
  for (; i < url.size(); ++i) {
    const char c = url[i];
    if (portStart == std::string_view::npos) {
      if (c == ':') {
        hostEnd = i;
        portStart = i + 1;
      } else if (c == '/') {
        hostEnd = i;
        rest = url.substr(i + 1);
        break;
      }
    } else if (c == '/') {
      rest = url.substr(i + 1);
      break;
    }
  }
  if (portStart != std::string_view::npos) {
    // The port is the leading digits of its text, as atoi reads it.
    const size_t portEnd = i;
    int value = 0;
    for (size_t k = portStart; k < portEnd && url[k] >= '0' && url[k] <= '9' && value <= 65535; ++k) {
      value = value * 10 + (url[k] - '0');
    }
    *port = value;
  }
  const std::string_view hostText = url.substr(hostStart, hostEnd - hostStart);
  if (hostText.size() >= kHostAreaBytes) return false;
  host->assign(hostText);
  path->assign("/");
  path->append(rest.substr(0, kPathAreaBytes - 2));
  return true;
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

std::string ReplyStatusText() {
  const PlainReply& reply = State().reply;
  if (reply.headerLineCount == 0 || !reply.buffer) return {};
  const std::string_view line(reply.HeaderLine(0));
  const size_t space = line.find(' ');
  if (!line.starts_with("HTTP/") || space == std::string_view::npos) return {};
  return std::string(line.substr(space + 1, kStatusTextChars));
}

int SocketExchange(std::string_view url, std::string_view body) {
  PlainReply& reply = State().reply;
  HttpClientState& client = GetHttpClientState();
  reply.size = 0;
  reply.success = false;
  reply.headerLineCount = 0;  // a failed exchange has no status line to show
  client.secureCurrent = false;
  if (!EnsureCapacity(kInitialReplyCapacity)) {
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

int ReadLocalFile(std::string_view path, ImageForce force) {
  PlainReply& reply = State().reply;
  HttpClientState& client = GetHttpClientState();
  reply.success = false;
  client.secureCurrent = false;
  const std::string name(path.substr(0, path.find('\0')));
  // Only a file opens for reading: a directory (which the C library would
  // open and report as enormous) fails as silently as a missing file.
  std::error_code error;
  if (name.empty() || !std::filesystem::is_regular_file(name, error)) return 1;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return 1;
  // The size comes from seeking; reading then takes no more than that.
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return 1;
  }
  const uint64_t n = static_cast<uint64_t>(length);
  if (n + 1 > State().capacityLimit || !EnsureCapacity(n + 1)) {
    std::fclose(file);
    ReportError(5779, "Out of memory.");
    return 1;
  }
  const size_t got = std::fread(reply.buffer.get(), 1, n, file);
  std::fclose(file);
  reply.size = static_cast<uint32_t>(got);
  reply.buffer[got] = '\0';
  reply.bodyOffset = 0;
  reply.headerLineCount = 0;
  reply.isImage = force == ImageForce::kForced || name.find(".gif") != std::string::npos ||
                  name.find(".jpg") != std::string::npos;
  reply.success = true;
  return 0;
}

int StoreReplyBytes(const char* bytes, size_t n) {
  PlainReply& reply = State().reply;
  GetHttpClientState().secureCurrent = false;
  if (static_cast<uint64_t>(n) + 1 > State().capacityLimit || !EnsureCapacity(n + 1)) {
    ReportError(5779, "Out of memory.");
    return 1;
  }
  if (n > 0) std::memmove(reply.buffer.get(), bytes, n);
  reply.buffer[n] = '\0';
  reply.bodyOffset = 0;
  reply.headerLineCount = 0;
  reply.size = static_cast<uint32_t>(n);
  reply.isImage = false;
  return 0;
}

}  // namespace tovrel
