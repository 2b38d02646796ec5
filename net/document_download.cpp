#include "net/document_download.h"

#include <zlib.h>

#include <memory>
#include <new>
#include <string>

#include "net/http_client.h"
#include "net/socket_transport.h"

namespace tovrel {
namespace {

// Paths are built in a work area of this size; longer ones are refused.
constexpr size_t kPathWorkBytes = 512;

// Window bits that let zlib recognise both the zlib and the gzip header.
constexpr int kDetectZlibOrGzip = MAX_WBITS + 32;

}  // namespace

int InflateReply() {
  const HttpResponse response = GetCurrentResponse();
  const char* in = response.bytes != nullptr ? response.bytes : response.text;
  const uint64_t n = response.size;
  if (in == nullptr || n == 0) return 1;
  const uint64_t capacity = n * kInflationCeiling;
  if (capacity > UINT32_MAX) return 1;
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[capacity]);
  if (!out) return 1;

  z_stream stream{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  stream.avail_in = static_cast<uInt>(n);
  stream.next_out = out.get();
  stream.avail_out = static_cast<uInt>(capacity);
  if (inflateInit2(&stream, kDetectZlibOrGzip) != Z_OK) return 1;
  // One call: a stream that does not end within the ceiling is refused.
  const int result = inflate(&stream, Z_NO_FLUSH);
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return 1;
  return StoreReplyBytes(reinterpret_cast<const char*>(out.get()), produced);
}

int FetchApplicationDocument(std::string_view name, std::string_view rootDir) {
  if (rootDir.empty()) return 1;
  const bool remote = IsRemoteUrl(rootDir);
  std::string path;
  path.append(rootDir).append("/").append(name).append(".xml.gz");
  if (path.size() >= kPathWorkBytes) return 1;

  const int compressed = remote ? FetchUrl(FetchKind::kCompressed, path, {})
                                : ReadLocalFile(path, ImageForce::kForced);
  if (compressed == 0) return InflateReply();

  path.resize(path.size() - 3);  // ".gz"
  return remote ? FetchUrl(FetchKind::kUncompressed, path, {}) : ReadLocalFile(path, ImageForce::kByName);
}

}  // namespace tovrel
