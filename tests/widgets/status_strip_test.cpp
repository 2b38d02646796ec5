/*
 * Compares screen grabs of the status strip to tell its stored message, which every repaint brings
 * back, from transient text, which is drawn at once and lost on the next repaint. Each test gets
 * its own window system, top window and strip, taken down in reverse order. Grabs are compared
 * with each other or with plain white, so no reference pictures are needed.
 */
#include <gtest/gtest.h>

#include <QScreen>

#include <string>

#include "platform/qt/qt_window_system.h"
#include "tests/platform/qt_app.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

class StatusStripTest : public ::testing::Test {
 protected:
  // Runs before SetUp, because Qt needs its application object before the first widget.
  StatusStripTest() { testing::TestApp(); }
  void SetUp() override {
    system_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    top_ = std::make_unique<QWidget>();
    top_->resize(300, 60);
    top_->show();
    strip_ = CreateStatusStrip(system_->Adopt(top_.get()), {10, 20, 240, 20});
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    ReleaseStatusStrip();
    top_.reset();
    system_.reset();
  }
  // What is on the screen now, without giving the strip a chance to repaint.
  QImage Shown() {
    QImage screen = top_->screen()->grabWindow(top_->winId()).toImage();
    // The rectangle repeats the one given to CreateStatusStrip, and the format is that of Blank,
    // so comparisons depend on colours alone.
    return screen.copy(10, 20, 240, 20).convertToFormat(QImage::Format_RGB32);
  }
  static QImage Blank() {
    QImage blank(240, 20, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
  }

  std::unique_ptr<platform::QtWindowSystem> system_;
  std::unique_ptr<QWidget> top_;
  platform::WindowHandle strip_ = nullptr;
};

TEST_F(StatusStripTest, TransientTextShowsAtOnceAndTheStoredOneReturnsOnRepaint) {
  ASSERT_TRUE(system_->IsWindow(strip_));
  EXPECT_EQ(GetStatusWindow(), strip_);
  EXPECT_STREQ(GetStoredStatusMessage(), "");
  EXPECT_EQ(Shown(), Blank());

  SetStatusMessage("Ready");
  QImage ready = Shown();
  EXPECT_NE(ready, Blank());

  DrawStatusText("Processing event...");
  QImage progress = Shown();
  EXPECT_NE(progress, ready);
  EXPECT_NE(progress, Blank());

  // Covering and uncovering: any repaint brings back the stored message.
  top_->repaint();
  EXPECT_EQ(Shown(), ready);

  DrawStatusText(nullptr);
  EXPECT_EQ(Shown(), Blank());
  SetStatusMessage("Processing event...");
  EXPECT_EQ(Shown(), progress);

  SetStatusMessage(nullptr);
  EXPECT_EQ(Shown(), Blank());
  top_->repaint();
  EXPECT_EQ(Shown(), Blank());
}

TEST_F(StatusStripTest, StoredAmpersandIsShownWhileATransientOneMarksAMnemonic) {
  SetStatusMessage("Save & quit");
  QImage stored = Shown();
  DrawStatusText("Save & quit");
  QImage marked = Shown();
  // The stored text had its ampersand doubled, so it matches the transient "Save && quit" below,
  // not this one.
  EXPECT_NE(marked, stored);
  DrawStatusText("Save && quit");
  EXPECT_EQ(Shown(), stored);
}

}  // namespace
}  // namespace tovrel
