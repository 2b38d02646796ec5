/*
 * Implements the window system on Qt widgets, which callers know only by numeric handles.
 * CreateWindow picks a factory by window class, registers the widget and connects its signals to
 * Events(); the other calls look the widget up with WidgetOf and mostly do nothing, or answer with
 * an empty value, when it is gone. Text is converted between code page bytes and QString at this
 * border, with line ends adapted for multi-line fields. Callbacks from widgets go through
 * RunCallback, whose depth tells DestroyWindow whether deleting at once is possible. The
 * constructor installs the object for QtWindows(), so it must exist before code that relies on
 * that pointer.
 */
#include "platform/qt/qt_window_system.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include "platform/bitmap_font_bold.h"
#include "platform/input_wait.h"
#include "platform/qt/picture_decoder.h"
#include "platform/qt/custom_windows.h"
#include "platform/qt/qt_grid_window.h"
#include "platform/qt/line_field_window.h"
#include "platform/qt/text_area_document.h"
#include "platform/qt/image_window.h"
#include "platform/qt/link_window.h"

namespace tovrel::platform {
namespace {

// Set by the constructor and cleared by the destructor of the same object; not owned.
QtWindowSystem* installedQt = nullptr;

// Dynamic property names that tie a widget back to its handle, tab stop flag and class without a
// subclass.
const char* const kHandleProperty = "tovrelHandle";
const char* const kTabStopProperty = "tovrelTabStop";
const char* const kClassProperty = "tovrelClass";

// A handle is a number from nextHandle_ stored as a pointer. It is a key into windows_ and must
// not be dereferenced.
WindowHandle ToHandle(uintptr_t id) { return reinterpret_cast<WindowHandle>(id); }
uintptr_t ToId(WindowHandle handle) { return reinterpret_cast<uintptr_t>(handle); }

bool HasBoldStyle(const QString& family) {
  const QStringList styles = QFontDatabase::styles(family);
  for (const QString& style : styles) {
    if (QFontDatabase::weight(family, style) >= QFont::Bold) return true;
  }
  return false;
}

// The device face's file as read, kept for making its bold.
QByteArray& DeviceFontBytes() {
  // Filled by LoadDeviceFamily and read by LoadDeviceBold, so the family has to be loaded first.
  // Empty means there is no face to make a bold from.
  static QByteArray bytes;
  return bytes;
}

// Loaded once per process: the family of the device face, or the system sans
// face when the file is not installed.
QString LoadDeviceFamily() {
  // The static makes the file read and font registration happen on the first call; later calls
  // return the stored name.
  static const QString family = [] {
    QFile file(QString::fromLatin1(kDeviceFontFile));
    DeviceFontBytes() = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    int id = QFontDatabase::addApplicationFontFromData(DeviceFontBytes());
    QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
      // With the system face in use, the bytes must go, or LoadDeviceBold would build a bold for a
      // face that did not load.
      DeviceFontBytes() = QByteArray();
      return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    return families.first();
  }();
  return family;
}

// The face has no bold of its own and the toolkit cannot embolden bitmaps,
// so its bold is made from it, once, when a bold font is first asked for:
// most starts draw no bold at all.
void LoadDeviceBold(const QString& family) {
  // The static keeps a failed attempt too: it is not repeated, and the family passed by later
  // calls is not looked at.
  static const bool loaded = [&family] {
    const QByteArray& bytes = DeviceFontBytes();
    if (bytes.isEmpty() || HasBoldStyle(family)) return false;
    std::optional<std::string> bold = MakeBoldBitmapFont(std::string_view(bytes.constData(), bytes.size()));
    if (!bold) return false;
    return QFontDatabase::addApplicationFontFromData(QByteArray(bold->data(), static_cast<qsizetype>(bold->size()))) >= 0;
  }();
  (void)loaded;
}

// Multi-line controls hold "\n" line ends; the core sees the native "\r\n".
QString ToWidgetLines(const QString& text) {
  // Only the pair is replaced: "a\r\nb" becomes "a\nb", while a lone "\r" stays.
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return lines;
}

QString ToCoreLines(const QString& text) {
  // Expects "\n" ends only; a text that already held "\r\n" would come out with "\r\r\n".
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return lines;
}

// The bars follow the style bits, not the amount of text, so the text area does not change size as
// lines are added.
void FollowScrollStyle(QAbstractScrollArea* area, uint32_t style) {
  area->setVerticalScrollBarPolicy(style & kStyleVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(style & kStyleHScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Masks password fields with the narrow "*" of the device's edit controls;
// the toolkit's default mask is a bullet that the device face lacks, drawn
// from a wider fallback face.
class PasswordMaskStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// One for the process, gone with the application object.
QStyle* PasswordStyle() {
  static QPointer<PasswordMaskStyle> style;
  // The QPointer turns null when the application object deletes its child, so a later application
  // object gets a fresh style instead of a dangling one.
  if (!style) {
    style = new PasswordMaskStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

// The multi-line bit decides between two unrelated widget types; the text and selection methods
// below therefore have a branch for each.
QWidget* CreateEdit(const CreateParams& params, QWidget* parent) {
  uint32_t style = params.style;
  if (style & kStyleMultiline) {
    auto* area = new TextAreaWindow(parent, style);
    area->setReadOnly(style & kStyleReadOnly);
    FollowScrollStyle(area, style);
    // Without horizontal scrolling a native multi-line field wraps its words.
    bool wraps = !(style & (kStyleHScroll | kStyleAutoHScroll));
    area->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    if (!(style & kStyleBorder)) area->setFrameShape(QFrame::NoFrame);
    return area;
  }
  auto* line = new LineFieldWindow(parent);
  // setStyle does not take ownership, which lets password fields share the one object.
  if (style & kStylePassword) line->setStyle(PasswordStyle());
  line->setEchoMode(style & kStylePassword ? QLineEdit::Password : QLineEdit::Normal);
  line->setReadOnly(style & kStyleReadOnly);
  line->setFrame(style & kStyleBorder);
  return line;
}

QWidget* CreatePushButton(const CreateParams&, QWidget* parent) {
  auto* button = new QPushButton(parent);
  // In a dialog, Enter would otherwise click an auto-default button that the user did not choose.
  button->setAutoDefault(false);
  return button;
}

// What CreateWindow falls back to for a class without a factory: a plain white widget.
QWidget* CreatePlainWindow(const CreateParams&, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  widget->setPalette(palette);
  return widget;
}

// A drop-down list's window rectangle includes its dropped list, as natively:
// the closed control keeps the height its font gives it and the rest of the
// rectangle is the list's height.
void PlaceWidget(QWidget* widget, const Rect& bounds) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (!combo) {
    widget->setGeometry(bounds.x, bounds.y, bounds.width, bounds.height);
    return;
  }
  // Depends on the font, so the font has to be set before the combo box is placed.
  int closed = combo->sizeHint().height();
  combo->setGeometry(bounds.x, bounds.y, bounds.width, closed);
  int itemHeight = std::max(1, QFontMetrics(combo->font()).height() + 2);
  // Only whole rows count, and at least one: bounds 104 high with a closed height of 24 and rows
  // of 16 leave 80, so 5 items. Bounds no higher than the closed control leave the limit
  // unchanged.
  if (bounds.height > closed) combo->setMaxVisibleItems(std::max(1, (bounds.height - closed) / itemHeight));
}

// Classes listed here get a focus policy and the focus filter in CreateWindow. A new class that
// takes the keyboard has to be added, or neither happens.
bool IsFocusable(WindowClass windowClass) {
  switch (windowClass) {
    case WindowClass::kButton:
    case WindowClass::kCheckBox:
    case WindowClass::kComboBox:
    case WindowClass::kEdit:
    case WindowClass::kGrid:
      return true;
    default:
      return false;
  }
}

// Gives a text control's focus arrivals to WindowEvents::onFocusIn first.
// It watches every focusable control, so that it knows which one had the
// focus when its window lost it: only that control getting it back with the
// window is a return. A control that was clicked while the window was
// inactive gets the focus as the window comes back, too, and that is a move.
class FocusForwarder : public QObject {
 public:
  // One object filters the focusable controls of the whole system, since the memory of the last
  // focus must span them.
  explicit FocusForwarder(QtWindowSystem* system) : system_(system) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A popup, such as a context menu, takes the focus and gives it back like a window change, so
    // it is treated the same.
    const bool withWindow = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (event->type() == QEvent::FocusOut) {
      if (withWindow) {
        leftWithWindow_ = widget;
      } else if (leftWithWindow_ == widget) {
        leftWithWindow_ = nullptr;
      }
      return false;
    }
    // Field A loses the focus with the window and gets it back with it: returned. If B gets it
    // instead as the window comes back, the remembered control is A, so B's arrival is a move.
    const FocusArrival arrival = withWindow && leftWithWindow_ == widget ? FocusArrival::kReturned
                                                                          : FocusArrival::kMoved;
    // One departure explains at most one arrival, so the memory is dropped even when the arrival
    // was a move.
    leftWithWindow_ = nullptr;
    WindowHandle handle = QtWindowSystem::HandleOf(widget);
    // Other controls are watched for the bookkeeping above, but only edits are reported.
    if (!handle || !Events().onFocusIn || widget->property(kClassProperty).toInt() != static_cast<int>(WindowClass::kEdit)) return false;
    bool taken = false;
    // Inside RunCallback a DestroyWindow on this very field is deferred, so the widget still
    // exists when Qt goes on with the event.
    system_->RunCallback([&] {
      if (Events().onFocusIn) taken = Events().onFocusIn(handle, arrival);
    });
    // True stops the event here, and the field does not see that it gained the focus.
    return taken;
  }

 private:
  QtWindowSystem* system_;
  // Clears itself when the widget is deleted, so a new widget at the same address is not mistaken
  // for it.
  QPointer<QWidget> leftWithWindow_;
};

// Takes the focus from the control inside widget that has it, before widget
// is hidden or goes, so that the toolkit does not pass it on to the next
// control: natively a window that goes gives the focus to no other control,
// and a date field that received it would open its dialog.
void ReleaseFocusWithin(QWidget* widget) {
  // Asks the top-level window, not the application, so it also finds the focus while the window is
  // inactive.
  QWidget* focused = widget->window()->focusWidget();
  // isAncestorOf is false for the widget itself, hence the separate comparison.
  if (focused && (focused == widget || widget->isAncestorOf(focused))) focused->clearFocus();
}

}  // namespace

// Sizes the font in pixels from the screen's vertical dpi, or 96 without a screen. The division
// drops the fraction: 10 points at 96 dpi are 9600 / 720, so 13 pixels.
QFont CreatePointFont(const QString& face, int points, FontWeight weight, FontUnderline underline) {
  int dpi = 96;
  if (QScreen* screen = QGuiApplication::primaryScreen()) dpi = static_cast<int>(screen->logicalDotsPerInchY());
  int pixels = dpi * (points * 10) / 720;
  QFont font(face);
  // Qt refuses a pixel size of zero or less, so tiny or negative sizes become 1.
  font.setPixelSize(pixels > 0 ? pixels : 1);
  font.setWeight(weight == FontWeight::kBold ? QFont::Bold : QFont::Normal);
  font.setUnderline(underline == FontUnderline::kYes);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// Each byte becomes exactly one QChar, so lengths and offsets are the same on both sides. The
// string starts uninitialized and the loop must fill it to the end.
QString FromCoreText(std::string_view text) {
  const CodePage page = DeviceCodePage();
  QString characters(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* out = characters.data();
  for (size_t i = 0; i < text.size(); ++i) {
    // Every character of the code pages lies in the 16-bit range.
    out[i] = QChar(static_cast<char16_t>(ByteToCharacter(static_cast<unsigned char>(text[i]), page)));
  }
  return characters;
}

// The way back from FromCoreText, one byte per character. A lone surrogate gives kUnmappableByte
// as well; the pair D83D DE00 gives it once, because the loop skips the second half.
std::string ToCoreText(const QString& text) {
  const CodePage page = DeviceCodePage();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  const QChar* chars = text.constData();
  const qsizetype length = text.size();
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t unit = chars[i].unicode();
    if (!QChar::isSurrogate(unit)) {
      bytes.push_back(CharacterToByte(unit, page));
      continue;
    }
    bytes.push_back(kUnmappableByte);
    // A character beyond the 16-bit range is one "?", not one per half.
    if (QChar::isHighSurrogate(unit) && i + 1 < length && chars[i + 1].isLowSurrogate()) ++i;
  }
  return bytes;
}

// Null before the constructor has finished installing and after the destructor; callers test for
// it.
QtWindowSystem* QtWindows() { return installedQt; }

QtWindowSystem::QtWindowSystem(DesktopAccess desktop) : desktop_(desktop) {
  deviceFamily_ = LoadDeviceFamily();
  struct FontSpec {
    FontWeight weight;
    FontUnderline underline;
  };
  // The order is the font numbering that callers use: 0 normal, 1 bold, 2 bold underlined, 3
  // underlined. CreateWindow gives slot 0 to new windows.
  static constexpr FontSpec kFontSpecs[kFilledFontSlots] = {
      {FontWeight::kNormal, FontUnderline::kNo},
      {FontWeight::kBold, FontUnderline::kNo},
      {FontWeight::kBold, FontUnderline::kYes},
      {FontWeight::kNormal, FontUnderline::kYes},
  };
  // Slots past the filled ones stay null, and GetFont answers null for them.
  for (int i = 0; i < kFilledFontSlots; ++i) {
    fonts_[i] = std::make_unique<QFont>(
        CreatePointFont(deviceFamily_, kDeviceFontPoints, kFontSpecs[i].weight, kFontSpecs[i].underline));
  }

  // Writes the table that RegisterWindowFactory also writes, so these are defaults that can be
  // replaced.
  auto set = [this](WindowClass windowClass, WindowFactory factory) {
    factories_[static_cast<size_t>(windowClass)] = std::move(factory);
  };
  set(WindowClass::kPanel, [](const CreateParams&, QWidget* parent) { return new PanelWindow(parent); });
  set(WindowClass::kBorder, [](const CreateParams&, QWidget* parent) { return new BorderWindow(parent); });
  set(WindowClass::kButton, CreatePushButton);
  set(WindowClass::kCheckBox, [](const CreateParams&, QWidget* parent) { return new CheckBoxWindow(parent); });
  set(WindowClass::kComboBox, [](const CreateParams&, QWidget* parent) { return new QComboBox(parent); });
  set(WindowClass::kEdit, CreateEdit);
  set(WindowClass::kStatic, [](const CreateParams&, QWidget* parent) { return new StaticWindow(parent); });
  set(WindowClass::kStatusBar, [](const CreateParams&, QWidget* parent) { return new StatusBarWindow(parent); });
  set(WindowClass::kGrid, [](const CreateParams& params, QWidget* parent) { return new GridWindow(parent, params.style); });
  set(WindowClass::kLink, [](const CreateParams&, QWidget* parent) { return new LinkWindow(parent); });
  set(WindowClass::kImage, [](const CreateParams&, QWidget* parent) { return new ImageWindow(parent); });

  // CreateWindow installs this filter on widgets, so it is made before the system becomes
  // reachable.
  focusForwarder_ = std::make_unique<FocusForwarder>(this);
  installedQt = this;
  SetWindowSystem(this);
}

QtWindowSystem::~QtWindowSystem() {
  // If another object has been installed since, its registration is left alone.
  if (installedQt == this) {
    installedQt = nullptr;
    SetWindowSystem(nullptr);
  }
}

// Affects windows created from now on. An empty factory makes the class fall back to
// CreatePlainWindow.
void QtWindowSystem::RegisterWindowFactory(WindowClass windowClass, WindowFactory factory) {
  factories_[static_cast<size_t>(windowClass)] = std::move(factory);
}

// Numbers are counted up and not handed out again, so a stale handle does not come to mean a newer
// window. The table watches the widget but does not own it.
WindowHandle QtWindowSystem::Register(QWidget* widget, WindowClass windowClass) {
  uintptr_t id = nextHandle_++;
  windows_[id] = widget;
  widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(id));
  widget->setProperty(kClassProperty, static_cast<int>(windowClass));
  return ToHandle(id);
}

// Gives a handle to a widget made elsewhere. Adopting it again returns the same handle; the widget
// gets no font, focus policy or signal connections here.
WindowHandle QtWindowSystem::Adopt(QWidget* widget) {
  if (!widget) return nullptr;
  if (WindowHandle known = HandleOf(widget)) return known;
  return Register(widget, WindowClass::kPanel);
}

// Null for an unknown handle and also for a widget Qt has deleted on its own, for example along
// with its parent.
QWidget* QtWindowSystem::WidgetOf(WindowHandle handle) const {
  auto it = windows_.find(ToId(handle));
  return it == windows_.end() ? nullptr : it->second.data();
}

// Reads the widget's property, not the table, so it works without an instance. A widget that
// ForgetTree has passed over has none and answers null.
WindowHandle QtWindowSystem::HandleOf(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant value = widget->property(kHandleProperty);
  return value.isValid() ? ToHandle(static_cast<uintptr_t>(value.toULongLong())) : nullptr;
}

const QFont* QtWindowSystem::GetFont(int fontNumber) const {
  if (fontNumber < 0 || fontNumber >= kFontTableSize) return nullptr;
  const QFont* font = fonts_[static_cast<size_t>(fontNumber)].get();
  // The bold face is made on the first request for a bold slot, which is why fonts should be
  // fetched through this method and not from fonts_.
  if (font != nullptr && font->weight() >= QFont::Bold) LoadDeviceBold(deviceFamily_);
  return font;
}

// Depth is a counter because callbacks nest: a click handler may trigger another callback, and
// deletion must stay deferred until the outermost one ends.
void QtWindowSystem::RunCallback(const std::function<void()>& callback) {
  ++callbackDepth_;
  callback();
  --callbackDepth_;
}

WindowHandle QtWindowSystem::CreateWindow(const CreateParams& params) {
  QWidget* parent = nullptr;
  if (params.parent) {
    parent = WidgetOf(params.parent);
    // A parent that is gone fails the call; going on with null would make a stray top-level
    // window.
    if (!parent) return nullptr;
  }
  const WindowFactory& factory = factories_[static_cast<size_t>(params.windowClass)];
  QWidget* widget = factory ? factory(params, parent) : CreatePlainWindow(params, parent);
  if (!widget) return nullptr;
  // Registered before the signals are connected, because the command closure below carries the
  // handle.
  WindowHandle handle = Register(widget, params.windowClass);
  widget->setProperty(kTabStopProperty, (params.style & kStyleTabStop) != 0);
  if (IsFocusable(params.windowClass)) {
    // Without the tab stop style a control can still be clicked into, but Tab passes it by.
    widget->setFocusPolicy(params.style & kStyleTabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  // Set before PlaceWidget, which takes a combo box's closed height from its font.
  if (const QFont* font = GetFont(0); font && params.windowClass != WindowClass::kPanel) widget->setFont(*font);
  if (IsFocusable(params.windowClass)) widget->installEventFilter(focusForwarder_.get());

  // Captures the handle, not the widget, and looks the hook up when the signal comes, so a hook
  // set later still works.
  auto command = [this, handle](int code) {
    RunCallback([&] {
      if (Events().onCommand) Events().onCommand(handle, code);
    });
  };
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // clicked is not emitted by setChecked, so SetCheck does not report a command. The button is
    // the context object, which ends the connection with it.
    QObject::connect(button, &QAbstractButton::clicked, button, [command] { command(kCommandClicked); });
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // activated comes from the user's choice only, even of the item already selected;
    // ComboSetCurSel stays silent.
    QObject::connect(combo, &QComboBox::activated, combo, [command] { command(kCommandSelectionMade); });
  }

  SetWindowText(handle, params.text);
  PlaceWidget(widget, params.bounds);
  // Shown last, so that the window first appears with its text and place already set.
  widget->setVisible(params.style & kStyleVisible);
  return handle;
}

// Also tidies up: an entry whose widget is gone is erased. Do not call it while iterating over
// windows_.
bool QtWindowSystem::IsWindow(WindowHandle handle) {
  auto it = windows_.find(ToId(handle));
  if (it == windows_.end()) return false;
  if (it->second.isNull()) {
    windows_.erase(it);
    return false;
  }
  return true;
}

// Makes the handles of a widget and its descendants invalid at once, even if the deletion comes
// later. Clearing the property keeps late events from reporting a dead handle.
void QtWindowSystem::ForgetTree(QWidget* widget) {
  QList<QWidget*> tree = widget->findChildren<QWidget*>();
  tree.push_back(widget);
  for (QWidget* member : tree) {
    if (WindowHandle handle = HandleOf(member)) {
      windows_.erase(ToId(handle));
      member->setProperty(kHandleProperty, QVariant());
    }
  }
}

void QtWindowSystem::DestroyWindow(WindowHandle handle) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return;
  // Handles go first, so the focus change caused by the next call finds none to report for this
  // tree.
  ForgetTree(widget);
  ReleaseFocusWithin(widget);
  // The running callback may have been started by this widget or a child; deleting it now would
  // return into a destroyed object. Hiding makes it look gone until the event loop deletes it.
  if (callbackDepth_ > 0) {
    widget->hide();
    widget->deleteLater();
  } else {
    delete widget;
  }
}

void QtWindowSystem::MoveWindow(WindowHandle handle, const Rect& bounds, bool repaint) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return;
  PlaceWidget(widget, bounds);
  if (repaint) widget->update();
}

// Relative to the parent for a child window. A combo box reports its closed height, not the larger
// one it was placed with.
Rect QtWindowSystem::GetWindowRect(WindowHandle handle) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return {};
  QRect g = widget->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void QtWindowSystem::ShowWindow(WindowHandle handle, bool visible) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return;
  // Has to precede the hiding, since Qt moves the focus on as it hides the widget.
  if (!visible) ReleaseFocusWithin(widget);
  widget->setVisible(visible);
}

bool QtWindowSystem::IsWindowVisible(WindowHandle handle) {
  QWidget* widget = WidgetOf(handle);
  // A window counts as visible only while its ancestors are, as natively.
  return widget && widget->isVisible();
}

// Chooses by widget type. GetWindowText tests the same types in the same order, so a new control
// with its own text needs a branch in both.
void QtWindowSystem::SetWindowText(WindowHandle handle, std::string_view text) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return;
  QString value = FromCoreText(text);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* line = dynamic_cast<LineFieldWindow*>(widget)) {
    line->SetText(value);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
    SetAreaText(area->document(), ToWidgetLines(value));
    // A fresh cursor stands at the start of the document with nothing selected.
    area->setTextCursor(QTextCursor(area->document()));
  } else if (auto* label = dynamic_cast<StaticWindow*>(widget)) {
    label->SetText(value);
  } else if (auto* status = dynamic_cast<StatusBarWindow*>(widget)) {
    status->SetText(value);
  } else if (auto* link = dynamic_cast<LinkWindow*>(widget)) {
    link->SetText(value);
  } else if (qobject_cast<QComboBox*>(widget)) {
    // A drop-down list has no text of its own.
  } else {
    // Other windows keep the text as their title even where no title is shown, and GetWindowText
    // reads it from there.
    widget->setWindowTitle(value);
  }
}

