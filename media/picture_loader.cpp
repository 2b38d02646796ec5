/*
 * Drives picture windows through the toolkit and reports load results as an optional size.
 * CreateImageWindow and SetImageWindowData both clear that optional first and then go through
 * LoadPictureFromBytes, so no stale size survives a failed load. A picture that does not decode
 * fails neither call; only the empty optional shows it.
 */
#include "media/picture_loader.h"

#include "documents/dom_tree.h"

namespace tovrel {

bool LoadPictureFromBytes(platform::WindowHandle window, const char* bytes, size_t n, PictureSize* size) {
  int width = 0;
  int height = 0;
  // The toolkit is reached only with a window and at least one byte. It fills locals, which keeps
  // *size untouched on failure.
  if (window == nullptr || bytes == nullptr || n == 0 ||
      !platform::Windows().LoadWindowPicture(window, bytes, n, &width, &height)) {
    return false;
  }
  *size = PictureSize{width, height};
  return true;
}

platform::WindowHandle CreateImageWindow(platform::WindowHandle parent, int controlId, const platform::Rect& bounds,
                                         bool visible, const char* bytes, size_t n,
                                         std::optional<PictureSize>* loaded) {
  if (loaded != nullptr) loaded->reset();
  platform::CreateParams params;
  params.windowClass = platform::WindowClass::kImage;
  params.parent = parent;
  params.controlId = controlId;
  params.bounds = bounds;
  params.style = visible ? platform::kStyleVisible : 0u;
  platform::WindowHandle window = platform::Windows().CreateWindow(params);
  if (window == nullptr || bytes == nullptr || n == 0) return window;
  PictureSize size;
  // The load stands before the null test on purpose: the picture must appear even when the caller
  // wants no size.
  if (LoadPictureFromBytes(window, bytes, n, &size) && loaded != nullptr) *loaded = size;
  return window;
}

int SetImageWindowData(platform::WindowHandle window, const char* bytes, size_t n,
                       std::optional<PictureSize>* loaded) {
  if (loaded != nullptr) loaded->reset();
  if (window == nullptr) return kFailed;
  // Released before loading, so empty or undecodable bytes leave no old picture behind.
  ReleaseImagePicture(window);
  PictureSize size;
  if (bytes != nullptr && n > 0 && LoadPictureFromBytes(window, bytes, n, &size) && loaded != nullptr) {
    *loaded = size;
  }
  // Needed even when nothing was loaded, to erase the old picture from the screen.
  platform::Windows().Invalidate(window, platform::Erase::kBackground);
  return kOk;
}

void ReleaseImagePicture(platform::WindowHandle window) {
  if (window != nullptr) platform::Windows().ReleaseWindowPicture(window);
}

void PlaceImageWindow(platform::WindowHandle window, const platform::Rect& bounds) {
  platform::Windows().MoveWindow(window, bounds, true);
}

}  // namespace tovrel
