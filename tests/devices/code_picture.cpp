// Draws a bar code or QR code as a PNG picture, for end-to-end runs that scan
// pictures:  code_picture FORMAT TEXT FILE.png   (FORMAT: ean13, code128, qr, none)
// "none" draws a blank picture without a code.
#include <QImage>
#include <QString>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: code_picture ean13|code128|qr|none TEXT FILE.png\n");
    return 2;
  }
  QImage picture(300, 200, QImage::Format_Grayscale8);
  picture.fill(255);
  if (std::strcmp(argv[1], "none") != 0) {
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::QRCode;
    if (std::strcmp(argv[1], "ean13") == 0) format = ZXing::BarcodeFormat::EAN13;
    if (std::strcmp(argv[1], "code128") == 0) format = ZXing::BarcodeFormat::Code128;
    const bool square = format == ZXing::BarcodeFormat::QRCode;
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(format).setMargin(10).encode(std::string(argv[2]), square ? 200 : 400, square ? 200 : 120);
    const ZXing::Matrix<uint8_t> pixels = ZXing::ToMatrix<uint8_t>(matrix);
    picture = QImage(pixels.width(), pixels.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) picture.scanLine(y)[x] = pixels.get(x, y);
    }
  }
  return picture.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
