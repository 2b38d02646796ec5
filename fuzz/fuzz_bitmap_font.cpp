// Any bytes as a font file for the bold face: nothing is read outside the
// bytes, and a bold face made here is one this code reads again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/bitmap_font_bold.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1'000'000) return 0;
  std::string_view font(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> bold = tovrel::platform::MakeBoldBitmapFont(font);
  if (bold && !tovrel::platform::MakeBoldBitmapFont(*bold)) std::abort();
  return 0;
}
