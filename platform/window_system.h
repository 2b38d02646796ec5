// The window seam between the reader's core and the toolkit.
//
// Core code (forms, runtime, table, shell logic) creates and drives native
// windows only through this interface. The base class is the "no windows"
// system: every operation does nothing and answers null, false, 0 or "".
// That is what core tests run on; the Qt toolkit installs a real one.
// New operations are added here with such a default, so that adding one never
// breaks a backend that does not implement it yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::platform {

struct NativeWindow;                   // opaque; owned by the backend
using WindowHandle = NativeWindow*;    // null means "no window"

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The window classes the reader creates.
enum class WindowClass {
  kPanel,      // TVRPanel: white container; the content window is one
  kBorder,     // TVRBorder: draws line-border rectangles around a panel
  kButton,     // push button
  kCheckBox,   // automatic check box
  kComboBox,   // drop-down list
  kEdit,       // text field, area, pane or password field (see styles)
  kStatic,     // label text, black on white
  kGrid,       // TVRGrid: table
  kLink,       // TVRLink: hyperlink
  kImage,      // TVRImage: picture
  kStatusBar,  // TVRStatusBar
  kTitle,      // title strip
  kMenubar,    // menu strip
};

// Style bits (a subset of what the native controls distinguish).
enum WindowStyle : uint32_t {
  kStyleVisible = 1u << 0,
  kStyleTabStop = 1u << 1,
  kStyleMultiline = 1u << 2,
  kStylePassword = 1u << 3,
  kStyleReadOnly = 1u << 4,
  kStyleVScroll = 1u << 5,
  kStyleHScroll = 1u << 6,
  kStyleAutoVScroll = 1u << 7,
  kStyleAutoHScroll = 1u << 8,
  kStyleWantReturn = 1u << 9,
  kStyleBorder = 1u << 10,
  kStyleControlParent = 1u << 11,
};

struct CreateParams {
  WindowClass windowClass = WindowClass::kPanel;
  WindowHandle parent = nullptr;
  int controlId = 0;
  Rect bounds;
  uint32_t style = 0;
  std::string text;
};

// The two scroll bars of a window.
enum class ScrollBar { kVertical, kHorizontal };

// Scroll requests, as a scroll bar sends them (line and page steps, the
// thumb, the ends). For the horizontal bar "up" is left and "down" right.
enum class ScrollRequest {
  kLineUp,
  kLineDown,
  kPageUp,
  kPageDown,
  kThumbPosition,
  kThumbTrack,
  kTop,
  kBottom,
  kEndScroll,
};

// Whether a repaint first fills the area with the window's background, or
// paints over what the area shows. Qt's widgets paint their whole background
// in every repaint, so on Qt the two look the same.
enum class Erase { kBackground, kKeepBackground };

// Whether a scroll bar shows its new range or position now, or keeps its old
// look until the window next repaints (for changes that more follow).
enum class Redraw { kNow, kLater };

// A picture as 8-bit grey levels, row after row, width bytes to a row.
struct GrayPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Colours as 0xRRGGBB.
using Color = uint32_t;
constexpr Color Rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// What a window's core paint routine draws on. Coordinates are client
// pixels; right and bottom edges are exclusive, as native drawing has them.
class PaintSurface {
 public:
  virtual ~PaintSurface() = default;
  // A one-pixel line from (x1, y1) up to, not including, (x2, y2).
  virtual void DrawLine(int x1, int y1, int x2, int y2, Color color) = 0;
  virtual void FillRect(const Rect& rect, Color color) = 0;
  // One line of text at the rectangle's top left, clipped to it, "&" shown
  // as itself. A font number without a font keeps the window's font.
  virtual void DrawText(const Rect& rect, std::string_view text, int fontNumber, Color color) = 0;
  // The desktop's selection colours.
  virtual Color HighlightColor() = 0;
  virtual Color HighlightTextColor() = 0;
  // The window's own text colour.
  virtual Color TextColor() = 0;
};

// Notification codes of a command from a child control.
constexpr int kCommandClicked = 0;        // button or check box (after it toggled), hyperlink released over
constexpr int kCommandSelectionMade = 1;  // combo box item picked by the user

