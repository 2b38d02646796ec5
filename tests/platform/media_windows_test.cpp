// The image and link windows on the toolkit offscreen, read back as pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/image_window.h"
#include "platform/qt/link_window.h"
#include "platform/qt/qt_window_system.h"
#include "tests/platform/qt_app.h"

namespace tovrel::platform {
namespace {

// The background in all the pixel checks. Ink and InkColours compare exactly, so even a slightly
// tinted pixel counts as ink.
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kCornerRed = qRgb(200, 30, 40);

// Read as binary, so no byte is changed on the way. A file that cannot be opened gives an empty
// string here, not an error.
std::string GifFixture() {
  std::ifstream in(std::string(TOVREL_SOURCE_DIR) + "/tests/media/data/quadrants.gif", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The rectangle holding every pixel that is not white; empty when none.
QRect Ink(const QImage& image) {
  // Starts as a null rectangle, which adds nothing when united with another, so the first pixel
  // found sets the bounds. An all-white image returns it unchanged, and isEmpty() is then true.
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != kWhite) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

// The colours other than white that the image holds.
std::set<QRgb> InkColours(const QImage& image) {
  // A test that expects exactly one colour thereby also demands that no edge pixel is blended with
  // the background.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != kWhite) colours.insert(image.pixel(x, y));
    }
  }
  return colours;
}

// Gives each test its own window system with a shown parent panel, and collects the commands that
// controls send in commands_. Windows made by Create are children of that panel, so tests need not
// destroy them one by one.
class MediaWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestApp();
    windows_ = std::make_unique<QtWindowSystem>(DesktopAccess::kRecordOnly);
    CreateParams params;
    params.windowClass = WindowClass::kPanel;
    params.bounds = {0, 0, 240, 280};
    params.style = kStyleVisible;
    parent_ = windows_->CreateWindow(params);
    windows_->WidgetOf(parent_)->show();
    Events().onCommand = [this](WindowHandle control, int code) { commands_.push_back({control, code}); };
  }
  void TearDown() override {
    // The handler captures this fixture, so it is removed first and nothing sent during the
    // teardown can reach it. The parent goes next, while the window system that made it still
    // exists.
    Events().onCommand = nullptr;
    windows_->DestroyWindow(parent_);
    windows_.reset();
  }

  WindowHandle Create(WindowClass windowClass, Rect bounds, const std::string& text = {}) {
    CreateParams params;
    params.windowClass = windowClass;
    params.parent = parent_;
    params.bounds = bounds;
    params.style = kStyleVisible;
    params.text = text;
    return windows_->CreateWindow(params);
  }
  QWidget* Widget(WindowHandle window) { return windows_->WidgetOf(window); }
  void Mouse(WindowHandle window, QEvent::Type type, QPoint at) {
    QWidget* widget = Widget(window);
    // Qt reports the buttons still down after the event, so a release has none while a press or a
    // move has the left one.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    // Sent straight to the widget, so a point outside it, such as x = 200 on a link 80 wide, still
    // arrives as it would during a drag.
    QApplication::sendEvent(widget, &event);
  }

  std::unique_ptr<QtWindowSystem> windows_;
  WindowHandle parent_ = nullptr;
  std::vector<std::pair<WindowHandle, int>> commands_;
};

TEST_F(MediaWindowsTest, APictureShowsAtItsNaturalSizeFromTheTopLeftCorner) {
  const std::string gif = GifFixture();
  WindowHandle small = Create(WindowClass::kImage, {0, 0, 25, 25});
  int width = 0;
  int height = 0;
  ASSERT_TRUE(windows_->LoadWindowPicture(small, gif.data(), gif.size(), &width, &height));
  EXPECT_EQ(QSize(width, height), QSize(100, 50));
  QImage shown = testing::Render(Widget(small));
  // The picture is 100 x 50, but a window of 25 x 25 must show only its corner. A picture scaled
  // down to fit would bring in the colours of the other parts.
  EXPECT_EQ(InkColours(shown), std::set<QRgb>{kCornerRed}) << "only the top-left 25 x 25 pixels show";
  EXPECT_EQ(Ink(shown), QRect(0, 0, 25, 25));

  WindowHandle large = Create(WindowClass::kImage, {30, 0, 120, 70});
  ASSERT_TRUE(windows_->LoadWindowPicture(large, gif.data(), gif.size(), &width, &height));
  // The window is 20 pixels wider and 10 higher than the picture, and the ink must not grow into
  // that margin.
  EXPECT_EQ(Ink(testing::Render(Widget(large))), QRect(0, 0, 100, 50)) << "white around the right and bottom";
}

TEST_F(MediaWindowsTest, BytesThatDoNotDecodeReplaceThePictureWithNone) {
  const std::string gif = GifFixture();
  WindowHandle image = Create(WindowClass::kImage, {0, 0, 100, 50});
  int width = 0;
  int height = 0;
  ASSERT_TRUE(windows_->LoadWindowPicture(image, gif.data(), gif.size(), &width, &height));
  // Only the six-byte signature of a GIF, with no size or image after it, so decoding has to fail.
  // The picture loaded before must go as well, and must not stay on show.
  EXPECT_FALSE(windows_->LoadWindowPicture(image, "GIF89a", 6, &width, &height));
  EXPECT_EQ(QSize(width, height), QSize(100, 50)) << "the outputs are left as they were";
  EXPECT_FALSE(windows_->GetWindowPictureSize(image, &width, &height));
  EXPECT_TRUE(Ink(testing::Render(Widget(image))).isEmpty());
  windows_->ReleaseWindowPicture(image);
  // Releasing a window that has no picture any more must do no harm.
  windows_->ReleaseWindowPicture(image);
  EXPECT_FALSE(windows_->GetWindowPictureSize(image, &width, &height));
}

