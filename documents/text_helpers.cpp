// Text conversions shared by the form, table and status layers.
#include <algorithm>
#include <cstring>

#include "documents/dom_tree.h"

namespace tovrel {

std::string DoubleAmpersands(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size() * 2);
  for (char c : text) {
    doubled += c;
    if (c == '&') doubled += '&';
  }
  return doubled;
}

// Writes at most capacity - 1 characters and then a NUL: "abcdef" with capacity 4 gives "abc". A
// null text gives an empty string.
void CopyBounded(const char* text, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  size_t length = text ? strnlen(text, capacity - 1) : 0;
  if (length > 0) std::memcpy(buffer, text, length);
  buffer[length] = 0;
}

namespace {

// Appends to a bounded output; false once the output is full.
class BoundedWriter {
 public:
  // One byte is held back for the NUL of Finish. A capacity of 0 would wrap limit_ to a huge
  // value, so callers must rule it out first.
  BoundedWriter(char* buffer, size_t capacity) : buffer_(buffer), limit_(capacity - 1) {}
  bool Put(char c) {
    if (length_ >= limit_) return false;
    buffer_[length_++] = c;
    return true;
  }
  // With room for one byte left, the '\r' is written alone and the result is false.
  bool PutLineEnd() { return Put('\r') && Put('\n'); }
  void Finish() { buffer_[length_] = 0; }

 private:
  char* buffer_;
  size_t limit_;
  size_t length_ = 0;
};

}  // namespace

// A text that doesn't fit is cut and still returns kOk; kFailed means there was no buffer or no
// text.
int ToControlText(std::string_view text, char* buffer, size_t capacity, Escapes escapes) {
  if (buffer == nullptr || capacity == 0) return kFailed;
  buffer[0] = 0;
  // Texts come from C strings: a NUL ends them.
  text = text.substr(0, std::min(text.size(), strnlen(text.data(), text.size())));
  if (text.empty()) return kFailed;
  BoundedWriter out(buffer, capacity);
  bool room = true;
  for (size_t i = 0; i < text.size() && room; ++i) {
    char c = text[i];
    switch (c) {
      case '\n':
      case '\x1c':
        room = out.PutLineEnd();
        break;
      case '\r':
        room = out.PutLineEnd();
        // Takes "\r\n" as one line end, not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        break;
      case '\x1d':
        room = out.Put('|');
        break;
      case '\\':
        if (escapes == Escapes::kRaw) {
          room = out.Put(c);
          break;
        }
        if (i + 1 == text.size()) {
          room = false;  // a trailing backslash ends the text
          break;
        }
        ++i;
        // Any other character after the backslash is dropped along with it: "a\qb" gives "ab".
        if (text[i] == 'n') {
          room = out.PutLineEnd();
        } else if (text[i] == '\\') {
          room = out.Put('\\');
        }
        break;
      default:
        room = out.Put(c);
        break;
    }
  }
  out.Finish();
  return kOk;
}

std::string ToControlText(std::string_view text, size_t capacity, Escapes escapes) {
  if (capacity == 0) return {};
  std::string buffer(capacity, '\0');
  if (ToControlText(text, buffer.data(), capacity, escapes) != kOk) return {};
  // Cuts the unused zeros at the NUL Finish wrote; no earlier one can be there, as the input ended
  // at its first NUL.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace tovrel
