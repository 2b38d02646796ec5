/*
 * Paints the device picture and the program's icon, and cuts a window shape out of a picture by
 * leaving out pixels close to a key colour. DrawDeviceSkin works from back to front: key colour,
 * casing, sheen, bezel and screen, then keys and grip lines, so each later shape covers what lies
 * under it. RegionFromBitmap with tolerance 0 can recover the casing's outline only while no
 * smoothed edge mixes with the key colour. The skin uses fixed pixel positions, whereas the icon
 * scales with its size.
 */
#include "shell/skin.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

namespace tovrel {
namespace {

const QColor kCasing(58, 66, 80);
const QColor kCasingLight(92, 104, 122);
const QColor kBezel(24, 26, 30);
const QColor kKey(40, 46, 56);
const QColor kLabel(200, 206, 214);

QRect ScreenArea() { return {55, 60, 240, 320}; }

// The gradient's centre lies a third of the radius up and to the left, which puts the highlight
// there. For radius 30 it starts at (-10, -10) from the middle and reaches the plain colour 42
// pixels on. The painter keeps this pen and brush afterwards, so callers must set their own before
// drawing other shapes.
void DrawButton(QPainter& painter, QPointF centre, qreal radius, const QColor& colour) {
  QRadialGradient shade(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
  shade.setColorAt(0, colour.lighter(160));
  shade.setColorAt(1, colour);
  painter.setPen(QPen(kBezel, 1));
  painter.setBrush(shade);
  painter.drawEllipse(centre, radius, radius);
}

}  // namespace

QImage DrawDeviceSkin() {
  QImage skin(kSkinWidth, kSkinHeight, QImage::Format_RGB32);
  skin.fill(QColor::fromRgb(kSkinKeyColour));
  QPainter painter(&skin);

  // The outline is drawn without antialiasing so that every pixel outside the
  // casing stays exactly the key colour; details inside may blend freely.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kCasing);
  painter.drawRoundedRect(QRect(14, 6, 324, 484), 40, 40);

  painter.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient sheen(0, 6, kSkinWidth, 490);
  sheen.setColorAt(0, kCasingLight);
  sheen.setColorAt(0.5, kCasing);
  sheen.setColorAt(1, kCasing.darker(130));
  painter.setBrush(sheen);
  // Six pixels inside the casing on every side, so the smoothed edge blends with the casing and
  // not with the key colour.
  painter.drawRoundedRect(QRectF(20, 12, 312, 472), 34, 34);

  // Bezel around the screen.
  painter.setBrush(kBezel);
  painter.drawRoundedRect(ScreenArea().adjusted(-10, -10, 10, 10), 8, 8);
  painter.setBrush(Qt::white);
  painter.drawRect(ScreenArea());

  // Speaker slots and the maker's mark above the screen.
  painter.setBrush(kBezel);
  for (int i = 0; i < 5; ++i) painter.drawRoundedRect(QRectF(150 + i * 11, 22, 6, 14), 3, 3);
  QFont mark(QStringLiteral("sans"));
  mark.setPixelSize(11);
  mark.setBold(true);
  mark.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  painter.setFont(mark);
  painter.setPen(kLabel);
  painter.drawText(QRect(40, 18, 100, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TOVREL"));

  // Keys: four application keys round a four-way pad.
  DrawButton(painter, {176, 438}, 30, kKey);
  painter.setPen(QPen(kLabel, 2));
  const QPointF pad(176, 438);
  for (QPointF arrow : {QPointF(0, -18), QPointF(0, 18), QPointF(-18, 0), QPointF(18, 0)}) {
    painter.drawPoint(pad + arrow);
  }
  DrawButton(painter, pad, 9, kKey.lighter(120));
  for (qreal x : {64.0, 108.0, 244.0, 288.0}) DrawButton(painter, {x, 440}, 15, kKey);

  // Grip lines on both sides.
  painter.setPen(QPen(kCasing.darker(150), 2));
  for (int i = 0; i < 6; ++i) {
    painter.drawLine(QPointF(24, 170 + i * 12), QPointF(32, 170 + i * 12));
    painter.drawLine(QPointF(320, 170 + i * 12), QPointF(328, 170 + i * 12));
  }
  return skin;
}

QImage DrawDeviceIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The icon is laid out on a grid of 16 units; at size 32 a unit is 2 pixels and the body is 20
  // by 30 pixels at (6, 1).
  const qreal unit = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kCasing);
  painter.drawRoundedRect(QRectF(3 * unit, 0.5 * unit, 10 * unit, 15 * unit), 2 * unit, 2 * unit);
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(4.5 * unit, 2 * unit, 7 * unit, 8 * unit));
  painter.setBrush(QColor(0, 90, 200));
  painter.drawRect(QRectF(4.5 * unit, 2 * unit, 7 * unit, 1.5 * unit));
  painter.setBrush(kKey.lighter(150));
  painter.drawEllipse(QPointF(8 * unit, 12.5 * unit), 1.5 * unit, 1.5 * unit);
  return icon;
}

std::optional<QRegion> RegionFromBitmap(const QImage& bitmap, QRgb key, QRgb tolerance) {
  if (bitmap.isNull()) return std::nullopt;
  // One 32-bit value per pixel is what lets the loop below read a scan line as QRgb.
  const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
  auto high = [](int low, int extra) { return std::min(255, low + extra); };
  const int lowR = qRed(key), lowG = qGreen(key), lowB = qBlue(key);
  const int highR = high(lowR, qRed(tolerance));
  const int highG = high(lowG, qGreen(tolerance));
  const int highB = high(lowB, qBlue(tolerance));
  auto outside = [&](QRgb p) {
    return qRed(p) >= lowR && qRed(p) <= highR && qGreen(p) >= lowG && qGreen(p) <= highG && qBlue(p) >= lowB &&
           qBlue(p) <= highB;
  };

  std::optional<QRegion> result;
  std::vector<QRect> batch;
  batch.reserve(kRegionBatchRects);
  // Runs come row by row, left to right, one pixel high: already the banded
  // order a region is made of, so each batch becomes a region directly.
  auto flush = [&] {
    QRegion part;
    part.setRects(batch.data(), static_cast<int>(batch.size()));
    // A batch may end in the middle of a row; the union joins it to the next one.
    result = result ? result->united(part) : part;
    batch.clear();
  };
  const int width = pixels.width();
  for (int y = 0; y < pixels.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      // With columns 1, 2 and 4 visible in a row of six, this gives the runs (1, width 2) and (4,
      // width 1). The loop's own ++x then skips the pixel that ended the run, which is known to be
      // outside.
      const int start = x;
      while (x < width && !outside(row[x])) ++x;
      if (x > start) {
        batch.emplace_back(start, y, x - start, 1);
        if (static_cast<int>(batch.size()) == kRegionBatchRects) flush();
      }
    }
  }
  // Takes the last, partly filled batch. It also runs when no pixel was visible, so such a picture
  // gives an empty region and not nullopt.
  flush();
  return result;
}

}  // namespace tovrel
