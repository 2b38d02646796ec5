// What the screen shows behind a box a script opens: the frame the same call
// has just shown, every control painted, at one times and zoomed.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "forms/component_table.h"
#include "platform/message_box.h"
#include "platform/qt/message_presenter.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/app_manager.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "shell/headless_session.h"
#include "shell/host_catalog.h"
#include "shell/screen_state.h"
#include "shell/shell_windows.h"
#include "tests/platform/qt_app.h"
#include "tests/shell/shell_fixture.h"

namespace tovrel {
namespace {

using testing::Control;
namespace fs = std::filesystem;

// How many ticks of the closing timer a box stays open: time for the event
// loop inside it to deliver whatever paints are due.
constexpr int kTicksOpen = 5;
constexpr int kTickMs = 20;

struct Backdrop {
  QString boxText;
  QImage screen;  // the device's top window as the screen holds it
};

// The part of the screen picture where widget lies, back at one times.
QImage OnScreen(const QImage& screen, QWidget* widget, int zoom) {
  const QRect at(widget->mapTo(GetDeviceWindow(), QPoint(0, 0)) * zoom, widget->size() * zoom);
  QImage part = screen.copy(at).convertToFormat(QImage::Format_RGB32);
  return zoom == 1 ? part : part.scaled(widget->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool IsOneColour(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    }
  }
  return true;
}

class BoxBackdropTest : public testing::ShellAppTest, public ::testing::WithParamInterface<int> {
 protected:
  BoxBackdropTest() : ShellAppTest("Blank") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartShell(RunMode::kWindowed, [] { SetDeviceZoom(GetParam()); }));
    config_ = directory_ / "blank.cfg";
    std::ofstream(config_) << "appname=Blank\nAppRootDir=" TOVREL_SOURCE_DIR "/tests/shell/apps\n";
    platform::InstallMessagePresenter(platform::BoxPresentation::kDialog, GetDeviceTopWindow());
    closer_.setInterval(kTickMs);
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      if (++ticks_ < kTicksOpen) return;
      ticks_ = 0;
      QWidget* top = GetDeviceTopWindow();
      seen_.push_back({box->text(), top->screen()->grabWindow(top->winId()).toImage()});
      box->close();
    });
    closer_.start();
    OpenAppFromConfig(config_.string());
    SettleEvents();
  }
  void TearDown() override {
    closer_.stop();
    StopReader();
  }

  // Each control of the frame is on the screen as it paints itself.
  void ExpectFramePainted(const Backdrop& backdrop) {
    const int zoom = GetParam();
    SCOPED_TRACE(backdrop.boxText.toStdString());
    ASSERT_FALSE(backdrop.screen.isNull());
    QWidget* label = Control("lA");
    ASSERT_NE(label, nullptr);
    const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(OnScreen(backdrop.screen, label, zoom), drawn) << "the label is not on the screen";
    for (const char* name : {"tfA", "bA"}) {
      QWidget* control = Control(name);
      ASSERT_NE(control, nullptr) << name;
      EXPECT_FALSE(IsOneColour(OnScreen(backdrop.screen, control, zoom))) << name << " is not on the screen";
    }
  }

  fs::path config_;
  QTimer closer_;
  int ticks_ = 0;
  std::vector<Backdrop> seen_;
};

TEST_P(BoxBackdropTest, TheFrameShownInTheSameCallIsPaintedBehindItsBox) {
  // init shows the frame and opens a box before it returns; Go hides the
  // frame, shows it again with new windows and opens another.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].boxText, QStringLiteral("At init"));
  ExpectFramePainted(seen_[0]);

  QWidget* go = Control("bA");
  ASSERT_NE(go, nullptr);
  QTest::mouseClick(go, Qt::LeftButton);
  SettleEvents();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].boxText, QStringLiteral("After reshow"));
  ExpectFramePainted(seen_[1]);
}

INSTANTIATE_TEST_SUITE_P(Zooms, BoxBackdropTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace tovrel
