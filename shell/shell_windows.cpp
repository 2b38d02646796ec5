#include "shell/shell_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "devices/scanner.h"
#include "forms/forms_environment.h"
#include "platform/message_box.h"
#include "platform/qt/custom_windows.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "shell/app_menus.h"
#include "shell/device_zoom.h"
#include "shell/shell_state.h"
#include "shell/skin.h"
#include "shell/title_strip.h"
#include "widgets/status_strip.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

struct ShellState {
  QPointer<DeviceWindow> mainWindow;
  QPointer<QWidget> zoomView;  // the window on the screen when the zoom is above 1
  int zoom = 1;
  platform::WindowHandle mainHandle = nullptr;
  platform::WindowHandle contentWindow = nullptr;
  QPointer<QDialog> aboutBox;
  RuntimeHooks hooks;
  RunMode mode = RunMode::kWindowed;
  std::function<void(StripKind, int)> popupObserver;
  std::function<void(QMenu*)> openObserver;
};

ShellState& Shell() {
  std::shared_ptr<void>& record = ShellPart().windows;
  if (!record) record = std::make_shared<ShellState>();
  return *static_cast<ShellState*>(record.get());
}

const QColor kMenuStripGrey(0xC0, 0xC0, 0xC0);

void Place(QWidget* widget, const ChildPlacement& at) { widget->setGeometry(at.x, at.y, at.width, at.height); }

platform::Rect ToRect(const ChildPlacement& at) { return {at.x, at.y, at.width, at.height}; }

enum class Opening { kPointer, kKeyboard };

void OpenPopup(QWidget* strip, StripKind kind, QPoint globalPosition, Opening opening = Opening::kPointer) {
  std::unique_ptr<QMenu> menu = BuildPopupMenu(strip);
  QPointer<QWidget> alive(strip);
  // From the keyboard the first item is active, so that arrows, Enter and
  // a screen reader start there.
  QAction* first = opening == Opening::kKeyboard && !menu->actions().isEmpty() ? menu->actions().first() : nullptr;
  QObject::connect(menu.get(), &QMenu::aboutToShow, menu.get(), [menu = menu.get(), first] {
    if (first) QTimer::singleShot(0, menu, [menu, first] { menu->setActiveAction(first); });
    if (Shell().openObserver) QTimer::singleShot(0, menu, [menu] {
      if (Shell().openObserver) Shell().openObserver(menu);
    });
  });
  QAction* chosen = menu->exec(globalPosition, first);
  if (!chosen || !alive) return;
  int command = chosen->data().toInt();
  menu.reset();
  if (Shell().popupObserver) Shell().popupObserver(kind, command);
  RunPopupCommand(kind, command);
}

// Longest wait for the window system to put a shown window on the screen.
constexpr int kExposeWaitMs = 1000;

// Shows the window and brings it onto the screen now. A shown window is only
// drawn once the window system exposes it, and until then nothing painted at
// once (the start-up progress texts) would be seen; the runtime starts, and
// may download for a while, before the event loop ever runs.
void ShowOnScreen(QWidget* window) {
  window->show();
  QWindow* native = window->windowHandle();
  if (!native) return;
  // The expose event is usually queued already: take it without waiting.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (native->isExposed()) return;
  QDeadlineTimer deadline(kExposeWaitMs);
  QTimer wake;  // keeps the wait below from sleeping past the deadline
  wake.start(10);
  while (!native->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
}

// Draws an embedded window (the device, and the pop-ups it opens) through a
// picture of it at one times, so that the view's zoom repeats every pixel as a
// block instead of drawing its text and lines again at the larger size.
void DrawAtOneTimes(QGraphicsItem* item) { item->setCacheMode(QGraphicsItem::ItemCoordinateCache); }

class ZoomProxy : public QGraphicsProxyWidget {
 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
    // Pop-ups of embedded widgets (a combo box's list, the strips' menu) are
    // embedded as child proxies.
    if (change == ItemChildAddedChange) {
      if (auto* child = value.value<QGraphicsItem*>()) DrawAtOneTimes(child);
    }
    return QGraphicsProxyWidget::itemChange(change, value);
  }
};

