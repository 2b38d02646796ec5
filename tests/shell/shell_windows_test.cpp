/*
 * Builds the shell's windows on Qt and checks them as widgets: where the children lie, what the
 * pop-up commands do, how the title is stored, where the pointer goes and which pixels show. The
 * windows are reached through free functions such as GetDeviceWindow, so the tests share that
 * state and work with one shell at a time. The order is fixed: application object, window system,
 * zoom if wanted, then CreateShellWindows, which runs the start hook before it returns; the
 * windows are destroyed before the system. Hooks that log or draw take the place of a real
 * runtime.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/runtime_state.h"
#include "shell/app_menus.h"
#include "shell/shell_windows.h"
#include "shell/title_strip.h"
#include "tests/platform/qt_app.h"
#include "widgets/status_strip.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

// Runs the shell at one times with hooks that only append words to calls_, so a test can read back
// which hooks ran and in what order.
class ShellWindowsTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget exists, so it is made here, ahead of
  // SetUp.
  ShellWindowsTest() { testing::TestApp(); }
  void SetUp() override {
    system_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    RuntimeHooks hooks;
    // The word tells the order apart: "start" when the content window is already current and the
    // status window exists, "early" otherwise. The hook holds this fixture's pointer, so the
    // windows must not outlive the fixture.
    hooks.startRuntime = [this] {
      // The runtime starts once the windows exist and the content window is known.
      calls_.push_back(GetContentWindow() == GetShellContentWindow() && GetStatusWindow() ? "start" : "early");
    };
    hooks.shutdownRuntime = [this] { calls_.push_back("shutdown"); };
    ASSERT_TRUE(CreateShellWindows(RunMode::kHeadless, std::move(hooks)));
  }
  // The windows go before the system that maps their handles to widgets. A test may already have
  // destroyed them itself, so DestroyShellWindows has to bear a second call.
  void TearDown() override {
    DestroyShellWindows();
    system_.reset();
  }
  // Takes device coordinates and gives the topmost visible child there, so where two strips
  // overlap the answer shows their stacking. On the bare casing it is null.
  QWidget* ChildAt(int x, int y) { return GetDeviceWindow()->childAt(x, y); }

  std::unique_ptr<platform::QtWindowSystem> system_;
  std::vector<std::string> calls_;
};

TEST_F(ShellWindowsTest, DeviceWindowHasItsChildrenInPlace) {
  DeviceWindow* device = GetDeviceWindow();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->size(), QSize(352, 496));
  // The mask gives the frameless window its shape: the corner is cut away while a point in the
  // middle belongs to it.
  EXPECT_TRUE(device->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(device->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(device->mask().contains(QPoint(176, 200)));

  struct Child {
    const char* name;
    QWidget* widget;
    ChildPlacement at;
  };
  // The menu strip is looked up by position, one pixel inside its corner, while the other three
  // come from their window handles.
  const Child children[] = {
      {"title", system_->WidgetOf(GetTitleWindow()), kTitlePlacement},
      {"content", system_->WidgetOf(GetShellContentWindow()), kContentPlacement},
      {"status", system_->WidgetOf(GetStatusWindow()), kStatusPlacement},
      {"menu", ChildAt(kMenuPlacement.x + 1, kMenuPlacement.y + 1), kMenuPlacement},
  };
  for (const Child& child : children) {
    ASSERT_NE(child.widget, nullptr) << child.name;
    EXPECT_EQ(child.widget->parentWidget(), device) << child.name;
    EXPECT_EQ(child.widget->geometry(), QRect(child.at.x, child.at.y, child.at.width, child.at.height))
        << child.name;
  }
  // The status strip lies over the bottom of the content window.
  EXPECT_EQ(ChildAt(100, 350), system_->WidgetOf(GetStatusWindow()));
  EXPECT_EQ(GetContentWidth(), 240);
  EXPECT_EQ(GetContentHeight(), 260);
  // A single "start" proves both that the hook ran once and that it ran after the windows were in
  // place.
  EXPECT_EQ(calls_, std::vector<std::string>{"start"});
}

// Start-up progress drawn while the runtime starts reaches the screen at once,
// before the event loop runs: the device window is already on it.
TEST(ShellStartTest, ProgressDrawnDuringStartUpIsOnTheScreen) {
  testing::TestApp();
  platform::QtWindowSystem system(platform::DesktopAccess::kRecordOnly);
  const char* const kProgress = "Opening document cache...";
  QImage shownDuringStart;
  RuntimeHooks hooks;
  // This runs inside CreateShellWindows, so whatever the grab shows was painted without any event
  // loop of the test's.
  hooks.startRuntime = [&] {
    DrawStatusText(kProgress);
    DeviceWindow* device = GetDeviceWindow();
    // The picture is taken from the screen, not with QWidget::grab, which would paint the widget
    // afresh and so hide a strip that had not been drawn yet.
    QImage screen = device->screen()->grabWindow(device->winId()).toImage();
    // The grab starts at the device window's corner, so the strip's placement serves directly as
    // the rectangle to cut out. The conversion gives the cutting a fixed pixel format for the
    // comparison.
    shownDuringStart = screen.copy(kStatusPlacement.x, kStatusPlacement.y, kStatusPlacement.width,
                                   kStatusPlacement.height).convertToFormat(QImage::Format_RGB32);
  };
  ASSERT_TRUE(CreateShellWindows(RunMode::kHeadless, std::move(hooks)));
  // The expected picture comes from the normal path: the same text is set as the status message
  // and the strip is rendered again.
  SetStatusMessage(kProgress);
  QImage expected = testing::Render(system.WidgetOf(GetStatusWindow()));
  // The message is not tied to a window object here, so it is cleared to keep the text out of
  // later tests.
  SetStatusMessage(nullptr);
  EXPECT_EQ(shownDuringStart, expected);
  DestroyShellWindows();
}

// Exit hides the device, and the explicit destruction after it must not call the shutdown hook
// again: the log holds one "shutdown", whichever of the two steps caused it.
TEST_F(ShellWindowsTest, ExitShutsTheRuntimeDownOnce) {
  RunPopupCommand(StripKind::kMenu, kCommandExit);
  EXPECT_FALSE(GetDeviceWindow()->isVisible());
  DestroyShellWindows();
  EXPECT_EQ(calls_, (std::vector<std::string>{"start", "shutdown"}));
  EXPECT_EQ(GetDeviceWindow(), nullptr);
}

TEST_F(ShellWindowsTest, SettingsSaysItIsNotImplemented) {
  RunPopupCommand(StripKind::kTitle, kCommandSettings);
  // The exact count relies on no message from an earlier test still being recorded when this one
  // begins.
  ASSERT_EQ(platform::RecordedMessages().size(), 1u);
  const platform::MessageRecord& box = platform::RecordedMessages()[0];
  EXPECT_EQ(box.text, "This feature is not yet implemented");
  EXPECT_EQ(box.caption, "");
  EXPECT_EQ(box.icon, platform::MessageIcon::kInformation);
  EXPECT_EQ(box.source, platform::MessageSource::kShell);
}

TEST_F(ShellWindowsTest, AboutBoxFromTheMenuAndTheAccelerators) {
  // Collects the box's texts in the order Qt lists the labels. Labels without text are passed
  // over, and with no box open the list is empty.
  auto aboutTexts = [] {
    std::vector<std::string> texts;
    if (QDialog* box = GetAboutBox()) {
      for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
      }
    }
    return texts;
  };
  RunPopupCommand(StripKind::kMenu, kCommandAbout);
  ASSERT_NE(GetAboutBox(), nullptr);
  EXPECT_EQ(GetAboutBox()->windowTitle(), "About");
  std::vector<std::string> texts = aboutTexts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "Tovrel Reader 3.2.23");
  EXPECT_EQ(texts[1], "PDA Emulator Version");
  GetAboutBox()->close();
  // A deferred deletion normally waits for an event loop, which this test does not run. Delivering
  // it by hand destroys the closed box now, and only then can GetAboutBox be expected to give
  // null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GetAboutBox(), nullptr);

  QWidget* content = system_->WidgetOf(GetShellContentWindow());
  // Alt with either key opens the box. The presses are sent to the content window, so the
  // accelerator has to work while the keyboard is there and not just on the device window.
  for (Qt::Key key : {Qt::Key_Question, Qt::Key_Slash}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
    QApplication::sendEvent(content, &press);
    ASSERT_NE(GetAboutBox(), nullptr) << key;
    GetAboutBox()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Without Alt the slash is ordinary input and must leave the box closed.
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, "/");
  QApplication::sendEvent(content, &plain);
  EXPECT_EQ(GetAboutBox(), nullptr);
}

TEST_F(ShellWindowsTest, AboutBoxLinesLieAsInItsTemplate) {
  RunPopupCommand(StripKind::kTitle, kCommandAbout);
  QDialog* box = GetAboutBox();
  ASSERT_NE(box, nullptr);
  // Equal minimum and maximum sizes mean that the user cannot resize the box, so the positions
  // checked below hold for as long as it is open.
  EXPECT_EQ(box->minimumSize(), box->maximumSize());
  QLabel* icon = nullptr;
  std::vector<QLabel*> lines;
  // The label without text is taken as the icon; the rest keep Qt's order, which is what lets line
  // i be compared with texts[i] further down.
  for (QLabel* label : box->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) {
      icon = label;
    } else {
      lines.push_back(label);
    }
  }
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(lines.size(), 5u);
  const char* const texts[] = {kProductLine, kEditionLine, kPublisherLines[0], kPublisherLines[1], kPublisherLines[2]};
  for (size_t i = 0; i < lines.size(); ++i) {
    QLabel* line = lines[i];
    EXPECT_EQ(line->text().toStdString(), texts[i]);
    // A label cuts off text wider than itself, so the measured advance in the label's own font
    // must fit its width.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << texts[i] << " is cut";
    EXPECT_EQ(line->x(), lines[0]->x()) << texts[i];
    EXPECT_GT(line->x(), icon->geometry().right()) << texts[i];
    if (i > 0) {
      EXPECT_GT(line->y(), lines[i - 1]->y()) << texts[i];
    }
  }
  // The publisher lines stand apart from the product lines.
  EXPECT_GT(lines[2]->y() - lines[1]->y(), lines[4]->y() - lines[3]->y());
  QPushButton* ok = box->findChild<QPushButton*>();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_GT(ok->y(), lines[4]->geometry().bottom());
  // Two pixels of play absorb the rounding of the integer centre and of the halved width.
  EXPECT_LE(std::abs(ok->geometry().center().x() - box->width() / 2), 2);
  box->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ShellWindowsTest, PopupMenuActionsCarryTheirIds) {
  std::unique_ptr<QMenu> menu = BuildPopupMenu(GetDeviceWindow());
  std::vector<int> ids;
  // Separators are written as 0, so the expected list shows the layout too: three commands, each
  // followed by a separator. With no application menus the popup therefore ends in a separator.
  for (QAction* action : menu->actions()) ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
  EXPECT_EQ(ids, (std::vector<int>{100, 0, 200, 0, 300, 0}));
  EXPECT_EQ(menu->actions()[0]->text(), "E&xit");
}

// The title is kept with each ampersand doubled, and the length limit applies to the doubled text.
// A title that is too long leaves the previous one standing and is not shortened.
TEST_F(ShellWindowsTest, TitleStripShowsTheDoubledTitleAndRefusesLongOnes) {
  QWidget* title = system_->WidgetOf(GetTitleWindow());
  SetTitleStrip("Orders & Stock");
  EXPECT_EQ(GetTitleText(), "Orders && Stock");
  EXPECT_EQ(title->windowTitle(), "Orders && Stock");
  QImage shown = testing::Render(title);

  // 99 characters is the longest title accepted; the 100 below are refused. Counted after
  // doubling, 49 ampersands make 98 and pass, while 50 make 100 and fail.
  const std::string longest(99, 't');
  SetTitleStrip(longest.c_str());
  EXPECT_EQ(GetTitleText(), longest);
  SetTitleStrip(std::string(100, 'x').c_str());
  EXPECT_EQ(GetTitleText(), longest);
  // 50 ampersands become 100 characters: refused as well.
  SetTitleStrip(std::string(50, '&').c_str());
  EXPECT_EQ(GetTitleText(), longest);
  SetTitleStrip(std::string(49, '&').c_str());
  EXPECT_EQ(GetTitleText(), std::string(98, '&'));
  SetTitleStrip(nullptr);
  EXPECT_EQ(GetTitleText(), "");
  // Clearing changes the picture, and setting the first title again brings back exactly the same
  // pixels, so nothing of the titles in between stays on the strip.
  EXPECT_NE(testing::Render(title), shown);
  SetTitleStrip("Orders & Stock");
  EXPECT_EQ(testing::Render(title), shown);
}

TEST_F(ShellWindowsTest, AppItemsRunOnlyFromTheMenuStrip) {
  std::string text = R"(<app><frame name="f"><menubar><menu text="Options">
    <menuitem name="x" text="Run X"/></menu></menubar></frame></app>)";
  DomNode* root = nullptr;
  ParseResult result;
  ASSERT_EQ(ParseDocument("T", text.data(), &root, &result), kParseOk);
  int runs = 0;
  SetMenuEventDispatcher([&](DomNode*) { ++runs; });
  // Entries left from earlier are dropped first, so that the one menu item of this document is the
  // only entry and its id can be read from index 0.
  RemoveAppMenus();
  BuildAppMenus(FindElementByName(root, "f"));
  ASSERT_EQ(GetAppMenuEntries().size(), 1u);
  int id = static_cast<int>(GetAppMenuEntries()[0].id);
  // The same id is sent through both strips: from the title strip it is ignored, from the menu
  // strip it reaches the dispatcher once.
  RunPopupCommand(StripKind::kTitle, id);
  EXPECT_EQ(runs, 0);
  RunPopupCommand(StripKind::kMenu, id);
  EXPECT_EQ(runs, 1);
  std::unique_ptr<QMenu> menu = BuildPopupMenu(GetDeviceWindow());
  // Application items follow the built-in commands, so the last action is the one from the
  // document.
  EXPECT_EQ(menu->actions().back()->data().toInt(), id);
  EXPECT_EQ(menu->actions().back()->text(), "Run X");
}

TEST_F(ShellWindowsTest, DraggingTheSkinMovesTheDevice) {
  DeviceWindow* device = GetDeviceWindow();
  device->move(100, 100);
  const QPoint grip(20, 250);  // on the casing, beside the screen
  // The press must start on the casing itself; a child at this point would mean the test drags
  // from the wrong place.
  ASSERT_EQ(device->childAt(grip), nullptr);
  // The global point is worked out from the device's position at the time of each call. With the
  // device at (100, 100), the press is at (120, 350) and the move at (150, 365), which shifts the
  // device by (30, 15). The release then maps to (180, 380), as the device has moved by then, and
  // must not shift it again.
  auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(device->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(device, &event);
  };
  // The position is read back, so the checks do not depend on the platform having placed the
  // window exactly where it was asked to.
  const QPoint start = device->pos();
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, grip + QPoint(30, 15), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, grip + QPoint(30, 15), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(device->pos(), start + QPoint(30, 15));
  // Without the button held nothing moves.
  send(QEvent::MouseMove, grip + QPoint(60, 60), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(device->pos(), start + QPoint(30, 15));
}

TEST_F(ShellWindowsTest, PressesOnTheScreenStayWithTheWindowsThere) {
  DeviceWindow* device = GetDeviceWindow();
  device->move(100, 100);
  platform::CreateParams label;
  label.windowClass = platform::WindowClass::kStatic;
  label.parent = GetShellContentWindow();
  label.bounds = {10, 10, 100, 20};
  label.style = platform::kStyleVisible;
  label.text = "Name";
  struct Target {
    const char* name;
    QWidget* widget;
  };
  const Target targets[] = {
      {"content window", system_->WidgetOf(GetShellContentWindow())},
      {"label", system_->WidgetOf(system_->CreateWindow(label))},
      {"status strip", system_->WidgetOf(GetStatusWindow())},
      {"title strip", system_->WidgetOf(GetTitleWindow())},
  };
  const QPoint start = device->pos();
  // Qt passes a mouse event that a widget ignores on to its parent. A child that let the press
  // through would hand it to the device and start a drag, so each target gets the same (30, 15)
  // movement that moves the device from its casing.
  for (const Target& target : targets) {
    ASSERT_NE(target.widget, nullptr) << target.name;
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QPointF global(target.widget->mapToGlobal(local));
      QMouseEvent event(type, QPointF(local), global, button, buttons, Qt::NoModifier);
      QApplication::sendEvent(target.widget, &event);
    };
    send(QEvent::MouseButtonPress, {15, 12}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {45, 27}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {45, 27}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(device->pos(), start) << target.name;
  }
}

TEST_F(ShellWindowsTest, ScreenshotIsTheDeviceWithATransparentOutside) {
  QImage picture = TakeDeviceScreenshot();
  ASSERT_EQ(picture.size(), QSize(352, 496));
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(picture.pixel(176, 420)), 255);
  // The menu strip's grey shows that the picture includes the child windows and not just the
  // casing.
  EXPECT_EQ(QColor(picture.pixel(kMenuPlacement.x + 200, kMenuPlacement.y + 2)), QColor(0xC0, 0xC0, 0xC0));
}

// A zoomed device: one window on the screen, N times the device's size, that
// shows the device's own picture in blocks and hands the pointer back to it.
class ZoomedShellTest : public ::testing::Test {
 protected:
  static constexpr int kZoom = 3;
  ZoomedShellTest() { testing::TestApp(); }
  void SetUp() override {
    system_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    // The zoom is set before the windows are made, since it decides which top window is created.
    SetDeviceZoom(kZoom);
    // Both hooks are empty: these tests look at pointer and picture only and need no runtime.
    ASSERT_TRUE(CreateShellWindows(RunMode::kHeadless, {}));
  }
  void TearDown() override {
    DestroyShellWindows();
    system_.reset();
  }
  std::unique_ptr<platform::QtWindowSystem> system_;
};

TEST_F(ZoomedShellTest, ThePointerLandsWhereTheDeviceShowsTheControl) {
  QWidget* top = GetDeviceTopWindow();
  // Zoomed, the window on the screen is a separate one of 1056 by 1488 pixels, while the device
  // window keeps its own 352 by 496.
  ASSERT_NE(top, GetDeviceWindow());
  EXPECT_EQ(top->size(), QSize(352 * kZoom, 496 * kZoom));
  EXPECT_EQ(GetDeviceWindow()->size(), QSize(352, 496));
  auto* view = qobject_cast<QAbstractScrollArea*>(top);
  ASSERT_NE(view, nullptr);
  // Two buttons side by side in the content window: a press between their
  // zoomed places must reach the one the device shows there.
  QWidget* content = system_->WidgetOf(GetShellContentWindow());
  // The buttons are locals with a parent: they are destroyed when the test body ends, before
  // TearDown, and take themselves out of the content window, so it does not delete them a second
  // time.
  QPushButton left(QStringLiteral("L"), content);
  QPushButton right(QStringLiteral("R"), content);
  // The buttons touch: left covers columns 10 to 39 of the content window and right starts at 40.
  left.setGeometry(10, 10, 30, 20);
  right.setGeometry(40, 10, 30, 20);
  left.show();
  right.show();
  int leftClicks = 0;
  int rightClicks = 0;
  QObject::connect(&left, &QPushButton::clicked, [&] { ++leftClicks; });
  QObject::connect(&right, &QPushButton::clicked, [&] { ++rightClicks; });
  // Two pixels inside the right button is column 42 of the content window. An error of three
  // device pixels to the left would already click the other button.
  const QPoint rightInDevice = right.mapTo(GetDeviceWindow(), QPoint(2, 10));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rightInDevice * kZoom);
  EXPECT_EQ(rightClicks, 1);
  EXPECT_EQ(leftClicks, 0);
  // One-times coordinates of the same point would land on the casing, far up and left.
  const QPoint leftInDevice = left.mapTo(GetDeviceWindow(), QPoint(25, 10));
  // The event goes to the viewport, because that is the widget of a scroll area that receives the
  // mouse.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, leftInDevice * kZoom);
  EXPECT_EQ(leftClicks, 1);
  EXPECT_EQ(rightClicks, 1);
}

// Start-up progress reaches the zoomed window at once too, in blocks.
TEST(ZoomedShellStartTest, ProgressDrawnDuringStartUpIsOnTheScreen) {
  testing::TestApp();
  platform::QtWindowSystem system(platform::DesktopAccess::kRecordOnly);
  constexpr int kZoom = 2;
  const char* const kProgress = "Opening document cache...";
  QImage shownDuringStart;
  RuntimeHooks hooks;
  hooks.startRuntime = [&] {
    DrawStatusText(kProgress);
    QWidget* top = GetDeviceTopWindow();
    QImage screen = top->screen()->grabWindow(top->winId()).toImage();
    // The strip's placement is in device pixels, so its corner and its size are both multiplied to
    // find it in the zoomed window.
    shownDuringStart = screen.copy(kStatusPlacement.x * kZoom, kStatusPlacement.y * kZoom,
                                   kStatusPlacement.width * kZoom, kStatusPlacement.height * kZoom)
                           .convertToFormat(QImage::Format_RGB32);
  };
  SetDeviceZoom(kZoom);
  ASSERT_TRUE(CreateShellWindows(RunMode::kHeadless, std::move(hooks)));
  SetStatusMessage(kProgress);
  // QImage scales without smoothing unless asked, so at a zoom of 2 each pixel becomes a block of
  // 2 by 2 in its own colour, which is the picture the window must show.
  QImage expected = testing::Render(system.WidgetOf(GetStatusWindow()))
                        .scaled(kStatusPlacement.width * kZoom, kStatusPlacement.height * kZoom);
  SetStatusMessage(nullptr);
  EXPECT_EQ(shownDuringStart, expected);
  DestroyShellWindows();
}

TEST_F(ZoomedShellTest, TheScreenshotRepeatsEveryPixelAsABlock) {
  QImage zoomed = TakeDeviceScreenshot();
  ASSERT_EQ(zoomed.size(), QSize(352 * kZoom, 496 * kZoom));
  // The device's own picture at one times, with the skin's shape.
  QImage one = GetDeviceWindow()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QRegion shape = GetDeviceTopWindow()->mask();
  // Mismatches are counted and checked once at the end, so a failure reports one number and not a
  // message for each of some 1.5 million pixels.
  int differing = 0;
  for (int y = 0; y < one.height(); ++y) {
    for (int x = 0; x < one.width(); ++x) {
      for (int dy = 0; dy < kZoom; ++dy) {
        for (int dx = 0; dx < kZoom; ++dx) {
          // Device pixel (10, 20) owns the block from (30, 60) to (32, 62). The shape is asked for
          // each zoomed pixel, and outside it the picture must be fully transparent.
          const QPoint at(x * kZoom + dx, y * kZoom + dy);
          const QRgb wanted = shape.contains(at) ? one.pixel(x, y) : qRgba(0, 0, 0, 0);
          if (zoomed.pixel(at) != wanted) ++differing;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(qAlpha(zoomed.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace tovrel
