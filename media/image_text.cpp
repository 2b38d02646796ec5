/*
 * Converts bytes to printable text and back, three bytes to four characters. SixBits and ValueOf
 * share the offset 32, so each undoes the other. Neither direction keeps state or reports an
 * error; the decoder accepts any character.
 */
#include "media/image_text.h"

namespace tovrel {
namespace {

constexpr unsigned char kFirstCharacter = 32;  // the space stands for 0

char SixBits(unsigned value) { return static_cast<char>((value & 0x3F) + kFirstCharacter); }

// The mask folds characters outside 32 to 95 into range: 'a' (97) gives 65, then 1, the same as
// '!'.
unsigned ValueOf(char c) { return (static_cast<unsigned char>(c) - kFirstCharacter) & 0x3Fu; }

}  // namespace

std::string EncodeImageData(std::string_view bytes) {
  const size_t n = bytes.size();
  std::string text;
  text.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    unsigned a = static_cast<unsigned char>(bytes[i]);
    unsigned b = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    unsigned c = i + 2 < n ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
    text += SixBits(a >> 2);
    // Worked through, "AB" (0x41 0x42) gives the values 16, 20 and 8, so the text is "04(" once
    // the filler character is dropped.
    text += SixBits((a << 4 & 0x30) | b >> 4);
    text += SixBits((b << 2 & 0x3C) | c >> 6);
    text += SixBits(c);
  }
  // The output area holds n / 3 * 4 + 4 bytes with its terminating zero, so
  // a partial last group loses its fourth character.
  if (n % 3 != 0) text.pop_back();
  return text;
}

std::vector<char> DecodeImageData(std::string_view text) {
  std::vector<char> bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  for (size_t i = 0; i < text.size(); i += 4) {
    const size_t left = text.size() - i;
    unsigned v0 = ValueOf(text[i]);
    unsigned v1 = left > 1 ? ValueOf(text[i + 1]) : 0u;
    unsigned v2 = left > 2 ? ValueOf(text[i + 2]) : 0u;
    unsigned v3 = left > 3 ? ValueOf(text[i + 3]) : 0u;
    // One character carries six bits, too few for a byte.
    if (left < 2) break;
    bytes.push_back(static_cast<char>(v0 << 2 | v1 >> 4));
    if (left < 3) break;
    bytes.push_back(static_cast<char>((v1 & 0x0F) << 4 | v2 >> 2));
    if (left < 4) break;
    bytes.push_back(static_cast<char>((v2 & 0x03) << 6 | v3));
  }
  return bytes;
}

}  // namespace tovrel
