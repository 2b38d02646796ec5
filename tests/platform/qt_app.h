// The one QApplication of a GUI test program (offscreen), made on first use.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace tovrel::testing {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "tovrel-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// What the widget shows now, rendered into an image of its size.
inline QImage Render(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  widget->render(&image);
  return image;
}

}  // namespace tovrel::testing
