// Checks that a zoomed picture of the device is the one-times picture with
// every pixel repeated as an N x N block.
//
//   zoomed_pixels ONE.png ZOOMED.png N
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zoomed_pixels ONE.png ZOOMED.png N\n");
    return 2;
  }
  // Both pictures are brought to one pixel format before they are compared. A file that cannot be
  // read gives a null image, which stays null through the conversion and is caught below.
  const QImage one = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
  const QImage zoomed = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_ARGB32);
  const int zoom = std::atoi(argv[3]);
  // Text that is not a number becomes 0 in atoi and is refused here, before the divisions below.
  if (one.isNull() || zoomed.isNull() || zoom < 1) {
    std::fprintf(stderr, "cannot read the pictures\n");
    return 1;
  }
  // Must come before the loop, which relies on it to stay inside the smaller picture.
  if (zoomed.size() != one.size() * zoom) {
    std::fprintf(stderr, "%s is %dx%d, wanted %dx%d\n", argv[2], zoomed.width(), zoomed.height(),
                 one.width() * zoom, one.height() * zoom);
    return 1;
  }
  long differing = 0;
  for (int y = 0; y < zoomed.height(); ++y) {
    for (int x = 0; x < zoomed.width(); ++x) {
      // At zoom 3, columns 0 to 2 read column 0 of the small picture and columns 3 to 5 read
      // column 1.
      if (zoomed.pixel(x, y) != one.pixel(x / zoom, y / zoom)) {
        if (differing == 0) std::fprintf(stderr, "first difference at %d,%d\n", x, y);
        ++differing;
      }
    }
  }
  if (differing != 0) {
    std::fprintf(stderr, "%ld pixels differ from the one-times picture\n", differing);
    return 1;
  }
  std::printf("%s is %s at %d times, pixel for pixel\n", argv[2], argv[1], zoom);
  return 0;
}
