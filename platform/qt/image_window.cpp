/*
 * Shows one decoded picture unscaled on a white widget. LoadPicture decodes bytes into picture_
 * and paintEvent draws it; a null picture_ means there is none, which PictureSize reports as
 * nullopt.
 */
#include "platform/qt/image_window.h"

#include <QPainter>

#include "platform/qt/picture_decoder.h"

namespace tovrel::platform {

ImageWindow::ImageWindow(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

bool ImageWindow::LoadPicture(const char* bytes, size_t n, QSize* size) {
  // Dropped before decoding, so a failed decode ends with a null picture_ and a repaint already
  // scheduled; *size is then left untouched.
  ReleasePicture();
  std::optional<QImage> decoded = DecodePicture(bytes, n);
  if (!decoded) return false;
  // One conversion now instead of one per paint.
  QImage::Format format = decoded->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  picture_ = decoded->convertToFormat(format);
  *size = picture_.size();
  return true;
}

void ImageWindow::ReleasePicture() {
  picture_ = QImage();
  update();
}

std::optional<QSize> ImageWindow::PictureSize() const {
  if (picture_.isNull()) return std::nullopt;
  return picture_.size();
}

void ImageWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!picture_.isNull()) painter.drawImage(QPoint(0, 0), picture_);
}

}  // namespace tovrel::platform
