// Writes the device picture and the program's icons as PNG files, so that the
// desktop entry and the documentation use the same art the program draws, and
// the skin's raw 32-bit pixels, which the program embeds: showing them needs no
// picture decoder (and no image-format plug-ins) at start-up; and the
// rectangles of the window shape cut from it, so that start-up need not scan
// its pixels (tovrel-skin.region: x, y, width, height as 32-bit numbers in the
// machine's byte order, in the region's own banded order).
//   tovrel-art OUTPUT_DIRECTORY
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "shell/skin.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovrel-art OUTPUT_DIRECTORY\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QDir directory(QString::fromLocal8Bit(argv[1]));
  if (!directory.mkpath(QStringLiteral("."))) return 1;
  struct Picture {
    const char* file;
    QImage image;
  };
  const Picture pictures[] = {
      {"tovrel-skin.png", tovrel::DrawDeviceSkin()},
      {"tovrel-32.png", tovrel::DrawDeviceIcon(32)},
      {"tovrel-16.png", tovrel::DrawDeviceIcon(16)},
      {"tovrel-48.png", tovrel::DrawDeviceIcon(48)},
      {"tovrel-64.png", tovrel::DrawDeviceIcon(64)},
      {"tovrel-128.png", tovrel::DrawDeviceIcon(128)},
      {"tovrel-256.png", tovrel::DrawDeviceIcon(256)},
  };
  const QImage skin = pictures[0].image.convertToFormat(QImage::Format_RGB32);
  QFile pixels(directory.filePath(QStringLiteral("tovrel-skin.rgb32")));
  if (!pixels.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "tovrel-art: cannot write %s\n", qPrintable(pixels.fileName()));
    return 1;
  }
  for (int y = 0; y < skin.height(); ++y) {
    const qint64 rowBytes = qint64{skin.width()} * 4;
    if (pixels.write(reinterpret_cast<const char*>(skin.constScanLine(y)), rowBytes) != rowBytes) return 1;
  }
  pixels.close();
  const std::optional<QRegion> shape = tovrel::RegionFromBitmap(skin, tovrel::kSkinKeyColour, 0);
  QFile region(directory.filePath(QStringLiteral("tovrel-skin.region")));
  if (!shape || !region.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "tovrel-art: cannot write %s\n", qPrintable(region.fileName()));
    return 1;
  }
  for (const QRect& rect : *shape) {
    const int32_t numbers[4] = {rect.x(), rect.y(), rect.width(), rect.height()};
    if (region.write(reinterpret_cast<const char*>(numbers), sizeof numbers) != sizeof numbers) return 1;
  }
  region.close();
  for (const Picture& picture : pictures) {
    QString path = directory.filePath(QString::fromLatin1(picture.file));
    if (!picture.image.save(path, "PNG")) {
      std::fprintf(stderr, "tovrel-art: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
