#include "script/byte_code.h"

#include <zlib.h>

#include "script/engine.h"

namespace tovrel {
namespace {

void PutWord(std::vector<char>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetWord(std::span<const char> in, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[offset + i]);
  return value;
}

uint32_t Checksum(std::span<const char> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes sizes as uInt: feed large dumps in pieces.
  size_t offset = 0;
  while (offset < bytes.size()) {
    size_t piece = std::min<size_t>(bytes.size() - offset, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + offset), static_cast<uInt>(piece));
    offset += piece;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace

std::vector<char> WrapByteCode(std::span<const char> dump) {
  std::vector<char> out;
  out.reserve(kByteCodeHeaderBytes + dump.size());
  PutWord(out, kByteCodeMagic);
  PutWord(out, EngineVersion());
  PutWord(out, static_cast<uint32_t>(dump.size()));
  PutWord(out, Checksum(dump));
  out.insert(out.end(), dump.begin(), dump.end());
  return out;
}

std::span<const char> UnwrapByteCode(std::span<const char> stored) {
  if (stored.size() <= kByteCodeHeaderBytes) return {};
  std::span<const char> dump = stored.subspan(kByteCodeHeaderBytes);
  if (GetWord(stored, 0) != kByteCodeMagic || GetWord(stored, 4) != EngineVersion() ||
      GetWord(stored, 8) != dump.size() || GetWord(stored, 12) != Checksum(dump)) {
    return {};
  }
  return dump;
}

}  // namespace tovrel