std::string QtWindowSystem::GetWindowText(WindowHandle handle) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return {};
  QString value;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    value = button->text();
  } else if (auto* line = dynamic_cast<LineFieldWindow*>(widget)) {
    value = line->Text();
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
    // Gives the document's line ends their two-character form, so the length matches the positions
    // EditSetSelection takes.
    value = ToCoreLines(AreaText(area->document()));
  } else if (auto* label = dynamic_cast<StaticWindow*>(widget)) {
    value = label->Text();
  } else if (auto* status = dynamic_cast<StatusBarWindow*>(widget)) {
    value = status->Text();
  } else if (auto* link = dynamic_cast<LinkWindow*>(widget)) {
    value = link->Text();
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // The selected item's text, empty with no selection, although SetWindowText ignores a combo
    // box.
    value = combo->currentText();
  } else {
    value = widget->windowTitle();
  }
  return ToCoreText(value);
}

void QtWindowSystem::SetFont(WindowHandle handle, int fontNumber) {
  QWidget* widget = WidgetOf(handle);
  const QFont* font = GetFont(fontNumber);
  // A number without a font leaves the window's font as it is.
  if (!widget || !font) return;
  widget->setFont(*font);
  // The closed height follows the new font; the width stays.
  if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->resize(combo->width(), combo->sizeHint().height());
}

