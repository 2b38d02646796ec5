// The reply record and its buffer: the one record every fetch fills (plain
// and secure exchanges, local files, stored bytes, inflated documents), so
// readers of a response never care where it came from. The buffer grows up
// to a ceiling, so sizes always fit 32 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace tovrel {

// Capacity of the reply buffer after OpenNetwork.
constexpr uint32_t kInitialReplyCapacity = 5'000;
// Status line plus header lines kept from a reply.
constexpr int kMaxHeaderLines = 20;
// The reply buffer never grows past this, so sizes always fit 32 bits.
constexpr uint32_t kMaxReplyCapacity = 0x8000'0000u;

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

// The process's reply record (empty buffer before OpenNetwork).
const PlainReply& GetPlainReply();

// Exchanges the process's reply record with record, so that one fetch (a
// picture for a frame) can fill a record of its own and then put back the
// reply that a script has yet to read.
void SwapPlainReply(PlainReply& record);

// The record to fill, for the transports and the file reader.
PlainReply& MutablePlainReply();
// Makes the reply buffer hold at least wanted bytes, within the ceiling;
// false when it cannot.
bool EnsureReplyCapacity(size_t wanted);

// The status code and reason of the last plain reply ("500 Internal Server
// Error"), at most kStatusTextChars of it; empty when the last exchange or
// file read left no HTTP status line.
constexpr size_t kStatusTextChars = 80;
std::string ReplyStatusText();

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
