#include "platform/qt/dialog_units.h"

#include <QFontMetrics>

namespace tovrel::platform {

QPoint DialogUnits(const QFont& font, int x, int y) {
  // The dialog's base units: the average width of the letters, rounded, and
  // the font's height; a dialog unit is a quarter of the one, an eighth of the other.
  QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int baseX = (letters / 26 + 1) / 2;
  const int baseY = metrics.height();
  return {x * baseX / 4, y * baseY / 8};
}

QRect DialogRect(const QFont& font, int x, int y, int width, int height) {
  const QPoint size = DialogUnits(font, width, height);
  return QRect(DialogUnits(font, x, y), QSize(size.x(), size.y()));
}

}  // namespace tovrel::platform
