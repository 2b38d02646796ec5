// Run scanners for the XML reader: each finds the first byte in [p, end) that
// ends a run of one kind, or end. The text holds no NUL before end and one at
// end, as the reader's does: the scanners read only [p, end], and the NUL
// stops their byte loops, which need no bound of their own.
//
// Most runs in markup are a few bytes long (a name, a short value, the
// indentation between tags), so each scanner first walks up to kShortRun
// bytes one at a time through a class table: the processor predicts that loop
// and runs ahead of it, where a 16-byte compare makes each run wait for its
// load, compare and mask before the next run can start. Runs that go on
// (scripts, long texts) continue 16 bytes at a time where SSE2 is there.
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

// Bytes walked one at a time before a scanner turns to 16-byte blocks.
constexpr ptrdiff_t kShortRun = 16;

// Bits of the byte table: each names the bytes that end one kind of run; the
// NUL at the end of the text ends them all.
enum ByteClass : uint8_t {
  kEndsValue = 1,     // '"' '&'
  kEndsName = 2,      // ' ' '>' '/'
  kEndsAlnum = 4,     // anything but an ASCII letter or digit
  kEndsSpaces = 8,    // anything but ' '
  kEndsText = 16,     // '<'
  kEndsBetween = 32,  // '<', and '\n', which the run between tags counts
  kEndsAll = 63,
  kLetter = 64,       // an ASCII letter, which opens a tag name
};

struct ByteClassTable {
  uint8_t bits[256];
};

constexpr ByteClassTable MakeByteClassTable() {
  ByteClassTable table{};
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    uint8_t bits = 0;
    if (c == '"' || c == '&') bits |= kEndsValue;
    if (c == ' ' || c == '>' || c == '/') bits |= kEndsName;
    if (!IsAlnum(c)) bits |= kEndsAlnum;
    if (c != ' ') bits |= kEndsSpaces;
    if (c == '<') bits |= kEndsText | kEndsBetween;
    if (c == '\n') bits |= kEndsBetween;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) bits |= kLetter;
    table.bits[i] = c == 0 ? uint8_t{kEndsAll} : bits;
  }
  return table;
}

inline constexpr ByteClassTable kByteClasses = MakeByteClassTable();

constexpr bool InClass(char c, uint8_t classes) {
  return (kByteClasses.bits[static_cast<unsigned char>(c)] & classes) != 0;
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
#define TOVREL_SCAN_MASK(body) [](__m128i v) -> unsigned { using namespace detail; return body; }
#else
#define TOVREL_SCAN_MASK(body) 0
#endif

// The first byte of class kEnds: the short run through the table, then
// mask(16 bytes) on whole blocks, then the table on the tail.
template <uint8_t kEnds, typename MaskFn>
inline char* Scan(char* p, char* end, [[maybe_unused]] MaskFn mask) {
  // The NUL at end stops this loop, so it needs no bound.
  for (ptrdiff_t i = 0; i < kShortRun; ++i) {
    if (InClass(p[i], kEnds)) return p + i;
  }
  p += kShortRun;
#if defined(__SSE2__)
  while (end - p >= 16) {
    unsigned bits = mask(detail::Load(p));
    if (bits != 0) return p + __builtin_ctz(bits);
    p += 16;
  }
#endif
  while (!InClass(*p, kEnds)) ++p;
  return p;
}

// First '"' or '&'.
inline char* FindValueStop(char* p, char* end) {
  return Scan<kEndsValue>(p, end, TOVREL_SCAN_MASK(Mask(_mm_or_si128(Equal(v, '"'), Equal(v, '&')))));
}

// First ' ', '>' or '/'.
inline char* FindNameEnd(char* p, char* end) {
  return Scan<kEndsName>(
      p, end, TOVREL_SCAN_MASK(Mask(_mm_or_si128(_mm_or_si128(Equal(v, ' '), Equal(v, '>')), Equal(v, '/')))));
}

// First byte that is not an ASCII letter or digit.
inline char* SkipAlnum(char* p, char* end) { return Scan<kEndsAlnum>(p, end, TOVREL_SCAN_MASK(NotAlnumMask(v))); }

// First byte that is not a space.
inline char* SkipSpaces(char* p, char* end) {
  return Scan<kEndsSpaces>(p, end, TOVREL_SCAN_MASK(~Mask(Equal(v, ' ')) & 0xffffu));
}

// First '<'.
inline char* FindLess(char* p, char* end) { return Scan<kEndsText>(p, end, TOVREL_SCAN_MASK(Mask(Equal(v, '<')))); }

// First '<', adding the line feeds before it to *lines.
inline char* FindLessCountingLines(char* p, char* end, int* lines) {
  char* const shortEnd = p + kShortRun;
  for (; p < shortEnd; ++p) {
    if (!InClass(*p, kEndsBetween)) continue;
    if (*p != '\n') return p;
    ++*lines;
  }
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
  while (*p != '<' && *p != 0) *lines += (*p++ == '\n');
  return p;
}

#undef TOVREL_SCAN_MASK

}  // namespace tovrel::scan
