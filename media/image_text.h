// The 6-bit text form of picture bytes that scripts can carry in strings:
// every 6 bits become one character from space (0) to "_" (63).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// The text of the bytes, three bytes to four characters (a missing second or
// third byte counts as 0). When the byte count is not a multiple of 3 the
// last character, which holds only filler bits, is left out: n bytes give
// 4n/3 characters, or 4 * (n / 3) + 3.
std::string EncodeImageData(std::string_view bytes);

// The bytes of such a text: four characters to three bytes, a final group
// of 2 or 3 characters to 1 or 2 bytes (a lone last character gives none).
// Only each character's low 6 bits after subtracting 32 count. Texts of
// 3k + 1 bytes come back with one 0 byte more, since their text has the
// same length as that of 3k + 2 bytes.
std::vector<char> DecodeImageData(std::string_view text);

}  // namespace tovrel
