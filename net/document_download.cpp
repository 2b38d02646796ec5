#include "net/document_download.h"

#include <zlib.h>

#include <cstdint>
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

// Inflates n bytes at in into *out, *produced bytes long; false when they
// do not inflate in full within kInflationCeiling times n.
bool InflateWithinCeiling(const char* in, uint64_t n, std::unique_ptr<unsigned char[]>* out, uint64_t* produced) {
  if (in == nullptr || n == 0) return false;
  const uint64_t capacity = n * kInflationCeiling;
  if (capacity > UINT32_MAX) return false;
  out->reset(new (std::nothrow) unsigned char[capacity]);
  if (!*out) return false;

  z_stream stream{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  stream.avail_in = static_cast<uInt>(n);
  stream.next_out = out->get();
  stream.avail_out = static_cast<uInt>(capacity);
  if (inflateInit2(&stream, kDetectZlibOrGzip) != Z_OK) return false;
  // One call: a stream that does not end within the ceiling is refused.
  const int result = inflate(&stream, Z_NO_FLUSH);
  *produced = stream.total_out;
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

int InflateReply() {
  const HttpResponse response = GetCurrentResponse();
  const char* in = response.bytes != nullptr ? response.bytes : response.text;
  std::unique_ptr<unsigned char[]> out;
  uint64_t produced = 0;
  if (!InflateWithinCeiling(in, response.size, &out, &produced)) return 1;
  return StoreReplyBytes(reinterpret_cast<const char*>(out.get()), produced);
}

bool InflateDocument(std::string_view bytes, std::string* text) {
  std::unique_ptr<unsigned char[]> out;
  uint64_t produced = 0;
  if (!InflateWithinCeiling(bytes.data(), bytes.size(), &out, &produced)) return false;
  text->assign(reinterpret_cast<const char*>(out.get()), produced);
  return true;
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
