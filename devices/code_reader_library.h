// The seam between the picture scanner (devices/picture_scan.cpp) and its
// shared object, tovrel-code-reader.so, which holds the code decoder. Plain
// C types only; kCodeReaderLibraryVersion must match on both sides.
#pragma once

#include <cstddef>

extern "C" {

struct TovrelCodeReaderLibrary {
  int version;
  // Looks for a bar code or QR code in a picture of 8-bit grey levels and
  // hands the first one's UTF-8 text to take; false when there is none.
  bool (*read)(const unsigned char* pixels, int width, int height, int bytesPerLine, void* user,
               void (*take)(void* user, const char* text, size_t n));
};

}  // extern "C"

namespace tovrel {
constexpr int kCodeReaderLibraryVersion = 1;
constexpr char kCodeReaderLibraryFile[] = "tovrel-code-reader.so";
constexpr char kCodeReaderLibraryEntry[] = "tovrel_code_reader_library";
}  // namespace tovrel