void QtWindowSystem::SetFocus(WindowHandle handle) {
  if (QWidget* widget = WidgetOf(handle)) widget->setFocus(Qt::OtherFocusReason);
}

// Answers the nearest enclosing window that has a live handle, or null when the focus is
// elsewhere.
WindowHandle QtWindowSystem::GetFocus() {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) {
    // Offscreen and inactive windows keep their focus widget without the
    // application reporting it; the focus of our own top level still counts.
    for (auto& [id, widget] : windows_) {
      // IsWindow is not used in this loop because it may erase entries of the table being walked.
      if (widget && widget->isWindow() && widget->isVisible() && widget->focusWidget()) {
        focused = widget->focusWidget();
        break;
      }
    }
  }
  // Compound widgets (a combo box's line edit) report their outer control.
  for (QWidget* w = focused; w; w = w->parentWidget()) {
    if (WindowHandle handle = HandleOf(w); handle && IsWindow(handle)) return handle;
  }
  return nullptr;
}

// Qt widgets paint their own background, so both Erase choices repaint alike.
void QtWindowSystem::Invalidate(WindowHandle handle, Erase) {
  if (QWidget* widget = WidgetOf(handle)) widget->update();
}

void QtWindowSystem::UpdateWindow(WindowHandle handle) {
  // repaint draws before returning, whereas update in Invalidate waits for the event loop and
  // merges requests.
  if (QWidget* widget = WidgetOf(handle)) widget->repaint();
}

