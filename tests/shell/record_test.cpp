// A session recorded with real mouse and key events on the device, then
// replayed by the headless runner in a process of its own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "documents/document_store.h"
#include "forms/component_table.h"
#include "platform/code_page.h"
#include "platform/message_box.h"
#include "platform/qt/message_presenter.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "shell/action_recorder.h"
#include "shell/actions_file.h"
#include "shell/app_menus.h"
#include "shell/headless_session.h"
#include "shell/host_catalog.h"
#include "shell/screen_state.h"
#include "shell/shell_windows.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "tests/net/loopback_server.h"
#include "tests/platform/qt_app.h"
#include "tests/shell/shell_fixture.h"

namespace tovrel {
namespace {

using testing::Control;
namespace fs = std::filesystem;

// Lets the event loop run and go idle, as it does between a user's actions.
void Idle() {
  QEventLoop loop;
  QTimer::singleShot(30, &loop, &QEventLoop::quit);
  loop.exec();
}
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Opens the pop-up from the menu strip and picks the item with that text by keyboard.
void ChooseMenuItem(const QString& text) {
  QTimer::singleShot(50, [text] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->text().remove('&') == text) menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QWidget* strip = GetDeviceWindow()->childAt(kMenuPlacement.x + 5, kMenuPlacement.y + 5);
  ASSERT_NE(strip, nullptr);
  QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  Idle();
}

// Runs the program headless on the actions file; its exit status.
int Replay(const fs::path& actions, const fs::path& config, const fs::path& cache, std::string* output) {
  fs::path log = cache.string() + ".log";
  std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + TOVREL_PROGRAM + " --headless --cache-dir " +
                        cache.string() + " --actions " + actions.string() + " " + config.string() + " >" +
                        log.string() + " 2>&1";
  int status = std::system(command.c_str());
  *output = ReadAll(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RecordTest : public testing::ShellAppTest {
 protected:
  RecordTest() : ShellAppTest("Orders") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartShell(RunMode::kWindowed));
    config_ = directory_ / "orders.cfg";
    std::ofstream(config_) << "appname=Orders\nAppRootDir=" TOVREL_SOURCE_DIR "/samples/orders\n"
                           << "MediaRootDir=" TOVREL_SOURCE_DIR "/samples/orders/media\n"
                           << "ServerUrl=http://127.0.0.1:" << testing::ClosedLoopbackPort() << "\nBoldLabels=false\n";
    platform::Events().onReturnHandled = [](platform::WindowHandle control) {
      return DispatchActionFromWindow(control) == EventResult::kHandled;
    };
    // Boxes are real modal dialogs, as in a windowed run; a timer answers them.
    platform::InstallMessagePresenter(platform::BoxPresentation::kDialog, GetDeviceWindow());
    closer_.setInterval(20);
    QObject::connect(&closer_, &QTimer::timeout, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer_.start();
    OpenAppFromConfig(config_.string());
    SettleEvents();
  }
  void TearDown() override {
    closer_.stop();
    StopReader();
  }

  static void Click(const std::string& name) {
    QWidget* widget = Control(name);
    ASSERT_NE(widget, nullptr) << name;
    QTest::mouseClick(widget, Qt::LeftButton);
    Idle();
  }
  static void TypeInto(const std::string& name, const QString& text) {
    Click(name);
    QWidget* widget = Control(name);
    ASSERT_NE(widget, nullptr) << name;
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(widget, text);
  }
  static void ChooseMenu(const QString& text) { ChooseMenuItem(text); }

  fs::path config_;
  QTimer closer_;
};

TEST_F(RecordTest, ARecordedOrdersSessionReplaysHeadlessOnceThePinIsFilledIn) {
  const fs::path actions = directory_ / "orders.actions";
  std::string error;
  std::unique_ptr<ActionRecorder> recorder = ActionRecorder::Start(actions.string(), &error);
  ASSERT_NE(recorder, nullptr) << error;

  Click("bSend");  // no customer yet: a box
  TypeInto("tfCustomer", "Ann \\ Bob");
  TypeInto("pfPin", "4711");
  TypeInto("tfQuantity", "2");
  QWidget* product = Control("cProduct");
  ASSERT_NE(product, nullptr);
  QTest::keyClick(product, Qt::Key_Down);
  Idle();
  Click("cbExpress");
  TypeInto("taNotes", "ring");
  QTest::keyClick(Control("taNotes"), Qt::Key_Return);
  QTest::keyClicks(Control("taNotes"), "twice");
  Click("bSend");  // the server does not answer: boxes
  ChooseMenu("Settings");
  Click("bExit");
  SettleEvents();
  Idle();
  EXPECT_EQ(FrameShown(), "fMenu");
  recorder.reset();

  const std::string recorded = ReadAll(actions);
  EXPECT_EQ(recorded.find("4711"), std::string::npos) << "the PIN reached the file:\n" << recorded;
  const char* lines[] = {
      "expect frame fOrder\nexpect status Fill in the order and press 'Send'\nclick bSend\n"
      "expect box Box: Please enter the customer's name.\n",
      "type tfCustomer Ann \\\\ Bob\n",
      "# pfPin is a password field: its text is not recorded. Replace *** with it before replaying.\n"
      "type pfPin ***\n",
      "type tfQuantity 2\nchoose cProduct 1\nexpect status Gadget: press 'Prices' for the price\n"
      "click cbExpress\nexpect status Express delivery costs 5.00 more\n",
      "type taNotes ring\nkey taNotes Enter\ntype taNotes ring\\ntwice\nclick bSend\n",
      "menu Settings\nexpect box Box: This feature is not yet implemented\nclick bExit\n",
      "expect frame fMenu\n",
  };
  size_t from = 0;
  for (const char* line : lines) {
    size_t at = recorded.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing, in this order:\n" << line << "\nin:\n" << recorded;
    if (at != std::string::npos) from = at;
  }

  // Replayed as recorded, the PIN line types "***", which the application
  // refuses; with the PIN filled in, every expectation holds.
  std::string output;
  EXPECT_EQ(Replay(actions, config_, directory_ / "replay1", &output), 1) << output;
  EXPECT_NE(output.find("A PIN has 4 digits"), std::string::npos) << output;
  std::string filled = recorded;
  filled.replace(filled.find("type pfPin ***"), 14, "type pfPin 4711");
  const fs::path filledActions = directory_ / "filled.actions";
  std::ofstream(filledActions, std::ios::binary) << filled;
  EXPECT_EQ(Replay(filledActions, config_, directory_ / "replay2", &output), 0) << output << "\n" << filled;
}

TEST_F(RecordTest, DateChooserAnswersAreRecordedAsDateLines) {
  // The user's answers: a day with OK, then Cancel.
  int asked = 0;
  platform::SetDateDialogPresenter([&asked](const platform::DateDialogRequest&) {
    platform::DateDialogAnswer answer;
    if (asked++ == 0) {
      answer.result = platform::DateDialogResult::kOk;
      answer.selection = platform::CalendarDate{2026, 12, 24};
    }
    return answer;
  });
  const fs::path actions = directory_ / "dates.actions";
  std::string error;
  std::unique_ptr<ActionRecorder> recorder = ActionRecorder::Start(actions.string(), &error);
  ASSERT_NE(recorder, nullptr) << error;
  Click("tfDelivery");
  Click("tfCustomer");
  Click("tfDelivery");
  recorder.reset();
  platform::SetDateDialogPresenter({});
  EXPECT_EQ(asked, 2);

  const std::string recorded = ReadAll(actions);
  EXPECT_NE(recorded.find("date tfDelivery 12/24/2026\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("date tfDelivery cancel\n"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("type tfDelivery"), std::string::npos) << recorded;
  std::ofstream(actions, std::ios::app) << "expect tfDelivery.text 12/24/2026\n";
  std::string output;
  EXPECT_EQ(Replay(actions, config_, directory_ / "replay", &output), 0) << output << "\n" << recorded;
}

// A click on a link is recorded as the runner's click, then the frame it shows.
TEST_F(RecordTest, ClicksOnLinksAreRecordedAndReplay) {
  const fs::path actions = directory_ / "links.actions";
  std::string error;
  std::unique_ptr<ActionRecorder> recorder = ActionRecorder::Start(actions.string(), &error);
  ASSERT_NE(recorder, nullptr) << error;
  Click("lnkPicture");
  ASSERT_EQ(FrameShown(), "fProduct");
  Click("lnkBack");
  ASSERT_EQ(FrameShown(), "fOrder");
  recorder.reset();

  const std::string recorded = ReadAll(actions);
  EXPECT_NE(recorded.find("click lnkPicture\nexpect frame fProduct\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("click lnkBack\nexpect frame fOrder\n"), std::string::npos) << recorded;
  std::string output;
  EXPECT_EQ(Replay(actions, config_, directory_ / "replay", &output), 0) << output << "\n" << recorded;
}

// A press on a table cell is recorded as the runner's cell click when the
// runner reads that line, and as a comment saying so when it does not.
TEST_F(RecordTest, APressOnATableCellIsRecordedByRowAndColumn) {
  const fs::path apps = directory_ / "apps";
  fs::create_directories(apps);
  std::ofstream(apps / "Grid.xml")
      << "<app name=\"Grid\" initTasklist=\"init\">\n<frame name=\"fGrid\">\n"
         "<table name=\"tItems\" initialRowCount=\"4\" visibleRowCount=\"4\">\n"
         "<textCellEditor name=\"cName\" colTitle=\"Name\" columns=\"8\"/>\n"
         "<textCellEditor name=\"cCount\" colTitle=\"Count\" columns=\"4\"/>\n"
         "<ListSelectionEvent taskNames=\"Picked\"/>\n<gbc/>\n</table>\n</frame>\n"
         "<script><![CDATA[\nfunction init() {\n  tItems.SetCellData(0, 0, \"one\");\n"
         "  tItems.SetCellData(1, 0, \"two\");\n  fGrid.SetVisible(true);\n}\n"
         "function Picked() {\n  fGrid.SetMessage(\"row \" + tItems.GetSelectedRow());\n}\n]]></script>\n</app>\n";
  const fs::path config = directory_ / "grid.cfg";
  std::ofstream(config) << "appname=Grid\nAppRootDir=" << apps.string() << "\n";
  OpenAppFromConfig(config.string());
  SettleEvents();
  ASSERT_EQ(FrameShown(), "fGrid");

  const fs::path actions = directory_ / "grid.actions";
  std::string error;
  std::unique_ptr<ActionRecorder> recorder = ActionRecorder::Start(actions.string(), &error);
  ASSERT_NE(recorder, nullptr) << error;
  QWidget* grid = Control("tItems");
  ASSERT_NE(grid, nullptr);
  DomNode* table = GridTableOf(platform::QtWindowSystem::HandleOf(grid));
  ASSERT_NE(table, nullptr);
  std::optional<platform::Rect> cell = GridCellRect(*LoadGridData(table), 1, 0);
  ASSERT_TRUE(cell.has_value());
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(cell->x + cell->width / 2, cell->y + cell->height / 2));
  Idle();
  EXPECT_EQ(StatusShown(), "row 1");
  recorder.reset();

  const std::string recorded = ReadAll(actions);
  if (ParseActions("click tItems 1 0").ok()) {
    EXPECT_NE(recorded.find("click tItems 1 0\nexpect status row 1\n"), std::string::npos) << recorded;
    std::string output;
    EXPECT_EQ(Replay(actions, config, directory_ / "replay", &output), 0) << output << "\n" << recorded;
  } else {
    EXPECT_NE(recorded.find("# a press on table tItems at row and column 1 0: not recorded"), std::string::npos)
        << recorded;
    EXPECT_TRUE(ParseActions(recorded).ok()) << recorded;
  }
}

// A small application with one of each thing a user does: fields, a date
// field, a table, links, a menu item, and a button whose server reply
// changes the status after the click has returned.
constexpr const char* kSessionApp = R"(<app name="Session" initTasklist="init">
<frame name="fMain" title="Session">
<property name="layout"><layout layoutType="GridBag"/></property>
<menubar><menu text="Options"><menuitem name="miClear" text="&amp;Clear"><ActionEvent taskNames="Clear"/></menuitem></menu></menubar>
<textfield name="tfName" columns="10"><gbc gridY="0"/></textfield>
<textfield name="tfCity" columns="10"><gbc gridY="1"/></textfield>
<textfield name="tfWhen" columns="10" fieldType="3"><gbc gridY="2"/></textfield>
<table name="tItems" initialRowCount="3" visibleRowCount="3">
<textCellEditor name="cName" colTitle="Name" columns="8"/>
<ListSelectionEvent taskNames="Picked"/><gbc gridY="3"/></table>
<button name="bLoad" label="Load"><gbc gridY="4"/><ActionEvent taskNames="LoadMore"/></button>
<hyperlink name="lnkNext" text="Next"><gbc gridY="5"/><ActionEvent taskNames="ShowTwo"/></hyperlink>
</frame>
<frame name="fTwo" title="Two">
<property name="layout"><layout layoutType="GridBag"/></property>
<hyperlink name="lnkBack" text="Back"><gbc/><ActionEvent taskNames="ShowMain"/></hyperlink>
</frame>
<script><![CDATA[
function init() {
  http.SetNotifyProc("Session", "Loaded");
  tItems.SetCellData(0, 0, "one");
  tItems.SetCellData(1, 0, "two");
  fMain.SetVisible(true);
  Load("start");
}
function Picked() { fMain.SetMessage("row " + tItems.GetSelectedRow()); }
function Load(what) {
  fMain.SetMessage("Loading...");
  http.SetURL(preference.GetPreference("ServerUrl") + what);
  http.SendRequest();
}
function LoadMore() { Load("more"); }
function Loaded() { fMain.SetMessage("Loaded " + http.GetResponseData()); }
function Clear() { tfName.SetText(""); fMain.SetMessage("cleared"); }
function ShowTwo() { fTwo.SetVisible(true); }
function ShowMain() { fMain.SetVisible(true); }
]]></script>
</app>
)";

struct RecordedSession {
  const char* name;
  void (*act)();           // what the user does, with real mouse and key events
  std::vector<const char*> recorded;  // pieces of the recording, in this order
};

void ClickOn(const std::string& name) {
  QWidget* widget = Control(name);
  ASSERT_NE(widget, nullptr) << name;
  QTest::mouseClick(widget, Qt::LeftButton);
  Idle();
}

// Key by key with the event loop idle between them, as a person types.
void TypeSlowly(const std::string& name, const QString& text) {
  ClickOn(name);
  for (QChar c : text) {
    QTest::keyClick(Control(name), c.toLatin1());
    Idle();
  }
}

void PressCell(const std::string& name, uint32_t row) {
  QWidget* grid = Control(name);
  ASSERT_NE(grid, nullptr);
  DomNode* table = GridTableOf(platform::QtWindowSystem::HandleOf(grid));
  ASSERT_NE(table, nullptr);
  std::optional<platform::Rect> cell = GridCellRect(*LoadGridData(table), row, 0);
  ASSERT_TRUE(cell.has_value());
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(cell->x + cell->width / 2, cell->y + cell->height / 2));
  Idle();
}

const RecordedSession kSessions[] = {
    {"fields",
     [] {
       TypeSlowly("tfName", "Ann");
       TypeSlowly("tfCity", "Rome");
       ClickOn("tfName");
     },
     {"expect frame fMain\nexpect status Loaded start\n", "type tfName Ann\ntype tfCity Rome\n"}},
    {"table", [] { PressCell("tItems", 1); }, {"click tItems 1 0\nexpect status row 1\n"}},
    {"link",
     [] {
       ClickOn("lnkNext");
       ClickOn("lnkBack");
     },
     {"click lnkNext\nexpect frame fTwo\n", "click lnkBack\nexpect frame fMain\n"}},
    {"date", [] { ClickOn("tfWhen"); }, {"date tfWhen 12/24/2026\n"}},
    {"menu", [] { ChooseMenuItem("Clear"); }, {"menu Clear\nexpect status cleared\n"}},
    {"server reply", [] { ClickOn("bLoad"); }, {"click bLoad\nexpect status Loaded more\n"}},
};

// Every recording replays green right after it was made.
TEST_F(RecordTest, EachKindOfSessionReplaysAsRecorded) {
  // Answers with the last part of the path it was asked for.
  testing::LoopbackServer server([](const std::string& request) {
    const size_t slash = request.find('/');
    const std::string what = request.substr(slash + 1, request.find(' ', slash) - slash - 1);
    return "HTTP/1.0 200 OK\r\n\r\n" + what;
  });
  const fs::path apps = directory_ / "apps";
  fs::create_directories(apps);
  std::ofstream(apps / "Session.xml") << kSessionApp;
  const fs::path config = directory_ / "session.cfg";
  std::ofstream(config) << "appname=Session\nAppRootDir=" << apps.string() << "\nServerUrl=http://127.0.0.1:"
                        << server.Port() << "/\n";
  platform::SetDateDialogPresenter([](const platform::DateDialogRequest&) {
    platform::DateDialogAnswer answer;
    answer.result = platform::DateDialogResult::kOk;
    answer.selection = platform::CalendarDate{2026, 12, 24};
    return answer;
  });
  int replay = 0;
  for (const RecordedSession& session : kSessions) {
    SCOPED_TRACE(session.name);
    // As the shell does: the recording starts before the reply the first
    // frame asked for has come in.
    OpenAppFromConfig(config.string());
    ASSERT_EQ(FrameShown(), "fMain");
    const fs::path actions = directory_ / ("session" + std::to_string(replay) + ".actions");
    std::string error;
    std::unique_ptr<ActionRecorder> recorder = ActionRecorder::Start(actions.string(), &error);
    ASSERT_NE(recorder, nullptr) << error;
    Idle();  // the event loop runs before the user can act
    session.act();
    SettleEvents();
    Idle();
    recorder.reset();

    const std::string recorded = ReadAll(actions);
    EXPECT_EQ(recorded.find("Loading..."), std::string::npos) << recorded;
    size_t from = 0;
    for (const char* piece : session.recorded) {
      const size_t at = recorded.find(piece, from);
      EXPECT_NE(at, std::string::npos) << "missing, in this order:\n" << piece << "\nin:\n" << recorded;
      if (at != std::string::npos) from = at + std::strlen(piece);
    }
    std::string output;
    EXPECT_EQ(Replay(actions, config, directory_ / ("replay" + std::to_string(replay++)), &output), 0)
        << output << "\n" << recorded;
  }
  platform::SetDateDialogPresenter({});
}

TEST(ActionTextTest, EscapesWhatTheRunnerDecodes) {
  EXPECT_EQ(ActionText("a\\b\nc\td"), "a\\\\b\\nc\\td");
  EXPECT_EQ(ActionText("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(ActionText(" lead"), " lead");
  EXPECT_EQ(ActionText("\x80 5"), "\xE2\x82\xAC 5");  // the euro sign of the Western page
}

// What the recorder writes, the runner reads back as the same bytes, under
// each page: every byte but NUL in one text.
TEST(ActionTextTest, EveryByteComesBackThroughTheRunner) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
  for (platform::CodePage page :
       {platform::CodePage::kWestern, platform::CodePage::kCentralEuropean, platform::CodePage::kCyrillic}) {
    platform::SetDeviceCodePage(page);
    std::string back;
    std::string error;
    ASSERT_TRUE(DecodeTextEscapes(ActionText(every), &back, &error)) << static_cast<int>(page) << ": " << error;
    EXPECT_EQ(back, every) << static_cast<int>(page);
  }
}

}  // namespace
}  // namespace tovrel
