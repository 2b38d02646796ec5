// The secure (HTTPS) transport: a POST of the parameter text to port 443,
// its body kept in a record of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

// Longer reply bodies are cut to this many bytes.
constexpr size_t kSecureReplyBytes = 250'000;

struct SecureReply {
  std::string text;   // the body, at most kSecureReplyBytes bytes
  uint32_t size = 0;  // text.size()
};

// The process's secure reply record.
const SecureReply& GetSecureReply();

// Opens the transport's session once; 0 on success (and when already open).
int OpenSecureTransport();

// True after a successful OpenSecureTransport until CloseSecureTransport.
bool IsSecureTransportOpen();

// Closes the session if one is open.
void CloseSecureTransport();

// POSTs body to the URL's host on port 443; 0 on status 200, 1 on any
// failure (no message: the caller reports). Makes the secure record current.
int SecureExchange(std::string_view url, std::string_view body);

}  // namespace tovrel
