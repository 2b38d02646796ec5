// Eight-bit texts on their way into and out of the script engine.
//
// The reader's texts hold one character per byte (ISO-8859-1): documents,
// configuration texts, server replies, store files. The engine keeps its
// strings as UTF-8. So every text that enters the engine is widened, byte b
// becoming code point U+00bb, and every text that leaves it is narrowed back,
// so that "caf\xE9" in a script, in a reply and on the wire is the same four
// characters. Hidden keys (0xFF-led) are the engine's own and never converted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

// True when no byte has its top bit set: such a text is the same in both forms.
bool IsAscii(const char* chars, size_t length);
// text in the engine's form: each byte 0x80..0xFF as its two-byte sequence.
std::string WidenText(std::string_view text);
// An engine string as a core text: U+0000..U+00FF become their byte, any
// other character (a surrogate pair counting as one) becomes "?". Malformed
// bytes, which only internal strings can hold, each become "?" as well.
std::string NarrowText(const char* chars, size_t length);

}  // namespace tovrel
