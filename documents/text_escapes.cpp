/*
 * Turns bytes into printable text and decodes such text again, each in one forward pass. The
 * switches of the two functions mirror each other: an escape added to one needs its case in the
 * other, or printed text no longer reads back.
 */
#include "documents/text_escapes.h"

#include <cstdio>

namespace tovrel {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, 0xE9 is negative and would print as FFFFFFE9, cut by hex to \xFF; the
    // unsigned copy gives \xE9.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      case '"': text += "\\\""; break;
      default:
        if (byte < 0x20 || byte > 0x7E) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          text += hex;
        } else {
          text += c;
        }
    }
  }
  return text;
}

// On failure *out keeps what was decoded before the bad escape; *error is written only then.
bool UnescapeBytes(std::string_view text, std::string* out, std::string* error) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (i + 1 == text.size()) {
      *error = "a backslash ends the line (write \\\\ for one backslash)";
      return false;
    }
    switch (text[++i]) {
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case '\\': *out += '\\'; break;
      case '"': *out += '"'; break;
      case 'x': {
        // A digit beyond the end counts as -1, as a wrong one does, so "\x4" at the end fails
        // without reading past text. "\x4a" gives 4 * 16 + 10 = 74, "J".
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x needs two hex digits";
          return false;
        }
        *out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + text[i] + " (\\n, \\r, \\t, \\\\, \\\" and \\xHH are known)";
        return false;
    }
  }
  return true;
}

}  // namespace tovrel
