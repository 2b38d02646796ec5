// The Qt backend of the window seam: every window the core asks for is a
// QWidget, known to the core only through an opaque handle.
//
// Handles are numbers that are never reused, so a handle kept after its window
// was destroyed is simply "not a window" instead of naming a newer window that
// happens to live at the same address.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/window_system.h"

namespace tovrel::platform {

constexpr int kFontTableSize = 10;  // slots 0 to 9; the toolkit fills 0 to 3
constexpr int kFilledFontSlots = 4;
constexpr int kDeviceFontPoints = 9;
constexpr const char* kDeviceFontFace = "MS Sans Serif";
constexpr const char* kDeviceFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

enum class FontWeight { kNormal, kBold };
enum class FontUnderline { kNo, kYes };

// A point-size font at the screen's logical dpi, rounded as the device does
// (pixels = dpi * points * 10 / 720, integer division).
QFont CreatePointFont(const QString& face, int points, FontWeight weight, FontUnderline underline);

// Core texts hold one character per byte in the device's code page
// (platform/code_page.h), whatever their source.
// What a widget shows for a core text.
QString FromCoreText(std::string_view text);
// A widget's text as core bytes; each character the code page lacks becomes "?".
std::string ToCoreText(const QString& text);

// Whether desktop services (opening documents) may be used.
enum class DesktopAccess { kAllowed, kRecordOnly };

// Creates the QWidget of one window class; parent may be null for top level.
using WindowFactory = std::function<QWidget*(const CreateParams&, QWidget* parent)>;

class QtWindowSystem : public WindowSystem {
 public:
  // Loads the device face and fills font slots 0 to 3. Needs a QApplication.
  explicit QtWindowSystem(DesktopAccess desktop = DesktopAccess::kAllowed);
  ~QtWindowSystem() override;

  // Replaces the widget made for a window class (later toolkit classes plug in here).
  void RegisterWindowFactory(WindowClass windowClass, WindowFactory factory);

  // A handle for a widget made outside the seam (the shell's main window and strips).
  WindowHandle Adopt(QWidget* widget);
  // The widget of a live handle, else null.
  QWidget* WidgetOf(WindowHandle handle) const;
  // The handle of a widget known to the seam, else null.
  static WindowHandle HandleOf(const QWidget* widget);
  // Font slot n (0 to 9), or null when the slot is empty.
  const QFont* GetFont(int fontNumber) const;
  // The family that font 0 actually uses (the device face, or its substitute).
  QString DeviceFamily() const { return deviceFamily_; }
  // Posted private messages not yet delivered.
  int PendingAppMessages() const { return pendingMessages_; }
  // Documents that OpenDocument was asked to open (all of them, in order).
  const std::vector<std::string>& OpenedDocuments() const { return openedDocuments_; }

  WindowHandle CreateWindow(const CreateParams& params) override;
  bool IsWindow(WindowHandle handle) override;
  void DestroyWindow(WindowHandle handle) override;
  void MoveWindow(WindowHandle handle, const Rect& bounds, bool repaint) override;
  Rect GetWindowRect(WindowHandle handle) override;
  void ShowWindow(WindowHandle handle, bool visible) override;
  bool IsWindowVisible(WindowHandle handle) override;
  void SetWindowText(WindowHandle handle, std::string_view text) override;
  std::string GetWindowText(WindowHandle handle) override;
  void SetFont(WindowHandle handle, int fontNumber) override;
  void SetFocus(WindowHandle handle) override;
  WindowHandle GetFocus() override;
  void Invalidate(WindowHandle handle, Erase erase) override;
  void UpdateWindow(WindowHandle handle) override;
  void EnableWindow(WindowHandle handle, bool enabled) override;
  bool IsWindowEnabled(WindowHandle handle) override;
  void DrawTextAtOnce(WindowHandle handle, const char* text) override;

  void SetCheck(WindowHandle handle, bool checked) override;
  bool GetCheck(WindowHandle handle) override;

  int ComboInsertString(WindowHandle handle, int index, std::string_view text) override;
  void ComboResetContent(WindowHandle handle) override;
  int ComboGetCount(WindowHandle handle) override;
  int ComboGetCurSel(WindowHandle handle) override;
  int ComboSetCurSel(WindowHandle handle, int index) override;
  std::string ComboGetItemText(WindowHandle handle, int index) override;
  void ComboSetDropHeight(WindowHandle handle, int pixels) override;

  void EditSetSelection(WindowHandle handle, int start, int end) override;
  void EditReplaceSelection(WindowHandle handle, std::string_view text) override;

  bool MeasureText(int fontNumber, std::string_view text, int* width, int* height) override;
  int GetVScrollWidth() override;
  int GetHScrollHeight() override;
  void GetWorkAreaSize(int* width, int* height) override;

  void SetScrollRange(WindowHandle handle, ScrollBar bar, int minimum, int maximum, Redraw redraw) override;
  bool GetScrollPos(WindowHandle handle, ScrollBar bar, int* position) override;
  int SetScrollPos(WindowHandle handle, ScrollBar bar, int position, Redraw redraw) override;
  Rect GetClientRect(WindowHandle handle) override;
  void ScrollWindow(WindowHandle handle, int dx, int dy, const Rect& rect) override;
  void InvalidateRect(WindowHandle handle, const Rect& rect, Erase erase) override;
  bool LoadWindowPicture(WindowHandle handle, const char* bytes, size_t n, int* width, int* height) override;
  std::string PictureFailureCause(const char* bytes, size_t n) override;
  bool DecodeGrayPicture(const char* bytes, size_t n, GrayPicture* picture) override;
  void ReleaseWindowPicture(WindowHandle handle) override;
  bool GetWindowPictureSize(WindowHandle handle, int* width, int* height) override;

  void PostAppMessage(WindowHandle handle, int message) override;
  void PostAppMessageFromAnyThread(WindowHandle handle, int message) override;
  bool OpenDocument(std::string_view document) override;

  // Runs a core callback from a widget's event handler. Windows destroyed
  // meanwhile are hidden at once and deleted from the event loop, because the
  // handler that called back may still be running on one of them.
  void RunCallback(const std::function<void()>& callback);

 private:
  WindowHandle Register(QWidget* widget, WindowClass windowClass);
  void ForgetTree(QWidget* widget);

  std::unordered_map<uintptr_t, QPointer<QWidget>> windows_;
  uintptr_t nextHandle_ = 1;
  std::array<WindowFactory, 16> factories_;
  std::array<std::unique_ptr<QFont>, kFontTableSize> fonts_;
  // MeasureText's widths of texts up to kMaxKeptTextBytes, at most
  // kMaxKeptTextWidths a slot (then forgotten and begun again).
  static constexpr size_t kMaxKeptTextBytes = 256;
  static constexpr size_t kMaxKeptTextWidths = 16'384;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct TextWidths {
    int height = -1;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> byText;
  };
  std::array<TextWidths, kFontTableSize> textWidths_;
  QString deviceFamily_;
  DesktopAccess desktop_;
  std::atomic<int> pendingMessages_ = 0;  // also counted by posts from device threads
  int callbackDepth_ = 0;
  std::vector<std::string> openedDocuments_;
  QObject poster_;
  std::unique_ptr<QObject> focusForwarder_;  // hands text controls' focus arrivals to the core
};

// The installed Qt backend, or null when none is installed.
QtWindowSystem* QtWindows();

}  // namespace tovrel::platform
