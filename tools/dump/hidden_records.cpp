#include "tools/dump/hidden_records.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>

#include "documents/text_escapes.h"
#include "table/grid_record.h"
#include "table/seq_data.h"

namespace tovrel::dump {
namespace {

int32_t ReadI32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

// A rectangle as the window layer stores it: left, top, right, bottom.
std::optional<std::string> DecodeBounds(const unsigned char* data, uint32_t size) {
  if (size != 16) return std::nullopt;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(ReadI32(data + 4 * i));
  }
  return text;
}

double ReadF64(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{p[i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

// count 32-bit integers (or doubles) from data + offset, comma-separated.
std::string IntList(const unsigned char* data, uint32_t offset, uint32_t count) {
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ReadI32(data + offset + 4 * i));
  }
  return text;
}

std::string WeightList(const unsigned char* data, uint32_t offset, uint32_t count) {
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    char number[32];
    std::snprintf(number, sizeof number, "%g", ReadF64(data + offset + 8 * i));
    text += number;
  }
  return text;
}

// A container's grid ("Layout!", 616 bytes): only the columns and rows in use.
std::optional<std::string> DecodeLayout(const unsigned char* data, uint32_t size) {
  constexpr uint32_t kMaxColumns = 12;
  constexpr uint32_t kMaxRows = 24;
  if (size != 616) return std::nullopt;
  uint32_t columns = std::min<uint32_t>(static_cast<uint32_t>(ReadI32(data + 28)), kMaxColumns);
  uint32_t rows = std::min<uint32_t>(static_cast<uint32_t>(ReadI32(data + 32)), kMaxRows);
  std::string text = "computed " + std::to_string(ReadI32(data)) + " preferred " +
                     std::to_string(ReadI32(data + 4)) + "x" + std::to_string(ReadI32(data + 8)) + " target " +
                     std::to_string(ReadI32(data + 12)) + "x" + std::to_string(ReadI32(data + 16)) +
                     " columns " + std::to_string(columns) + " rows " + std::to_string(rows);
  text += " columnX " + IntList(data, 36, columns) + " rowY " + IntList(data, 84, rows);
  text += " columnWidth " + IntList(data, 180, columns) + " rowHeight " + IntList(data, 228, rows);
  text += " columnWeight " + WeightList(data, 328, columns) + " rowWeight " + WeightList(data, 424, rows);
  return text;
}

// A panel's border ("BorderData", 108 bytes).
std::optional<std::string> DecodeBorder(const unsigned char* data, uint32_t size) {
  constexpr uint32_t kTitleOffset = 28;
  constexpr uint32_t kTitleCapacity = 80;
  if (size != 108) return std::nullopt;
  const char* title = reinterpret_cast<const char*>(data + kTitleOffset);
  const void* end = std::memchr(title, '\0', kTitleCapacity);
  std::string titleText = end ? std::string(title, static_cast<const char*>(end) - title) : std::string();
  return "type " + std::to_string(ReadI32(data)) + " insets " + IntList(data, 4, 4) + " lineWidth " +
         std::to_string(ReadI32(data + 20)) + " title \"" + EscapeBytes(titleText) + "\"";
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
    {"CompBounds!", DecodeBounds},
    {"ContentBounds", DecodeBounds},
    {"Layout!", DecodeLayout},
    {"BorderData", DecodeBorder},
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
