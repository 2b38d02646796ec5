// The plain HTTP/1.0 transport and the record that holds its reply.
//
// Every http:// exchange of the reader goes through SocketExchange: one
// blocking TCP connection per request, read until the server closes it or
// the Content-Length bytes have arrived. The same record (PlainReply) is also
// filled by https:// fetches (net/secure_transport.h), from local files and
// from inflated documents, so readers of a response never care where it came
// from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace tovrel {

// Capacity of the reply buffer after OpenNetwork.
constexpr uint32_t kInitialReplyCapacity = 5'000;
// The request area: request line, header lines and body together.
constexpr size_t kRequestAreaBytes = 35'000;
// URLs must be shorter than this.
constexpr size_t kUrlAreaBytes = 256;
// Host names have at most kHostAreaBytes - 1 characters.
constexpr size_t kHostAreaBytes = 256;
// Paths are "/" followed by at most kPathAreaBytes - 2 characters.
constexpr size_t kPathAreaBytes = 256;
// Status line plus header lines kept from a reply.
constexpr int kMaxHeaderLines = 20;
// The reply buffer never grows past this, so sizes always fit 32 bits.
constexpr uint32_t kMaxReplyCapacity = 0x8000'0000u;

// Port of https:// URLs that name none, and of every secure-kind exchange.
constexpr int kDefaultSecurePort = 443;

// What a fetch is for; only kSecure (and an https:// URL) changes the transport.
enum class FetchKind {
  kDocument = 0,      // configuration, application document or image by URL
  kCompressed = 1,    // ".xml.gz" application document
  kUncompressed = 2,  // its ".xml" fallback
  kRpc = 3,           // an rpc call
  kHttpObject = 4,    // the http object, plain transport
  kSecure = 5,        // the http object, secure transport
};

// Whether a local file is taken as picture data whatever its name.
enum class ImageForce { kByName, kForced };

// Reply blocks come from malloc so that growing one can move its pages
// instead of copying them.
struct FreeBlock {
  void operator()(char* block) const { std::free(block); }
};
using ReplyBlock = std::unique_ptr<char[], FreeBlock>;

// A block of n bytes (not cleared), or null when it cannot be had.
inline ReplyBlock AllocateReplyBlock(size_t n) { return ReplyBlock(static_cast<char*>(std::malloc(n))); }

// The one reply record of the process.
struct PlainReply {
  // Raw reply or file contents, always followed by a zero byte.
  ReplyBlock buffer;
  uint32_t capacity = 0;
  // Offset of the body in buffer (0 for files and stored bytes).
  uint32_t bodyOffset = 0;
  // Body bytes, never more than the buffer holds after bodyOffset.
  uint32_t size = 0;
  bool isImage = false;
  bool success = false;
  // Offsets of the status line and header lines, each cut at its CR LF.
  std::array<uint32_t, kMaxHeaderLines> headerLines{};
  int headerLineCount = 0;

  // The body; null before OpenNetwork.
  const char* Body() const { return buffer ? buffer.get() + bodyOffset : nullptr; }
  // Header line i (0 is the status line), zero-terminated; i < headerLineCount.
  const char* HeaderLine(int i) const { return buffer.get() + headerLines[i]; }
};

// Sets up the reply buffer and empties the token table; 0 on success.
int OpenNetwork();

// Frees the reply buffer, the token table and the secure transport's handle.
int CloseNetwork();

// The process's reply record (empty buffer before OpenNetwork).
const PlainReply& GetPlainReply();

// Exchanges the process's reply record with record, so that one fetch (a
// picture for a frame) can fill a record of its own and then put back the
// reply that a script has yet to read.
void SwapPlainReply(PlainReply& record);

// Runs one request: an https:// URL goes to SecureFetch whatever the kind,
// kSecure to SecureExchange, every other kind to SocketExchange. An empty
// body means GET. 0 on success (status 200).
int FetchUrl(FetchKind kind, std::string_view url, std::string_view body);

// True for the URLs the transports fetch: "http://" or "https://" followed by
// at least one character. Everything else names a local file.
bool IsRemoteUrl(std::string_view location);

// True when the URL begins with "https://".
bool IsSecureUrl(std::string_view url);

// Splits "http://host:port/path" or "https://host:port/path" (the scheme is
// optional; without a port, 80, or kDefaultSecurePort for https://); true on
// success. path always starts with "/" and keeps the query text. URLs with a
// carriage return or line feed are refused.
bool ParseHttpUrl(std::string_view url, std::string* host, std::string* path, int* port);

// What a failed connect tells the user: "connection refused", "connecting
// timed out", "connection reset", "host unreachable" or the system's text.
std::string ConnectFailureCause(SocketStatus status, int error);

// The status code and reason of the last plain reply ("500 Internal Server
// Error"), at most kStatusTextChars of it; empty when the last exchange or
// file read left no HTTP status line.
constexpr size_t kStatusTextChars = 80;
std::string ReplyStatusText();

// One HTTP/1.0 exchange into PlainReply; 0 when the reply shows status 200, else 1.
int SocketExchange(std::string_view url, std::string_view body);

// Reads a whole file into PlainReply; 0 on success, 1 on failure (no message).
int ReadLocalFile(std::string_view path, ImageForce force);

// Makes PlainReply hold these bytes as its body; 0 on success, 1 when the
// buffer cannot be enlarged (reported as 5779).
int StoreReplyBytes(const char* bytes, size_t n);

// Replaces block with one of wanted bytes holding its first used bytes;
// false (block unchanged) when the new block cannot be had.
bool GrowBuffer(ReplyBlock& block, size_t used, size_t wanted);

// Largest reply buffer GrowBuffer may produce for replies and files; lowered
// by tests to reach the out-of-memory paths. Capped at kMaxReplyCapacity.
void SetReplyCapacityLimit(uint32_t bytes);
uint32_t ReplyCapacityLimit();

// The secure transport's way into PlainReply, for https:// URLs: Begin
// empties the record (the plain record becomes current), Append adds bytes
// as they arrive (false, with 5778 reported, when the buffer cannot grow) and
// Finish parses what was received as SocketExchange does: 0 on status 200.
void BeginReceivedReply();
bool AppendReceivedBytes(const char* bytes, size_t n);
int FinishReceivedReply();

}  // namespace tovrel
