// Any bytes as a picture for an image window, decoded under the pixel
// budget: no input may crash, exhaust memory or leave a picture larger than
// the budget, and the window's picture is the one reported.
#include <QApplication>

#include <cstdint>
#include <cstdlib>

#include "media/picture_loader.h"
#include "platform/qt/picture_decoder.h"
#include "platform/qt/qt_window_system.h"
#include "fuzz/fuzz_reader.h"

namespace {

tovrel::platform::WindowHandle imageWindow = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tovrel::fuzzing::KeepReaderParts<tovrel::platform::PlatformState>();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Kept for the whole run and never destroyed: the toolkit cannot be torn
  // down from the exit handlers, after its thread storage is gone.
  static QApplication* app = new QApplication(*argc, *argv);
  static auto* windows = new tovrel::platform::QtWindowSystem(tovrel::platform::DesktopAccess::kRecordOnly);
  (void)app;
  tovrel::platform::CreateParams params;
  params.windowClass = tovrel::platform::WindowClass::kImage;
  params.bounds = {0, 0, 25, 25};
  imageWindow = windows->CreateWindow(params);
  return imageWindow != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tovrel::PictureSize size_out;
  const bool loaded = tovrel::LoadPictureFromBytes(imageWindow, reinterpret_cast<const char*>(data), size, &size_out);
  int width = 0;
  int height = 0;
  const bool hasPicture = tovrel::platform::Windows().GetWindowPictureSize(imageWindow, &width, &height);
  if (loaded != hasPicture) std::abort();
  if (!loaded) return 0;
  if (width != size_out.width || height != size_out.height || width <= 0 || height <= 0) std::abort();
  if (int64_t{width} * height * 4 > tovrel::platform::kPictureAllocationLimitBytes) std::abort();
  return 0;
}