void QtWindowSystem::EnableWindow(WindowHandle handle, bool enabled) {
  if (QWidget* widget = WidgetOf(handle)) widget->setEnabled(enabled);
}

bool QtWindowSystem::IsWindowEnabled(WindowHandle handle) {
  QWidget* widget = WidgetOf(handle);
  // False as well when an ancestor is disabled.
  return widget && widget->isEnabled();
}

void QtWindowSystem::DrawTextAtOnce(WindowHandle handle, const char* text) {
  QWidget* widget = WidgetOf(handle);
  if (auto* status = dynamic_cast<StatusBarWindow*>(widget)) {
    // A null text is passed on as no value, which is different from an empty string. Windows other
    // than a status bar ignore the text and repaint.
    status->DrawAtOnce(text ? std::optional<QString>(FromCoreText(text)) : std::nullopt);
  } else if (widget) {
    widget->repaint();
  }
}

void QtWindowSystem::SetCheck(WindowHandle handle, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(WidgetOf(handle))) box->setChecked(checked);
}

bool QtWindowSystem::GetCheck(WindowHandle handle) {
  auto* box = qobject_cast<QCheckBox*>(WidgetOf(handle));
  return box && box->isChecked();
}

int QtWindowSystem::ComboInsertString(WindowHandle handle, int index, std::string_view text) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle));
  // In a list of 3, index -1 and index 3 both append and answer 3, while 4 is refused with -1.
  if (!combo || index < -1 || index > combo->count()) return -1;
  int at = index == -1 ? combo->count() : index;
  combo->insertItem(at, FromCoreText(text));
  // Inserting into an empty list must not select the first item by itself.
  if (combo->count() == 1) combo->setCurrentIndex(-1);
  return at;
}

