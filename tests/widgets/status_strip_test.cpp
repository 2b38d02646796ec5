#include <gtest/gtest.h>

#include <QScreen>

#include <string>

#include "platform/qt/qt_window_system.h"
#include "tests/platform/qt_app.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

TEST(StatusMessageTest, StoredTextIsPreparedForDrawing) {
  platform::SetWindowSystem(nullptr);
  ReleaseStatusStrip();
  const std::string longText(200, 'x');
  const std::string almostFull = std::string(126, 'y') + "&";
  const std::string fitsTwice = std::string(125, 'z') + "&";
  struct Case {
    const char* name;
    const char* text;
    std::string stored;
  };
  const Case cases[] = {
      {"ampersand doubled", "Save & quit", "Save && quit"},
      {"every ampersand", "&a&&", "&&a&&&&"},
      {"cut to 127", longText.c_str(), std::string(127, 'x')},
      {"final ampersand without room stays single", almostFull.c_str(), almostFull},
      {"final ampersand with room is doubled", fitsTwice.c_str(), fitsTwice + "&"},
      {"empty", "", ""},
      {"none clears", nullptr, ""},
  };
  for (const Case& c : cases) {
    SetStatusMessage("previous");
    SetStatusMessage(c.text);
    EXPECT_EQ(GetStoredStatusMessage(), c.stored) << c.name;
  }
  // Transient texts never touch the stored message.
  SetStatusMessage("kept");
  DrawStatusText("Processing event...");
  EXPECT_STREQ(GetStoredStatusMessage(), "kept");
}

class StatusStripTest : public ::testing::Test {
 protected:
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
  EXPECT_NE(marked, stored);
  DrawStatusText("Save && quit");
  EXPECT_EQ(Shown(), stored);
}

}  // namespace
}  // namespace tovrel
