// SHA-256 and HMAC-SHA-256 for the byte-code check: small and with no set-up,
// so that loading stored byte code costs the hash alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovrel {

constexpr size_t kSha256Bytes = 32;
using Sha256Digest = std::array<unsigned char, kSha256Bytes>;

// How the blocks are hashed: with the processor's SHA instructions where it
// has them (kFastest), else, or when asked (kPortable), in plain C++.
enum class Sha256Engine { kFastest, kPortable };

class Sha256 {
 public:
  explicit Sha256(Sha256Engine engine = Sha256Engine::kFastest);
  void Add(std::span<const unsigned char> bytes);
  Sha256Digest Finish();

 private:
  void Compress(const unsigned char* blocks, size_t count);
  bool hardware_;
  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  size_t pendingBytes_ = 0;
  uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(std::span<const unsigned char> bytes, Sha256Engine engine = Sha256Engine::kFastest);

// HMAC-SHA-256 of message under key (any length).
Sha256Digest HmacSha256(std::span<const unsigned char> key, std::span<const unsigned char> message,
                        Sha256Engine engine = Sha256Engine::kFastest);

// True when both hold the same bytes; the time depends on the length alone.
bool SameBytesInConstantTime(std::span<const unsigned char> a, std::span<const unsigned char> b);

}  // namespace tovrel
