// A started runtime running one small application with two tables, on
// either window system: the no-windows base (the tables keep everything in
// their records and cells) or the Qt toolkit offscreen (real grid windows).
// Tests drive the tables from the application's script, as applications do.
#pragma once

#include <string>
#include <string_view>

#include "forms/component_table.h"
#include "platform/qt/qt_window_system.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "tests/runtime/host_app_fixture.h"

namespace tovrel::testing {

// tOrders: five columns (one hidden, one link, one without a heading), 25
// rows, 5 shown; tSmall: one column, three rows, all shown, its window 11
// pixels taller than they need. Every event
// appends "<kind>:<event source>;" to `log`.
inline constexpr char kGridApp[] = R"(<?xml version="1.0"?>
<app name="Grid" initTasklist="init">
<frame name="fMain" title="Grid" msg="Ready">
<property name="layout"><layout layoutType="GridBag"/></property>
<table name="tOrders" visibleRowCount="5" visibleColumnCount="3">
<textCellEditor name="cNo" colTitle="No" columns="4"/>
<textCellEditor name="cHidden" colTitle="Hidden" columns="5" isVisible="false"/>
<textCellEditor name="cItem" colTitle="Item" columns="8"/>
<hyperlinkCellEditor name="cOpen" colTitle="Open" columns="5"><ActionEvent taskNames="Opened"/></hyperlinkCellEditor>
<textCellEditor name="cNote" columns="6"/>
<ListSelectionEvent taskNames="Picked"/>
<ColumnSelectionEvent taskNames="Headed"/>
<gbc gridX="0" gridY="0"/>
</table>
<table name="tSmall" initialRowCount="3" visibleRowCount="3">
<textCellEditor name="sA" columns="5"/>
<gbc gridX="0" gridY="1" iPadY="11"/>
</table>
</frame>
<frame name="fOther" title="Other">
<property name="layout"><layout layoutType="GridBag"/></property>
<label name="lOther" text="Other"><gbc gridX="0" gridY="0"/></label>
</frame>
<script><![CDATA[
var log = "";
function init() {}
function Picked() { log += "L:" + sys.GetEventSourceName() + ";"; }
function Headed() { log += "C:" + sys.GetEventSourceName() + ";"; }
function Opened() { log += "A:" + sys.GetEventSourceName() + ";"; }
]]></script>
</app>)";

// The runtime and window system of the host-application fixture, running
// kGridApp (or another text) as application "Grid".
class TableAppTest : public HostAppTest {
 protected:
  void TearDown() override {
    SetCellStoreCeiling(0);
    HostAppTest::TearDown();
  }

  // Parses and invokes text as application "Grid" and shows fMain.
  void Run(std::string_view text = kGridApp) {
    DomNode* document = nullptr;
    ASSERT_EQ(ParseApplication("Grid", text, &document), 0);
    ASSERT_EQ(InvokeApplication(document, "Grid"), 0);
    Show("fMain");
  }

  void Show(std::string_view frame) {
    if (OnQt()) {
      Eval(std::string(frame) + ".SetVisible(true)");
      QApplication::processEvents();
    } else {
      SetCurrentFrame(Element(frame));
    }
  }

  // Runs code in the application's scope and gives its value as text.
  static std::string Eval(std::string_view code) {
    std::string result;
    EXPECT_TRUE(EvaluateText("Grid", code, &result)) << code;
    return result;
  }

  static DomNode* Element(std::string_view name) { return FindElementByName(FindDocument("Grid"), name); }

  // The table's record (made current).
  static const GridData& Record(std::string_view table) {
    const GridData* record = LoadGridData(Element(table));
    EXPECT_NE(record, nullptr) << table;
    static GridData none;
    return record ? *record : none;
  }

  // Cell text as the script reads it.
  static std::string Cell(std::string_view table, int row, int column) {
    return Eval(std::string(table) + ".GetCellData(" + std::to_string(row) + "," + std::to_string(column) + ")");
  }

  static platform::WindowHandle Window(std::string_view table) { return FindComponentWindow(Element(table)); }
  static QWidget* Widget(std::string_view table) {
    platform::QtWindowSystem* qt = platform::QtWindows();
    return qt ? qt->WidgetOf(Window(table)) : nullptr;
  }
};

}  // namespace tovrel::testing
