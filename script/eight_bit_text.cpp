#include "script/eight_bit_text.h"

#include <cstdint>
#include <cstring>

namespace tovrel {
namespace {

constexpr char kUnmappable = '?';  // stands for a character beyond U+00FF

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return lead < 0xFC ? 5 : lead < 0xFE ? 6 : 7;  // the engine's extended forms
}

}  // namespace

bool IsAscii(const char* chars, size_t length) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, chars + i, sizeof word);
    if ((word & kTopBits) != 0) return false;
  }
  for (; i < length; ++i) {
    if ((static_cast<unsigned char>(chars[i]) & 0x80) != 0) return false;
  }
  return true;
}

std::string WidenText(std::string_view text) {
  if (IsAscii(text.data(), text.size())) return std::string(text);
  size_t high = 0;
  for (char ch : text) high += (static_cast<unsigned char>(ch) >> 7);
  std::string widened(text.size() + high, '\0');
  char* out = widened.data();
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      *out++ = ch;
    } else {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return widened;
}

std::string NarrowText(const char* chars, size_t length) {
  if (chars == nullptr) return {};
  if (IsAscii(chars, length)) return std::string(chars, length);
  // Never longer than the engine's form; trimmed to size at the end.
  std::string narrowed(length, '\0');
  char* out = narrowed.data();
  size_t i = 0;
  // The code point of the complete sequence at i, or -1 when it is malformed.
  auto decode = [&](size_t at, size_t* size) -> int64_t {
    const auto lead = static_cast<unsigned char>(chars[at]);
    *size = SequenceLength(lead);
    if (*size == 1) return lead < 0x80 ? lead : -1;
    if (length - at < *size) {
      *size = 1;
      return -1;
    }
    int64_t code = lead & (0x7F >> *size);
    for (size_t k = 1; k < *size; ++k) {
      const auto next = static_cast<unsigned char>(chars[at + k]);
      if (!IsContinuation(next)) {
        *size = 1;
        return -1;
      }
      code = (code << 6) | (next & 0x3F);
    }
    return code;
  };
  while (i < length) {
    const auto lead = static_cast<unsigned char>(chars[i]);
    if (lead < 0x80) {
      *out++ = static_cast<char>(lead);
      ++i;
      continue;
    }
    // Page zero beyond ASCII: the common two-byte case.
    if (lead >= 0xC2 && lead <= 0xC3 && i + 1 < length && IsContinuation(static_cast<unsigned char>(chars[i + 1]))) {
      *out++ = static_cast<char>(((lead & 0x03) << 6) | (chars[i + 1] & 0x3F));
      i += 2;
      continue;
    }
    size_t size = 1;
    const int64_t code = decode(i, &size);
    i += size;
    if (code >= 0 && code <= 0xFF) {
      *out++ = static_cast<char>(code);
      continue;
    }
    *out++ = kUnmappable;
    // A high surrogate followed by a low one is a single character.
    if (code >= 0xD800 && code <= 0xDBFF && i < length) {
      size_t lowSize = 1;
      const int64_t low = decode(i, &lowSize);
      if (low >= 0xDC00 && low <= 0xDFFF) i += lowSize;
    }
  }
  narrowed.resize(static_cast<size_t>(out - narrowed.data()));
  return narrowed;
}

}  // namespace tovrel