TEST_F(MediaWindowsTest, ALinkIsUnderlinedBlueTextAndRedWhilePressed) {
  WindowHandle link = Create(WindowClass::kLink, {0, 0, 80, 19}, "Orders");
  QImage shown = testing::Render(Widget(link));
  EXPECT_EQ(InkColours(shown), std::set<QRgb>{kLinkColor});
  // The underline: one row of ink as wide as the text.
  QRect ink = Ink(shown);
  int fullRows = 0;
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    int run = 0;
    // Adds 1 for each inked pixel. Rows through the letters have gaps between them, so only the
    // underline is expected to fill the whole width.
    for (int x = ink.left(); x <= ink.right(); ++x) run += shown.pixel(x, y) != kWhite;
    fullRows += run == ink.width();
  }
  EXPECT_GE(fullRows, 1);
  EXPECT_EQ(ink.left(), 0) << "drawn from the left edge";
  EXPECT_EQ(Widget(link)->cursor().shape(), Qt::PointingHandCursor);

  Mouse(link, QEvent::MouseButtonPress, {5, 5});
  EXPECT_EQ(InkColours(testing::Render(Widget(link))), std::set<QRgb>{kPressedLinkColor});
  // The link is 80 wide, so the drag leaves it while the button is down. The release there must
  // send no command, yet still end the pressed state and bring the blue back.
  Mouse(link, QEvent::MouseMove, {200, 5});
  Mouse(link, QEvent::MouseButtonRelease, {200, 5});
  EXPECT_TRUE(commands_.empty()) << "released outside the link";
  EXPECT_EQ(InkColours(testing::Render(Widget(link))), std::set<QRgb>{kLinkColor});

  Mouse(link, QEvent::MouseButtonPress, {5, 5});
  Mouse(link, QEvent::MouseButtonRelease, {6, 6});
  // Press and release at different points count as a click as long as both are on the link.
  // Exactly one command also shows that the abandoned press sent nothing late.
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0], std::make_pair(link, kCommandClicked));
}

TEST_F(MediaWindowsTest, HoverFollowsEnterAndLeaveWithoutHoldingTheMouse) {
  WindowHandle handle = Create(WindowClass::kLink, {0, 0, 80, 19}, "Orders");
  auto* link = dynamic_cast<LinkWindow*>(Widget(handle));
  ASSERT_NE(link, nullptr);
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)));
  QApplication::sendEvent(link, &enter);
  EXPECT_TRUE(link->Hover());
  // Hover has to follow the enter and leave events alone; a link that grabbed the mouse would keep
  // it from other windows.
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_FALSE(link->Hover());
  Mouse(handle, QEvent::MouseButtonRelease, {3, 3});
  EXPECT_TRUE(commands_.empty()) << "a release without a press on the link";
}

// The same text drawn as plain text in the link's font and colour.
QImage PlainText(QSize size, const QString& text) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kWhite);
  QPainter painter(&image);
  // The underline has to come with this font, since nothing here draws a line and the result is
  // still compared with the link pixel by pixel.
  painter.setFont(*QtWindows()->GetFont(kLinkFontNumber));
  painter.setPen(QColor(kLinkColor));
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  return image;
}

TEST_F(MediaWindowsTest, AnAmpersandMarksAMnemonicAndTwoShowOne) {
  WindowHandle doubled = Create(WindowClass::kLink, {0, 0, 80, 19}, "R&&D");
  // The whole images are compared, so a second ampersand, a shifted letter or another colour would
  // fail.
  EXPECT_EQ(testing::Render(Widget(doubled)), PlainText({80, 19}, "R&D"));
  WindowHandle marked = Create(WindowClass::kLink, {0, 20, 80, 19}, "&Go");
  // Only the bounds are compared here: they show that the ampersand takes up no room, while the
  // text read back keeps it.
  EXPECT_EQ(Ink(testing::Render(Widget(marked))), Ink(PlainText({80, 19}, "Go")));
  EXPECT_EQ(windows_->GetWindowText(marked), "&Go");
}

TEST_F(MediaWindowsTest, ALongLinkTextStaysOnOneLine) {
  std::string text;
  // 200 characters, far too many for a width of 120, in a window high enough for several lines.
  // Wrapped text would reach further down than one line's height.
  for (int i = 0; i < 40; ++i) text += "word ";
  WindowHandle link = Create(WindowClass::kLink, {0, 0, 120, 80}, text);
  QRect ink = Ink(testing::Render(Widget(link)));
  EXPECT_EQ(ink.right(), 119) << "cut at the window's edge";
  EXPECT_LE(ink.bottom(), QFontMetrics(*QtWindows()->GetFont(kLinkFontNumber)).height() + 1);
}

}  // namespace
}  // namespace tovrel::platform