void QtWindowSystem::ComboResetContent(WindowHandle handle) {
  if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle))) combo->clear();
}

int QtWindowSystem::ComboGetCount(WindowHandle handle) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle));
  return combo ? combo->count() : 0;
}

int QtWindowSystem::ComboGetCurSel(WindowHandle handle) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle));
  // -1 stands both for no selection and for a handle that is not a combo box.
  return combo ? combo->currentIndex() : -1;
}

int QtWindowSystem::ComboSetCurSel(WindowHandle handle, int index) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle));
  if (!combo) return -1;
  // An index outside the list clears the selection and answers "none".
  if (index < 0 || index >= combo->count()) {
    combo->setCurrentIndex(-1);
    return -1;
  }
  combo->setCurrentIndex(index);
  return index;
}

std::string QtWindowSystem::ComboGetItemText(WindowHandle handle, int index) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle));
  if (!combo || index < 0 || index >= combo->count()) return {};
  return ToCoreText(combo->itemText(index));
}

void QtWindowSystem::ComboSetDropHeight(WindowHandle handle, int pixels) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(handle));
  if (!combo) return;
  int itemHeight = QFontMetrics(combo->font()).height() + 2;
  // Here the height is the list's alone, so no closed height is taken off as in PlaceWidget: 100
  // pixels with rows of 16 show 6 items.
  combo->setMaxVisibleItems(std::max(1, pixels / std::max(1, itemHeight)));
}

