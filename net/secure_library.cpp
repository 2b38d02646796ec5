// tovrel-secure.so: the secure transport's exchanges on libcurl, opened by
// net/secure_transport.cpp when the first secure request needs them.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/secure_library.h"

namespace {

using Clock = std::chrono::steady_clock;

// The agent name the secure transport sends: the program's.
constexpr char kAgentName[] = "Tovrel Reader";

// One handle of the run, with the library's own words on its last failure.
struct Handle {
  CURL* curl = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
};

// The state of one transfer, shared with the library's callbacks.
struct Transfer {
  const TovrelSecureRequest* request = nullptr;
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
  if (!transfer.request->receive(transfer.request->user, 0, data, n)) {
    transfer.replyTooLarge = true;
    return 0;
  }
  return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!transfer.request->receive(transfer.request->user, 1, data, n)) {
    transfer.replyTooLarge = true;
    return 0;
  }
  return n;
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
  if (!transfer.connected || transfer.request->silenceMs <= 0) return 0;
  const Clock::time_point now = Clock::now();
  if (received + sent != transfer.lastBytes) {
    transfer.lastBytes = received + sent;
    transfer.lastActivity = now;
    return 0;
  }
  if (now - transfer.lastActivity < std::chrono::milliseconds(transfer.request->silenceMs)) return 0;
  transfer.silent = true;
  return 1;
}

// Adds the private bundle to the store the library has filled from the system's.
CURLcode AddPrivateAuthorities(CURL*, void* context, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const char* caFile = transfer.request->caFile;
  if (caFile[0] == '\0') return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  if (store != nullptr && X509_STORE_load_locations(store, caFile, nullptr) == 1) return CURLE_OK;
  transfer.caUnreadable = true;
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
void ChooseAuthorities(CURL* handle, const char* caFile, Transfer* transfer) {
  if (const char* directory = SystemCertificateDirectory()) {
    curl_easy_setopt(handle, CURLOPT_CAPATH, directory);
    curl_easy_setopt(handle, CURLOPT_CAINFO, caFile[0] == '\0' ? nullptr : caFile);
    return;
  }
  if (caFile[0] == '\0') return;
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddPrivateAuthorities);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, transfer);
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
TovrelSecureFailure Classify(CURLcode code, const Transfer& transfer, Handle& handle, std::string* cause) {
  if (code == CURLE_OK) return kTovrelSecureNone;
  if (transfer.replyTooLarge) {
    *cause = "The reply is larger than the reader accepts.";
    return kTovrelSecureReplyLarge;
  }
  if (transfer.silent) {
    *cause = "The server did not answer in time.";
    return kTovrelSecureSilence;
  }
  if (transfer.caUnreadable || code == CURLE_SSL_CACERT_BADFILE) {
    *cause = "The certificate authorities of TOVREL_CA_FILE cannot be read.";
    return kTovrelSecureSecure;
  }
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      *cause = "The URL cannot be read.";
      return kTovrelSecureUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      *cause = "The host was not found.";
      return kTovrelSecureResolve;
    case CURLE_COULDNT_CONNECT:
      *cause = "The server refused the connection.";
      return kTovrelSecureConnect;
    case CURLE_OPERATION_TIMEDOUT:
      if (!transfer.connected) {
        *cause = "The server did not answer in time.";
        return kTovrelSecureConnect;
      }
      *cause = "The server took too long to answer.";
      return kTovrelSecureDeadline;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long result = X509_V_OK;
      curl_easy_getinfo(handle.curl, CURLINFO_SSL_VERIFYRESULT, &result);
      *cause = VerificationCause(result, handle.errorText);
      return kTovrelSecureSecure;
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
      return kTovrelSecureSecure;
    case CURLE_SEND_ERROR:
      *cause = "The request could not be sent.";
      return kTovrelSecureSend;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      *cause = "The server closed the connection before the reply was complete.";
      return kTovrelSecureClosed;
    default:
      *cause = std::string("The reply could not be read: ") + curl_easy_strerror(code) + ".";
      return kTovrelSecureReceive;
  }
}

void* Open() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return nullptr;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return nullptr;
  auto* handle = new Handle;
  handle->curl = curl;
  return handle;
}

void Close(void* opaque) {
  auto* handle = static_cast<Handle*>(opaque);
  if (handle == nullptr) return;
  curl_easy_cleanup(handle->curl);
  delete handle;
}

// Runs one request over the kept handle.
void Perform(void* opaque, const TovrelSecureRequest* request, TovrelSecureOutcome* outcome) {
  Handle& handle = *static_cast<Handle*>(opaque);
  CURL* curl = handle.curl;
  // Options start afresh for each exchange; reset keeps the open connections.
  curl_easy_reset(curl);
  Transfer transfer;
  transfer.request = request;
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  if (request->bodySize != 0) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  }

  handle.errorText[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle.errorText);
  curl_easy_setopt(curl, CURLOPT_URL, request->url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgentName);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  ChooseAuthorities(curl, request->caFile, &transfer);
  if (request->connectTimeoutMs > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request->connectTimeoutMs));
  }
  if (request->deadlineMs > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request->deadlineMs));
  }
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, Connected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request->bodySize == 0) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->bodySize));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request->body);
  }

  request->waitBegins();
  const CURLcode code = curl_easy_perform(curl);
  request->waitEnds();
  outcome->status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome->status);
  outcome->newConnections = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &outcome->newConnections);
  std::string cause;
  outcome->failure = Classify(code, transfer, handle, &cause);
  request->setCause(request->user, cause.data(), cause.size());
  // The handle must not keep pointers into this call's data.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
}

const char* LibraryVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->version != nullptr ? info->version : "";
}

constexpr TovrelSecureLibrary kLibrary = {tovrel::kSecureLibraryVersion, Open, Close, Perform, LibraryVersion};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TovrelSecureLibrary* tovrel_secure_library() {
  return &kLibrary;
}
