#include "script/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define TOVREL_SHA_INSTRUCTIONS 1
#endif

namespace tovrel {
namespace {

constexpr std::array<uint32_t, 64> kRounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr size_t kBlockBytes = 64;

inline uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#ifdef TOVREL_SHA_INSTRUCTIONS
// CPUID: leaf 1 ECX bit 19 is SSE4.1, leaf 7 EBX bit 29 the SHA extensions.
bool HasShaInstructions() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 19)) == 0) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & (1u << 29)) != 0;
  }();
  return has;
}

// The blocks through the processor's SHA-256 instructions; the state is kept
// in their ABEF / CDGH word order while the blocks run.
__attribute__((target("sha,sse4.1"))) void CompressWithShaInstructions(uint32_t* state, const unsigned char* data,
                                                                      size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, data += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[16];
    for (int g = 0; g < 4; ++g) {
      w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
    }
    for (int g = 4; g < 16; ++g) {
      const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w[g - 4], w[g - 3]), _mm_alignr_epi8(w[g - 1], w[g - 2], 4));
      w[g] = _mm_sha256msg2_epu32(sum, w[g - 1]);
    }
    for (int g = 0; g < 16; ++g) {
      __m128i message = _mm_add_epi32(w[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRounds.data() + 4 * g)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

Sha256::Sha256(Sha256Engine engine)
    : hardware_(false),
      state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
#ifdef TOVREL_SHA_INSTRUCTIONS
  hardware_ = engine == Sha256Engine::kFastest && HasShaInstructions();
#else
  (void)engine;
#endif
}

void Sha256::Compress(const unsigned char* blocks, size_t count) {
#ifdef TOVREL_SHA_INSTRUCTIONS
  if (hardware_) {
    CompressWithShaInstructions(state_.data(), blocks, count);
    return;
  }
#endif
  for (; count > 0; --count, blocks += kBlockBytes) {
    const unsigned char* block = blocks;
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) | (uint32_t{block[4 * i + 2]} << 8) |
             uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRounds[i] + w[i];
      const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }
}

void Sha256::Add(std::span<const unsigned char> bytes) {
  totalBytes_ += bytes.size();
  size_t at = 0;
  if (pendingBytes_ > 0) {
    const size_t n = std::min(bytes.size(), kBlockBytes - pendingBytes_);
    std::memcpy(pending_.data() + pendingBytes_, bytes.data(), n);
    pendingBytes_ += n;
    at = n;
    if (pendingBytes_ < kBlockBytes) return;
    Compress(pending_.data(), 1);
    pendingBytes_ = 0;
  }
  const size_t whole = (bytes.size() - at) / kBlockBytes;
  if (whole > 0) {
    Compress(bytes.data() + at, whole);
    at += whole * kBlockBytes;
  }
  if (at < bytes.size()) {
    std::memcpy(pending_.data(), bytes.data() + at, bytes.size() - at);
    pendingBytes_ = bytes.size() - at;
  }
}

Sha256Digest Sha256::Finish() {
  const uint64_t bits = totalBytes_ * 8;
  pending_[pendingBytes_++] = 0x80;
  if (pendingBytes_ > kBlockBytes - 8) {
    std::memset(pending_.data() + pendingBytes_, 0, kBlockBytes - pendingBytes_);
    Compress(pending_.data(), 1);
    pendingBytes_ = 0;
  }
  std::memset(pending_.data() + pendingBytes_, 0, kBlockBytes - 8 - pendingBytes_);
  for (int i = 0; i < 8; ++i) pending_[kBlockBytes - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  Compress(pending_.data(), 1);
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

Sha256Digest Sha256Of(std::span<const unsigned char> bytes, Sha256Engine engine) {
  Sha256 hash(engine);
  hash.Add(bytes);
  return hash.Finish();
}

Sha256Digest HmacSha256(std::span<const unsigned char> key, std::span<const unsigned char> message,
                        Sha256Engine engine) {
  std::array<unsigned char, kBlockBytes> block{};
  if (key.size() > kBlockBytes) {
    const Sha256Digest hashed = Sha256Of(key, engine);
    std::memcpy(block.data(), hashed.data(), hashed.size());
  } else if (!key.empty()) {
    std::memcpy(block.data(), key.data(), key.size());
  }
  std::array<unsigned char, kBlockBytes> pad;
  for (size_t i = 0; i < kBlockBytes; ++i) pad[i] = block[i] ^ 0x36;
  Sha256 inner(engine);
  inner.Add(pad);
  inner.Add(message);
  const Sha256Digest innerDigest = inner.Finish();
  for (size_t i = 0; i < kBlockBytes; ++i) pad[i] = block[i] ^ 0x5c;
  Sha256 outer(engine);
  outer.Add(pad);
  outer.Add(innerDigest);
  return outer.Finish();
}

bool SameBytesInConstantTime(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace tovrel