void QtWindowSystem::EditSetSelection(WindowHandle handle, int start, int end) {
  QWidget* widget = WidgetOf(handle);
  if (auto* line = dynamic_cast<LineFieldWindow*>(widget)) {
    // A negative start drops the selection and leaves the cursor in place; a negative end reaches
    // to the end of the text.
    if (start < 0) {
      line->Select(line->Cursor(), line->Cursor());
      return;
    }
    const qsizetype length = line->Length();
    line->Select(std::min<qsizetype>(start, length), end < 0 ? length : end);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor cursor = area->textCursor();
    if (start < 0) {
      cursor.clearSelection();
    } else {
      // Core offsets count a line end as two characters, the document as one: in "ab\r\ncd" the
      // "c" is at 4 for the core and at 3 in the document.
      constexpr int kCoreLineEnd = 2;  // "\r\n"
      QTextDocument* document = area->document();
      int from = AreaPosition(document, start, kCoreLineEnd);
      // characterCount includes the closing paragraph separator, which is no valid cursor
      // position, hence one less.
      int to = end < 0 ? document->characterCount() - 1 : AreaPosition(document, end, kCoreLineEnd);
      // The first call sets the anchor and the second moves only the cursor, so the selection lies
      // between them.
      cursor.setPosition(from);
      cursor.setPosition(to, QTextCursor::KeepAnchor);
    }
    area->setTextCursor(cursor);
  }
}

