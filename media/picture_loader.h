// Picture windows as the image element drives them: create one with its
// picture, replace or release the picture, move the window. The decoding
// itself is the toolkit's (platform::WindowSystem::LoadWindowPicture).
#pragma once

#include <cstddef>
#include <optional>

#include "platform/window_system.h"

namespace tovrel {

// Natural size of a loaded picture, in screen pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Loads n bytes into window's picture; true with its natural size in *size.
// On failure *size is unchanged and the window has no picture.
bool LoadPictureFromBytes(platform::WindowHandle window, const char* bytes, size_t n, PictureSize* size);

// A TVRImage window in parent at bounds, visible or not; with bytes (n > 0)
// it loads them and sets *loaded (when given) to the picture's size, or to
// nothing when they do not decode. Null when no window could be made.
platform::WindowHandle CreateImageWindow(platform::WindowHandle parent, int controlId, const platform::Rect& bounds,
                                         bool visible, const char* bytes, size_t n, std::optional<PictureSize>* loaded);

// Releases window's picture and, with bytes (n > 0), loads the new one;
// repaints. kFailed for a null window; *loaded as for CreateImageWindow.
int SetImageWindowData(platform::WindowHandle window, const char* bytes, size_t n,
                       std::optional<PictureSize>* loaded);

// Releases window's picture; harmless when it has none.
void ReleaseImagePicture(platform::WindowHandle window);

// Moves the window with repaint.
void PlaceImageWindow(platform::WindowHandle window, const platform::Rect& bounds);

}  // namespace tovrel
