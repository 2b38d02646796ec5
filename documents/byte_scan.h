// Run scanners for the XML reader: each finds the first byte in [p, end) that
// ends a run of one kind, 16 bytes at a time where SSE2 is there. Every one
// reads only inside [p, end) and returns end when the run reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovrel::scan {

constexpr bool IsAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Set bits of a 16-bit mask, without the library call that a plain
// x86-64 target makes of a popcount.
constexpr int CountBits16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0f0fu;
  return static_cast<int>((x + (x >> 8)) & 0x1fu);
}

#if defined(__SSE2__)
namespace detail {

inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline unsigned Mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// Bytes that are not ASCII letters or digits, as a bit mask.
inline unsigned NotAlnumMask(__m128i v) {
  // Shifted so that each range starts at -128; a signed compare then tests it.
  __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                 _mm_set1_epi8(static_cast<char>(-128 + 10)));
  __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
  __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                  _mm_set1_epi8(static_cast<char>(-128 + 26)));
  return ~Mask(_mm_or_si128(digit, letter)) & 0xffffu;
}

}  // namespace detail

// Applies mask(16 bytes) to whole blocks, then stop(byte) to the tail.
template <typename MaskFn, typename StopFn>
inline char* Scan(char* p, char* end, MaskFn mask, StopFn stop) {
  while (end - p >= 16) {
    unsigned bits = mask(detail::Load(p));
    if (bits != 0) return p + __builtin_ctz(bits);
    p += 16;
  }
  while (p < end && !stop(*p)) ++p;
  return p;
}
#else
template <typename MaskFn, typename StopFn>
inline char* Scan(char* p, char* end, MaskFn, StopFn stop) {
  while (p < end && !stop(*p)) ++p;
  return p;
}
#endif

#if defined(__SSE2__)
#define TOVREL_SCAN_MASK(body) [](__m128i v) -> unsigned { using namespace detail; return body; }
#else
#define TOVREL_SCAN_MASK(body) 0
#endif

// First '"' or '&'.
inline char* FindValueStop(char* p, char* end) {
  return Scan(p, end, TOVREL_SCAN_MASK(Mask(_mm_or_si128(Equal(v, '"'), Equal(v, '&')))),
              [](char c) { return c == '"' || c == '&'; });
}

// First ' ', '>' or '/'.
inline char* FindNameEnd(char* p, char* end) {
  return Scan(p, end, TOVREL_SCAN_MASK(Mask(_mm_or_si128(_mm_or_si128(Equal(v, ' '), Equal(v, '>')), Equal(v, '/')))),
              [](char c) { return c == ' ' || c == '>' || c == '/'; });
}

// First byte that is not an ASCII letter or digit.
inline char* SkipAlnum(char* p, char* end) {
  return Scan(p, end, TOVREL_SCAN_MASK(NotAlnumMask(v)), [](char c) { return !IsAlnum(c); });
}

// First byte that is not a space.
inline char* SkipSpaces(char* p, char* end) {
  return Scan(p, end, TOVREL_SCAN_MASK(~Mask(Equal(v, ' ')) & 0xffffu), [](char c) { return c != ' '; });
}

// First '<'.
inline char* FindLess(char* p, char* end) {
  return Scan(p, end, TOVREL_SCAN_MASK(Mask(Equal(v, '<'))), [](char c) { return c == '<'; });
}

// First '<', adding the line feeds before it to *lines.
inline char* FindLessCountingLines(char* p, char* end, int* lines) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = detail::Load(p);
    unsigned less = detail::Mask(detail::Equal(v, '<'));
    unsigned feeds = detail::Mask(detail::Equal(v, '\n'));
    if (less != 0) {
      unsigned before = (1u << __builtin_ctz(less)) - 1;
      *lines += CountBits16(feeds & before);
      return p + __builtin_ctz(less);
    }
    *lines += CountBits16(feeds);
    p += 16;
  }
#endif
  while (p < end && *p != '<') *lines += (*p++ == '\n');
  return p;
}

#undef TOVREL_SCAN_MASK

}  // namespace tovrel::scan