void QtWindowSystem::EditReplaceSelection(WindowHandle handle, std::string_view text) {
  QWidget* widget = WidgetOf(handle);
  QString value = FromCoreText(text);
  if (auto* line = dynamic_cast<LineFieldWindow*>(widget)) {
    line->ReplaceSelection(value);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
    // textCursor returns a copy; the edit area shows the new cursor only after it is set back.
    QTextCursor cursor = area->textCursor();
    InsertAreaText(cursor, ToWidgetLines(value));
    area->setTextCursor(cursor);
  }
}

bool QtWindowSystem::MeasureText(int fontNumber, std::string_view text, int* width, int* height) {
  const QFont* font = GetFont(fontNumber);
  if (!font) {
    *width = 0;
    *height = 0;
    return false;
  }
  // Layouts measure the same texts again and again, and each measurement
  // shapes the text anew: widths are kept per font slot and text. The fonts
  // of the slots never change once made.
  TextWidths& widths = textWidths_[static_cast<size_t>(fontNumber)];
  // A negative height marks a slot not measured yet; the height does not depend on the text.
  if (widths.height < 0) widths.height = QFontMetrics(*font).height();
  *height = widths.height;
  // Long texts are measured each time, which bounds the memory one entry can take.
  const bool keep = text.size() <= kMaxKeptTextBytes;
  if (keep) {
    if (auto found = widths.byText.find(text); found != widths.byText.end()) {
      *width = found->second;
      return true;
    }
  }
  *width = QFontMetrics(*font).horizontalAdvance(FromCoreText(text));
  if (keep) {
    // A full table is emptied as a whole instead of tracking which entries are old; the texts
    // still in use are soon measured again.
    if (widths.byText.size() >= kMaxKeptTextWidths) widths.byText.clear();
    widths.byText.emplace(std::string(text), *width);
  }
  return true;
}

int QtWindowSystem::GetVScrollWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

int QtWindowSystem::GetHScrollHeight() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void QtWindowSystem::GetWorkAreaSize(int* width, int* height) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the empty rectangle gives 0 by 0.
  QRect area = screen ? screen->availableGeometry() : QRect();
  *width = area.width();
  *height = area.height();
}

void QtWindowSystem::SetScrollRange(WindowHandle handle, ScrollBar bar, int minimum, int maximum, Redraw redraw) {
  if (auto* grid = dynamic_cast<GridWindow*>(WidgetOf(handle))) grid->SetRange(bar, minimum, maximum, redraw);
}

bool QtWindowSystem::GetScrollPos(WindowHandle handle, ScrollBar bar, int* position) {
  // Handles of other window types fail the cast, so the caller gets position 0 and false.
  auto* grid = dynamic_cast<GridWindow*>(WidgetOf(handle));
  *position = 0;
  return grid && grid->Position(bar, position);
}

