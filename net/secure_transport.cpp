#include "net/secure_transport.h"

#include <optional>
#include <string>
#include <utility>

#include "net/http_client.h"
#include "net/net_state.h"
#include "net/secure_library.h"
#include "net/reply_buffer.h"
#include "net/url.h"
#include "platform/blocking_wait.h"
#include "platform/network_settings.h"
#include "platform/own_library.h"
#include "report/error_report.h"

namespace tovrel {
namespace {


SecureState& State() { return NetPart().secure; }

// The shared object with the exchanges, opened on the first secure request;
// null (with the reason) when it cannot be.
const TovrelSecureLibrary* SecureLibrary(std::string* error) {
  static std::string failure;
  static const TovrelSecureLibrary* const library = []() -> const TovrelSecureLibrary* {
    void* entry = platform::OpenOwnLibrary(kSecureLibraryFile, kSecureLibraryEntry, &failure);
    if (entry == nullptr) return nullptr;
    const TovrelSecureLibrary* found = reinterpret_cast<const TovrelSecureLibrary* (*)()>(entry)();
    if (found == nullptr || found->version != kSecureLibraryVersion) {
      failure = std::string(kSecureLibraryFile) + ": of another version of the reader";
      return nullptr;
    }
    return found;
  }();
  if (library == nullptr && error != nullptr) *error = failure;
  return library;
}

// Where the reply goes.
enum class Target { kSecureRecord, kPlainRecord };

struct Exchange {
  Target target = Target::kPlainRecord;
};

bool Receive(void* user, int isHeader, const char* data, size_t n) {
  const Target target = static_cast<Exchange*>(user)->target;
  if (target == Target::kPlainRecord) {
    // The plain record holds the status line and header lines before the
    // body, as they came, so ParseReply reads them as it reads a plain reply.
    // Each status line starts the record again: interim and proxy replies drop out.
    if (isHeader != 0 && std::string_view(data, n).starts_with("HTTP/")) BeginReceivedReply();
    return AppendReceivedBytes(data, n);
  }
  if (isHeader != 0) return true;
  std::string& text = State().reply.text;
  // The same ceiling as the plain record; one byte stays for the zero.
  if (uint64_t{text.size()} + n + 1 > ReplyCapacityLimit()) return false;
  text.append(data, n);
  return true;
}

// The exchange is time spent waiting for the server; the wait spans the
// library's perform call alone.
std::optional<platform::BlockingWait>& ServerWait() { return State().serverWait; }
void WaitBegins() { ServerWait().emplace(); }
void WaitEnds() { ServerWait().reset(); }

void SetCause(void*, const char* text, size_t n) { State().cause.assign(text, n); }

// The cause of the last failure for a box's detail line; null for none.
const char* CauseOrNull() { return State().cause.empty() ? nullptr : State().cause.c_str(); }

// Runs one request over the kept handle; the status is 0 when none arrived.
TovrelSecureFailure Perform(Target target, const std::string& url, std::string_view body, long* status) {
  const platform::NetworkSettings& settings = platform::GetNetworkSettings();
  Exchange exchange;
  exchange.target = target;
  TovrelSecureRequest request{};
  request.url = url.c_str();
  request.body = body.data();
  request.bodySize = body.size();
  request.caFile = settings.caFile.c_str();
  request.connectTimeoutMs = settings.connectTimeoutMs;
  request.silenceMs = settings.receiveTimeoutMs;
  request.deadlineMs = settings.exchangeDeadlineMs;
  request.user = &exchange;
  request.receive = Receive;
  request.waitBegins = WaitBegins;
  request.waitEnds = WaitEnds;
  request.setCause = SetCause;
  TovrelSecureOutcome outcome{};
  SecureLibrary(nullptr)->perform(State().handle, &request, &outcome);
  *status = outcome.status;
  State().newConnections = outcome.newConnections;
  return static_cast<TovrelSecureFailure>(outcome.failure);
}

// Host names as the resolver takes them; anything else could change what the
// library reads from the URL (user names, other ports).
bool IsPlainHostName(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "https://host:port/path" from a reader URL, or false (cause set) when it
// cannot be read. Without https:// the port is kDefaultSecurePort.
bool SecureUrl(std::string_view url, std::string* out) {
  std::string host;
  std::string path;
  int port = kDefaultSecurePort;
  if (!ParseHttpUrl(url, &host, &path, &port) || !IsPlainHostName(host)) {
    State().cause = "The URL cannot be read.";
    return false;
  }
  if (!IsSecureUrl(url)) port = kDefaultSecurePort;
  const int testPort = platform::GetNetworkSettings().securePortForTests;
  if (port == kDefaultSecurePort && testPort > 0) port = testPort;
  if (port <= 0 || port > 65535) {
    State().cause = "The URL names no usable port.";
    return false;
  }
  *out = "https://" + host + ":" + std::to_string(port) + path;
  return true;
}

}  // namespace

const SecureReply& GetSecureReply() { return State().reply; }

const std::string& SecureFailureCause() { return State().cause; }

long SecureConnectionsOpened() { return State().newConnections; }

void SwapSecureReply(SecureReply& record) { std::swap(State().reply, record); }

int OpenSecureTransport() {
  SecureState& state = State();
  if (state.handle != nullptr) return 0;
  std::string error;
  const TovrelSecureLibrary* library = SecureLibrary(&error);
  if (library == nullptr) {
    state.cause = "The secure transport could not be loaded (" + error + ").";
    return 1;
  }
  state.handle = library->open();
  if (state.handle == nullptr) {
    state.cause = "The secure transport could not be set up.";
    return 1;
  }
  return 0;
}

std::string SecureTransportLibraryVersion() {
  std::string error;
  const TovrelSecureLibrary* library = SecureLibrary(&error);
  return library != nullptr ? library->libraryVersion() : "not loaded (" + error + ")";
}

bool IsSecureTransportOpen() { return State().handle != nullptr; }

void CloseSecureTransport() {
  SecureState& state = State();
  if (state.handle != nullptr) SecureLibrary(nullptr)->close(state.handle);
  state.handle = nullptr;
  state.reply = SecureReply{};
}

int SecureExchange(std::string_view url, std::string_view body) {
  SecureState& state = State();
  HttpClientState& client = GetHttpClientState();
  client.secureCurrent = true;
  client.success = false;
  state.reply.text.clear();
  state.reply.size = 0;
  state.cause.clear();
  std::string target;
  if (state.handle == nullptr || !SecureUrl(url, &target)) {
    if (state.cause.empty()) state.cause = "The secure transport is not open.";
    return 1;
  }
  if (body.size() >= kRequestAreaBytes) {
    state.cause = "The request is too large to send.";
    return 1;
  }
  long status = 0;
  if (Perform(Target::kSecureRecord, target, body, &status) != kTovrelSecureNone) {
    state.reply.text.clear();
    return 1;
  }
  if (status != 200) {
    state.cause = "The server answered with status " + std::to_string(status) + ".";
    state.reply.text.clear();
    return 1;
  }
  state.reply.size = static_cast<uint32_t>(state.reply.text.size());
  client.success = true;
  return 0;
}

int SecureFetch(std::string_view url, std::string_view body) {
  SecureState& state = State();
  BeginReceivedReply();
  state.cause.clear();
  if (state.handle == nullptr) {
    ReportError(5770, "Unable to open network.");
    return 1;
  }
  std::string target;
  if (!SecureUrl(url, &target)) {
    ReportError(5771, "Unable parse URL request.");
    return 1;
  }
  if (body.size() >= kRequestAreaBytes) {
    ReportError(5776, "Request is too large to send.");
    return 1;
  }
  long status = 0;
  switch (Perform(Target::kPlainRecord, target, body, &status)) {
    case kTovrelSecureNone:
    case kTovrelSecureReplyLarge:  // reported when the buffer could not grow
    case kTovrelSecureClosed:      // silent, as on the plain transport
      break;
    case kTovrelSecureUrl: ReportError(5771, "Unable parse URL request."); return 1;
    case kTovrelSecureResolve: ReportError(5772, "Host not found."); return 1;
    case kTovrelSecureConnect: ReportErrorDetail(5774, "Socket error.", CauseOrNull()); return 1;
    case kTovrelSecureSecure: ReportErrorDetail(5774, "Socket error.", state.cause.c_str()); return 1;
    case kTovrelSecureSend: ReportError(5776, "Send data failed."); return 1;
    // As on the plain transport, what arrived is still parsed.
    case kTovrelSecureReceive: ReportError(5777, "Buffer overrun."); break;
    case kTovrelSecureSilence: ReportError(5777, "Server did not answer in time."); break;
    case kTovrelSecureDeadline: ReportError(5777, "Server took too long to answer."); break;
  }
  return FinishReceivedReply();
}

}  // namespace tovrel
