// The reader of the application fixture in the shell's own windows, on the
// Qt toolkit offscreen: the device window with its title and status strips
// and menus, made as the program makes them, the runtime started with them.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "forms/component_table.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "shell/headless_session.h"
#include "shell/host_catalog.h"
#include "shell/screen_state.h"
#include "shell/shell_windows.h"
#include "tests/platform/qt_app.h"
#include "tests/runtime/app_fixture.h"

namespace tovrel::testing {

class ShellToolkit : public TestToolkit {
 public:
  // beforeWindows runs once the shell's environment is installed, just
  // before its windows are made.
  ShellToolkit(RunMode mode, std::function<void()> beforeWindows)
      : mode_(mode), beforeWindows_(std::move(beforeWindows)) {
    TestApp();
    windows_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
  }

  platform::WindowHandle ShowContentWindow() override {
    InstallShellEnvironment();
    if (beforeWindows_) beforeWindows_();
    RuntimeHooks hooks;
    hooks.startRuntime = [] { StartRuntime(HostCatalog()); };
    // The fixture shuts the runtime down before it destroys the windows.
    hooks.shutdownRuntime = [] {
      if (GetRuntimeState().started) ShutdownRuntime();
    };
    if (!CreateShellWindows(mode_, std::move(hooks))) return nullptr;
    return GetContentWindow();
  }
  void DestroyContentWindow() override { DestroyShellWindows(); }
  void Settle() override { SettleEvents(); }

 private:
  RunMode mode_;
  std::function<void()> beforeWindows_;
  std::unique_ptr<platform::QtWindowSystem> windows_;
};

// The widget of the control named name among those on the screen; null when none is.
inline QWidget* Control(const std::string& name) {
  const ComponentTable& table = GetComponentTable();
  for (uint32_t i = 0; i < table.count; ++i) {
    if (table.entries[i].node && ControlName(table.entries[i].node) == name) {
      return platform::QtWindows()->WidgetOf(table.entries[i].window);
    }
  }
  return nullptr;
}

class ShellAppTest : public AppTest {
 protected:
  using AppTest::AppTest;

  // Closing the device ends the application's loop (the reader's end), and
  // Qt keeps that end until the application's own loop runs again: an
  // earlier test's device, closed, would leave every later event loop (the
  // pop-up menu's, boxes', idle waits) returning at once. A loop of the
  // application's own, left at once, clears it.
  static void ClearEndedApplicationLoop() {
    TestApp();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
  }

  // Starts the reader in the shell's windows of that mode; beforeWindows
  // runs just before they are made.
  void StartShell(RunMode mode, std::function<void()> beforeWindows = {}) {
    ClearEndedApplicationLoop();
    StartReader({.backend = Backend::kQt, .toolkit = [mode, beforeWindows] {
                   return std::make_unique<ShellToolkit>(mode, beforeWindows);
                 }});
  }
};

}  // namespace tovrel::testing
