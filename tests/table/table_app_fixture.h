// A started reader running one small application with two tables, on
// either window system: the no-windows base (the tables keep everything in
// their records and cells) or the Qt toolkit offscreen (real grid windows).
// Tests drive the tables from the application's script, as applications do.
#pragma once

#include <string>
#include <string_view>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "tests/runtime/app_fixture.h"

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

// The reader of the application fixture running kGridApp (or another
// text) as application "Grid".
class TableAppTest : public BackendAppTest {
 protected:
  TableAppTest() : BackendAppTest("Grid") {}

  // Parses and invokes text as application "Grid" and shows fMain.
  void Run(std::string_view text = kGridApp) {
    RunApp(text);
    ShowFrame("fMain");
  }

  // The table's record (made current).
  const GridData& Record(std::string_view table) const {
    const GridData* record = LoadGridData(Element(table));
    EXPECT_NE(record, nullptr) << table;
    static GridData none;
    return record ? *record : none;
  }

  // Cell text as the script reads it.
  std::string Cell(std::string_view table, int row, int column) const {
    return Eval(std::string(table) + ".GetCellData(" + std::to_string(row) + "," + std::to_string(column) + ")");
  }

  platform::WindowHandle Window(std::string_view table) const { return FindComponentWindow(Element(table)); }
};

}  // namespace tovrel::testing
