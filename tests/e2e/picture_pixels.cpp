// Checks a screenshot of the device for a picture it must show: the pixels
// of one exact colour must fill a rectangle of the given size, corners
// included.
//
//   picture_pixels FILE.png RED GREEN BLUE WIDTH HEIGHT
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: picture_pixels FILE.png RED GREEN BLUE WIDTH HEIGHT\n");
    return 2;
  }
  QImage shot(QString::fromLocal8Bit(argv[1]));
  if (shot.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QRgb colour = qRgb(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  const QSize wanted(std::atoi(argv[5]), std::atoi(argv[6]));
  QRect found;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) found |= QRect(x, y, 1, 1);
    }
  }
  bool cornersMatch = !found.isEmpty();
  for (QPoint corner : {found.topLeft(), found.topRight(), found.bottomLeft(), found.bottomRight()}) {
    cornersMatch = cornersMatch && (shot.pixel(corner) & 0xFFFFFF) == (colour & 0xFFFFFF);
  }
  if (found.size() != wanted || !cornersMatch) {
    std::fprintf(stderr, "%s: the colour fills %dx%d at %d,%d (corners %s), wanted %dx%d\n", argv[1], found.width(),
                 found.height(), found.x(), found.y(), cornersMatch ? "match" : "differ", wanted.width(),
                 wanted.height());
    return 1;
  }
  std::printf("%s: %dx%d at %d,%d\n", argv[1], found.width(), found.height(), found.x(), found.y());
  return 0;
}
