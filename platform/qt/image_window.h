// TVRImage: one picture at its natural size in the window's top-left corner,
// on white. The window owns its picture: replacing it or destroying the
// window releases it, and the picture is never scaled to the window.
#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace tovrel::platform {

class ImageWindow : public QWidget {
 public:
  explicit ImageWindow(QWidget* parent);

  // Decodes bytes into the window's picture in place of the old one; true
  // with its size. Bytes that do not decode leave the window without a
  // picture. Schedules a repaint either way.
  bool LoadPicture(const char* bytes, size_t n, QSize* size);
  // Drops the picture (the window shows white); harmless without one.
  void ReleasePicture();
  // The picture's size; nullopt without a picture.
  std::optional<QSize> PictureSize() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage picture_;
};

}  // namespace tovrel::platform
