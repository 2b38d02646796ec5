// The seam between the secure transport (net/secure_transport.cpp) and its
// shared object, tovrel-secure.so, which holds everything that needs libcurl
// and its TLS chain. Plain C types only: the two sides are built together
// but linked apart, and kSecureLibraryVersion must match.
#pragma once

#include <cstddef>

extern "C" {

// How an exchange failed, in the terms the plain transport reports.
enum TovrelSecureFailure {
  kTovrelSecureNone,
  kTovrelSecureUrl,         // 5771
  kTovrelSecureResolve,     // 5772
  kTovrelSecureConnect,     // 5774: refused, or no answer while connecting
  kTovrelSecureSecure,      // 5774 with the cause: certificates, handshake
  kTovrelSecureSend,        // 5776
  kTovrelSecureReceive,     // 5777
  kTovrelSecureSilence,     // 5777
  kTovrelSecureDeadline,    // 5777
  kTovrelSecureReplyLarge,  // 5778, reported as it happened
  kTovrelSecureClosed,      // closed early: no reply, or a body short of its length
};

struct TovrelSecureRequest {
  const char* url;  // https://host:port/path, already checked
  const char* body;
  size_t bodySize;   // 0: GET
  const char* caFile;  // "" for none
  int connectTimeoutMs;
  int silenceMs;
  int deadlineMs;
  void* user;
  // Bytes as they arrive: header lines (isHeader 1) and body; false refuses
  // them (the reply is larger than the reader accepts).
  bool (*receive)(void* user, int isHeader, const char* data, size_t n);
  // Around the time spent waiting for the server.
  void (*waitBegins)();
  void (*waitEnds)();
  // The cause of a failure in plain words.
  void (*setCause)(void* user, const char* text, size_t n);
};

struct TovrelSecureOutcome {
  int failure;          // TovrelSecureFailure
  long status;          // 0 when none arrived
  long newConnections;  // 0 when a kept connection served the exchange
};

struct TovrelSecureLibrary {
  int version;
  // A handle keeping connections for reuse; null when none can be made.
  void* (*open)();
  void (*close)(void* handle);
  void (*perform)(void* handle, const TovrelSecureRequest* request, TovrelSecureOutcome* outcome);
  // The version of the HTTP library, for the diagnostics archive.
  const char* (*libraryVersion)();
};

}  // extern "C"

namespace tovrel {
constexpr int kSecureLibraryVersion = 1;
constexpr char kSecureLibraryFile[] = "tovrel-secure.so";
constexpr char kSecureLibraryEntry[] = "tovrel_secure_library";
}  // namespace tovrel
