#include "net/reply_parser.h"

#include <cstring>
#include <string_view>

namespace tovrel {
namespace {

// Offset of the first CR LF at or after from, or total when there is none.
uint32_t FindCrLf(const char* buffer, uint32_t from, uint32_t total) {
  const std::string_view all(buffer, total);
  const size_t at = all.find("\r\n", from);
  return at == std::string_view::npos ? total : static_cast<uint32_t>(at);
}

// The Content-Length value after "ength:": spaces, then only decimal digits
// (trailing spaces allowed) that fit 32 bits. Anything else is ignored, so
// the body size falls back to the bytes received.
bool ReadContentLength(const char* value, uint32_t* length) {
  while (*value == ' ' || *value == '\t') ++value;
  uint64_t n = 0;
  const char* digits = value;
  while (*value >= '0' && *value <= '9') {
    n = n * 10 + static_cast<uint64_t>(*value - '0');
    if (n > UINT32_MAX) return false;
    ++value;
  }
  if (value == digits) return false;
  while (*value == ' ' || *value == '\t') ++value;
  if (*value != '\0') return false;
  *length = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

void ParseReply(PlainReply& reply, uint32_t total) {
  char* buffer = reply.buffer.get();
  reply.isImage = false;
  reply.success = false;
  reply.size = 0;
  reply.headerLineCount = 0;
  reply.bodyOffset = total;
  bool bodyFound = false;

  // Pass 1: cut the header block at its CR LFs, up to the empty line.
  uint32_t lineEnd = FindCrLf(buffer, 0, total);
  if (lineEnd < total) {
    reply.headerLines[reply.headerLineCount++] = 0;
    for (;;) {
      buffer[lineEnd] = '\0';
      buffer[lineEnd + 1] = '\0';
      const uint32_t next = lineEnd + 2;
      if (total - next >= 2 && buffer[next] == '\r' && buffer[next + 1] == '\n') {
        buffer[next] = '\0';
        buffer[next + 1] = '\0';
        reply.bodyOffset = next + 2;
        bodyFound = true;
        break;
      }
      // Lines past the table's end are still cut, so the body is found.
      if (reply.headerLineCount < kMaxHeaderLines) reply.headerLines[reply.headerLineCount++] = next;
      lineEnd = FindCrLf(buffer, next, total);
      if (lineEnd >= total) break;
    }
  }

  // Pass 2: examine the stored lines.
  uint32_t contentLength = 0;
  bool haveLength = false;
  for (int i = 0; i < reply.headerLineCount; ++i) {
    const char* line = buffer + reply.headerLines[i];
    if (std::strstr(line, "ontent-") != nullptr) {
      if (std::strstr(line, "ype:") != nullptr) {
        if (std::strstr(line, "image") != nullptr) reply.isImage = true;
      } else if (const char* at = std::strstr(line, "ength:")) {
        uint32_t value = 0;
        if (ReadContentLength(at + 6, &value)) {
          contentLength = value;
          haveLength = true;
        }
      }
    } else if (std::strstr(line, "HTTP") != nullptr && std::strstr(line, "200") != nullptr) {
      reply.success = true;
    }
  }

  const uint32_t held = bodyFound ? total - reply.bodyOffset : 0;
  reply.size = (haveLength && contentLength != 0 && contentLength < held) ? contentLength : held;
}

}  // namespace tovrel
