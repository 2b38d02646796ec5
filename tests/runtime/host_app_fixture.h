// A started reader running one small application, "Shop", on either window
// system: the no-windows base (controls keep their state in their elements
// only) or the Qt toolkit offscreen (real widgets hold it while shown).
// Host replies are tested from the application's script and read back
// through its element objects, so one test body serves both systems.
#pragma once

#include <string>
#include <string_view>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "tests/runtime/app_fixture.h"
#include "widgets/status_strip.h"

namespace tovrel::testing {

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

class HostAppTest : public BackendAppTest {
 protected:
  HostAppTest() : BackendAppTest("Shop") {}

  // Parses and invokes the application, then shows fMain.
  void RunShop() {
    RunApp(kShopApp);
    ShowFrame("fMain");
    if (OnQt()) {
      ASSERT_NE(FindComponentWindow(Element("tfName")), nullptr);
    }
    ASSERT_EQ(GetCurrentFrame(), Element("fMain"));
    platform::ClearRecordedMessages();
  }

  // sys.ProcessInstructions(reply), the reply passed as a string literal.
  void Process(std::string_view reply) const {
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
  std::string Items(std::string_view combo) const {
    std::string items;
    for (DomNode* item = FindChild(Element(combo), "listItem"); item != nullptr;
         item = FindNextSiblingByName(item, "listItem")) {
      if (DomNode* text = FindAttribute(item, "text"); text != nullptr) items += text->textView();
      items += ';';
    }
    return items;
  }
};

}  // namespace tovrel::testing
