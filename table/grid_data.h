// The per-table record "!GridData": dimensions, geometry, selection and
// scroll state of one table, kept as a 316-byte binary attribute of its
// element and therefore part of the stored document format.
//
// Exactly one record is current: a process-wide copy of one table's record
// with that table's element. LoadGridData makes a table current, writing the
// previous one back into its own element first; every table operation and
// the grid window work on the current copy.
//
// Limits the document leaves open: only the first kMaxTableColumns column
// elements are columns (later ones are ignored, as other children are);
// negative or missing row counts take their defaults, and counts are capped
// so that no computed size or scroll range can overflow.
#pragma once

#include <cstdint>
#include <string_view>

#include "documents/forward.h"
#include "table/grid_record.h"

namespace tovrel {

constexpr int kDefaultInitialRows = 25;
constexpr int kDefaultVisibleRows = 5;
constexpr int kDefaultColumnCells = 10;

// The column element names.
constexpr std::string_view kTextColumnName = "textCellEditor";
constexpr std::string_view kLinkColumnName = "hyperlinkCellEditor";

// Lines of a heading text: 1 + the backslash-"n" pairs, at most kMaxHeadingLines.
uint32_t HeadingLineCount(std::string_view text);
// Column element k of table (the k-th text or link column child); null past them.
DomNode* FindColumnElement(const DomNode* table, uint32_t k);
// True for a column whose `isVisible` is not false.
bool IsColumnVisible(const GridData& record, uint32_t k);

// A fresh record for table from its attributes and columns; also creates its
// cell store entry (a failure there leaves the table without cells).
GridData BuildGridData(DomNode* table);
// Geometry for a window of width x height (see the grid window); writes
// the record back into its element at once.
void ComputeGridGeometry(GridData* record, int width, int height);
// Makes table current and returns its record; null on failure.
GridData* LoadGridData(DomNode* table);
// The current table, null when none.
DomNode* GetCurrentTable();
// Writes the current record into its element's "!GridData".
void StoreCurrentGridData();
// Forgets the current table without writing it back.
void ForgetCurrentTable();

// The largest vertical scroll position of record: (rows - visible) x rowHeight,
// at least 0 and at most INT32_MAX.
int32_t VerticalScrollMax(const GridData& record);

}  // namespace tovrel