// The private messages posted to the content window.
constexpr int kAppMessageBase = 0x8000;
constexpr int kMsgOpenPending = kAppMessageBase + 1;
constexpr int kMsgLoadDefault = kAppMessageBase + 4;
constexpr int kMsgRequestDone = kAppMessageBase + 6;
constexpr int kMsgSecureDone = kAppMessageBase + 7;
constexpr int kMsgScanArrived = kAppMessageBase + 8;  // a scan waits for delivery (devices/scanner.h)

// How the keyboard focus reached a control.
enum class FocusArrival {
  // Tab, a click, a key or SetFocus moved it there, also a click on it
  // while its window was inactive, which gives it the focus as the window
  // comes back.
  kMoved,
  // Its window became active again (or a pop-up menu closed) and gave the
  // focus back to the control that had it when the window lost it.
  kReturned,
};

// What the toolkit reports back to the core.
struct WindowEvents {
  // A child control's command: (control window, notification code).
  std::function<void(WindowHandle control, int code)> onCommand;
  // Enter in a text control that asked for it (a text area).
  std::function<void(WindowHandle control)> onReturn;
  // A posted private message reaching the window it was posted to.
  std::function<void(WindowHandle target, int message)> onAppMessage;
  // Enter in a text control that asked for it; true when an event ran, which
  // consumes the key (no line break). When unset, onReturn is called instead
  // and the line break is inserted.
  std::function<bool(WindowHandle control)> onReturnHandled;
  // A text control received the keyboard focus: from the user or a script
  // (kMoved), or back with its window after another window (a dialog) had
  // it (kReturned). True when the core took the focus message itself; the
  // control then never sees it.
  std::function<bool(WindowHandle control, FocusArrival arrival)> onFocusIn;
  // Line width of a border window's line border at paint time; 0 when the
  // border is of another type or unknown (nothing is drawn).
  std::function<int(WindowHandle border)> borderLineWidth;
  // TVRGrid: paints the window, handles a scroll request (trackPosition is
  // the thumb's position for the thumb requests), and the left button going
  // down and up at a client point.
  std::function<void(WindowHandle grid, PaintSurface& surface)> gridPaint;
  std::function<void(WindowHandle grid, ScrollBar bar, ScrollRequest request, int trackPosition)> gridScroll;
  std::function<void(WindowHandle grid, int x, int y)> gridButtonDown;
  std::function<void(WindowHandle grid, int x, int y)> gridButtonUp;
};

class WindowSystem {
 public:
  // One that goes while installed leaves the no-windows base in its place.
  virtual ~WindowSystem();

  // Windows.
  virtual WindowHandle CreateWindow(const CreateParams&) { return nullptr; }
  virtual bool IsWindow(WindowHandle) { return false; }
  virtual void DestroyWindow(WindowHandle) {}
  virtual void MoveWindow(WindowHandle, const Rect&, bool /*repaint*/) {}
  virtual Rect GetWindowRect(WindowHandle) { return {}; }  // relative to the parent
  virtual void ShowWindow(WindowHandle, bool /*visible*/) {}
  virtual bool IsWindowVisible(WindowHandle) { return false; }
  virtual void SetWindowText(WindowHandle, std::string_view) {}
  virtual std::string GetWindowText(WindowHandle) { return {}; }
  virtual void SetFont(WindowHandle, int /*fontNumber*/) {}
  virtual void SetFocus(WindowHandle) {}
  virtual WindowHandle GetFocus() { return nullptr; }
  virtual void Invalidate(WindowHandle, Erase) {}
  virtual void UpdateWindow(WindowHandle) {}
  virtual void EnableWindow(WindowHandle, bool /*enabled*/) {}
  virtual bool IsWindowEnabled(WindowHandle) { return false; }
  // Paints the window at once with text (null: blank) in place of its own
  // text; its next ordinary repaint shows its own text again.
  virtual void DrawTextAtOnce(WindowHandle, const char* /*text*/) {}

  // Buttons and check boxes.
  virtual void SetCheck(WindowHandle, bool) {}
  virtual bool GetCheck(WindowHandle) { return false; }

