#include "net/secure_transport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "net/http_client.h"
#include "net/socket_transport.h"
#include "platform/blocking_wait.h"
#include "platform/network_settings.h"
#include "script/error_report.h"

namespace tovrel {
namespace {

using Clock = std::chrono::steady_clock;

// The agent name the secure transport sends: the program's.
constexpr char kAgentName[] = "Tovrel Reader";

struct SecureState {
  SecureReply reply;
  CURL* handle = nullptr;
  std::string cause;
  long newConnections = 0;  // opened by the last exchange (0: a kept one served it)
  char errorText[CURL_ERROR_SIZE] = {};  // the library's own words on the last failure
};

SecureState& State() {
  static SecureState state;
  return state;
}

// How an exchange failed, in the terms the plain transport reports.
enum class Failure {
  kNone,
  kUrl,         // 5771
  kResolve,     // 5772
  kConnect,     // 5774: refused, or no answer while connecting
  kSecure,      // 5774 with the cause: certificates, handshake
  kSend,        // 5776
  kReceive,     // 5777
  kSilence,     // 5777
  kDeadline,    // 5777
  kReplyLarge,  // 5778, reported as it happened
  kClosed,      // closed early: no reply, or a body short of its length
};

// Where the reply goes.
enum class Target { kSecureRecord, kPlainRecord };

// The state of one transfer, shared with the library's callbacks.
struct Transfer {
  Target target = Target::kPlainRecord;
  int silenceMs = 0;
  bool connected = false;
  bool silent = false;
  bool replyTooLarge = false;
  bool caUnreadable = false;
  curl_off_t lastBytes = -1;
  Clock::time_point lastActivity;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer.target == Target::kPlainRecord) {
    if (!AppendReceivedBytes(data, n)) {
      transfer.replyTooLarge = true;
      return 0;
    }
    return n;
  }
  std::string& text = State().reply.text;
  // The same ceiling as the plain record; one byte stays for the zero.
  if (uint64_t{text.size()} + n + 1 > ReplyCapacityLimit()) {
    transfer.replyTooLarge = true;
    return 0;
  }
  text.append(data, n);
  return n;
}

// The plain record holds the status line and header lines before the body,
// as they came, so ParseReply reads them as it reads a plain reply. Each
// status line starts the record again: interim and proxy replies drop out.
size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer.target != Target::kPlainRecord) return n;
  if (std::string_view(data, n).starts_with("HTTP/")) BeginReceivedReply();
  return WriteBody(data, size, count, user);
}

// Called once the connection (TLS included) stands, before the request.
int Connected(void* user, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.connected = true;
  transfer.lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// The silence time-out: no byte in either direction for silenceMs ends the
// transfer. Connecting has its own time-out.
int Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.connected || transfer.silenceMs <= 0) return 0;
  const Clock::time_point now = Clock::now();
  if (received + sent != transfer.lastBytes) {
    transfer.lastBytes = received + sent;
    transfer.lastActivity = now;
    return 0;
  }
  if (now - transfer.lastActivity < std::chrono::milliseconds(transfer.silenceMs)) return 0;
  transfer.silent = true;
  return 1;
}

// Adds the private bundle to the store the library has filled from the system's.
CURLcode AddPrivateAuthorities(CURL*, void* context, void* user) {
  const std::string& caFile = platform::GetNetworkSettings().caFile;
  if (caFile.empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  if (store != nullptr && X509_STORE_load_locations(store, caFile.c_str(), nullptr) == 1) return CURLE_OK;
  static_cast<Transfer*>(user)->caUnreadable = true;
  return CURLE_SSL_CACERT_BADFILE;
}

// The system's store as a directory of hashed certificates, which OpenSSL
// reads one certificate at a time as a chain needs it; null when there is none.
const char* SystemCertificateDirectory() {
  static const char* const directory = []() -> const char* {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::error_code error;
    if (info == nullptr || info->capath == nullptr || !std::filesystem::is_directory(info->capath, error)) {
      return nullptr;
    }
    return info->capath;
  }();
  return directory;
}

// Trust: the system's store, plus the private bundle when one is set. With
// the store as a directory the bundle file is left out: parsing it on each
// new connection costs tens of milliseconds. Without a directory the
// library's bundle stays and the private one is added to it.
void ChooseAuthorities(CURL* handle, const std::string& caFile, Transfer* transfer) {
  if (const char* directory = SystemCertificateDirectory()) {
    curl_easy_setopt(handle, CURLOPT_CAPATH, directory);
    curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
    return;
  }
  if (caFile.empty()) return;
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddPrivateAuthorities);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, transfer);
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

