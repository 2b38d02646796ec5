#include "resources/builtin_resources.h"
#include "shell/skin.h"

namespace tovrel {

QImage LoadDeviceSkin() {
  std::string_view pixels = DeviceSkinPixels();
  if (pixels.size() != size_t{kSkinWidth} * kSkinHeight * 4) return DrawDeviceSkin();
  // The bytes are static, so the picture can use them where they are.
  return QImage(reinterpret_cast<const uchar*>(pixels.data()), kSkinWidth, kSkinHeight, kSkinWidth * 4,
                QImage::Format_RGB32);
}

}  // namespace tovrel
