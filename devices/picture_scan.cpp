#include "devices/picture_scan.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "devices/code_reader_library.h"
#include "devices/scanner.h"
#include "platform/code_page.h"
#include "platform/own_library.h"
#include "platform/window_system.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

// Decoded texts are UTF-8; the reader's texts hold one byte per character
// in the device's code page, "?" standing for characters it lacks.
std::string ToReaderText(const std::string& utf8) { return platform::Utf8ToEightBit(utf8); }

// The decoder's shared object, opened by the first scan; null (with the
// reason) when it cannot be.
const TovrelCodeReaderLibrary* CodeReaderLibrary(std::string* error) {
  static std::string failure;
  static const TovrelCodeReaderLibrary* const library = []() -> const TovrelCodeReaderLibrary* {
    void* entry = platform::OpenOwnLibrary(kCodeReaderLibraryFile, kCodeReaderLibraryEntry, &failure);
    if (entry == nullptr) return nullptr;
    const TovrelCodeReaderLibrary* found = reinterpret_cast<const TovrelCodeReaderLibrary* (*)()>(entry)();
    if (found == nullptr || found->version != kCodeReaderLibraryVersion) {
      failure = std::string(kCodeReaderLibraryFile) + ": of another version of the reader";
      return nullptr;
    }
    return found;
  }();
  if (library == nullptr) *error = failure;
  return library;
}

// The whole file, or none when it cannot be read or is longer than any
// picture the decoder would accept.
std::optional<std::string> ReadPictureFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (bytes.size() + got > kMaxPictureFileBytes) return std::nullopt;
    bytes.append(chunk, got);
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

void TakeText(void* user, const char* text, size_t n) { static_cast<std::string*>(user)->assign(text, n); }

}  // namespace

std::optional<std::string> ReadCodeInPicture(const std::string& path) {
  std::optional<std::string> bytes = ReadPictureFile(path);
  if (!bytes) return std::nullopt;
  // The toolkit's decoder, with its pixel budget: a picture file is as
  // untrusted as a picture from a server.
  platform::GrayPicture picture;
  if (!platform::Windows().DecodeGrayPicture(bytes->data(), bytes->size(), &picture)) return std::nullopt;
  bytes.reset();
  std::string error;
  const TovrelCodeReaderLibrary* library = CodeReaderLibrary(&error);
  if (library == nullptr) {
    const std::string detail = "The code decoder could not be loaded (" + error + ").";
    ReportErrorDetail(5900, "Unable to read the picture.", detail.c_str());
    return std::nullopt;
  }
  std::string utf8;
  if (!library->read(picture.pixels.data(), picture.width, picture.height, picture.width, &utf8, TakeText)) {
    return std::nullopt;
  }
  std::string text = ToReaderText(utf8);
  if (text.empty()) return std::nullopt;
  return text;
}

bool ScanPicture(const std::string& path) {
  if (!IsScannerOpen()) return false;
  std::optional<std::string> text = ReadCodeInPicture(path);
  if (!text) return false;
  PushScan(std::move(*text));
  return true;
}

}  // namespace tovrel