// The certificate failure in plain words. The library checks host names
// itself, after the chain was found good; only its text tells that case.
std::string VerificationCause(long result, std::string_view libraryText) {
  if (libraryText.find("target host name") != std::string_view::npos) {
    return "The server's certificate is for another host name.";
  }
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return "The server's certificate has expired.";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "The server's certificate is not valid yet.";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "The server's certificate comes from an unknown issuer.";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "The server's certificate is for another host name.";
    case X509_V_ERR_CERT_REVOKED: return "The server's certificate has been revoked.";
    default:
      return std::string("The server's certificate cannot be trusted: ") +
             X509_verify_cert_error_string(result) + ".";
  }
}

// Classifies a finished transfer and sets the cause in plain words.
Failure Classify(CURLcode code, const Transfer& transfer, std::string* cause) {
  if (code == CURLE_OK) return Failure::kNone;
  if (transfer.replyTooLarge) {
    *cause = "The reply is larger than the reader accepts.";
    return Failure::kReplyLarge;
  }
  if (transfer.silent) {
    *cause = "The server did not answer in time.";
    return Failure::kSilence;
  }
  if (transfer.caUnreadable || code == CURLE_SSL_CACERT_BADFILE) {
    *cause = "The certificate authorities of TOVREL_CA_FILE cannot be read.";
    return Failure::kSecure;
  }
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      *cause = "The URL cannot be read.";
      return Failure::kUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      *cause = "The host was not found.";
      return Failure::kResolve;
    case CURLE_COULDNT_CONNECT:
      *cause = "The server refused the connection.";
      return Failure::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      if (!transfer.connected) {
        *cause = "The server did not answer in time.";
        return Failure::kConnect;
      }
      *cause = "The server took too long to answer.";
      return Failure::kDeadline;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long result = X509_V_OK;
      curl_easy_getinfo(State().handle, CURLINFO_SSL_VERIFYRESULT, &result);
      *cause = VerificationCause(result, State().errorText);
      return Failure::kSecure;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      *cause = "The secure connection could not be set up.";
      return Failure::kSecure;
    case CURLE_SEND_ERROR:
      *cause = "The request could not be sent.";
      return Failure::kSend;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      *cause = "The server closed the connection before the reply was complete.";
      return Failure::kClosed;
    default:
      *cause = std::string("The reply could not be read: ") + curl_easy_strerror(code) + ".";
      return Failure::kReceive;
  }
}

// Runs one request over the kept handle; the status is 0 when none arrived.
Failure Perform(Target target, const std::string& url, std::string_view body, long* status) {
  CURL* handle = State().handle;
  const platform::NetworkSettings& settings = platform::GetNetworkSettings();
  // Options start afresh for each exchange; reset keeps the open connections.
  curl_easy_reset(handle);
  Transfer transfer;
  transfer.target = target;
  transfer.silenceMs = settings.receiveTimeoutMs;
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  if (!body.empty()) headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");

  State().errorText[0] = '\0';
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, State().errorText);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kAgentName);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  ChooseAuthorities(handle, settings.caFile, &transfer);
  if (settings.connectTimeoutMs > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
  }
  if (settings.exchangeDeadlineMs > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.exchangeDeadlineMs));
  }
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, Connected);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  if (body.empty()) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  }

  CURLcode code;
  {
    platform::BlockingWait serverWait;  // the exchange is time spent waiting for the server
    code = curl_easy_perform(handle);
  }
  *status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, status);
  State().newConnections = 0;
  curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &State().newConnections);
  const Failure failure = Classify(code, transfer, &State().cause);
  // The handle must not keep pointers into this call's data.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  return failure;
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
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return 1;
  state.handle = curl_easy_init();
  return state.handle != nullptr ? 0 : 1;
}

bool IsSecureTransportOpen() { return State().handle != nullptr; }

void CloseSecureTransport() {
  SecureState& state = State();
  if (state.handle != nullptr) curl_easy_cleanup(state.handle);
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
  if (Perform(Target::kSecureRecord, target, body, &status) != Failure::kNone) {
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
    case Failure::kNone:
    case Failure::kReplyLarge:  // reported when the buffer could not grow
    case Failure::kClosed:      // silent, as on the plain transport
      break;
    case Failure::kUrl: ReportError(5771, "Unable parse URL request."); return 1;
    case Failure::kResolve: ReportError(5772, "Host not found."); return 1;
    case Failure::kConnect: ReportError(5774, "Socket error."); return 1;
    case Failure::kSecure: ReportErrorDetail(5774, "Socket error.", state.cause.c_str()); return 1;
    case Failure::kSend: ReportError(5776, "Send data failed."); return 1;
    // As on the plain transport, what arrived is still parsed.
    case Failure::kReceive: ReportError(5777, "Buffer overrun."); break;
    case Failure::kSilence: ReportError(5777, "Server did not answer in time."); break;
    case Failure::kDeadline: ReportError(5777, "Server took too long to answer."); break;
  }
  return FinishReceivedReply();
}

}  // namespace tovrel
