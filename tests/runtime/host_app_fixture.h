// A started runtime with one small application running, on either window
// system: the no-windows base (controls keep their state in their elements
// only) or the Qt toolkit offscreen (real widgets hold it while shown).
// Host replies are tested from the application's script and read back
// through its element objects, so one test body serves both systems.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "platform/qt/qt_window_system.h"
#include "platform/window_system.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "shell/host_catalog.h"
#include "tests/platform/content_window.h"
#include "tests/platform/qt_app.h"
#include "widgets/status_strip.h"
#include "widgets/toolkit.h"

namespace tovrel::testing {

enum class Backend { kNoWindows, kQt };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kQt ? "Qt" : "NoWindows";
}

// Two frames and one control of each kind that takes instructions, plus a
// label and a button, which take none.
inline constexpr char kShopApp[] = R"(<?xml version="1.0"?>
<app name="Shop" initTasklist="init">
<frame name="fMain" title="Shop" msg="Ready">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfName" text="old"><gbc gridX="0" gridY="0"/></textfield>
<textarea name="taNotes" rows="3" columns="10"><gbc gridX="0" gridY="1"/></textarea>
<passwordfield name="pfPin"><gbc gridX="0" gridY="2"/></passwordfield>
<checkbox name="cbExpress" label="Express" selected="true"><gbc gridX="0" gridY="3"/></checkbox>
<combobox name="coProduct"><listItem text="Widget"/><listItem text="Gadget"/><gbc gridX="0" gridY="4"/></combobox>
<label name="lTotal" text="Total"><gbc gridX="0" gridY="5"/></label>
<button name="bSend" label="Send"><gbc gridX="0" gridY="6"/></button>
</frame>
<frame name="fDone" title="Done">
<property name="layout"><layout layoutType="GridBag"/></property>
<label name="lThanks" text="Thanks"><gbc gridX="0" gridY="0"/></label>
</frame>
<script><![CDATA[
var calls = 0;
function init() {}
function Called() { calls = calls + 1; sys.MessageBox("called " + calls); }
function Again() { calls = calls + 1; sys.ProcessInstructions("2|01|Util|IN|Shop|Again\n1|0|tfName|DI|done"); }
]]></script>
</app>)";

class HostAppTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    directory_ = std::filesystem::temp_directory_path() / ("tovrel_host_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    SetCacheDirectory(directory_.string());
    if (GetParam() == Backend::kQt) StartToolkit();
    ASSERT_EQ(StartRuntime(HostCatalog()), 0);
    SetDocumentCacheEnabled(false);
    platform::ClearRecordedMessages();
  }

  void TearDown() override {
    ShutdownRuntime();
    if (qt_) {
      qt_->DestroyWindow(content_);
      SetContentWindow(nullptr);
      platform::SetWindowSystem(nullptr);
      qt_.reset();
      ResetCharCellCache();
    }
    SetCurrentFrame(nullptr);
    platform::ClearRecordedMessages();
    std::filesystem::remove_all(directory_);
  }

  // Parses and invokes the application, then shows fMain: on Qt through
  // the script, without windows by making it the current frame (there is
  // no content window to build it in).
  void RunShop() {
    DomNode* document = nullptr;
    ASSERT_EQ(ParseApplication("Shop", kShopApp, &document), 0);
    ASSERT_EQ(InvokeApplication(document, "Shop"), 0);
    if (qt_) {
      Eval("fMain.SetVisible(true)");
      QApplication::processEvents();
      ASSERT_NE(FindComponentWindow(Element("tfName")), nullptr);
    } else {
      SetCurrentFrame(Element("fMain"));
    }
    ASSERT_EQ(GetCurrentFrame(), Element("fMain"));
    platform::ClearRecordedMessages();
  }

  // Runs code in the application's scope and gives its value as text.
  static std::string Eval(std::string_view code) {
    std::string result;
    EXPECT_TRUE(EvaluateText("Shop", code, &result)) << code;
    return result;
  }

  // sys.ProcessInstructions(reply), the reply passed as a string literal.
  static void Process(std::string_view reply) {
    std::string literal = "\"";
    for (char c : reply) {
      if (c == '"' || c == '\\') {
        literal += '\\';
        literal += c;
      } else if (c == '\n') {
        literal += "\\n";
      } else if (c == '\r') {
        literal += "\\r";
      } else if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') {
        static constexpr char kHex[] = "0123456789ABCDEF";
        unsigned char byte = static_cast<unsigned char>(c);
        literal += "\\x";
        literal += kHex[byte >> 4];
        literal += kHex[byte & 15];
      } else {
        literal += c;
      }
    }
    Eval("sys.ProcessInstructions(" + literal + "\")");
  }

  // The texts of a combo box's items, each followed by ";".
  static std::string Items(std::string_view combo) {
    std::string items;
    for (DomNode* item = FindChild(Element(combo), "listItem"); item != nullptr;
         item = FindNextSiblingByName(item, "listItem")) {
      if (DomNode* text = FindAttribute(item, "text"); text != nullptr) items += text->textView();
      items += ';';
    }
    return items;
  }

  static DomNode* Element(std::string_view name) { return FindElementByName(FindDocument("Shop"), name); }

  static std::string Attribute(std::string_view element, std::string_view attribute) {
    std::string value;
    GetAttribute(Element(element), attribute, value, 256);
    return value;
  }

  // Every box shown so far, as "Error #N: text" or "Box: text".
  static std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const auto& record : platform::RecordedMessages()) boxes.push_back(platform::FormatMessageRecord(record));
    return boxes;
  }

  bool OnQt() const { return qt_ != nullptr; }

 private:
  void StartToolkit() {
    TestApp();
    qt_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    content_ = ShowContentWindow(*qt_);
    SetContentWindow(content_);
  }

  std::filesystem::path directory_;
  std::unique_ptr<platform::QtWindowSystem> qt_;
  platform::WindowHandle content_ = nullptr;
};

}  // namespace tovrel::testing
