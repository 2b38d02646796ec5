/*
 * Assembles a reply in the one plain record, either piece by piece or in a single store. A
 * received reply passes through BeginReceivedReply, AppendReceivedBytes for each piece and
 * FinishReceivedReply, which hands the raw bytes to ParseReply; until then size stays 0 and only
 * the received count tells how much is held. StoreReplyBytes bypasses the parser and sets the body
 * fields itself. Both routes get their space through EnsureReplyCapacity and GrowBuffer, and both
 * keep room for a closing zero byte.
 */
#include "net/reply_buffer.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "net/http_client.h"
#include "net/net_state.h"
#include "net/reply_parser.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

ReplyState& State() { return NetPart().plain; }

}  // namespace

PlainReply& MutablePlainReply() { return State().reply; }

// A buffer that is already large enough passes without a look at the limit, even one lowered
// since. On failure both buffer and capacity stay as they were.
bool EnsureReplyCapacity(size_t wanted) {
  PlainReply& reply = MutablePlainReply();
  if (reply.buffer && reply.capacity >= wanted) return true;
  if (wanted > State().capacityLimit) return false;
  if (!GrowBuffer(reply.buffer, reply.buffer ? reply.capacity : 0, wanted)) return false;
  reply.capacity = static_cast<uint32_t>(wanted);
  return true;
}

const PlainReply& GetPlainReply() { return MutablePlainReply(); }

void SwapPlainReply(PlainReply& record) { std::swap(MutablePlainReply(), record); }

void SetReplyCapacityLimit(uint32_t bytes) {
  State().capacityLimit = std::min(bytes, kMaxReplyCapacity);
}

uint32_t ReplyCapacityLimit() { return State().capacityLimit; }

void BeginReceivedReply() {
  PlainReply& reply = MutablePlainReply();
  reply.size = 0;
  reply.success = false;
  GetHttpClientState().secureCurrent = false;
  State().received = 0;
}

bool AppendReceivedBytes(const char* bytes, size_t n) {
  PlainReply& reply = MutablePlainReply();
  // The extra byte is for the closing zero. With capacity 5000 and 4000 bytes held, 2000 more need
  // 6001, so the buffer doubles to 10000; near the limit the doubling is clipped, and the append
  // is refused if even the limit falls short.
  const uint64_t needed = uint64_t{State().received} + n + 1;
  if (needed > reply.capacity) {
    // Doubling, as the plain transport grows, so that large replies copy little.
    const uint64_t doubled = std::max<uint64_t>(needed, 2ull * reply.capacity);
    const uint64_t wanted = std::min<uint64_t>(doubled, State().capacityLimit);
    if (wanted < needed || !EnsureReplyCapacity(wanted)) {
      ReportError(5778, "Out of memory.");
      return false;
    }
  }
  std::memcpy(reply.buffer.get() + State().received, bytes, n);
  State().received += static_cast<uint32_t>(n);
  return true;
}

int FinishReceivedReply() {
  PlainReply& reply = MutablePlainReply();
  // Covers a reply of no bytes at all, when the buffer may still be null.
  if (!EnsureReplyCapacity(State().received + 1)) return 1;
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
  // The start rounds up and the end down to page bounds, so the advice covers only whole pages
  // inside the block.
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
  // realloc has already disposed of the old block, so the pointer had to be released first;
  // otherwise reset would free it a second time.
  block.reset(grown);
  AskForLargePages(grown, wanted);
  return true;
}

std::string ReplyStatusText() {
  const PlainReply& reply = MutablePlainReply();
  if (reply.headerLineCount == 0 || !reply.buffer) return {};
  const std::string_view line(reply.HeaderLine(0));
  const size_t space = line.find(' ');
  // "HTTP/1.1 500 Internal Server Error" has its first space at 8, so the text returned starts at
  // 9, with the code.
  if (!line.starts_with("HTTP/") || space == std::string_view::npos) return {};
  return std::string(line.substr(space + 1, kStatusTextChars));
}

int StoreReplyBytes(const char* bytes, size_t n) {
  PlainReply& reply = MutablePlainReply();
  GetHttpClientState().secureCurrent = false;
  // The limit is tested here as well because EnsureReplyCapacity does not apply it to a buffer
  // that is already large enough.
  if (static_cast<uint64_t>(n) + 1 > State().capacityLimit || !EnsureReplyCapacity(n + 1)) {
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
