#include "devices/picture_scan.h"

#include <QImage>
#include <QString>

#include <cstdint>

#include "devices/code_reader_library.h"
#include "devices/scanner.h"
#include "platform/code_page.h"
#include "platform/own_library.h"
#include "script/error_report.h"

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

void TakeText(void* user, const char* text, size_t n) { static_cast<std::string*>(user)->assign(text, n); }

}  // namespace

std::optional<std::string> ReadCodeInPicture(const std::string& path) {
  QImage picture;
  if (!picture.load(QString::fromLocal8Bit(path.c_str()))) return std::nullopt;
  picture = picture.convertToFormat(QImage::Format_Grayscale8);
  if (picture.isNull()) return std::nullopt;
  std::string error;
  const TovrelCodeReaderLibrary* library = CodeReaderLibrary(&error);
  if (library == nullptr) {
    const std::string detail = "The code decoder could not be loaded (" + error + ").";
    ReportErrorDetail(5900, "Unable to read the picture.", detail.c_str());
    return std::nullopt;
  }
  std::string utf8;
  if (!library->read(picture.constBits(), picture.width(), picture.height(), static_cast<int>(picture.bytesPerLine()),
                     &utf8, TakeText)) {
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
