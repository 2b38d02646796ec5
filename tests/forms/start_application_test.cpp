// The start application's frame lays out exactly as the grid algorithm
// gives it, worked out by hand for two character cells.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_windows.h"
#include "forms/container_layout.h"
#include "forms/frame.h"

namespace tovrel {
namespace {

using testing::FormsFixture;

std::string ReadStartApplication() {
  std::ifstream in(std::string(TOVREL_SOURCE_DIR) + "/resources/ApplicationMenu.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Expected {
  const char* path;  // element names from the frame down, "/"-separated
  ComponentBounds bounds;
};

// The first child element called name below node (names repeat at other levels).
DomNode* Below(DomNode* node, const char* name) {
  for (DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
    std::string value;
    if (child->kind == NodeKind::kElement && GetAttribute(child, "name", value, 35) == kOk && value == name) {
      return child;
    }
  }
  return nullptr;
}

DomNode* AtPath(DomNode* frame, const char* path) {
  DomNode* node = frame;
  std::string rest(path);
  size_t start = 0;
  while (node != nullptr && start <= rest.size()) {
    size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    node = Below(node, part.c_str());
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return node;
}

void CheckLayout(int cellWidth, int cellHeight, const std::vector<Expected>& expected) {
  FormsFixture f;
  f.fake.cellWidth = cellWidth;
  f.fake.cellHeight = cellHeight;
  std::string text = ReadStartApplication();
  ASSERT_FALSE(text.empty());
  DomNode* root = f.Parse(text.c_str());
  DomNode* frame = FindElementByName(root, "fMenu");
  ASSERT_NE(frame, nullptr);
  SetFrameVisible(frame, Visibility::kShown);
  for (const Expected& e : expected) {
    DomNode* node = AtPath(frame, e.path);
    ASSERT_NE(node, nullptr) << e.path;
    ComponentBounds bounds;
    ASSERT_EQ(LoadBounds(node, &bounds), kOk) << e.path;
    EXPECT_EQ(bounds, e.bounds) << e.path << " with a " << cellWidth << "x" << cellHeight << " cell";
    platform::WindowHandle window = FindComponentWindow(node);
    ASSERT_NE(window, nullptr) << e.path;
    platform::Rect rect{bounds.x, bounds.y, bounds.width, bounds.height};
    if (std::strcmp(e.path, "panel0/panel1/cApps") == 0) rect.height += 250;
    EXPECT_EQ(f.fake.At(window).bounds, rect) << e.path;
  }
}

// How the numbers come about, for a cell of w by h (all texts are w per
// character in the test's font):
// - inner panel0: one column as wide as the text area (32 w); rows 0 (unused),
//   h + 6, 3 (h + 1) + 6, h + 6.
// - panel1: three buttons of 6 w + 6; the 3-column label (22 w + 2) and combo
//   box (20 w + 22) add what they lack to the last column.
// - outer panel0: one column as wide as the welcome text (37 w + 2).
// - the frame centres outer panel0 (anchor 10, no weights) in 240 x 260; a
//   grid wider than that starts at 0.
TEST(StartApplication, LayoutForTheFallbackCell) {
  // w 6, h 13: welcome 224 x 19, inner panel0 192 x 86, panel1 142 x 58
  // (columns 42, 42, 58; rows 19, 20, 19); outer 224 x 163.
  CheckLayout(6, 13,
              {
                  {"panel0", {8, 48, 224, 163}},
                  {"panel0/label0", {0, 0, 224, 19}},
                  {"panel0/panel0", {0, 19, 192, 86}},
                  {"panel0/panel0/label0", {0, 0, 68, 19}},
                  {"panel0/panel0/tfURL", {0, 19, 192, 48}},
                  {"panel0/panel0/bLoad", {0, 67, 42, 19}},
                  {"panel0/panel1", {0, 105, 142, 58}},
                  {"panel0/panel1/label1", {0, 0, 134, 19}},
                  {"panel0/panel1/cApps", {0, 19, 142, 20}},
                  {"panel0/panel1/bRun", {0, 39, 42, 19}},
                  {"panel0/panel1/bDelete", {42, 39, 42, 19}},
                  {"panel0/panel1/bUpdate", {84, 39, 42, 19}},
              });
}

TEST(StartApplication, LayoutForALargerCell) {
  // w 7, h 15: welcome 261 x 21 (wider than the content area), inner panel0
  // 224 x 96, panel1 162 x 64 (columns 48, 48, 66; rows 21, 22, 21);
  // outer 261 x 181, so x 0 and y (260 - 181) / 2.
  CheckLayout(7, 15,
              {
                  {"panel0", {0, 39, 261, 181}},
                  {"panel0/label0", {0, 0, 261, 21}},
                  {"panel0/panel0", {0, 21, 224, 96}},
                  {"panel0/panel0/label0", {0, 0, 79, 21}},
                  {"panel0/panel0/tfURL", {0, 21, 224, 54}},
                  {"panel0/panel0/bLoad", {0, 75, 48, 21}},
                  {"panel0/panel1", {0, 117, 162, 64}},
                  {"panel0/panel1/label1", {0, 0, 156, 21}},
                  {"panel0/panel1/cApps", {0, 21, 162, 22}},
                  {"panel0/panel1/bRun", {0, 43, 48, 21}},
                  {"panel0/panel1/bDelete", {48, 43, 48, 21}},
                  {"panel0/panel1/bUpdate", {96, 43, 48, 21}},
              });
}

}  // namespace
}  // namespace tovrel
