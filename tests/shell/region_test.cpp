#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/skin.h"
#include "tests/platform/qt_app.h"

namespace tovrel {
namespace {

constexpr QRgb kMagenta = 0xFF00FF;

// One character a pixel: 'M' magenta, '.' grey, or a digit naming a colour
// one step away from magenta.
QImage Bitmap(const std::vector<std::string>& rows) {
  const QRgb near[] = {qRgb(254, 0, 255), qRgb(255, 1, 255), qRgb(255, 0, 254)};
  QImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      char c = rows[y][x];
      QRgb colour = c == 'M' ? kMagenta : c == '.' ? qRgb(128, 128, 128) : near[c - '0'];
      image.setPixel(x, y, colour);
    }
  }
  return image;
}

void ExpectShape(const QRegion& region, const QImage& image, const std::string& name) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      bool inside = (image.pixel(x, y) & 0xFFFFFF) != kMagenta;
      EXPECT_EQ(region.contains(QPoint(x, y)), inside) << name << " at " << x << "," << y;
    }
  }
  EXPECT_FALSE(region.contains(QPoint(-1, 0))) << name;
  EXPECT_FALSE(region.contains(QPoint(image.width(), 0))) << name;
}

TEST(RegionFromBitmapTest, VisiblePixelsAreExactlyTheNonMagentaOnes) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"one step away in each channel is inside", {"M0M", "1M2", "MMM"}},
      {"all-magenta rows add nothing", {"MMMM", "M..M", "MMMM"}},
      {"magenta only at both ends", {"M....M", "M....M"}},
      {"runs broken by single magenta pixels", {".M.M..M.", "........", "M.MM.M.M"}},
      {"no magenta at all", {"...", "..."}},
      {"a one-pixel image", {"."}},
  };
  for (const Case& c : cases) {
    QImage image = Bitmap(c.rows);
    std::optional<QRegion> region = RegionFromBitmap(image, kMagenta, 0);
    ASSERT_TRUE(region) << c.name;
    ExpectShape(*region, image, c.name);
  }
}

TEST(RegionFromBitmapTest, AllMagentaGivesAnEmptyRegionAndNoImageNone) {
  std::optional<QRegion> empty = RegionFromBitmap(Bitmap({"MMM", "MMM"}), kMagenta, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_FALSE(RegionFromBitmap(QImage(), kMagenta, 0));
}

TEST(RegionFromBitmapTest, ToleranceWidensTheKeyUpwardsPerChannel) {
  QImage image = Bitmap({"M1", "02"});
  std::optional<QRegion> region = RegionFromBitmap(image, kMagenta, qRgb(0, 1, 0));
  ASSERT_TRUE(region);
  EXPECT_FALSE(region->contains(QPoint(1, 0)));  // green 1 lies in 0..1
  EXPECT_TRUE(region->contains(QPoint(0, 1)));   // red 254 is below the key
  EXPECT_TRUE(region->contains(QPoint(1, 1)));   // blue 254 is below the key
}

TEST(RegionFromBitmapTest, MoreRunsThanOneBatchStillMakeTheWholeShape) {
  // 41 runs a row over 60 rows: 2,460 runs, more than one batch.
  std::string row;
  for (int i = 0; i < 41; ++i) row += ".M";
  std::vector<std::string> rows(60, row);
  rows[7] = std::string(row.size(), 'M');
  QImage image = Bitmap(rows);
  std::optional<QRegion> region = RegionFromBitmap(image, kMagenta, 0);
  ASSERT_TRUE(region);
  ASSERT_GT(41 * 59, kRegionBatchRects);
  ExpectShape(*region, image, "many runs");
}

TEST(DeviceSkinTest, SkinHasAMagentaOutsideAndAnOpenScreen) {
  testing::TestApp();
  // The picture compiled into the program and the drawing it was made from.
  for (const QImage& skin : {LoadDeviceSkin(), DrawDeviceSkin()}) {
    ASSERT_EQ(skin.size(), QSize(kSkinWidth, kSkinHeight));
    std::optional<QRegion> region = RegionFromBitmap(skin, kSkinKeyColour, 0);
    ASSERT_TRUE(region);
    for (QPoint corner : {QPoint(0, 0), QPoint(351, 0), QPoint(0, 495), QPoint(351, 495)}) {
      EXPECT_FALSE(region->contains(corner)) << corner.x() << "," << corner.y();
    }
    // The whole screen, where the four child windows lie, is inside the device.
    EXPECT_TRUE(region->contains(QRect(55, 60, 240, 320)));
  }
}

// The shape cut at build time is the one the skin's pixels give; a skin
// other than the embedded one gets its own.
TEST(DeviceSkinTest, StoredShapeIsTheShapeOfTheSkin) {
  testing::TestApp();
  const QImage skin = LoadDeviceSkin();
  std::optional<QRegion> stored = LoadDeviceSkinRegion(skin);
  ASSERT_TRUE(stored);
  std::optional<QRegion> cut = RegionFromBitmap(skin, kSkinKeyColour, 0);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*stored, *cut);
  ExpectShape(*stored, skin, "stored shape");

  const QImage other = Bitmap({"M..M", "...."});
  std::optional<QRegion> own = LoadDeviceSkinRegion(other);
  ASSERT_TRUE(own);
  ExpectShape(*own, other, "another skin");
}

TEST(DeviceSkinTest, IconsHaveTheirSizes) {
  testing::TestApp();
  for (int size : {16, 32}) {
    QImage icon = DrawDeviceIcon(size);
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 0);
  }
}

}  // namespace
}  // namespace tovrel
