// The envelope of the compiled script kept in "!byte_code".
//
// The engine's loader is not safe on bytes it did not write, and a store file
// can be changed by anyone who can write it. So the stored block carries a
// header of ours: a magic word, the engine version that made it, the size and
// a keyed check (HMAC-SHA-256) of the dump under a secret of this
// installation. The secret lives with the store in a file only the user can
// read (kByteCodeKeyFile, mode 0600) and never leaves it. A block whose header
// or check does not match is never loaded; the script is compiled again from
// its text, so a block from another installation, an older engine or a
// tampered file only costs a compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovrel {

constexpr uint32_t kByteCodeMagic = 0x43525654;  // "TVRC" read little-endian
constexpr size_t kByteCodeTagBytes = 32;          // HMAC-SHA-256
// Magic, version, size (little-endian), then the tag.
constexpr size_t kByteCodeHeaderBytes = 12 + kByteCodeTagBytes;
// The installation's secret, in the store directory.
constexpr std::string_view kByteCodeKeyFile = "byte_code.key";
constexpr size_t kByteCodeKeyBytes = 32;

// The stored block: header followed by the engine's dump.
std::vector<char> WrapByteCode(std::span<const char> dump);
// The dump inside a stored block; empty when the header, the size or the
// keyed check does not match this engine and this installation.
std::span<const char> UnwrapByteCode(std::span<const char> stored);

// Forgets the secret read so far; the next block reads (or makes) the one of
// the store directory set then. Called when the store directory changes.
void ForgetByteCodeKey();

}  // namespace tovrel
