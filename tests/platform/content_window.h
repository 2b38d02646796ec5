// The device's content window on the offscreen platform, as the shell makes
// it, for tests that show frames on the real toolkit.
#pragma once

#include "platform/qt/qt_window_system.h"
#include "platform/window_system.h"
#include "tests/platform/qt_app.h"
#include "widgets/toolkit.h"

namespace tovrel::testing {

// Installs windows as the window system, measures the text cell anew, and
// returns a shown 240 x 280 content panel whose frames use the 240 x 260 area.
inline platform::WindowHandle ShowContentWindow(platform::QtWindowSystem& windows) {
  platform::SetWindowSystem(&windows);
  ResetCharCellCache();
  platform::CreateParams params;
  params.windowClass = platform::WindowClass::kPanel;
  params.bounds = {0, 0, 240, 280};
  params.style = platform::kStyleVisible | platform::kStyleControlParent;
  platform::WindowHandle content = windows.CreateWindow(params);
  windows.WidgetOf(content)->show();
  SetContentArea(ContentArea{0, 0, 240, 260});
  return content;
}

}  // namespace tovrel::testing
