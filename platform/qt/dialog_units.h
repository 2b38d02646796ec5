// Dialog units: the measure of dialog templates, a quarter of the average
// letter width and an eighth of the height of the dialog's face.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>

namespace tovrel::platform {

// Pixels of x by y dialog units of font.
QPoint DialogUnits(const QFont& font, int x, int y);
// The pixel rectangle of an item at x, y of width by height dialog units.
QRect DialogRect(const QFont& font, int x, int y, int width, int height);

}  // namespace tovrel::platform
