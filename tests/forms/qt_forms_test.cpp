// Frames on the real toolkit (offscreen): windows where the layout puts them,
// Tab through the controls in creation order, Enter per text kind.
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"
#include "forms/frame.h"
#include "platform/qt/qt_window_system.h"
#include "tests/platform/content_window.h"
#include "tests/platform/qt_app.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

class QtFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestApp();
    windows_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    content_ = testing::ShowContentWindow(*windows_);
    SetFormsContentWindow(content_);
  }
  // The frame's windows go before the toolkit; the test's Reader puts the rest back.
  void TearDown() override {
    HideShownFrame();
    windows_->DestroyWindow(content_);
    windows_.reset();
  }

  DomNode* Show(std::string text, const char* frameName) {
    DomNode* root = nullptr;
    ParseResult result;
    EXPECT_EQ(ParseDocument("qt", text.data(), &root, &result), kParseOk);
    DomNode* frame = FindElementByName(root, frameName);
    SetFrameVisible(frame, Visibility::kShown);
    QApplication::processEvents();
    return root;
  }
  QWidget* Widget(DomNode* root, const char* name) {
    return windows_->WidgetOf(FindComponentWindow(FindElementByName(root, name)));
  }
  std::string FocusName() {
    DomNode* node = FindComponentNode(windows_->GetFocus());
    std::string name;
    GetAttribute(node, "name", name, 35);
    return name;
  }

  std::unique_ptr<platform::QtWindowSystem> windows_;
  platform::WindowHandle content_ = nullptr;
};

std::string SourceText(const std::string& path) {
  std::ifstream in(std::string(TOVREL_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string StartApplicationText() {
  std::ifstream in(std::string(TOVREL_SOURCE_DIR) + "/resources/ApplicationMenu.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(QtFormsTest, StartApplicationWidgetsSitWhereTheLayoutPutThem) {
  DomNode* root = Show(StartApplicationText(), "fMenu");
  int checked = 0;
  for (uint32_t i = 0; i < GetComponentTable().count; ++i) {
    const Component& entry = GetComponentTable().entries[i];
    ComponentBounds bounds;
    if (LoadBounds(entry.node, &bounds) != kOk) continue;  // a border's entry
    QWidget* widget = windows_->WidgetOf(entry.window);
    ASSERT_NE(widget, nullptr);
    if (qobject_cast<QComboBox*>(widget)) continue;  // keeps room for its list
    EXPECT_EQ(widget->geometry(), QRect(bounds.x, bounds.y, bounds.width, bounds.height)) << i;
    ++checked;
  }
  EXPECT_EQ(checked, 11);
  // Every window is a descendant of the content window.
  EXPECT_TRUE(windows_->WidgetOf(content_)->isAncestorOf(Widget(root, "bUpdate")));
}

TEST_F(QtFormsTest, TabMovesThroughTheControlsInCreationOrder) {
  DomNode* root = Show(StartApplicationText(), "fMenu");
  Widget(root, "tfURL")->setFocus();
  QApplication::processEvents();
  std::vector<std::string> visited{FocusName()};
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(FocusName());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"tfURL", "bLoad", "cApps", "bRun", "bDelete", "bUpdate", "tfURL"}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(FocusName(), "bUpdate");
}

TEST_F(QtFormsTest, EnterRunsATextAreaEventOrBreaksTheLineAndDoesNothingElsewhere) {
  std::vector<std::string> dispatched;
  // The runtime's dispatcher runs the element's ActionEvent; this stand-in
  // answers whether the element has one.
  platform::Events().onReturnHandled = [&](platform::WindowHandle window) {
    DomNode* node = FindComponentNode(window);
    std::string name;
    GetAttribute(node, "name", name, 35);
    dispatched.push_back(name);
    return FindChild(node, "ActionEvent") != nullptr;
  };
  DomNode* root = Show(R"(<app><frame name="f">
      <textarea name="withEvent"><gbc gridY="0"/><ActionEvent taskNames="Go"/></textarea>
      <textarea name="plain"><gbc gridY="1"/></textarea>
      <textfield name="field"><gbc gridY="2"/><ActionEvent taskNames="Go"/></textfield>
    </frame></app>)",
                       "f");
  struct Case {
    const char* name;
    const char* typed;
    const char* text;
    size_t dispatches;
  };
  const Case cases[] = {
      {"withEvent", "ab", "ab", 1},
      {"plain", "ab", "ab\r\n", 2},
      {"field", "ab", "ab", 2},
  };
  for (const Case& c : cases) {
    QWidget* widget = Widget(root, c.name);
    widget->setFocus();
    QTest::keyClicks(widget, c.typed);
    QTest::keyClick(widget, Qt::Key_Return);
    std::string text = windows_->GetWindowText(FindComponentWindow(FindElementByName(root, c.name)));
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(dispatched.size(), c.dispatches) << c.name;
  }
}

// Dark pixels of a picture.
int Ink(const QImage& picture) {
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 128;
  }
  return dark;
}

// The Orders sample's date field shows a whole chosen date: the field
// holding it has as many more dark pixels than the empty field as the date
// has when drawn on its own in the field's face; a digit cut at either end,
// or scrolled out of sight, has fewer.
TEST_F(QtFormsTest, TheOrdersDateFieldShowsAWholeDate) {
  DomNode* root = Show(SourceText("samples/orders/Orders.xml"), "fOrder");
  platform::WindowHandle field = FindComponentWindow(FindElementByName(root, "tfDelivery"));
  ASSERT_NE(field, nullptr);
  QWidget* widget = windows_->WidgetOf(field);
  auto shown = [&](const char* text) {
    windows_->SetWindowText(field, text);
    QApplication::processEvents();
    return testing::Render(widget);
  };
  const QString date = QStringLiteral("12/24/2026");
  const QFontMetrics metrics(widget->font());
  QImage alone(metrics.horizontalAdvance(date) + 8, metrics.height() + 4, QImage::Format_RGB32);
  alone.fill(Qt::white);
  {
    QPainter painter(&alone);
    painter.setFont(widget->font());
    painter.setPen(Qt::black);
    painter.drawText(4, 2 + metrics.ascent(), date);
  }
  ASSERT_GT(Ink(alone), 0);
  const int empty = Ink(shown(""));
  EXPECT_EQ(Ink(shown("12/24/2026")) - empty, Ink(alone));
}

}  // namespace
}  // namespace tovrel
