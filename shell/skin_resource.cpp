#include "resources/builtin_resources.h"
#include "shell/skin.h"

namespace tovrel {

QImage LoadDeviceSkin() {
  std::string_view png = DeviceSkinResource();
  QImage skin = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
  if (skin.size() != QSize(kSkinWidth, kSkinHeight)) return DrawDeviceSkin();
  return skin.convertToFormat(QImage::Format_RGB32);
}

}  // namespace tovrel
