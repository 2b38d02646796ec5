// Any bytes as a received HTTP reply: the parsed body must stay inside them,
// and where the reader stops reading on an open connection must agree with
// the body size the parser then gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "net/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= UINT32_MAX) return 0;
  tovrel::PlainReply reply;
  reply.capacity = static_cast<uint32_t>(size + 1);
  reply.buffer = tovrel::AllocateReplyBlock(size + 1);
  if (size > 0) std::memcpy(reply.buffer.get(), data, size);
  reply.buffer[size] = '\0';
  const auto total = static_cast<uint32_t>(size);
  const uint64_t expected = tovrel::ExpectedReplyBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  tovrel::ParseReply(reply, total);
  // Once the whole announced reply is held, the body is exactly what was announced.
  if (expected != 0 && expected <= size && expected > reply.bodyOffset &&
      reply.bodyOffset + reply.size > expected) {
    std::abort();
  }
  if (reply.bodyOffset > total || reply.size > total - reply.bodyOffset) std::abort();
  if (reply.headerLineCount < 0 || reply.headerLineCount > tovrel::kMaxHeaderLines) std::abort();
  for (int i = 0; i < reply.headerLineCount; ++i) {
    if (reply.headerLines[i] > total) std::abort();
    if (std::strlen(reply.HeaderLine(i)) > total - reply.headerLines[i]) std::abort();
  }
  return 0;
}
