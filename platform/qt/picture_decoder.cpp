#include "platform/qt/picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstring>
#include <string_view>

namespace tovrel::platform {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr int kBytesPerMegabyte = 1024 * 1024;

bool StartsWith(std::string_view data, std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; }

uint32_t ReadLittle32(std::string_view data, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
  return value;
}

// Entropy-coded data stuffs every 0xFF with a zero, so an end-of-image
// marker after the first start-of-scan is the real end of the picture.
bool JpegComplete(std::string_view data) {
  size_t scan = data.find("\xFF\xDA");
  return scan != std::string_view::npos && data.find("\xFF\xD9", scan + 2) != std::string_view::npos;
}

// The IEND chunk with its 4-byte checksum ends every PNG file.
bool PngComplete(std::string_view data) {
  size_t end = data.rfind("IEND");
  return end != std::string_view::npos && end + 8 <= data.size();
}

// The trailer byte 0x3B closes a GIF; a cut file lacks it at its end. Bytes
// after the trailer (padding some servers add) are ignored.
bool GifComplete(std::string_view data) {
  size_t last = data.find_last_not_of('\0');
  return last != std::string_view::npos && data[last] == ';';
}

// The file header states the file's size.
bool BmpComplete(std::string_view data) { return data.size() >= 6 && data.size() >= ReadLittle32(data, 2); }

}  // namespace

bool PictureBytesComplete(const char* bytes, size_t n) {
  std::string_view data(bytes, n);
  if (StartsWith(data, "\xFF\xD8")) return JpegComplete(data);
  if (StartsWith(data, "\x89PNG\r\n\x1A\n")) return PngComplete(data);
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return GifComplete(data);
  if (StartsWith(data, "BM")) return BmpComplete(data);
  return true;
}

namespace {

// DecodePicture with the reason of a failure in *cause.
std::optional<QImage> Decode(const char* bytes, size_t n, std::string* cause) {
  if (bytes == nullptr || n == 0 || n > static_cast<size_t>(INT32_MAX)) {
    *cause = n == 0 || bytes == nullptr ? "no bytes" : "too many bytes";
    return std::nullopt;
  }
  if (!PictureBytesComplete(bytes, n)) {
    *cause = "cut short (" + std::to_string(n) + " bytes)";
    return std::nullopt;
  }
  // The reader's own limit guards formats whose size is known only while
  // decoding; the check below refuses a stated size before anything is read.
  QImageReader::setAllocationLimit(static_cast<int>(kPictureAllocationLimitBytes / kBytesPerMegabyte));
  QByteArray data = QByteArray::fromRawData(bytes, static_cast<qsizetype>(n));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) {
    *cause = "cannot be read";
    return std::nullopt;
  }
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  QSize size = reader.size();
  if (size.isValid()) {
    qint64 pixels = static_cast<qint64>(size.width()) * size.height();
    if (size.isEmpty() || pixels > kPictureAllocationLimitBytes / kBytesPerPixel) {
      *cause = "claims " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
               " pixels, more than pictures may have";
      return std::nullopt;
    }
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    *cause = reader.error() == QImageReader::UnsupportedFormatError
                 ? std::string("not a GIF, JPEG, PNG or BMP picture")
                 : "damaged: " + reader.errorString().toStdString();
    return std::nullopt;
  }
  return image;
}

}  // namespace

std::optional<QImage> DecodePicture(const char* bytes, size_t n) {
  std::string cause;
  return Decode(bytes, n, &cause);
}

bool DecodeGrayPicture(const char* bytes, size_t n, GrayPicture* picture) {
  std::optional<QImage> image = DecodePicture(bytes, n);
  if (!image) return false;
  const QImage gray = image->convertToFormat(QImage::Format_Grayscale8);
  if (gray.isNull()) return false;
  const auto width = static_cast<size_t>(gray.width());
  picture->width = gray.width();
  picture->height = gray.height();
  picture->pixels.resize(width * static_cast<size_t>(gray.height()));
  // Qt pads each row to four bytes; the copy drops the padding.
  for (int y = 0; y < gray.height(); ++y) {
    std::memcpy(picture->pixels.data() + width * static_cast<size_t>(y), gray.constScanLine(y), width);
  }
  return true;
}

std::string PictureDecodeFailure(const char* bytes, size_t n) {
  std::string cause;
  return Decode(bytes, n, &cause) ? std::string() : cause;
}

}  // namespace tovrel::platform