// The top-level window of a zoomed device: the device window lives in its
// scene at one times and is shown scaled, without smoothing; the view maps
// the pointer back into the device's own coordinates.
class ZoomView : public QGraphicsView {
 public:
  // The device keeps no shape of its own: an embedded window with a mask is
  // drawn offset by the mask's corner, so the view takes the shape.
  ZoomView(DeviceWindow* device, int zoom) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(device->windowTitle());
    setWindowIcon(device->windowIcon());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setRenderHint(QPainter::Antialiasing, false);
    setScene(&scene_);
    auto* proxy = new ZoomProxy;
    proxy->setWidget(device);
    DrawAtOneTimes(proxy);
    scene_.addItem(proxy);
    const QSize size = device->size();
    scene_.setSceneRect(0, 0, size.width(), size.height());
    setTransform(QTransform::fromScale(zoom, zoom));
    setFixedSize(size * zoom);
    const QRegion shape = device->mask();
    device->clearMask();
    if (!shape.isEmpty()) setMask(QTransform::fromScale(zoom, zoom).map(shape));
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (DeviceWindow* device = Shell().mainWindow) device->close();
    event->accept();
  }

 private:
  QGraphicsScene scene_;
};

QIcon DeviceIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(DrawDeviceIcon(32)));
  icon.addPixmap(QPixmap::fromImage(DrawDeviceIcon(16)));
  return icon;
}

}  // namespace

DeviceWindow::DeviceWindow(QImage skin, RunMode mode)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), skin_(std::move(skin)), mode_(mode) {
  setFixedSize(skin_.size());
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  setWindowIcon(DeviceIcon());
  setObjectName(QString::fromLatin1(kWindowClassName));
  qApp->installEventFilter(this);
}

DeviceWindow::~DeviceWindow() { qApp->removeEventFilter(this); }

void DeviceWindow::paintEvent(QPaintEvent* event) {
  // The raster engine hands a blit of more than about 96 rows to a pool of
  // threads; starting that pool costs more at start-up than the blit itself,
  // so the skin is copied in bands below that height.
  constexpr int kBandRows = 64;
  QPainter painter(this);
  const QRect area = event->rect() & skin_.rect();
  for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
    QRect band(area.left(), top, area.width(), std::min(kBandRows, area.bottom() + 1 - top));
    painter.drawImage(band.topLeft(), skin_, band);
  }
}

void DeviceWindow::mousePressEvent(QMouseEvent* event) {
  // Every visible part of the skin not covered by a child is a handle for
  // moving the device, as a caption would be.
  if (event->button() != Qt::LeftButton) return;
  // Presses that a child left unhandled (the content window, the status strip,
  // a label) travel up to here; they belong to that child, not to the casing.
  if (childAt(event->position().toPoint())) return;
  QWidget* top = TopWindow();
  if (top->windowHandle() && top->windowHandle()->startSystemMove()) return;
  dragOffset_ = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
  dragging_ = true;
}

void DeviceWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) TopWindow()->move(event->globalPosition().toPoint() - dragOffset_);
}

QWidget* DeviceWindow::TopWindow() { return zoomHost_ ? zoomHost_ : this; }

void DeviceWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void DeviceWindow::closeEvent(QCloseEvent* event) {
  if (!shutDown_) {
    shutDown_ = true;
    ShellState& shell = Shell();
    if (shell.hooks.shutdownRuntime) shell.hooks.shutdownRuntime();
    if (shell.aboutBox) shell.aboutBox->close();
    RemoveAppMenus();
    ReleaseStatusStrip();
    SetTitleWindow(nullptr);
  }
  if (zoomHost_) zoomHost_->hide();
  event->accept();
  QCoreApplication::exit(0);
}

// The keys that open the pop-up menu at the menu strip, for users without a
// mouse: F10, Shift+F10 and the menu key.
bool OpensStripMenu(const QKeyEvent* key) {
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (key->key() == Qt::Key_Menu) return modifiers == Qt::NoModifier;
  return key->key() == Qt::Key_F10 && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier);
}

bool DeviceWindow::eventFilter(QObject* watched, QEvent* event) {
  // The accelerators: Alt with the characters "?" or "/" open the About box
  // wherever the keystroke lands inside the device.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  // The menu key's own context menu would follow its key press: the strip's
  // pop-up menu takes its place.
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (OpensStripMenu(key)) {
    // After the key's own handling is over, not inside it.
    QTimer::singleShot(0, this, [] { OpenMenuStripPopup(); });
    return true;
  }
  if (!(key->modifiers() & Qt::AltModifier)) return false;
  if (key->key() != Qt::Key_Question && key->key() != Qt::Key_Slash) return false;
  ShowAboutBox(TopWindow());
  return true;
}

TitleStripWindow::TitleStripWindow(QWidget* parent) : QWidget(parent) {}

void TitleStripWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(rect().adjusted(2, 0, 0, 0), platform::kSingleLineTextFlags, windowTitle());
}

void TitleStripWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OpenPopup(this, StripKind::kTitle, event->globalPosition().toPoint());
  }
}

void TitleStripWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) update();
  QWidget::changeEvent(event);
}

MenuStripWindow::MenuStripWindow(QWidget* parent) : QWidget(parent) {}

void MenuStripWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kMenuStripGrey);
  painter.setPen(Qt::black);
  painter.drawText(rect().adjusted(2, 0, 0, 0), platform::kSingleLineTextFlags, QString::fromLatin1(kMenuStripText));
}

void MenuStripWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    OpenPopup(this, StripKind::kMenu, event->globalPosition().toPoint());
  }
}

bool CreateShellWindows(RunMode mode, RuntimeHooks hooks) {
  platform::QtWindowSystem* system = platform::QtWindows();
  if (!system || Shell().mainWindow) return false;
  ShellState& shell = Shell();
  shell.mode = mode;
  shell.hooks = std::move(hooks);
  SetTitleStrip(nullptr);
  StartToolkit();

  QImage skin = LoadDeviceSkin();
  if (skin.isNull()) return false;
  auto* mainWindow = new DeviceWindow(skin, mode);
  shell.mainWindow = mainWindow;
  mainWindow->move(0, 0);
  if (std::optional<QRegion> region = LoadDeviceSkinRegion(skin)) mainWindow->setMask(*region);
  shell.mainHandle = system->Adopt(mainWindow);

  auto* title = new TitleStripWindow(mainWindow);
  Place(title, kTitlePlacement);
  SetTitleWindow(system->Adopt(title));

  platform::CreateParams content;
  content.windowClass = platform::WindowClass::kPanel;
  content.parent = shell.mainHandle;
  content.bounds = ToRect(kContentPlacement);
  content.style = platform::kStyleVisible | platform::kStyleControlParent;
  shell.contentWindow = platform::Windows().CreateWindow(content);
  SetContentArea({0, 0, 240, 260});

  auto* menu = new MenuStripWindow(mainWindow);
  Place(menu, kMenuPlacement);
  system->Adopt(menu);

  if (shell.zoom > 1) {
    // Embedded once its children exist: children made later would stay hidden.
    auto* view = new ZoomView(mainWindow, shell.zoom);
    shell.zoomView = view;
    mainWindow->SetZoomHost(view);
    view->move(0, 0);
    mainWindow->show();  // inside the view's scene
    ShowOnScreen(view);
  } else {
    ShowOnScreen(mainWindow);
  }
  SetAppMenuBase(kFirstAppMenuId);
  CreateStatusStrip(shell.mainHandle, ToRect(kStatusPlacement));
  if (!shell.contentWindow) return false;

  SetContentWindow(shell.contentWindow);
  if (shell.hooks.startRuntime) shell.hooks.startRuntime();
  return true;
}

void DestroyShellWindows() {
  ShellState& shell = Shell();
  if (shell.mainWindow) {
    shell.mainWindow->close();
    delete shell.mainWindow.data();
  }
  delete shell.zoomView.data();
  shell.mainHandle = nullptr;
  shell.contentWindow = nullptr;
  shell.hooks = {};
  SetContentWindow(nullptr);
}

DeviceWindow* GetDeviceWindow() { return Shell().mainWindow.data(); }

QWidget* GetDeviceTopWindow() {
  ShellState& shell = Shell();
  if (shell.zoomView) return shell.zoomView.data();
  return shell.mainWindow.data();
}

void SetDeviceZoom(int zoom) { Shell().zoom = zoom < 1 ? 1 : zoom > kMaxZoom ? kMaxZoom : zoom; }

int GetDeviceZoom() { return Shell().zoom; }

void OpenMenuStripPopup() {
  MenuStripWindow* strip = GetMenuStripWindow();
  if (!strip) return;
  OpenPopup(strip, StripKind::kMenu, strip->mapToGlobal(QPoint(0, 0)), Opening::kKeyboard);
}

MenuStripWindow* GetMenuStripWindow() {
  DeviceWindow* device = Shell().mainWindow;
  if (!device) return nullptr;
  for (QObject* child : device->children()) {
    if (auto* strip = dynamic_cast<MenuStripWindow*>(child)) return strip;
  }
  return nullptr;
}

QStringList MenuStripWords() {
  return QString::fromLatin1(kMenuStripText).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

platform::WindowHandle GetShellContentWindow() { return Shell().contentWindow; }

std::unique_ptr<QMenu> BuildPopupMenu(QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  // A zoomed device's menu is a window of its own at the pointer: one opened
  // inside the view would be placed by screen coordinates in the device's.
  menu->setWindowFlag(Qt::BypassGraphicsProxyWidget);
  for (const MenuLine& line : GetPopupMenuLines()) {
    if (line.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(platform::FromCoreText(line.text));
    action->setData(line.id);
    // The About box's accelerator, shown beside its item.
    if (line.id == kCommandAbout) action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Question));
  }
  return menu;
}