int QtWindowSystem::SetScrollPos(WindowHandle handle, ScrollBar bar, int position, Redraw redraw) {
  auto* grid = dynamic_cast<GridWindow*>(WidgetOf(handle));
  return grid ? grid->SetPosition(bar, position, redraw) : 0;
}

// Starts at 0, 0 in the window's own coordinates, unlike GetWindowRect. For a grid the scroll bars
// are left out.
Rect QtWindowSystem::GetClientRect(WindowHandle handle) {
  QWidget* widget = WidgetOf(handle);
  if (!widget) return {};
  QRect client = widget->rect();
  if (auto* grid = dynamic_cast<GridWindow*>(widget)) client = grid->ClientRect();
  return {client.x(), client.y(), client.width(), client.height()};
}

void QtWindowSystem::ScrollWindow(WindowHandle handle, int dx, int dy, const Rect& rect) {
  // With a rectangle given, Qt shifts only the pixels inside it, leaves child widgets in place and
  // schedules a repaint of the uncovered strip.
  if (QWidget* widget = WidgetOf(handle)) widget->scroll(dx, dy, QRect(rect.x, rect.y, rect.width, rect.height));
}

void QtWindowSystem::InvalidateRect(WindowHandle handle, const Rect& rect, Erase) {
  if (QWidget* widget = WidgetOf(handle)) widget->update(QRect(rect.x, rect.y, rect.width, rect.height));
}

bool QtWindowSystem::LoadWindowPicture(WindowHandle handle, const char* bytes, size_t n, int* width, int* height) {
  auto* image = dynamic_cast<ImageWindow*>(WidgetOf(handle));
  QSize size;
  // On failure width and height are left untouched, so callers must check the result first.
  if (!image || !image->LoadPicture(bytes, n, &size)) return false;
  *width = size.width();
  *height = size.height();
  return true;
}

std::string QtWindowSystem::PictureFailureCause(const char* bytes, size_t n) {
  return PictureDecodeFailure(bytes, n);
}

bool QtWindowSystem::DecodeGrayPicture(const char* bytes, size_t n, GrayPicture* picture) {
  // The qualification is needed: the bare name would find this method and call itself without end.
  return platform::DecodeGrayPicture(bytes, n, picture);
}

void QtWindowSystem::ReleaseWindowPicture(WindowHandle handle) {
  if (auto* image = dynamic_cast<ImageWindow*>(WidgetOf(handle))) image->ReleasePicture();
}

bool QtWindowSystem::GetWindowPictureSize(WindowHandle handle, int* width, int* height) {
  auto* image = dynamic_cast<ImageWindow*>(WidgetOf(handle));
  // No image window and an image window without a picture look alike to the caller: 0 by 0 and
  // false.
  std::optional<QSize> size = image ? image->PictureSize() : std::nullopt;
  *width = size ? size->width() : 0;
  *height = size ? size->height() : 0;
  return size.has_value();
}

void QtWindowSystem::PostAppMessage(WindowHandle handle, int message) {
  // Reads and may change the window table, so this variant belongs to the event loop's thread;
  // other threads use the method below.
  if (IsWindow(handle)) PostAppMessageFromAnyThread(handle, message);
}

void QtWindowSystem::PostAppMessageFromAnyThread(WindowHandle handle, int message) {
  // The window table belongs to the event loop's thread: the handle is checked
  // there, when the message is delivered (a window destroyed before drops it).
  ++pendingMessages_;
  // Taken while posting, so the time spent in the queue is part of the measured wait.
  const InputWaitClock::time_point postedAt = InputWaitClock::now();
  // Queued delivery runs in the thread poster_ lives in, even when posted from there. Destroying
  // poster_ discards calls still waiting, which matters because the closure holds this.
  QMetaObject::invokeMethod(
      &poster_,
      [this, handle, message, postedAt] {
        // Counted down for dropped messages too, and before the handler runs, so the handler does
        // not count its own message as pending.
        --pendingMessages_;
        if (IsWindow(handle) && Events().onAppMessage) {
          // Measured for the input it keeps waiting; opening an application is the reader's own work.
          const bool opening = message == kMsgOpenPending || message == kMsgLoadDefault;
          PostedWork work(postedAt, opening ? PostedWorkKind::kReadersOwn : PostedWorkKind::kCounts);
          // Not wrapped in RunCallback: unless another callback is running, a DestroyWindow made
          // by this handler deletes the widget at once.
          Events().onAppMessage(handle, message);
        }
      },
      Qt::QueuedConnection);
}

bool QtWindowSystem::OpenDocument(std::string_view document) {
  // Recorded before the attempt, so the list also holds documents that the desktop then failed to
  // open.
  openedDocuments_.emplace_back(document);
  // In record-only mode the answer is success, and nothing is started on the desktop.
  if (desktop_ == DesktopAccess::kRecordOnly) return true;
  return QDesktopServices::openUrl(QUrl::fromUserInput(FromCoreText(document)));
}

}  // namespace tovrel::platform
