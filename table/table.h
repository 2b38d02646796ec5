// Tables: the `table` element's operations for the component factory, the
// script object and host instructions, and the reset that saves every
// table's cells when an application closes.
//
// Cell texts live in the cell store (table/cell_store.h), the record in
// "!GridData" (table/grid_data.h); the window is the grid window
// (table/grid_window.h). Rows and columns given by scripts or servers are
// checked here: a negative one, or one that would take the table past
// kMaxTableRows, changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "documents/forward.h"
#include "forms/layout_records.h"
#include "platform/window_system.h"

namespace tovrel {

class InstructionParams;

// The preferred size of the table's window; 1 when the table cannot load.
int MeasureTable(DomNode* table, int* width, int* height);
// Creates the TVRGrid window (geometry computed once per table) and binds it
// with SetComponentWindow.
int CreateTable(platform::WindowHandle parent, int controlId, DomNode* table, const ComponentBounds& bounds);
// Moves the window with repaint.
int PlaceTable(platform::WindowHandle parent, platform::WindowHandle window, DomNode* table,
               const ComponentBounds& bounds);

// Stores text (backslash-"n" and line breaks become CR LF) in one cell,
// growing the table by row rows first when row is past its rows. A missing
// or empty text empties the cell. 1 when nothing could be stored.
int SetTableCell(DomNode* table, int64_t row, int64_t column, std::optional<std::string_view> text);
// Splits text at separator into the cells of row, each piece as it stands;
// grows as SetTableCell. An empty text changes no cell and gives 1.
int SetTableRow(DomNode* table, int64_t row, std::string_view text, char separator);
// Empties every cell; rows, selection and scroll position stay.
int ClearTable(DomNode* table);
// Scrolls so that row is shown: mode 1 centres it, mode 2 puts it at the
// bottom, any other mode at the top (clamped to the rows there are).
void SetRowVisible(DomNode* table, int64_t row, int64_t mode);
// Replaces the heading of a column that has one; a heading of another line
// count changes the rows shown and the geometry.
void SetColumnHeading(DomNode* table, int64_t column, std::optional<std::string_view> text);
// selectedRow := highlightedRow := row, and repaint.
void SetSelectedRow(DomNode* table, int32_t row);
// No row or column selected, and repaint.
void ClearRowSelection(DomNode* table);
// The cell's text, "" for a cell outside the table or without text.
std::string_view GetTableCell(DomNode* table, int64_t row, int64_t column);
// Sets a cell's font number (not saved with the texts).
void SetTableCellFont(DomNode* table, int64_t row, int64_t column, int32_t fontId);

// "DI" row/column/text, "DR" row/text/separator, "RA" clear: 0 whatever
// their effect, as is any other code; 1 for an empty code.
int HandleTableInstruction(DomNode* table, std::string_view code, const InstructionParams& params);

// Writes every table's record and cells into its element and releases the
// cell store; no table is current afterwards.
void ResetTables();
// True when the current table or a cell store entry lies in root's tree.
bool TablesReferTo(const DomNode* root);

// Registers the table kind with the component factory and the grid window
// procedure with the window seam; idempotent.
void StartTables();
// Releases the cell store and withdraws the window procedure.
void StopTables();

}  // namespace tovrel
