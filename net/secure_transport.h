// The secure (HTTPS) transport, on libcurl with one handle kept for the run
// so that connections to a server are reused.
//
// Two ways in. SecureExchange is the http object's secure request: a POST
// of the parameter text to port 443 whatever the URL says, its body kept in
// a record of its own (SecureReply), failures silent for the caller to
// report. SecureFetch takes every https:// URL on its own port into the
// plain reply record, with the plain transport's error numbers and texts, so
// that documents, pictures, rpc calls and http requests read it as they read
// a plain reply.
//
// Certificates and host names are always verified against the system's
// store, plus the bundle NetworkSettings::caFile names; nothing turns that
// off. Proxies follow the environment (https_proxy, no_proxy). The connect
// and silence time-outs and the exchange deadline are the plain transport's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

struct SecureReply {
  std::string text;   // the whole body: never cut (a reply past the ceiling fails)
  uint32_t size = 0;  // text.size()
};

// The process's secure reply record.
const SecureReply& GetSecureReply();

// Exchanges the process's secure reply record with record (see SwapPlainReply).
void SwapSecureReply(SecureReply& record);

// Opens the transport's handle once; 0 on success (and when already open).
// The exchanges live in a shared object of the reader's own, opened by the
// first call; when it cannot be, 1 with SecureFailureCause saying what could
// not be loaded.
int OpenSecureTransport();

// The version of the HTTP library under the transport (opening its shared
// object), or why it could not be loaded.
std::string SecureTransportLibraryVersion();

// True after a successful OpenSecureTransport until CloseSecureTransport.
bool IsSecureTransportOpen();

// Closes the handle and the connections it keeps, if open.
void CloseSecureTransport();

// POSTs body ("Content-Type: application/x-www-form-urlencoded") to the URL's
// host on port 443 (https:// URLs: their own port); 0 on status 200, 1 on any
// failure, with no message: the caller reports, adding SecureFailureCause.
// Makes the secure record current.
int SecureExchange(std::string_view url, std::string_view body);

// Fetches an https:// URL (GET, or a form POST of a non-empty body) into
// PlainReply; 0 on status 200. Failures are reported as the plain transport
// reports them; certificate and other secure-connection failures as 5774
// "Socket error." followed by their cause.
int SecureFetch(std::string_view url, std::string_view body);

// The cause of the last failed secure exchange in plain words ("The server's
// certificate has expired."); empty after a success.
const std::string& SecureFailureCause();

// Connections the last exchange had to open: 0 when a kept one served it.
long SecureConnectionsOpened();

}  // namespace tovrel
