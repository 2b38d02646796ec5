// Writes the device picture and the program's icons as PNG files, so that the
// desktop entry and the documentation use the same art the program draws, and
// the skin's raw 32-bit pixels, which the program embeds: showing them needs no
// picture decoder (and no image-format plug-ins) at start-up.
//   tovrel-art OUTPUT_DIRECTORY
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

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
  for (const Picture& picture : pictures) {
    QString path = directory.filePath(QString::fromLatin1(picture.file));
    if (!picture.image.save(path, "PNG")) {
      std::fprintf(stderr, "tovrel-art: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
