// A started reader on the Qt toolkit offscreen, running one small
// application given as text, so that images and links are driven from script
// the way applications drive them and read back from their real windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "tests/platform/qt_app.h"
#include "tests/runtime/app_fixture.h"

namespace tovrel::testing {

// The bytes of a file of the tests' data folder.
inline std::string MediaFixture(const std::string& name) {
  std::ifstream in(std::string(TOVREL_SOURCE_DIR) + "/tests/media/data/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The colours of tests/media/data/quadrants.gif (100 x 50): its top-left
// 25 x 25 pixels, the rest of its left half, and its right half.
inline constexpr QRgb kCornerRed = qRgb(200, 30, 40);
inline constexpr QRgb kLeftGreen = qRgb(40, 160, 60);
inline constexpr QRgb kRightBlue = qRgb(30, 60, 200);

// bytes as a script string literal, one character per byte.
inline std::string ScriptBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string literal = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    literal += "\\x";
    literal += kHex[byte >> 4];
    literal += kHex[byte & 15];
  }
  return literal + "\"";
}

// The reader of the application fixture on the Qt toolkit, running
// application "Media".
class MediaAppTest : public AppTest {
 protected:
  MediaAppTest() : AppTest(std::string(kAppName)) {}

  void SetUp() override {
    StartReader({.backend = Backend::kQt});
    qt_ = platform::QtWindows();
  }

  // Parses the application named appName, gives its configuration the
  // media root (when not empty) and invokes it.
  void Run(std::string_view text, std::string_view mediaRoot = {}) { RunApp(text, mediaRoot); }

  // The element's window, or null when its frame is not shown.
  QWidget* Widget(std::string_view name) const { return qt_->WidgetOf(FindComponentWindow(Element(name))); }

  // What the element's window shows now.
  QImage Picture(std::string_view name) const {
    QWidget* widget = Widget(name);
    return widget ? Render(widget) : QImage();
  }

  static constexpr std::string_view kAppName = "Media";
  platform::QtWindowSystem* qt_ = nullptr;
};

}  // namespace tovrel::testing
