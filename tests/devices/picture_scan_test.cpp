// Pictures of codes drawn with the writer, scanned through the toolkit's
// picture decoder and its pixel budget.
#include <QImage>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/scanner.h"
#include "platform/device_settings.h"
#include "platform/qt/picture_decoder.h"
#include "tests/devices/device_fixture.h"
#include "tests/scratch_directory.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel::testing {
namespace {

// Posts recorded as in the other device tests; pictures decoded as the Qt
// window system decodes them.
class DecodingRecorder : public PostRecorder {
 public:
  bool DecodeGrayPicture(const char* bytes, size_t n, platform::GrayPicture* picture) override {
    return platform::DecodeGrayPicture(bytes, n, picture);
  }
};

class PictureScanTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::SetWindowSystem(&pictures_);
    directory_ = MakeScratchDirectory("pictures");
    ASSERT_FALSE(directory_.empty());
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
    DeviceTest::TearDown();
  }
  size_t Announced() { return pictures_.Count(platform::kMsgScanArrived); }
  // What the application's scan function has seen so far.
  std::string Seen() { return Run("seen.join('|')"); }

  // The code's modules as grey levels, each module four pixels wide.
  static QImage CodePicture(ZXing::BarcodeFormat format, const std::string& text) {
    const bool square = format == ZXing::BarcodeFormat::QRCode;
    ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(format).setMargin(10).encode(text, square ? 200 : 400, square ? 200 : 120);
    const ZXing::Matrix<uint8_t> pixels = ZXing::ToMatrix<uint8_t>(matrix);
    QImage picture(pixels.width(), pixels.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) picture.scanLine(y)[x] = pixels.get(x, y);
    }
    return picture;
  }
  // Draws the code as a PNG picture.
  std::string DrawCode(ZXing::BarcodeFormat format, const std::string& text, const std::string& name) {
    return Save(CodePicture(format, text), name);
  }
  std::string Save(const QImage& picture, const std::string& name) {
    const std::string path = directory_ + "/" + name;
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
  }

  DecodingRecorder pictures_;
  std::string directory_;
};

TEST_F(PictureScanTest, PicturesOfCodesScanAsTheirText) {
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  struct PictureCase {
    ZXing::BarcodeFormat format;
    std::string text;
    const char* file;
  };
  const PictureCase cases[] = {
      {ZXing::BarcodeFormat::EAN13, "4006381333931", "ean13.png"},
      {ZXing::BarcodeFormat::Code128, "TOVREL-42/x", "code128.png"},
      {ZXing::BarcodeFormat::QRCode, "STOCK;A-17;count=12", "qr.png"},
  };
  const std::string path = DrawCode(ZXing::BarcodeFormat::QRCode, "closed", "closed.png");
  EXPECT_FALSE(ScanPicture(path));  // the scanner is not open yet
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  std::string expected;
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_TRUE(ScanPicture(DrawCode(c.format, c.text, c.file)));
    DeliverPendingScans();
    expected += (expected.empty() ? "" : "|") + c.text;
    EXPECT_EQ(Seen(), expected);
  }
}

TEST_F(PictureScanTest, PictureWithoutACodeOrNoPictureScansNothing) {
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  QImage blank(300, 200, QImage::Format_Grayscale8);
  blank.fill(255);
  const std::string text = directory_ + "/not_a_picture.png";
  std::FILE* file = std::fopen(text.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("no picture here", file);
  std::fclose(file);
  for (const std::string& path : {Save(blank, "blank.png"), text, std::string("/nonexistent/code.png")}) {
    EXPECT_FALSE(ScanPicture(path)) << path;
  }
  DeliverPendingScans();
  EXPECT_EQ(Announced(), 0u);
  EXPECT_EQ(Seen(), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PictureScanTest, APictureBeyondThePixelBudgetIsRefusedLikeAnyOther) {
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  // The same code in the corner of a white picture as wide as the budget
  // allows (4 bytes a pixel in 64 MB), and in one a column wider.
  struct SizeCase {
    int width;
    bool scans;
  };
  const SizeCase cases[] = {{4096, true}, {4097, false}};
  const QImage code = CodePicture(ZXing::BarcodeFormat::EAN13, "4006381333931");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.width);
    QImage picture(c.width, 4096, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = 0; y < code.height(); ++y) {
      for (int x = 0; x < code.width(); ++x) picture.scanLine(y)[x] = code.constScanLine(y)[x];
    }
    EXPECT_EQ(ScanPicture(Save(picture, "wide.png")), c.scans);
  }
  DeliverPendingScans();
  EXPECT_EQ(Seen(), "4006381333931");
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace tovrel::testing
