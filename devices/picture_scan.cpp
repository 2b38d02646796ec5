#define ZX_USE_UTF8 1
#include "devices/picture_scan.h"

#include <QImage>
#include <QString>

#include <ZXing/ReadBarcode.h>

#include <cstdint>

#include "devices/scanner.h"

namespace tovrel {
namespace {

// Decoded texts are UTF-8; the reader's texts hold one byte per character,
// "?" standing for characters beyond Latin-1.
std::string ToReaderText(const std::string& utf8) {
  std::string text;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      continue;
    }
    size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    uint32_t code = length == 2 ? lead & 0x1F : 0x100;
    if (length == 2 && i + 1 < utf8.size()) code = (code << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
    text += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length - 1;
  }
  return text;
}

}  // namespace

std::optional<std::string> ReadCodeInPicture(const std::string& path) {
  QImage picture;
  if (!picture.load(QString::fromLocal8Bit(path.c_str()))) return std::nullopt;
  picture = picture.convertToFormat(QImage::Format_Grayscale8);
  if (picture.isNull()) return std::nullopt;
  ZXing::ImageView view(picture.constBits(), picture.width(), picture.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(picture.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  std::string text = ToReaderText(result.text());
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
