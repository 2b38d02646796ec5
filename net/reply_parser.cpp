#include "net/reply_parser.h"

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
bool ReadContentLength(std::string_view value, uint32_t* length) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  uint64_t n = 0;
  const size_t digits = i;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    n = n * 10 + static_cast<uint64_t>(value[i] - '0');
    if (n > UINT32_MAX) return false;
    ++i;
  }
  if (i == digits) return false;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  if (i != value.size()) return false;
  *length = static_cast<uint32_t>(n);
  return true;
}

// What a header line tells, by the substring tests the reader has always
// used: without their first letter, "ontent-", "ype:" and "ength:" match
// the header names capitalised and in lower case.
enum class LineKind { kOther, kType, kLength };

LineKind KindOf(std::string_view line) {
  if (line.find("ontent-") == std::string_view::npos) return LineKind::kOther;
  if (line.find("ype:") != std::string_view::npos) return LineKind::kType;
  return line.find("ength:") != std::string_view::npos ? LineKind::kLength : LineKind::kOther;
}

bool LineContentLength(std::string_view line, uint32_t* length) {
  return ReadContentLength(line.substr(line.find("ength:") + 6), length);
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
    const std::string_view line(buffer + reply.headerLines[i]);
    switch (KindOf(line)) {
      case LineKind::kType:
        if (line.find("image") != std::string_view::npos) reply.isImage = true;
        break;
      case LineKind::kLength:
        if (uint32_t value = 0; LineContentLength(line, &value)) {
          contentLength = value;
          haveLength = true;
        }
        break;
      case LineKind::kOther:
        if (line.find("HTTP") != std::string_view::npos && line.find("200") != std::string_view::npos) {
          reply.success = true;
        }
        break;
    }
  }

  const uint32_t held = bodyFound ? total - reply.bodyOffset : 0;
  reply.size = (haveLength && contentLength != 0 && contentLength < held) ? contentLength : held;
}

uint64_t ExpectedReplyBytes(std::string_view received) {
  const size_t headerEnd = received.find("\r\n\r\n");
  if (headerEnd == std::string_view::npos) return 0;
  // The same lines ParseReply examines: the first kMaxHeaderLines of the block.
  const std::string_view block = received.substr(0, headerEnd + 2);
  uint32_t contentLength = 0;
  bool haveLength = false;
  size_t start = 0;
  for (int i = 0; i < kMaxHeaderLines && start < block.size(); ++i) {
    const size_t end = block.find("\r\n", start);
    // ParseReply reads each line as a zero-terminated text.
    std::string_view line = block.substr(start, end - start);
    line = line.substr(0, line.find('\0'));
    if (uint32_t value = 0; KindOf(line) == LineKind::kLength && LineContentLength(line, &value)) {
      contentLength = value;
      haveLength = true;
    }
    start = end + 2;
  }
  return haveLength ? headerEnd + 4 + uint64_t{contentLength} : 0;
}

}  // namespace tovrel
