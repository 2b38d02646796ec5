// Tables: filling 2,000 rows of 5 columns from a script against the same
// calls to a host method that does nothing; a repaint and a page down of a
// 100,000-row table against a 100-row one; saving and reloading 100,000
// cells through "seq_data"; the bytes a row of a 1,000,000-row table takes.
// The cell ceiling is raised where the default would refuse the table.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "platform/qt/qt_window_system.h"
#include "runtime/application.h"
#include "runtime/preferences.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "table/table.h"
#include "widgets/toolkit.h"

namespace tovrel {

const HostTable& TableClassTable();

namespace {

constexpr size_t kRaisedCeiling = 512u * 1024 * 1024;

void Nothing(HostCall&) {}
constexpr HostMethod kNopMethods[] = {{"Nop", Nothing, 2, 3}};
constexpr HostTable kNopTable{"nop", HostObjectKind::kSingleton, kNopMethods};

constexpr char kFillApp[] = R"(<?xml version="1.0"?>
<app name="Bench" initTasklist="init">
<frame name="fMain">
<table name="t"><textCellEditor/><textCellEditor/><textCellEditor/><textCellEditor/><textCellEditor/></table>
</frame>
<script><![CDATA[
function init() {}
function fill() { for (var r = 0; r < 2000; r++) t.SetRowText(r, "order " + r + ",customer,2 x Widget,9.00,open"); }
function calls() { for (var r = 0; r < 2000; r++) nop.Nop(r, "order " + r + ",customer,2 x Widget,9.00,open"); }
]]></script>
</app>)";

class ScriptBench {
 public:
  ScriptBench() {
    char pattern[] = "/tmp/tovrel-bench-table-XXXXXX";
    directory_ = mkdtemp(pattern);
    SetCacheDirectory(directory_);
    SetDocumentCacheEnabled(false);
    OpenDocumentHeap();
    static const HostTable* const tables[] = {&PreferenceObjectTable(), &kNopTable, &AppClassTable(),
                                              &TableClassTable()};
    StartScriptEngine(tables);
    ParseApplication("Bench", kFillApp, &document_);
    InvokeApplication(document_, "Bench");
    table_ = FindElementByName(document_, "t");
  }
  ~ScriptBench() {
    ResetTables();
    DeleteAppObject("Bench");
    StopScriptEngine();
    CloseDocumentHeap();
    SetDocumentCacheEnabled(true);
    std::filesystem::remove_all(directory_);
  }
  // The table as it was before the first fill: 25 rows, no texts.
  void FreshTable() {
    ResetTables();
    DeleteNode(FindAttribute(table_, kGridDataAttribute));
    DeleteNode(FindAttribute(table_, kSeqDataAttribute));
  }

 private:
  std::string directory_;
  DomNode* document_ = nullptr;
  DomNode* table_ = nullptr;
};

void BM_FillRowsWithSetRowText(benchmark::State& state) {
  ScriptBench bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.FreshTable();
    state.ResumeTiming();
    benchmark::DoNotOptimize(EvaluateText("Bench", "fill()"));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FillRowsWithSetRowText)->Unit(benchmark::kMillisecond);

void BM_SameCallsToANoOpMethod(benchmark::State& state) {
  ScriptBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateText("Bench", "calls()"));
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SameCallsToANoOpMethod)->Unit(benchmark::kMillisecond);

// A grid window on the offscreen toolkit showing a table of `rows` rows,
// five text columns, every cell filled.
class GridBench {
 public:
  explicit GridBench(uint32_t rows) {
    static int argc = 1;
    static char name[] = "bench_table";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    OpenDocumentHeap();
    SetCellStoreCeiling(kRaisedCeiling);
    qt_ = std::make_unique<platform::QtWindowSystem>(platform::DesktopAccess::kRecordOnly);
    ResetCharCellCache();
    StartTables();
    platform::CreateParams params;
    params.windowClass = platform::WindowClass::kPanel;
    params.bounds = {0, 0, 240, 280};
    params.style = platform::kStyleVisible;
    content_ = qt_->CreateWindow(params);
    qt_->WidgetOf(content_)->show();
    SetFormsContentWindow(content_);

    std::string xml = "<table initialRowCount=\"" + std::to_string(rows) +
                      "\" visibleRowCount=\"10\"><textCellEditor colTitle=\"No\" columns=\"6\"/>"
                      "<textCellEditor colTitle=\"Customer\"/><textCellEditor colTitle=\"Item\"/>"
                      "<hyperlinkCellEditor colTitle=\"Open\" columns=\"4\"/><textCellEditor/></table>";
    DomNode* root = nullptr;
    ParseResult result;
    ParseDocument("grid", xml.data(), &root, &result);
    table_ = FindChild(root, "table");
    for (uint32_t r = 0; r < rows; ++r) {
      SetTableRow(table_, r, std::to_string(r) + ",Customer " + std::to_string(r % 97) + ",2 x Widget,open,note", ',');
    }
    int width = 0;
    int height = 0;
    MeasureTable(table_, &width, &height);
    int id = RegisterComponent(table_);
    CreateTable(content_, id, table_, ComponentBounds{0, 0, width, height});
    window_ = FindComponentWindow(table_);
    widget_ = qt_->WidgetOf(window_);
    picture_ = QImage(widget_->size(), QImage::Format_RGB32);
  }
  ~GridBench() {
    DestroyFrameWindows();
    StopTables();
    qt_->DestroyWindow(content_);
    SetFormsContentWindow(nullptr);
    qt_.reset();
    SetCellStoreCeiling(0);
    CloseDocumentHeap();
  }
  // Paints the whole window, as an expose of it does.
  void Repaint() { widget_->render(&picture_); }
  void Scroll(platform::ScrollRequest request) {
    ScrollGridWindow(window_, platform::ScrollBar::kVertical, request, 0);
  }

