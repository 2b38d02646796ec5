// Pictures from untrusted bytes: the formats that decode, and the bytes that
// must give no picture (cut files, damaged headers, enormous claims).
#include "platform/qt/picture_decoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/qt_app.h"

namespace tovrel::platform {
namespace {

// Encodes the image in memory. A failed save is reported but does not stop the test, so the caller
// may then receive empty or partial bytes.
std::string Saved(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes.toStdString();
}

// Reads the picture from the source tree, since Qt reads GIF but does not write it. A file that
// cannot be opened gives an empty string here, and the failure shows up only in the tests that use
// it.
std::string GifFixture() {
  std::ifstream in(std::string(TOVREL_SOURCE_DIR) + "/tests/media/data/quadrants.gif", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A picture with detail, so that the compressed formats have real scan data.
QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
  }
  return image;
}

struct FormatCase {
  const char* format;
  std::string bytes;
  QSize size;
};

std::vector<FormatCase> Formats() {
  QImage picture = Gradient(64, 48);
  return {
      {"PNG", Saved(picture, "PNG"), {64, 48}},
      {"JPEG", Saved(picture, "JPEG"), {64, 48}},
      {"BMP", Saved(picture, "BMP"), {64, 48}},
      {"GIF", GifFixture(), {100, 50}},
  };
}

class PictureDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApp(); }
};

TEST_F(PictureDecoderTest, DecodesEachFormatAtItsSize) {
  for (const FormatCase& c : Formats()) {
    std::optional<QImage> image = DecodePicture(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(image) << c.format;
    EXPECT_EQ(image->size(), c.size) << c.format;
  }
}

TEST_F(PictureDecoderTest, ACutFileGivesNoPicture) {
  for (const FormatCase& c : Formats()) {
    // The cuts run from one lost byte to all but the first 16 bytes. Losing two bytes takes the
    // whole end marker from a JPEG, and in a PNG 16 bytes hold just the signature and the start of
    // the header chunk.
    for (size_t cut : {size_t{1}, size_t{2}, c.bytes.size() / 2, c.bytes.size() - 16}) {
      std::string bytes = c.bytes.substr(0, c.bytes.size() - cut);
      EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size())) << c.format << " without its last " << cut << " bytes";
    }
  }
}

TEST_F(PictureDecoderTest, NoPictureFromBytesOfNoKnownFormat) {
  // Apart from the first two, these begin with a genuine signature and have no usable header after
  // it, so recognising the signature must not be enough.
  const std::string cases[] = {"", "not a picture", std::string("\x89PNG\r\n\x1A\n", 8), "GIF89a;", "BM"};
  for (const std::string& bytes : cases) EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size())) << bytes;
}

// A valid picture whose header then claims another size.
std::string WithClaimedSize(std::string bytes, const char* format, uint32_t width, uint32_t height) {
  // Overwrites count bytes at the given offset in the byte order asked for. For 100,000, which is
  // 0x000186A0, big endian writes 00 01 86 A0 and little endian writes A0 86 01 00.
  auto put = [&](size_t at, uint32_t value, bool bigEndian, int count) {
    for (int i = 0; i < count; ++i) {
      int shift = bigEndian ? 8 * (count - 1 - i) : 8 * i;
      bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> shift & 0xFF);
    }
  };
  if (std::string(format) == "PNG") {
    // The width follows the 8-byte signature, the chunk's 4-byte length and its 4-byte type, hence
    // offset 16. The checksum is computed again after both sizes are in place; with a stale one
    // the picture could be refused for damage and the size limit would go untested.
    put(16, width, true, 4);
    put(20, height, true, 4);
    // The header chunk's checksum covers its type and its 13 bytes.
    put(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17)), true, 4);
  } else if (std::string(format) == "BMP") {
    // A BMP has a 14-byte file header and then a 4-byte header size, which puts the width at 18
    // and the height at 22, both little endian.
    put(18, width, false, 4);
    put(22, height, false, 4);
  } else {  // GIF: the logical screen and the first image descriptor
    put(6, width, false, 2);
    put(8, height, false, 2);
  }
  return bytes;
}

TEST_F(PictureDecoderTest, AHeaderClaimingMorePixelsThanTheLimitIsRefused) {
  struct Claim {
    const char* format;
    std::string bytes;
    uint32_t side;
  };
  // A side of 100,000 claims ten thousand million pixels. GIF stores its sides in 16 bits, so
  // 65,535 is the largest claim it can make, a little under 4.3 thousand million pixels.
  const Claim claims[] = {
      {"PNG", Saved(Gradient(8, 8), "PNG"), 100'000},
      {"BMP", Saved(Gradient(8, 8), "BMP"), 100'000},
      {"GIF", GifFixture(), 65'535},
  };
  for (const Claim& claim : claims) {
    std::string bytes = WithClaimedSize(claim.bytes, claim.format, claim.side, claim.side);
    EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size())) << claim.format;
  }
}

TEST_F(PictureDecoderTest, CompletenessFollowsEachFormatsEnd) {
  std::string jpeg = Saved(Gradient(16, 16), "JPEG");
  std::string png = Saved(Gradient(16, 16), "PNG");
  EXPECT_TRUE(PictureBytesComplete(jpeg.data(), jpeg.size()));
  // The added word has 8 letters, hence the size. The temporary string lives until the end of the
  // full expression, so its data is still valid during the call.
  EXPECT_TRUE(PictureBytesComplete((jpeg + "trailing").data(), jpeg.size() + 8));
  EXPECT_FALSE(PictureBytesComplete(jpeg.data(), jpeg.size() - 2)) << "no end-of-image marker";
  EXPECT_TRUE(PictureBytesComplete(png.data(), png.size()));
  // A PNG ends with the 4-byte checksum of its last chunk, so a single missing byte already makes
  // it incomplete.
  EXPECT_FALSE(PictureBytesComplete(png.data(), png.size() - 1)) << "the last chunk's checksum is cut";
  std::string gif = GifFixture() + std::string(3, '\0');
  EXPECT_TRUE(PictureBytesComplete(gif.data(), gif.size())) << "zero padding after the trailer";
}

}  // namespace
}  // namespace tovrel::platform
