// A started runtime on the Qt toolkit offscreen, running one small
// application given as text, so that images and links are driven from script
// the way applications drive them and read back from their real windows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "shell/host_catalog.h"
#include "tests/platform/content_window.h"
#include "tests/platform/qt_app.h"
#include "widgets/toolkit.h"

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

class MediaAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = std::filesystem::temp_directory_path() /
                 ("tovrel_media_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                  std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    SetCacheDirectory((directory_ / "store").string());
    TestApp();
    qt_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    content_ = ShowContentWindow(*qt_);
    SetContentWindow(content_);
    ASSERT_EQ(StartRuntime(HostCatalog()), 0);
    SetDocumentCacheEnabled(false);
    platform::ClearRecordedMessages();
  }

  void TearDown() override {
    ShutdownRuntime();
    qt_->DestroyWindow(content_);
    SetContentWindow(nullptr);
    platform::SetWindowSystem(nullptr);
    qt_.reset();
    ResetCharCellCache();
    SetCurrentFrame(nullptr);
    platform::ClearRecordedMessages();
    std::filesystem::remove_all(directory_);
  }

  // Parses the application named appName, gives its configuration the
  // media root (when not empty) and invokes it.
  void Run(std::string_view text, std::string_view mediaRoot = {}) {
    DomNode* document = nullptr;
    ASSERT_EQ(ParseApplication(std::string(kAppName), std::string(text), &document), 0);
    if (!mediaRoot.empty()) SetAttribute(document, "MediaRootDir", std::string(mediaRoot).c_str());
    ASSERT_EQ(InvokeApplication(document, std::string(kAppName)), 0);
  }

  // Runs code in the application's scope and gives its value as text.
  static std::string Eval(std::string_view code) {
    std::string result;
    EXPECT_TRUE(EvaluateText(kAppName, code, &result)) << code;
    return result;
  }

  // Shows a frame through its script object and lets the toolkit settle.
  static void ShowFrame(std::string_view frame) {
    Eval(std::string(frame) + ".SetVisible(true)");
    QApplication::processEvents();
  }

  static DomNode* Element(std::string_view name) { return FindElementByName(FindDocument(kAppName), name); }

  static std::string Attribute(std::string_view element, std::string_view attribute) {
    std::string value;
    GetAttribute(Element(element), attribute, value, 1024);
    return value;
  }

  // The element's window, or null when its frame is not shown.
  QWidget* Widget(std::string_view name) const { return qt_->WidgetOf(FindComponentWindow(Element(name))); }

  // What the element's window shows now.
  QImage Picture(std::string_view name) const {
    QWidget* widget = Widget(name);
    return widget ? Render(widget) : QImage();
  }

  // Every box shown so far, as "Error #N: text" or "Box: text".
  static std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const auto& record : platform::RecordedMessages()) boxes.push_back(platform::FormatMessageRecord(record));
    return boxes;
  }

  // A file of the test's own directory.
  std::string WriteFile(const std::string& name, std::string_view bytes) const {
    std::filesystem::path path = directory_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Directory() const { return directory_.string(); }

  static constexpr std::string_view kAppName = "Media";
  std::unique_ptr<platform::QtWindowSystem> qt_;

 private:
  std::filesystem::path directory_;
  platform::WindowHandle content_ = nullptr;
};

}  // namespace tovrel::testing