  // Combo boxes (drop-down lists). Indexes from 0; -1 means none / append.
  virtual int ComboInsertString(WindowHandle, int /*index*/, std::string_view) { return -1; }
  virtual void ComboResetContent(WindowHandle) {}
  virtual int ComboGetCount(WindowHandle) { return 0; }
  virtual int ComboGetCurSel(WindowHandle) { return -1; }
  virtual int ComboSetCurSel(WindowHandle, int /*index*/) { return -1; }
  virtual std::string ComboGetItemText(WindowHandle, int /*index*/) { return {}; }
  virtual void ComboSetDropHeight(WindowHandle, int /*pixels*/) {}

  // Text controls.
  virtual void EditSetSelection(WindowHandle, int /*start*/, int /*end*/) {}
  virtual void EditReplaceSelection(WindowHandle, std::string_view) {}

  // Text metrics of the font table's fonts (0 to 3) at the screen's dpi.
  virtual bool MeasureText(int /*fontNumber*/, std::string_view, int* width, int* height) {
    *width = 0;
    *height = 0;
    return false;
  }
  virtual int GetVScrollWidth() { return 0; }
  virtual int GetHScrollHeight() { return 0; }
  // Width and height of the desktop's work area.
  virtual void GetWorkAreaSize(int* width, int* height) {
    *width = 0;
    *height = 0;
  }

  // Scroll bars of a window made with kStyleVScroll / kStyleHScroll.
  // Positions are clamped to the range; GetScrollPos is false without a bar.
  virtual void SetScrollRange(WindowHandle, ScrollBar, int /*minimum*/, int /*maximum*/, Redraw) {}
  virtual bool GetScrollPos(WindowHandle, ScrollBar, int* position) {
    *position = 0;
    return false;
  }
  // Sets the position (clamped) and gives the position the bar now has.
  virtual int SetScrollPos(WindowHandle, ScrollBar, int /*position*/, Redraw) { return 0; }
  // The client area: the window without its scroll bars, at (0, 0).
  virtual Rect GetClientRect(WindowHandle) { return {}; }
  // Moves the pixels inside rect by (dx, dy), clipped to rect; the strip
  // left uncovered is repainted.
  virtual void ScrollWindow(WindowHandle, int /*dx*/, int /*dy*/, const Rect& /*rect*/) {}
  // Schedules a repaint of rect only.
  virtual void InvalidateRect(WindowHandle, const Rect&, Erase) {}
  // Pictures of image windows. Decodes n bytes into window's picture in
  // place of the one it had; true with the picture's natural size in screen
  // pixels, false (the window then has no picture) when the bytes are no
  // picture, are damaged or claim more pixels than the decoder allows.
  virtual bool LoadWindowPicture(WindowHandle, const char* /*bytes*/, size_t /*n*/, int* /*width*/,
                                 int* /*height*/) {
    return false;
  }
  // Why n bytes do not decode as a picture ("cut short", ...), for the log;
  // empty when they do or when this system decodes none.
  virtual std::string PictureFailureCause(const char* /*bytes*/, size_t /*n*/) { return {}; }
  // Decodes n bytes into grey levels (for reading the codes a picture
  // shows) under the same checks and pixel budget as LoadWindowPicture; false
  // when they are no picture, are damaged, claim too many pixels, or when
  // this system decodes none.
  virtual bool DecodeGrayPicture(const char* /*bytes*/, size_t /*n*/, GrayPicture* /*picture*/) { return false; }
  // Releases the window's picture, if it has one; the window shows its background.
  virtual void ReleaseWindowPicture(WindowHandle) {}
  // The size in pixels of the window's picture; false when it has none.
  virtual bool GetWindowPictureSize(WindowHandle, int* width, int* height) {
    *width = 0;
    *height = 0;
    return false;
  }

  // Posts a private message; it reaches WindowEvents::onAppMessage from the
  // event loop, after the current call has returned.
  virtual void PostAppMessage(WindowHandle, int /*message*/) {}
  // The same, callable from any thread (a device's reader): the message is
  // delivered on the event loop's thread.
  virtual void PostAppMessageFromAnyThread(WindowHandle, int /*message*/) {}

  // Opens a document or URL with the desktop's handler; false on failure.
  virtual bool OpenDocument(std::string_view) { return false; }
};

// The installed system; the no-windows base until the toolkit installs one.
WindowSystem& Windows();
// Installs a system (not owned); null restores the no-windows base.
void SetWindowSystem(WindowSystem* system);

WindowEvents& Events();

}  // namespace tovrel::platform
