// What the tables hold while the reader runs: the record of the table being
// worked on and the cell store of every table's texts. One part of the Reader.
#pragma once

#include <memory>

#include "documents/forward.h"
#include "platform/reader_part.h"
#include "table/grid_record.h"

namespace tovrel {

struct CellStore;  // table/cell_store.cpp
struct CellStoreDelete {
  void operator()(CellStore* store) const;
};
// An empty cell store with the default ceiling.
CellStore* NewCellStore();

struct TableState {
  static constexpr const char* kPartName = "table";

  // The decoded record of the table last worked on, written back to it
  // when another table is worked on or the tables are reset.
  GridData currentRecord;
  DomNode* currentTable = nullptr;
  std::unique_ptr<CellStore, CellStoreDelete> cells{NewCellStore()};
};

inline TableState& TablePart() { return platform::ReaderPart<TableState>(); }

}  // namespace tovrel
