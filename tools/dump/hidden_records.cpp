#include "tools/dump/hidden_records.h"

#include <bit>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "documents/text_escapes.h"
#include "forms/layout_records.h"
#include "table/grid_record.h"
#include "table/seq_data.h"

namespace tovrel::dump {
namespace {

// A figure as the forms use it, and the stored one beside it when the forms
// read it otherwise, so that the bytes of a store stay in view.
std::string Figure(int64_t used, int64_t stored) {
  std::string text = std::to_string(used);
  if (used != stored) text += " (stored " + std::to_string(stored) + ")";
  return text;
}

std::string WeightText(double value) {
  char number[32];
  std::snprintf(number, sizeof number, "%g", value);
  return number;
}

std::string WeightFigure(double used, double stored) {
  std::string text = WeightText(used);
  // Bits, not values: a stored NaN or -0 is not what the layout uses either.
  if (std::bit_cast<uint64_t>(used) != std::bit_cast<uint64_t>(stored)) text += " (stored " + WeightText(stored) + ")";
  return text;
}

// The first count entries of two parallel arrays, comma-separated.
template <typename T, typename Show>
std::string FigureList(const T* used, const T* stored, uint32_t count, Show show) {
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += show(used[i], stored[i]);
  }
  return text;
}

// "CompBounds!" and "ContentBounds" as the layout reads them: left, top,
// width, height.
std::optional<std::string> DecodeBoundsRecord(const unsigned char* data, uint32_t size) {
  ComponentBounds stored;
  if (!ReadStoredBounds(data, size, &stored)) return std::nullopt;
  const ComponentBounds used = UsableBounds(stored);
  return Figure(used.x, stored.x) + " " + Figure(used.y, stored.y) + " " + Figure(used.width, stored.width) + " " +
         Figure(used.height, stored.height);
}

// A container's grid ("Layout!") as the layout reads it: only the columns
// and rows in use.
std::optional<std::string> DecodeLayout(const unsigned char* data, uint32_t size) {
  LayoutInfo stored;
  if (!ReadStoredLayoutInfo(data, size, &stored)) return std::nullopt;
  const LayoutInfo used = UsableLayoutInfo(stored);
  std::string text = "computed " + Figure(used.computed, stored.computed) + " preferred " +
                     Figure(used.preferredWidth, stored.preferredWidth) + "x" +
                     Figure(used.preferredHeight, stored.preferredHeight) + " target " +
                     Figure(used.targetWidth, stored.targetWidth) + "x" + Figure(used.targetHeight, stored.targetHeight) +
                     " columns " + Figure(used.columns, stored.columns) + " rows " + Figure(used.rows, stored.rows);
  text += " columnX " + FigureList(used.columnX, stored.columnX, used.columns, Figure) + " rowY " +
          FigureList(used.rowY, stored.rowY, used.rows, Figure);
  text += " columnWidth " + FigureList(used.columnWidth, stored.columnWidth, used.columns, Figure) + " rowHeight " +
          FigureList(used.rowHeight, stored.rowHeight, used.rows, Figure);
  text += " columnWeight " + FigureList(used.columnWeight, stored.columnWeight, used.columns, WeightFigure) +
          " rowWeight " + FigureList(used.rowWeight, stored.rowWeight, used.rows, WeightFigure);
  return text;
}

// A panel's border ("BorderData") as the panel uses it.
std::optional<std::string> DecodeBorder(const unsigned char* data, uint32_t size) {
  BorderInfo stored;
  if (!DecodeBorderInfo(data, size, &stored)) return std::nullopt;
  const BorderInfo used = UsableBorderInfo(stored);
  return "type " + Figure(used.borderType, stored.borderType) + " insets " +
         Figure(used.leftInset, stored.leftInset) + "," + Figure(used.topInset, stored.topInset) + "," +
         Figure(used.rightInset, stored.rightInset) + "," + Figure(used.bottomInset, stored.bottomInset) +
         " lineWidth " + Figure(used.lineWidth, stored.lineWidth) + " title \"" + EscapeBytes(used.borderTitle) + "\"";
}

std::string Numbers(std::initializer_list<int64_t> values) {
  std::string text;
  for (int64_t value : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(value);
  }
  return text;
}

std::string RectText(const GridRect& r) { return Numbers({r.x, r.y, r.width, r.height}); }

// A table's record ("!GridData") as the table reads it: counts, selection,
// scroll state, the widths and link flags of the columns in use, and the
// geometry; nothing for bytes the table would build again.
std::optional<std::string> DecodeGrid(const unsigned char* data, uint32_t size) {
  GridData r;
  if (!DecodeGridData(reinterpret_cast<const char*>(data), size, &r)) return std::nullopt;
  std::string widths;
  std::string links;
  for (uint32_t k = 0; k < r.columnCount; ++k) {
    widths += (k > 0 ? "," : "") + std::to_string(r.columnWidth[k]);
    links += (k > 0 ? "," : "") + std::to_string(r.columnIsLink[k]);
  }
  std::string text = "rows " + std::to_string(r.rowCount) + " columns " + std::to_string(r.columnCount) +
                     " visible " + std::to_string(r.visibleRowCount) + "x" + std::to_string(r.visibleColumnCount) +
                     " headingLines " + std::to_string(r.headingLines) + " headingHeight " +
                     std::to_string(r.headingHeight) + " rowHeight " + std::to_string(r.rowHeight);
  text += " selected " + std::to_string(r.selectedRow) + " highlighted " + std::to_string(r.highlightedRow) +
          " column " + std::to_string(r.selectedColumn) + " top " + std::to_string(r.topRow) + " left " +
          std::to_string(r.leftColumn);
  text += " columnWidth " + widths + " link " + links;
  text += " bounds " + RectText(r.bounds) + " heading " + RectText(r.headingArea) + " data " +
          Numbers({r.dataLeft, r.dataTop, r.dataWidth, r.dataHeight});
  text += " vScroll " + std::to_string(r.vScrollMax) + (r.hasVScroll ? " (bar)" : "") + " hScroll " +
          std::to_string(r.hScrollMax) + (r.hasHScroll ? " (bar)" : "");
  return text;
}

struct CellList {
  std::string text;
  uint32_t count = 0;
};

// A table's saved cells ("seq_data") as the cell store reads them: each
// record as row,column and its text, in stored order; a record reaching past
// the value is shown as cut.
std::optional<std::string> DecodeCells(const unsigned char* data, uint32_t size) {
  CellList list;
  const size_t read = ReadSeqData(std::span(reinterpret_cast<const char*>(data), size),
                                  [](const SeqDataRecord& record, void* context) {
                                    auto* cells = static_cast<CellList*>(context);
                                    cells->text += (cells->count > 0 ? "; " : "") + std::to_string(record.row) +
                                                   "," + std::to_string(record.column) + " \"" +
                                                   EscapeBytes(record.text) + "\"";
                                    ++cells->count;
                                  },
                                  &list);
  if (read < size) list.text += (list.count > 0 ? "; " : "") + std::string("cut at byte ") + std::to_string(read);
  return std::to_string(list.count) + (list.count == 1 ? " cell" : " cells") +
         (list.text.empty() ? "" : ": " + list.text);
}

// One row per record: its attribute name and its decoder.
constexpr HiddenRecord kHiddenRecords[] = {
    {kBoundsAttribute, DecodeBoundsRecord},
    {kContentBoundsAttribute, DecodeBoundsRecord},
    {kLayoutAttribute, DecodeLayout},
    {kBorderAttribute, DecodeBorder},
    {kGridDataAttribute, DecodeGrid},
    {kSeqDataAttribute, DecodeCells},
};

}  // namespace

std::optional<std::string> DecodeHiddenRecord(std::string_view name, const unsigned char* data, uint32_t size) {
  for (const HiddenRecord& record : kHiddenRecords) {
    if (record.name == name) return record.decode(data, size);
  }
  return std::nullopt;
}

}  // namespace tovrel::dump