void SetPopupOpenObserver(std::function<void(QMenu* menu)> observer) { Shell().openObserver = std::move(observer); }

void SetPopupCommandObserver(std::function<void(StripKind strip, int command)> observer) {
  Shell().popupObserver = std::move(observer);
}

void InstallShellEnvironment() {
  FormsEnvironment environment;
  environment.showProgress = [](const char* text) { DrawStatusText(text); };
  environment.boldLabels = [] { return GetRuntimeState().boldLabels; };
  environment.setTitleStrip = [](const char* text) { SetTitleStrip(text); };
  environment.showFrameMenus = [](const DomNode* frame) {
    RemoveAppMenus();
    BuildAppMenus(frame);
  };
  SetFormsEnvironment(std::move(environment));
  SetMenuEventDispatcher([](DomNode* item) { DispatchEvent(item, "ActionEvent"); });
}

// Asks for a picture and scans the code in it; a picture without one scans nothing.
static void ChoosePictureToScan(QWidget* owner) {
  const QString file = QFileDialog::getOpenFileName(owner, QStringLiteral("Scan from picture"), QString(),
                                                    QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp);;All files (*)"));
  if (!file.isEmpty()) ScanPicture(file.toLocal8Bit().toStdString());
}

void RunPopupCommand(StripKind strip, int command) {
  ShellState& shell = Shell();
  switch (command) {
    case kCommandExit:
      if (shell.mainWindow) shell.mainWindow->close();
      return;
    case kCommandSettings:
      platform::ShowShellMessage(kSettingsMessage, "", platform::MessageIcon::kInformation);
      return;
    case kCommandAbout:
      ShowAboutBox(GetDeviceTopWindow());
      return;
    case kCommandScanPicture:
      ChoosePictureToScan(GetDeviceTopWindow());
      return;
    default:
      break;
  }
  // Only the menu strip runs application items.
  if (strip == StripKind::kMenu && command >= kFirstAppMenuId) DispatchAppMenuItem(static_cast<unsigned>(command));
}

void ShowAboutBox(QWidget* owner) {
  ShellState& shell = Shell();
  if (shell.aboutBox) {
    shell.aboutBox->raise();
    return;
  }
  struct Item {
    int x, y, width, height;
    const char* text;  // null: the icon
  };
  // Everything in dialog units, as laid out in the box's template.
  const Item kItems[] = {
      {14, 9, 20, 20, nullptr},
      {49, 10, 119, 8, kProductLine},
      {49, 20, 119, 8, kEditionLine},
      {49, 36, 119, 10, kPublisherLines[0]},
      {49, 45, 119, 8, kPublisherLines[1]},
      {49, 54, 119, 8, kPublisherLines[2]},
  };
  const Item kBox{22, 17, 183, 97, nullptr};
  const Item kOk{77, 74, 30, 11, "OK"};

  auto* box = new QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  box->setWindowTitle(QStringLiteral("About"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  const QFont font = platform::CreatePointFont(platform::QtWindows()->DeviceFamily(), kAboutFontPoints,
                                               platform::FontWeight::kNormal, platform::FontUnderline::kNo);
  box->setFont(font);
  auto place = [&](QWidget* widget, const Item& item) {
    widget->setGeometry(platform::DialogRect(font, item.x, item.y, item.width, item.height));
  };
  for (const Item& item : kItems) {
    auto* label = new QLabel(box);
    if (item.text) {
      label->setText(QString::fromLatin1(item.text));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
      label->setPixmap(QPixmap::fromImage(DrawDeviceIcon(32)));
    }
    place(label, item);
  }
  auto* ok = new QPushButton(QString::fromLatin1(kOk.text), box);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
  place(ok, kOk);
  const QPoint size = platform::DialogUnits(font, kBox.width, kBox.height);
  box->setFixedSize(size.x(), size.y());
  if (owner) box->move(owner->window()->geometry().topLeft() + platform::DialogUnits(font, kBox.x, kBox.y));
  shell.aboutBox = box;
  if (shell.mode == RunMode::kHeadless) {
    // A headless run never waits for a user.
    box->show();
  } else {
    box->exec();
  }
}

QDialog* GetAboutBox() { return Shell().aboutBox.data(); }

QImage TakeDeviceScreenshot() {
  QWidget* mainWindow = GetDeviceTopWindow();
  if (!mainWindow) return {};
  QImage grabbed = mainWindow->grab().toImage();
  const QRegion shape = mainWindow->mask();
  if (shape.isEmpty()) return grabbed.convertToFormat(QImage::Format_ARGB32);
  QImage picture(grabbed.size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setClipRegion(shape);
  painter.drawImage(0, 0, grabbed);
  painter.end();
  return picture;
}

}  // namespace tovrel
