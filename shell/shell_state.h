// What the shell holds while the reader runs: the title strip, the pop-up
// menu's application items, the end of a headless run, the answer a runner
// action has ready for the date dialog, and the device window's own record
// (kept by shell/shell_windows.cpp, whose types are the toolkit's). One part
// of the Reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_dialog.h"
#include "platform/reader_part.h"
#include "platform/window_system.h"
#include "shell/app_menus.h"

namespace tovrel {

// The title strip's window and text (shell/title_strip.cpp).
struct TitleStrip {
  platform::WindowHandle window = nullptr;
  std::string text;
};

// The application items of the pop-up menu (shell/app_menus.cpp).
struct AppMenuItems {
  bool hasMenu = false;
  unsigned nextId = kFirstAppMenuId;
  std::vector<AppMenuEntry> entries;
  MenuEventDispatcher dispatcher;
};

struct ShellLayerState {
  static constexpr const char* kPartName = "shell";

  TitleStrip titleStrip;
  AppMenuItems appMenus;
  bool headlessRunEnded = false;
  std::optional<platform::DateDialogAnswer> pendingDateAnswer;  // for the dialog a `date` action opens
  // The device window's record, made with the windows by shell/shell_windows.cpp.
  std::shared_ptr<void> windows;
};

inline ShellLayerState& ShellPart() { return platform::ReaderPart<ShellLayerState>(); }

}  // namespace tovrel
