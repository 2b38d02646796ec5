// The plain HTTP/1.0 transport, and the one entry of every fetch.
//
// Every http:// exchange of the reader goes through SocketExchange: one
// blocking TCP connection per request, read until the server closes it or
// the Content-Length bytes have arrived, into the reply record
// (net/reply_buffer.h) that https:// fetches, local files and inflated
// documents fill as well.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/local_file.h"
#include "net/reply_buffer.h"
#include "net/socket.h"
#include "net/url.h"

namespace tovrel {

// What a fetch is for; only kSecure (and an https:// URL) changes the transport.
enum class FetchKind {
  kDocument = 0,      // configuration, application document or image by URL
  kCompressed = 1,    // ".xml.gz" application document
  kUncompressed = 2,  // its ".xml" fallback
  kRpc = 3,           // an rpc call
  kHttpObject = 4,    // the http object, plain transport
  kSecure = 5,        // the http object, secure transport
};

// Sets up the reply buffer and empties the token table; 0 on success.
int OpenNetwork();

// Frees the reply buffer, the token table and the secure transport's handle.
int CloseNetwork();

// Runs one request: an https:// URL goes to SecureFetch whatever the kind,
// kSecure to SecureExchange, every other kind to SocketExchange. An empty
// body means GET. 0 on success (status 200).
int FetchUrl(FetchKind kind, std::string_view url, std::string_view body);

// What a failed connect tells the user: "connection refused", "connecting
// timed out", "connection reset", "host unreachable" or the system's text.
std::string ConnectFailureCause(SocketStatus status, int error);

// One HTTP/1.0 exchange into PlainReply; 0 when the reply shows status 200, else 1.
int SocketExchange(std::string_view url, std::string_view body);

}  // namespace tovrel
