// The device window: the skinned main window with its title strip, content
// window, status strip and menu strip, the shared pop-up menu and the About box.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/window_system.h"

namespace tovrel {

enum class RunMode { kWindowed, kHeadless };
enum class StripKind { kTitle, kMenu };

constexpr const char* kWindowTitle = "Tovrel Reader PDA Emulator";
constexpr const char* kWindowClassName = "Reader PDA Emulator";
constexpr const char* kMenuStripText = "File  Options  Help";
constexpr const char* kProductLine = "Tovrel Reader 3.2.23";
constexpr const char* kEditionLine = "PDA Emulator Version";
// Each fits the About box's line of 119 dialog units.
constexpr const char* kPublisherLines[3] = {
    "Tovrel Reader project",
    "Reader of form applications",
    "Built on Qt and Duktape",
};
constexpr int kAboutFontPoints = 8;

struct ChildPlacement {
  int x, y, width, height;
};
constexpr ChildPlacement kTitlePlacement{55, 60, 240, 20};
constexpr ChildPlacement kContentPlacement{55, 80, 240, 280};
constexpr ChildPlacement kStatusPlacement{55, 340, 240, 20};
constexpr ChildPlacement kMenuPlacement{55, 360, 240, 20};

// What the shell calls in the runtime; empty members are skipped.
struct RuntimeHooks {
  std::function<void()> startRuntime;
  std::function<void()> shutdownRuntime;
};

// The outer window: paints the skin, is shaped by it and is dragged by it.
class DeviceWindow : public QWidget {
 public:
  DeviceWindow(QImage skin, RunMode mode);
  ~DeviceWindow() override;
  RunMode Mode() const { return mode_; }
  // The top-level window that shows this one zoomed; null when it is shown itself.
  void SetZoomHost(QWidget* host) { zoomHost_ = host; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* TopWindow();

  QImage skin_;
  RunMode mode_;
  QWidget* zoomHost_ = nullptr;
  QPoint dragOffset_;
  bool dragging_ = false;
  bool shutDown_ = false;
};

// Title strip: highlight colours, the title with "&" shown as itself.
class TitleStripWindow : public QWidget {
 public:
  explicit TitleStripWindow(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
};

// Menu strip: "File  Options  Help", black on light grey.
class MenuStripWindow : public QWidget {
 public:
  explicit MenuStripWindow(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// The zoom of the device windows CreateShellWindows makes from now on (1 to
// kMaxZoom): above 1 the device window is drawn off-screen and a window of its
// own shows every pixel as a zoom x zoom block, input mapped back.
void SetDeviceZoom(int zoom);
int GetDeviceZoom();

// Creates the device window and its children in order, starts the runtime and
// shows the window. False when the skin or a window could not be made.
bool CreateShellWindows(RunMode mode, RuntimeHooks hooks);
// Destroys the device window (running the shut-down) and forgets its windows.
void DestroyShellWindows();

DeviceWindow* GetDeviceWindow();
// The window on the screen: the zoomed view, or the device window itself.
QWidget* GetDeviceTopWindow();
platform::WindowHandle GetShellContentWindow();

// Called with every pop-up command a user chooses, before it runs; an empty
// observer stops the calls.
void SetPopupCommandObserver(std::function<void(StripKind strip, int command)> observer);

// The hooks the forms and the menus need from the shell and the runtime:
// progress texts, bold labels, the title strip, frame menus, menu events.
void InstallShellEnvironment();

// The pop-up menu as it stands now; each action's data is its command id.
std::unique_ptr<QMenu> BuildPopupMenu(QWidget* parent);
// Opens the pop-up menu at the menu strip, its first item active, as F10,
// Shift+F10 and the menu key do; returns once the menu has closed and its
// choice (if any) has run.
void OpenMenuStripPopup();
// Called with each pop-up menu as it opens, its active item set; an empty
// observer stops the calls.
void SetPopupOpenObserver(std::function<void(QMenu* menu)> observer);
// The menu strip; null without a device window.
MenuStripWindow* GetMenuStripWindow();
// The menu strip's word list ("File", "Options", "Help").
QStringList MenuStripWords();

// What a command chosen in the pop-up opened from strip does.
void RunPopupCommand(StripKind strip, int command);
// The About box; modal in a windowed run, shown without waiting when headless.
void ShowAboutBox(QWidget* owner);
// The About box currently open, if any.
QDialog* GetAboutBox();

// The device window as a user sees it, at its zoom: outside the skin is transparent.
QImage TakeDeviceScreenshot();

}  // namespace tovrel
