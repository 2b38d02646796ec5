// The device picture and the window shape cut from it.
#pragma once

#include <QImage>
#include <QRegion>

#include <optional>

namespace tovrel {

constexpr int kSkinWidth = 352;
constexpr int kSkinHeight = 496;
constexpr QRgb kSkinKeyColour = 0xFF00FF;  // magenta: everything outside the device
// Runs of visible pixels are turned into a region this many at a time.
constexpr int kRegionBatchRects = 2000;

// The 352 x 496 device with an exactly magenta outside; the screen area
// (55, 60)-(295, 380) is left for the strips and the content window.
QImage DrawDeviceSkin();
// The skin drawn at build time and compiled into the program; the drawing
// itself when that picture cannot be read. (In the device window's library,
// since the build-time drawing links the rest of this file.)
QImage LoadDeviceSkin();

// The window shape of a skin from LoadDeviceSkin: the one cut from the
// embedded pixels at build time, else cut from skin's own pixels.
std::optional<QRegion> LoadDeviceSkinRegion(const QImage& skin);
// The program's icon at size x size pixels (transparent outside).
QImage DrawDeviceIcon(int size);

// The union of the horizontal runs of pixels that are not the key colour.
// A pixel is outside when each of its red, green and blue lies between the
// key's and the key's plus the tolerance's (capped at 255); tolerance 0 asks
// for an exact match. No region for a null image.
std::optional<QRegion> RegionFromBitmap(const QImage& bitmap, QRgb key, QRgb tolerance);

}  // namespace tovrel
