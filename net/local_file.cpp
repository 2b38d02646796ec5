#include "net/local_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "net/http_client.h"
#include "net/reply_buffer.h"
#include "report/error_report.h"

namespace tovrel {

int ReadLocalFile(std::string_view path, ImageForce force) {
  PlainReply& reply = MutablePlainReply();
  HttpClientState& client = GetHttpClientState();
  reply.success = false;
  client.secureCurrent = false;
  const std::string name(path.substr(0, path.find('\0')));
  // Only a file opens for reading: a directory (which the C library would
  // open and report as enormous) fails as silently as a missing file.
  std::error_code error;
  if (name.empty() || !std::filesystem::is_regular_file(name, error)) return 1;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return 1;
  // The size comes from seeking; reading then takes no more than that.
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return 1;
  }
  const uint64_t n = static_cast<uint64_t>(length);
  if (n + 1 > ReplyCapacityLimit() || !EnsureReplyCapacity(n + 1)) {
    std::fclose(file);
    ReportError(5779, "Out of memory.");
    return 1;
  }
  const size_t got = std::fread(reply.buffer.get(), 1, n, file);
  std::fclose(file);
  reply.size = static_cast<uint32_t>(got);
  reply.buffer[got] = '\0';
  reply.bodyOffset = 0;
  reply.headerLineCount = 0;
  reply.isImage = force == ImageForce::kForced || name.find(".gif") != std::string::npos ||
                  name.find(".jpg") != std::string::npos;
  reply.success = true;
  return 0;
}

}  // namespace tovrel
