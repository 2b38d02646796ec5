// The envelope of the compiled script kept in "!byte_code".
//
// The engine does not check code it loads, so the stored block carries a
// header of ours: a magic word, the engine version that made it, the size
// and a checksum of the dump. A block whose header does not match is never
// loaded; the script is compiled again from its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovrel {

constexpr uint32_t kByteCodeMagic = 0x42525654;  // "TVRB" read little-endian
constexpr size_t kByteCodeHeaderBytes = 16;       // magic, version, size, checksum (little-endian)

// The stored block: header followed by the engine's dump.
std::vector<char> WrapByteCode(std::span<const char> dump);
// The dump inside a stored block; empty when the header, the size or the
// checksum does not match this engine.
std::span<const char> UnwrapByteCode(std::span<const char> stored);

}  // namespace tovrel
