// How many times the device is drawn: every pixel of the one-times picture
// becomes a zoom x zoom block, so the layout stays as computed and the bitmap
// faces stay crisp.
#pragma once

#include <optional>
#include <string_view>

namespace tovrel {

// Beyond this a block is larger than any screen needs (8 x 496 = 3968 rows).
constexpr int kMaxZoom = 8;
// The device picture's height, which a window's zoom must fit.
constexpr int kDeviceHeight = 496;

struct ZoomInputs {
  std::optional<int> commandLine;     // --zoom N
  std::optional<int> setting;         // TOVREL_ZOOM
  std::optional<double> qtScale;      // QT_SCALE_FACTOR, which the reader takes over as its zoom
  bool headless = false;
  int availableHeight = 0;            // of the screen the window opens on; 0 when unknown
};

// The zoom in force: --zoom, else TOVREL_ZOOM, else Qt's scale factor rounded
// down; without any, 1 for a headless run and the largest whole zoom whose
// device fits the available height for a window (1 when none fits).
int ChooseZoom(const ZoomInputs& inputs);

// A zoom as written on the command line or in TOVREL_ZOOM: a whole number
// from 1 to kMaxZoom; nullopt for anything else.
std::optional<int> ParseZoom(std::string_view text);

// QT_SCALE_FACTOR as a number; nullopt when unset, not a number or not positive.
std::optional<double> ParseQtScale(std::string_view text);

}  // namespace tovrel
