// tovrel-code-reader.so: the code decoder, opened by devices/picture_scan.cpp
// when the first picture is scanned.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <string>

#include "devices/code_reader_library.h"

namespace {

// Takes one byte of brightness per pixel, with rows bytesPerLine apart. On success take is called
// exactly once, before the return; when no valid code is found it is not called.
bool Read(const unsigned char* pixels, int width, int height, int bytesPerLine, void* user,
          void (*take)(void* user, const char* text, size_t n)) {
  ZXing::ImageView view(pixels, width, height, ZXing::ImageFormat::Lum, bytesPerLine);
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return false;
  const std::string text = result.text();
  // The text is a local string, so take must copy whatever it wants to keep.
  take(user, text.data(), text.size());
  return true;
}

constexpr TovrelCodeReaderLibrary kLibrary = {tovrel::kCodeReaderLibraryVersion, Read};

}  // namespace

// C linkage keeps the symbol's name unmangled for lookup by name.
extern "C" __attribute__((visibility("default"))) const TovrelCodeReaderLibrary* tovrel_code_reader_library() {
  return &kLibrary;
}
