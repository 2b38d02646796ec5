#include "resources/builtin_resources.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/skin.h"

namespace tovrel {

QImage LoadDeviceSkin() {
  std::string_view pixels = DeviceSkinPixels();
  if (pixels.size() != size_t{kSkinWidth} * kSkinHeight * 4) return DrawDeviceSkin();
  // The bytes are static, so the picture can use them where they are.
  return QImage(reinterpret_cast<const uchar*>(pixels.data()), kSkinWidth, kSkinHeight, kSkinWidth * 4,
                QImage::Format_RGB32);
}

std::optional<QRegion> LoadDeviceSkinRegion(const QImage& skin) {
  const std::string_view pixels = DeviceSkinPixels();
  const std::string_view shape = DeviceSkinRegion();
  const bool embedded = skin.constBits() == reinterpret_cast<const uchar*>(pixels.data());
  constexpr size_t kRectBytes = 4 * sizeof(int32_t);
  if (!embedded || shape.empty() || shape.size() % kRectBytes != 0) {
    return RegionFromBitmap(skin, kSkinKeyColour, 0);
  }
  std::vector<QRect> rects(shape.size() / kRectBytes);
  for (size_t i = 0; i < rects.size(); ++i) {
    int32_t numbers[4];
    std::memcpy(numbers, shape.data() + i * kRectBytes, kRectBytes);
    rects[i] = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
  }
  // The rectangles are a region's own, so already in its banded order.
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace tovrel