 private:
  std::unique_ptr<platform::QtWindowSystem> qt_;
  platform::WindowHandle content_ = nullptr;
  platform::WindowHandle window_ = nullptr;
  QWidget* widget_ = nullptr;
  QImage picture_;
  DomNode* table_ = nullptr;
};

void BM_RepaintGrid(benchmark::State& state) {
  GridBench grid(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) grid.Repaint();
}
BENCHMARK(BM_RepaintGrid)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A page down and its repaint, then a page up and its repaint, so that both
// tables do the same work every time.
void BM_PageDownGrid(benchmark::State& state) {
  GridBench grid(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    grid.Scroll(platform::ScrollRequest::kPageDown);
    grid.Repaint();
    grid.Scroll(platform::ScrollRequest::kPageUp);
    grid.Repaint();
  }
}
BENCHMARK(BM_PageDownGrid)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// 20,000 rows x 5 columns: every cell saved into "seq_data", the store
// released, and the table's cells read back from it.
void BM_SaveAndReloadCells(benchmark::State& state) {
  OpenDocumentHeap();
  SetCellStoreCeiling(kRaisedCeiling);
  DomNode* root = CreateDocument("cells");
  DomNode* table = InsertChild(root, -1, NodeKind::kElement, "table", ValueType::kContainer, 0, nullptr);
  CellStoreCreate(table, 20'000, 5);
  for (uint32_t r = 0; r < 20'000; ++r) {
    for (uint32_t c = 0; c < 5; ++c) {
      std::string text = "cell " + std::to_string(r) + "/" + std::to_string(c);
      CellStoreSet(table, r, c, text.c_str(), text.size());
    }
  }
  for (auto _ : state) {
    CellStoreDestroyAll();
    CellStoreCreate(table, 20'000, 5);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
  state.counters["seq_data_bytes"] = FindAttribute(table, kSeqDataAttribute)->valueSize;
  CellStoreDestroyAll();
  SetCellStoreCeiling(0);
  CloseDocumentHeap();
}
BENCHMARK(BM_SaveAndReloadCells)->Unit(benchmark::kMillisecond);

// 1,000,000 rows of 3 cells with 42 characters of text a row (8, 14 and 20):
// bytes_per_row is what the ceiling counts a row, resident_per_row what the
// process holds more for it.
long ResidentKilobytes() {
  long pages = 0, resident = 0;
  if (FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_MillionRowTable(benchmark::State& state) {
  constexpr uint32_t kRows = 1'000'000;
  OpenDocumentHeap();
  SetCellStoreCeiling(size_t{1} << 34);
  DomNode* root = CreateDocument("cells");
  DomNode* table = InsertChild(root, -1, NodeKind::kElement, "table", ValueType::kContainer, 0, nullptr);
  double counted = 0, resident = 0;
  for (auto _ : state) {
    const long before = ResidentKilobytes();
    CellStoreCreate(table, kRows, 3);
    constexpr size_t kLengths[3] = {8, 14, 20};
    char text[32];
    for (uint32_t r = 0; r < kRows; ++r) {
      std::snprintf(text, sizeof text, "r%07u-------------------", r);
      for (uint32_t c = 0; c < 3; ++c) CellStoreSet(table, r, c, text, kLengths[c]);
    }
    counted = static_cast<double>(CellStoreBytesInUse()) / kRows;
    resident = static_cast<double>(ResidentKilobytes() - before) * 1024 / kRows;
    CellStoreClear(table);
    CellStoreDestroyAll();
  }
  state.counters["bytes_per_row"] = counted;
  state.counters["resident_per_row"] = resident;
  SetCellStoreCeiling(0);
  CloseDocumentHeap();
}
BENCHMARK(BM_MillionRowTable)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tovrel

TOVREL_BENCHMARK_MAIN();
