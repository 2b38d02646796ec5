// Tables from outside bytes. The first byte chooses what the rest is:
//   even: a store file whose `table` elements carry "!GridData" and
//         "seq_data" as a stored document would; each table is loaded,
//         measured, painted, hit-tested, reset and loaded again, and its
//         saved texts must come back unchanged;
//   odd:  a host reply whose lines are carried out on a small table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "fuzz/fuzz_checks.h"
#include "platform/window_system.h"
#include "runtime/host_instructions.h"
#include "table/cell_store.h"
#include "table/grid_data.h"
#include "table/grid_window.h"
#include "table/table.h"
#include "fuzz/fuzz_reader.h"

namespace {

using namespace tovrel;

// Paints nowhere: the paint walk itself is what is exercised.
class NullSurface : public platform::PaintSurface {
 public:
  void DrawLine(int, int, int, int, platform::Color) override {}
  void FillRect(const platform::Rect&, platform::Color) override {}
  void DrawText(const platform::Rect&, std::string_view, int, platform::Color) override {}
  platform::Color HighlightColor() override { return 0; }
  platform::Color HighlightTextColor() override { return 0xFFFFFF; }
  platform::Color TextColor() override { return 0; }
};

void CollectTables(DomNode* node, std::vector<DomNode*>* tables) {
  for (DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
    if (child->kind != NodeKind::kElement) continue;
    if (child->nameView() == "table" && tables->size() < 40) tables->push_back(child);
    CollectTables(child, tables);
  }
}

// Every text of the table's cells, row-major.
std::vector<std::string> Texts(DomNode* table) {
  std::vector<std::string> texts;
  const GridData* record = LoadGridData(table);
  uint32_t rows = 0;
  uint32_t columns = 0;
  if (record == nullptr || !CellStoreSize(table, &rows, &columns)) return texts;
  for (uint32_t r = 0; r < rows && r < 2000; ++r) {
    for (uint32_t c = 0; c < columns; ++c) texts.emplace_back(GetTableCell(table, r, c));
  }
  return texts;
}

void Exercise(DomNode* table) {
  GridData* record = LoadGridData(table);
  if (record == nullptr) return;
  int width = 0;
  int height = 0;
  (void)MeasureTable(table, &width, &height);
  record = LoadGridData(table);
  if (record->bounds.width == 0) ComputeGridGeometry(record, width % 2000, height % 2000);
  NullSurface surface;
  PaintGridRecord(*record, surface);
  for (int y : {-3, 0, 5, 20, 70, 400}) {
    for (int x : {-1, 0, 3, 40, 300}) (void)HitTestGrid(*record, x, y);
  }
  for (int64_t row : {-1, 0, 1, 7}) (void)GridCellRect(*record, row, 0);
  (void)GridRowAt(*record, record->vScrollMax);
  (void)GridColumnAt(*record, record->hScrollMax);
  (void)ShownRowCount(*record);
}

void StoreFile(std::string_view bytes) {
  DomNode* root = nullptr;
  LoadDocumentFromBytes(bytes, &root);
  fuzzing::CheckTree(root);
  if (root == nullptr) return;
  std::vector<DomNode*> tables;
  CollectTables(root, &tables);
  for (DomNode* table : tables) Exercise(table);
  std::vector<std::vector<std::string>> before;
  for (DomNode* table : tables) before.push_back(Texts(table));
  ResetTables();
  fuzzing::CheckTree(root);
  // Only the first 25 tables had cells; their texts must come back whole.
  for (size_t i = 0; i < tables.size(); ++i) {
    if (Texts(tables[i]) != before[i]) std::abort();
  }
  ResetTables();
}

constexpr char kReplyTable[] =
    "<app><table name=\"t\" initialRowCount=\"3\" visibleRowCount=\"2\"><textCellEditor colTitle=\"a\"/>"
    "<hyperlinkCellEditor colTitle=\"b\\nc\"/><textCellEditor/></table></app>";

void Reply(std::string_view text) {
  std::string xml(kReplyTable);
  DomNode* root = nullptr;
  ParseResult result;
  if (ParseDocument("reply", xml.data(), &root, &result) != 0) std::abort();
  DomNode* table = FindElementByName(root, "t");
  size_t position = 0;
  while (auto line = NextInstructionLine(text, &position)) {
    InstructionRecord record = ParseInstruction(*line);
    if (record.code) (void)HandleTableInstruction(table, *record.code, record);
  }
  Exercise(table);
  std::vector<std::string> before = Texts(table);
  ResetTables();
  if (Texts(table) != before) std::abort();
  ResetTables();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 200'000) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  OpenDocumentHeap();
  if (data[0] % 2 == 0) StoreFile(rest);
  else Reply(rest);
  CloseDocumentHeap();
  return 0;
}
