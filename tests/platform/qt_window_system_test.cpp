/*
 * Drives the Qt window system through its handle-based interface and compares the answers with the
 * Qt widgets behind the handles. Tests create windows under one content panel, act on them by
 * system calls or simulated input, and read the result back from either side. Notifications arrive
 * through the callbacks in the global Events(), which each test fills in as it needs and the
 * fixture clears before and after. Posted messages and repaints need a turn of the event loop, so
 * tests flush before they check them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "platform/qt/custom_windows.h"
#include "platform/qt/qt_grid_window.h"
#include "platform/qt/qt_window_system.h"
#include "tests/platform/qt_app.h"

namespace tovrel::platform {
namespace {

using tovrel::testing::Render;
using tovrel::testing::TestApp;

// Gives each test a fresh window system and a shown top-level widget of 240 by 280, filled by the
// content panel. The application is made in the constructor because Qt needs it before the first
// widget exists.
class QtWindowSystemTest : public ::testing::Test {
 protected:
  QtWindowSystemTest() { TestApp(); }
  void SetUp() override {
    system_ = std::make_unique<QtWindowSystem>(DesktopAccess::kRecordOnly);
    top_ = std::make_unique<QWidget>();
    top_->resize(240, 280);
    // The top widget is made outside the system, so it has to be adopted to get a handle that can
    // serve as a parent. The system must therefore exist first.
    WindowHandle topHandle = system_->Adopt(top_.get());
    content_ = Create(WindowClass::kPanel, topHandle, kStyleVisible, {0, 0, 240, 280});
    top_->show();
    Events() = WindowEvents{};
  }
  void TearDown() override {
    // The callbacks capture locals of the test body by reference, and those are gone by now, so
    // they are cleared before destroying widgets can raise an event. The widgets then go while the
    // system that knows them is still there.
    Events() = WindowEvents{};
    top_.reset();
    system_.reset();
  }

  // The defaults suit tests that do not care about geometry or text. The result is null when the
  // parent is no longer a window, so a test that depends on the window should check the handle.
  WindowHandle Create(WindowClass windowClass, WindowHandle parent, uint32_t style, Rect bounds = {0, 0, 80, 20},
                      std::string text = {}) {
    CreateParams params;
    params.windowClass = windowClass;
    params.parent = parent;
    params.style = style;
    params.bounds = bounds;
    params.text = std::move(text);
    return system_->CreateWindow(params);
  }
  // Gives null when the widget behind the handle is of another type, so a wrong T shows up as a
  // null pointer and not as a bad cast.
  template <typename T>
  T* As(WindowHandle handle) {
    return dynamic_cast<T*>(system_->WidgetOf(handle));
  }
  static void Flush() { QCoreApplication::processEvents(); }

  std::unique_ptr<QtWindowSystem> system_;
  std::unique_ptr<QWidget> top_;
  WindowHandle content_ = nullptr;
};

TEST_F(QtWindowSystemTest, InstallsItselfAsTheWindowSystem) {
  EXPECT_EQ(&Windows(), system_.get());
  EXPECT_EQ(QtWindows(), system_.get());
  // Drops the system ahead of top_, the reverse of TearDown, which then resets an already empty
  // pointer. Windows() must still return something callable afterwards, and its CreateWindow gives
  // null.
  system_.reset();
  EXPECT_EQ(QtWindows(), nullptr);
  EXPECT_EQ(Windows().CreateWindow({}), nullptr);
}

TEST_F(QtWindowSystemTest, DestroyedWindowsAndTheirChildrenAreNoLongerWindows) {
  WindowHandle panel = Create(WindowClass::kPanel, content_, kStyleVisible);
  WindowHandle button = Create(WindowClass::kButton, panel, kStyleVisible);
  ASSERT_TRUE(system_->IsWindow(panel));
  ASSERT_TRUE(system_->IsWindow(button));
  system_->DestroyWindow(panel);
  EXPECT_FALSE(system_->IsWindow(panel));
  // The button was not destroyed by name; its handle dies with its parent's.
  EXPECT_FALSE(system_->IsWindow(button));
  // A later window never takes over an old handle.
  WindowHandle next = Create(WindowClass::kButton, content_, kStyleVisible);
  EXPECT_NE(next, panel);
  EXPECT_NE(next, button);
  // Operations on a dead handle do nothing.
  system_->SetWindowText(button, "x");
  EXPECT_EQ(system_->GetWindowText(button), "");
  EXPECT_EQ(system_->GetWindowRect(button), Rect{});
  // A child of a window that is not a window cannot be made.
  EXPECT_EQ(Create(WindowClass::kButton, panel, kStyleVisible), nullptr);
}

TEST_F(QtWindowSystemTest, GeometryAndVisibilityFollowTheParent) {
  // The panel lacks the visible style and the label has it, which separates a window's own flag
  // from what can be seen. Rectangles are relative to the parent, so the label reads 3, 4 and not
  // 13, 24.
  WindowHandle panel = Create(WindowClass::kPanel, content_, 0, {10, 20, 100, 50});
  WindowHandle label = Create(WindowClass::kStatic, panel, kStyleVisible, {3, 4, 30, 10}, "a");
  EXPECT_EQ(system_->GetWindowRect(label), (Rect{3, 4, 30, 10}));
  EXPECT_FALSE(system_->IsWindowVisible(panel));
  EXPECT_FALSE(system_->IsWindowVisible(label));  // its parent is hidden
  system_->ShowWindow(panel, true);
  EXPECT_TRUE(system_->IsWindowVisible(label));
  system_->MoveWindow(panel, {1, 2, 60, 40}, true);
  EXPECT_EQ(system_->GetWindowRect(panel), (Rect{1, 2, 60, 40}));
}

TEST_F(QtWindowSystemTest, WindowTextsRoundTripPerClass) {
  struct Case {
    WindowClass windowClass;
    uint32_t style;
    std::string text;
  };
  // The ampersands check that mnemonic marks are neither dropped nor doubled on the way back. The
  // last text is two bytes that the code page reads as two characters, and they must return as the
  // same two bytes. The multiline text keeps its final line end, and a password field returns the
  // real text and not its mask.
  const std::vector<Case> cases = {
      {WindowClass::kButton, 0, "O&K"},
      {WindowClass::kCheckBox, 0, "Remember"},
      {WindowClass::kEdit, 0, "one line"},
      {WindowClass::kEdit, kStyleMultiline, "first\r\nsecond\r\n"},
      {WindowClass::kStatic, 0, "Name &&"},
      {WindowClass::kStatusBar, 0, "Ready"},
      {WindowClass::kEdit, kStylePassword, "secret"},
      {WindowClass::kEdit, 0, "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    WindowHandle window = Create(c.windowClass, content_, kStyleVisible | c.style, {0, 0, 80, 40}, c.text);
    EXPECT_EQ(system_->GetWindowText(window), c.text) << c.text;
    system_->SetWindowText(window, "");
    EXPECT_EQ(system_->GetWindowText(window), "") << c.text;
  }
}

// Core texts are bytes in the device's code page (Western): byte 0xE9 shows
// as "é" and 0x80 as "€" and each comes back as its byte; what the user
// types or pastes that the page lacks comes back as "?".
TEST_F(QtWindowSystemTest, CoreTextsAreInTheDeviceCodePageInEveryWidget) {
  const QString cafe = QString::fromUtf8("caf\xC3\xA9");
  struct Case {
    const char* name;
    WindowClass windowClass;
    uint32_t style;
  };
  const Case cases[] = {
      {"label", WindowClass::kStatic, 0},
      {"textField", WindowClass::kEdit, 0},
      {"textArea", WindowClass::kEdit, kStyleMultiline},
      {"button", WindowClass::kButton, 0},
      {"statusStrip", WindowClass::kStatusBar, 0},
  };
  // Reads the Unicode text straight from the widget. Checking only through GetWindowText would
  // miss a conversion that is wrong in both directions and cancels itself out.
  auto shown = [this](WindowHandle window) -> QString {
    QWidget* widget = system_->WidgetOf(window);
    if (auto* label = dynamic_cast<StaticWindow*>(widget)) return label->Text();
    if (auto* status = dynamic_cast<StatusBarWindow*>(widget)) return status->Text();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
    if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) return area->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
  };
  for (const Case& c : cases) {
    WindowHandle window = Create(c.windowClass, content_, kStyleVisible | c.style, {0, 0, 80, 40}, "caf\xE9");
    EXPECT_EQ(shown(window), cafe) << c.name;
    EXPECT_EQ(system_->GetWindowText(window), "caf\xE9") << c.name;
    // Replaces the text after creation, because the text given at creation and the text set later
    // may be converted on separate paths. The bytes 0x80, 0x93 and 0x94 matter most: they stand
    // for the euro sign and curly quotes, not for the Unicode characters with those numbers.
    system_->SetWindowText(window, "\xC0 \xFF \x80\x93\x94");
    EXPECT_EQ(shown(window), QString::fromUtf8("À ÿ €“”")) << c.name;
    EXPECT_EQ(system_->GetWindowText(window), "\xC0 \xFF \x80\x93\x94") << c.name;
  }

  WindowHandle combo = Create(WindowClass::kComboBox, content_, kStyleVisible, {0, 0, 80, 60});
  ASSERT_EQ(system_->ComboInsertString(combo, -1, "caf\xE9"), 0);
  EXPECT_EQ(As<QComboBox>(combo)->itemText(0), cafe);
  EXPECT_EQ(system_->ComboGetItemText(combo, 0), "caf\xE9");

  WindowHandle field = Create(WindowClass::kEdit, content_, kStyleVisible | kStyleTabStop);
  system_->EditReplaceSelection(field, "\xE9");
  // The user types a euro sign, "a" and a letter the page lacks.
  for (char16_t typed : {u'\u20AC', u'a', u'\u0416'}) {
    // The event is built by hand so that its text carries exactly one UTF-16 unit, whatever the
    // keyboard layout.
    QKeyEvent press(QEvent::KeyPress, typed, Qt::NoModifier, QString(QChar(typed)));
    QApplication::sendEvent(system_->WidgetOf(field), &press);
  }
  // A character beyond 16 bits is one "?", not one per half.
  As<QLineEdit>(field)->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));
  // Pasted from another program.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("“q”"));
  As<QLineEdit>(field)->paste();
  // In order: the byte set by the script, the euro sign as 0x80, the typed "a", one "?" for the
  // Cyrillic letter, one for the emoji, and the pasted q between 0x93 and 0x94. The literal is
  // split after \x80 because "a" is a hex digit and would otherwise join the escape.
  EXPECT_EQ(system_->GetWindowText(field), "\xE9\x80" "a??\x93q\x94");

  int width = 0;
  int height = 0;
  ASSERT_TRUE(system_->MeasureText(0, "caf\xE9", &width, &height));
  // The width is that of the four decoded characters, so text has to be converted before it is
  // measured.
  EXPECT_EQ(width, QFontMetrics(*system_->GetFont(0)).horizontalAdvance(cafe));
}

TEST_F(QtWindowSystemTest, CheckBoxClickCommandsAfterTheToggle) {
  WindowHandle box = Create(WindowClass::kCheckBox, content_, kStyleVisible | kStyleTabStop, {0, 0, 80, 20}, "Remember");
  std::vector<std::pair<int, bool>> seen;
  Events().onCommand = [&](WindowHandle control, int code) {
    EXPECT_EQ(control, box);
    // The state is read inside the callback, which proves that the toggle comes before the
    // command. The box was set to true by script, so the click must report false.
    seen.push_back({code, system_->GetCheck(control)});
  };
  system_->SetCheck(box, true);  // by script: no command
  EXPECT_TRUE(seen.empty());
  QTest::mouseClick(As<QCheckBox>(box), Qt::LeftButton);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::pair<int, bool>{kCommandClicked, false}));
}

TEST_F(QtWindowSystemTest, ComboCommandsOnlyForTheUsersPick) {
  WindowHandle combo = Create(WindowClass::kComboBox, content_, kStyleVisible | kStyleTabStop);
  EXPECT_EQ(system_->ComboInsertString(combo, -1, "b"), 0);
  EXPECT_EQ(system_->ComboInsertString(combo, 0, "a"), 0);
  // With two entries, 5 is past the end: the call answers -1 and adds nothing, as the count below
  // confirms. An index of -1 appends.
  EXPECT_EQ(system_->ComboInsertString(combo, 5, "z"), -1);
  EXPECT_EQ(system_->ComboGetCount(combo), 2);
  EXPECT_EQ(system_->ComboGetCurSel(combo), -1);  // filling selects nothing
  EXPECT_EQ(system_->ComboGetItemText(combo, 1), "b");
  std::vector<int> codes;
  Events().onCommand = [&](WindowHandle, int code) { codes.push_back(code); };
  EXPECT_EQ(system_->ComboSetCurSel(combo, 1), 1);
  EXPECT_TRUE(codes.empty());
  // An index out of range is not ignored. It answers -1 and clears the selection that the previous
  // call made.
  EXPECT_EQ(system_->ComboSetCurSel(combo, 7), -1);
  EXPECT_EQ(system_->ComboGetCurSel(combo), -1);
  system_->ComboSetCurSel(combo, 0);
  // The script has just selected entry 0 without a command, so the one code recorded comes from
  // the key, which moves the selection to entry 1.
  QTest::keyClick(As<QComboBox>(combo), Qt::Key_Down);
  EXPECT_EQ(codes, std::vector<int>{kCommandSelectionMade});
  EXPECT_EQ(system_->ComboGetCurSel(combo), 1);
}

TEST_F(QtWindowSystemTest, ComboRectangleIncludesTheDroppedList) {
  WindowHandle combo = Create(WindowClass::kComboBox, content_, kStyleVisible, {5, 6, 100, 120});
  QComboBox* widget = As<QComboBox>(combo);
  Rect closed = system_->GetWindowRect(combo);
  // The height given at creation covers the closed box and its dropped list together. The window
  // itself takes only the closed height, so 120 does not come back from GetWindowRect; a move with
  // height 200 follows the same rule.
  EXPECT_EQ(closed, (Rect{5, 6, 100, widget->sizeHint().height()}));
  EXPECT_LT(closed.height, 120);
  EXPECT_GT(widget->maxVisibleItems(), 1);
  system_->MoveWindow(combo, {7, 8, 90, 200}, true);
  EXPECT_EQ(system_->GetWindowRect(combo), (Rect{7, 8, 90, widget->sizeHint().height()}));
}

TEST_F(QtWindowSystemTest, CheckBoxTogglesFromAnywhereInItsWindow) {
  WindowHandle box = Create(WindowClass::kCheckBox, content_, kStyleVisible, {0, 0, 200, 20}, "x");
  // A plain QCheckBox reacts only over its indicator and label. This click lands at x 190 of 200,
  // far to the right of the short label "x".
  QTest::mouseClick(As<QCheckBox>(box), Qt::LeftButton, Qt::NoModifier, QPoint(190, 10));
  EXPECT_TRUE(system_->GetCheck(box));
}

TEST_F(QtWindowSystemTest, PostedMessagesArriveAfterTheCurrentCallInOrder) {
  std::vector<int> delivered;
  Events().onAppMessage = [&](WindowHandle target, int message) {
    EXPECT_EQ(target, content_);
    delivered.push_back(message);
  };
  system_->PostAppMessage(content_, kMsgOpenPending);
  system_->PostAppMessage(content_, kMsgRequestDone);
  // Posting must not call the handler directly. Both messages stay counted as pending until the
  // event loop runs, and then arrive in the order they were posted.
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(system_->PendingAppMessages(), 2);
  Flush();
  EXPECT_EQ(delivered, (std::vector<int>{kMsgOpenPending, kMsgRequestDone}));
  EXPECT_EQ(system_->PendingAppMessages(), 0);
}

TEST_F(QtWindowSystemTest, MessagesToADestroyedWindowAreDropped) {
  WindowHandle panel = Create(WindowClass::kPanel, content_, kStyleVisible);
  int delivered = 0;
  Events().onAppMessage = [&](WindowHandle, int) { ++delivered; };
  // One message is already queued when the panel is destroyed and the other is posted to the dead
  // handle. Neither may be delivered, and neither may stay in the pending count.
  system_->PostAppMessage(panel, kMsgLoadDefault);
  system_->DestroyWindow(panel);
  system_->PostAppMessage(panel, kMsgLoadDefault);
  Flush();
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(system_->PendingAppMessages(), 0);
}

TEST_F(QtWindowSystemTest, AWindowDestroyedByItsOwnClickIsGoneAtOnce) {
  WindowHandle button = Create(WindowClass::kButton, content_, kStyleVisible);
  // A QPointer turns null when its object is deleted, so the end of the widget can be observed
  // without touching freed memory.
  QPointer<QWidget> widget = system_->WidgetOf(button);
  bool aliveAfter = true;
  Events().onCommand = [&](WindowHandle control, int) {
    // The button is destroyed while its own click handling is still on the stack. The handle must
    // be dead as soon as the call returns, even if the widget object has to outlive the click.
    system_->DestroyWindow(control);
    aliveAfter = system_->IsWindow(control);
  };
  QTest::mouseClick(As<QPushButton>(button), Qt::LeftButton);
  EXPECT_FALSE(aliveAfter);
  // Deferred deletes are not run by an ordinary processEvents call outside an event loop, so they
  // are sent explicitly before the widget is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(widget.isNull());
}

TEST_F(QtWindowSystemTest, TabWalksTabStopsInWindowOrderAcrossPanels) {
  top_->activateWindow();
  // Keyboard focus goes only to widgets of the active window, so the top widget is made active
  // before any focus call.
  QApplication::setActiveWindow(top_.get());
  WindowHandle first = Create(WindowClass::kEdit, content_, kStyleVisible | kStyleTabStop);
  WindowHandle panel = Create(WindowClass::kPanel, content_, kStyleVisible | kStyleTabStop);
  WindowHandle last = Create(WindowClass::kEdit, content_, kStyleVisible | kStyleTabStop);
  // Created after `last`, but inside the panel, which comes before it.
  WindowHandle inner = Create(WindowClass::kButton, panel, kStyleVisible | kStyleTabStop);
  Create(WindowClass::kStatic, panel, kStyleVisible);
  Create(WindowClass::kEdit, content_, kStyleVisible | kStyleReadOnly | kStyleMultiline);  // no tab stop
  WindowHandle hidden = Create(WindowClass::kButton, content_, kStyleTabStop);
  ASSERT_TRUE(system_->IsWindow(hidden));

  system_->SetFocus(first);
  std::vector<WindowHandle> forward;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(system_->WidgetOf(system_->GetFocus()), Qt::Key_Tab);
    forward.push_back(system_->GetFocus());
  }
  // From first, the walk enters the panel and stops at inner, although last was created earlier,
  // then reaches last and wraps round to first. The panel takes no stop itself despite its
  // tab-stop style, and the label, the read-only area and the hidden button are passed over.
  EXPECT_EQ(forward, (std::vector<WindowHandle>{inner, last, first}));
  QTest::keyClick(system_->WidgetOf(first), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(system_->GetFocus(), last);
}

TEST_F(QtWindowSystemTest, EnterInATextArea) {
  struct Case {
    const char* name;
    uint32_t style;
    bool eventRuns;
    bool wantCalled;
    const char* textAfter;
  };
  // The callback's answer decides what happens to the key. True means an event ran and the text
  // stays "ab"; false lets the area insert its line break. Without the want-return style the
  // callback is not asked at all and the text does not change.
  const Case cases[] = {
      {"wants Enter, event ran: key consumed", kStyleWantReturn, true, true, "ab"},
      {"wants Enter, no event: line break", kStyleWantReturn, false, true, "a\r\nb"},
      {"does not want Enter: dialog key", 0, true, false, "ab"},
  };
  for (const Case& c : cases) {
    WindowHandle area = Create(WindowClass::kEdit, content_, kStyleVisible | kStyleMultiline | c.style,
                               {0, 0, 100, 60}, "ab");
    // Puts the caret between "a" and "b", so a line break that gets through splits the text
    // visibly.
    system_->EditSetSelection(area, 1, 1);
    bool called = false;
    Events().onReturnHandled = [&](WindowHandle control) {
      EXPECT_EQ(control, area);
      called = true;
      return c.eventRuns;
    };
    QTest::keyClick(As<QPlainTextEdit>(area), Qt::Key_Return);
    EXPECT_EQ(called, c.wantCalled) << c.name;
    EXPECT_EQ(system_->GetWindowText(area), c.textAfter) << c.name;
  }
}

TEST_F(QtWindowSystemTest, SelectionAndReplacementCountLineEndsAsTwo) {
  WindowHandle area = Create(WindowClass::kEdit, content_, kStyleVisible | kStyleMultiline, {0, 0, 100, 60},
                             "ab\r\ncd");
  // Offsets count the carriage return and the line feed separately: a 0, b 1, the line end 2 and
  // 3, c 4. Qt holds a line end as one character, so "c" is at 3 there and the system has to
  // convert.
  system_->EditSetSelection(area, 4, 5);  // "c"
  system_->EditReplaceSelection(area, "X\r\nY");
  EXPECT_EQ(system_->GetWindowText(area), "ab\r\nX\r\nYd");
  WindowHandle line = Create(WindowClass::kEdit, content_, kStyleVisible, {0, 0, 100, 20}, "hello");
  // An end of -1 stands for the end of the text, so 0 to -1 selects everything.
  system_->EditSetSelection(line, 0, -1);
  system_->EditReplaceSelection(line, "bye");
  EXPECT_EQ(system_->GetWindowText(line), "bye");
}

TEST_F(QtWindowSystemTest, OneLineFieldsKeepTextsOfAnyLength) {
  // QLineEdit stops at 32,767 characters by default. Both lengths are beyond that, so they pass
  // only if the limit is raised.
  for (size_t length : {size_t{100'000}, size_t{4'000'000}}) {
    std::string text(length, 'x');
    // Changes every 97th character to a letter that depends on its position, such as "a" at 0 and
    // "t" at 97, so a lost or shifted stretch would show in the comparison.
    for (size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);
    for (uint32_t style : {uint32_t{0}, uint32_t{kStylePassword}}) {
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(style));
      WindowHandle field = Create(WindowClass::kEdit, content_, kStyleVisible | style, {0, 0, 80, 20}, text);
      // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
      EXPECT_TRUE(system_->GetWindowText(field) == text);
      // What the user types at the end is kept too.
      QTest::keyClick(As<QLineEdit>(field), Qt::Key_End);
      QTest::keyClicks(As<QLineEdit>(field), "yz");
      EXPECT_TRUE(system_->GetWindowText(field) == text + "yz");
      // The script's selection and replacement reach the whole text.
      system_->EditSetSelection(field, 3, 6);
      // Replaces the three characters at offsets 3 to 5 with "S". What follows, including the
      // typed "yz", must survive.
      system_->EditReplaceSelection(field, "S");
      EXPECT_TRUE(system_->GetWindowText(field) == text.substr(0, 3) + "S" + text.substr(6) + "yz");
      system_->EditSetSelection(field, 0, -1);
      system_->EditReplaceSelection(field, "all");
      EXPECT_EQ(system_->GetWindowText(field), "all");
    }
  }
}

TEST_F(QtWindowSystemTest, PasswordFieldsMaskEachCharacterWithAnAsterisk) {
  const std::string secret = "secret1";
  WindowHandle password =
      Create(WindowClass::kEdit, content_, kStyleVisible | kStyleBorder | kStylePassword, {0, 0, 80, 20}, secret);
  // Same size, style and font as the password field, with real asterisks as its text. The
  // different position does not matter, since each widget is rendered into its own image.
  WindowHandle stars = Create(WindowClass::kEdit, content_, kStyleVisible | kStyleBorder, {0, 30, 80, 20},
                              std::string(secret.size(), '*'));
  Flush();
  // The field shows exactly what a plain field shows for as many asterisks.
  EXPECT_EQ(Render(system_->WidgetOf(password)), Render(system_->WidgetOf(stars)));
  EXPECT_EQ(system_->GetWindowText(password), secret);
  // Narrow: ten characters fit a field of the default ten columns.
  QFontMetrics metrics(*system_->GetFont(0));
  EXPECT_LE(metrics.horizontalAdvance(QString(10, QLatin1Char('*'))), 10 * metrics.horizontalAdvance("p"));
}

TEST_F(QtWindowSystemTest, FontTableHasFourSlotsAtThePointSize) {
  struct Slot {
    int number;
    bool bold;
    bool underline;
  };
  const Slot kSlots[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, false, true}};
  int dpi = static_cast<int>(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
  for (const Slot& slot : kSlots) {
    const QFont* font = system_->GetFont(slot.number);
    ASSERT_NE(font, nullptr) << slot.number;
    // The factor is one eighth and the division is in whole numbers: 96 dots per inch gives 12
    // pixels, and 100 also gives 12.
    EXPECT_EQ(font->pixelSize(), dpi * 90 / 720) << slot.number;
    EXPECT_EQ(font->bold(), slot.bold) << slot.number;
    EXPECT_EQ(font->underline(), slot.underline) << slot.number;
    EXPECT_EQ(font->family(), system_->DeviceFamily());
  }
  for (int number : {-1, 4, 9, 10, 12}) {
    EXPECT_EQ(system_->GetFont(number), nullptr) << number;
    // Starts at 1 so the test can tell that a failed measurement writes zero to both results and
    // does not leave them alone.
    int width = 1;
    int height = 1;
    EXPECT_FALSE(system_->MeasureText(number, "p", &width, &height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
  }
}

// Black pixels of text drawn in a font slot at a fixed origin.
QImage DrawnText(const QFont& font, const QString& text) {
  QImage image(120, 24, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(4, 16, text);
  return image;
}

// Columns outside the image count as not black, so callers may ask for x - 1 at column 0. Rows are
// not checked and must lie within the image.
bool Black(const QImage& image, int x, int y) {
  return x >= 0 && x < image.width() && qGray(image.pixel(x, y)) < 128;
}

TEST_F(QtWindowSystemTest, BoldSlotsDrawEveryPixelOfTheNormalFaceAndTheOneToItsRight) {
  for (const char* glyph : {"W", "p", "&"}) {
    const QImage normal = DrawnText(*system_->GetFont(0), glyph);
    const QImage bold = DrawnText(*system_->GetFont(1), glyph);
    int black = 0;
    for (int y = 0; y < normal.height(); ++y) {
      for (int x = 0; x < normal.width(); ++x) {
        black += Black(normal, x, y);
        // Bold is the normal glyph laid over itself one pixel to the right. A bold pixel is black
        // exactly when the normal face is black there or one column to the left.
        ASSERT_EQ(Black(bold, x, y), Black(normal, x, y) || Black(normal, x - 1, y)) << glyph << " " << x << "," << y;
      }
    }
    // Two blank images would pass the comparison above, so this makes sure something was drawn.
    EXPECT_GT(black, 5) << "the glyph is drawn";
  }
  // Each character advances one pixel more; the underlined bold slot is bold too.
  const QString text = QStringLiteral("Hello, World");
  QFontMetrics normal(*system_->GetFont(0));
  // The text has 12 characters, so the bold line must be 12 pixels wider. Layout that measured
  // with the normal face would cut bold text short.
  EXPECT_EQ(QFontMetrics(*system_->GetFont(1)).horizontalAdvance(text), normal.horizontalAdvance(text) + text.size());
  EXPECT_EQ(QFontMetrics(*system_->GetFont(2)).horizontalAdvance(text), normal.horizontalAdvance(text) + text.size());
  EXPECT_NE(DrawnText(*system_->GetFont(2), text), DrawnText(*system_->GetFont(1), text));
  EXPECT_NE(DrawnText(*system_->GetFont(1), text), DrawnText(*system_->GetFont(0), text));
}

TEST_F(QtWindowSystemTest, SetFontWithoutAFontKeepsTheWindowsFont) {
  WindowHandle label = Create(WindowClass::kStatic, content_, kStyleVisible);
  system_->SetFont(label, 1);
  // Slot 7 has no font, so the label keeps the bold one from slot 1. Slot 0 afterwards shows that
  // a valid number still takes effect.
  system_->SetFont(label, 7);
  EXPECT_TRUE(system_->WidgetOf(label)->font().bold());
  system_->SetFont(label, 0);
  EXPECT_FALSE(system_->WidgetOf(label)->font().bold());
}

TEST_F(QtWindowSystemTest, MeasuresWithTheSlotsFont) {
  int width = 0;
  int height = 0;
  ASSERT_TRUE(system_->MeasureText(1, "Hello", &width, &height));
  QFontMetrics metrics(*system_->GetFont(1));
  EXPECT_EQ(width, metrics.horizontalAdvance("Hello"));
  EXPECT_EQ(height, metrics.height());
  // An empty text still measures successfully: no width, but a height above zero.
  ASSERT_TRUE(system_->MeasureText(0, "", &width, &height));
  EXPECT_EQ(width, 0);
  EXPECT_GT(height, 0);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // Qt drops the filter when either object is destroyed, so the counter and the watched widget may
  // go in either order.
  explicit PaintCounter(QObject* watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the widget paints as usual while it is being counted.
    return false;
  }
};

TEST_F(QtWindowSystemTest, AScrollBarToldToWaitRepaintsOnlyWithItsGrid) {
  struct RedrawCase {
    Redraw redraw;
    bool paintedAtOnce;
  };
  const RedrawCase cases[] = {{Redraw::kNow, true}, {Redraw::kLater, false}};
  for (const RedrawCase& c : cases) {
    SCOPED_TRACE(c.paintedAtOnce);
    WindowHandle grid = Create(WindowClass::kGrid, content_, kStyleVisible | kStyleVScroll, {0, 0, 200, 200});
    system_->SetScrollRange(grid, ScrollBar::kVertical, 0, 100, Redraw::kNow);
    // Lets the paints caused by creation and the first range finish, so the counter attached below
    // starts after them.
    Flush();
    QScrollBar* bar = As<GridWindow>(grid)->Bar(ScrollBar::kVertical);
    ASSERT_NE(bar, nullptr);
    PaintCounter counter(bar);
    EXPECT_EQ(system_->SetScrollPos(grid, ScrollBar::kVertical, 50, c.redraw), 50);
    system_->SetScrollRange(grid, ScrollBar::kVertical, 0, 80, c.redraw);
    Flush();
    // With kLater the bar must not paint even though the event loop has just run. With kNow it
    // must have painted already.
    EXPECT_EQ(counter.paints > 0, c.paintedAtOnce);
    // Invalidating the grid has to bring the waiting bar up to date as well. For the kNow case the
    // count is already above zero, so the check below tells something new only for kLater.
    system_->Invalidate(grid, Erase::kBackground);
    Flush();
    EXPECT_GT(counter.paints, 0);
    int position = 0;
    EXPECT_TRUE(system_->GetScrollPos(grid, ScrollBar::kVertical, &position));
    // Narrowing the range from 100 to 80 leaves 50 inside it, so the position stays.
    EXPECT_EQ(position, 50);
    system_->DestroyWindow(grid);
  }
}

TEST_F(QtWindowSystemTest, BorderDrawsNestedOnePixelRectangles) {
  WindowHandle border = Create(WindowClass::kBorder, content_, kStyleVisible, {0, 0, 100, 50});
  // The width is asked for through this callback and not stored at creation, so replacing the
  // callback further down changes the next rendering.
  Events().borderLineWidth = [&](WindowHandle window) { return window == border ? 3 : 0; };
  QImage image = Render(system_->WidgetOf(border));
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  struct Pixel {
    int x, y;
    QColor color;
  };
  // With a width of 3 in a window of 100 by 50, columns 0 to 2 and 97 to 99 and rows 0 to 2 and 47
  // to 49 are black. The white samples at 3, 3 and 96, 46 are the first pixels inside the frame.
  const Pixel pixels[] = {{0, 0, black},  {99, 49, black}, {99, 0, black}, {0, 49, black}, {2, 2, black},
                          {97, 47, black}, {1, 25, black},  {50, 2, black}, {3, 3, white}, {96, 46, white},
                          {50, 25, white}, {3, 25, white}};
  for (const Pixel& p : pixels) {
    EXPECT_EQ(image.pixelColor(p.x, p.y), p.color) << p.x << "," << p.y;
  }
  Events().borderLineWidth = [](WindowHandle) { return 0; };
  EXPECT_EQ(Render(system_->WidgetOf(border)).pixelColor(0, 0), white);
}

TEST_F(QtWindowSystemTest, LabelsAreBlackOnWhiteWhateverThePalette) {
  QPalette saved = QApplication::palette();
  QPalette dark = saved;
  dark.setColor(QPalette::Window, Qt::darkBlue);
  dark.setColor(QPalette::WindowText, Qt::yellow);
  QApplication::setPalette(dark);
  WindowHandle label = Create(WindowClass::kStatic, content_, kStyleVisible, {0, 0, 80, 20}, "Name");
  QImage image = Render(system_->WidgetOf(label));
  // Restored before the pixel checks, because a failed ASSERT leaves the test at once and the dark
  // palette would carry over into later tests.
  QApplication::setPalette(saved);
  int black = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The mask removes the alpha byte, so black compares as 0. No shade in between is accepted,
      // which also rules out smoothed text.
      QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
      ASSERT_TRUE(pixel == 0 || pixel == 0xFFFFFF) << x << "," << y;
      black += pixel == 0;
    }
  }
  EXPECT_GT(black, 0);
}

TEST_F(QtWindowSystemTest, OpenDocumentIsOnlyRecordedInHeadlessRuns) {
  // The fixture builds the system with kRecordOnly, so the call reports success and adds the
  // address to the list without opening anything.
  EXPECT_TRUE(system_->OpenDocument("http://127.0.0.1/doc.pdf"));
  EXPECT_EQ(system_->OpenedDocuments(), std::vector<std::string>{"http://127.0.0.1/doc.pdf"});
}

}  // namespace
}  // namespace tovrel::platform
