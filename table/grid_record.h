// The per-table record "!GridData", as stored: 316 bytes of little-endian
// words, part of the stored document format. The table reads and writes it
// here, and tovrel-dump prints what this reader makes of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovrel {

struct DomNode;

constexpr std::string_view kGridDataAttribute = "!GridData";
constexpr size_t kGridDataBytes = 316;
constexpr int kMaxTableColumns = 16;
// Heading texts are split into at most this many lines.
constexpr int kMaxHeadingLines = 5;
// A table never holds more rows than a signed 32-bit row number can name.
constexpr uint32_t kMaxTableRows = 0x7FFF'FFFF;
// Rows and columns shown at once, and a column's width in cells, are capped
// here: far beyond any screen, small enough that sizes stay in range.
constexpr uint32_t kMaxVisibleRows = 10'000;
constexpr int kMaxColumnCells = 10'000;

struct GridRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The record, field for field; "signed" fields use -1 for none.
struct GridData {
  DomNode* owner = nullptr;  // stored as 0
  uint32_t rowCount = 0;
  uint32_t columnCount = 0;
  uint32_t visibleRowCount = 0;
  uint32_t visibleColumnCount = 0;
  uint32_t headingLines = 0;
  int32_t headingHeight = 0;
  uint32_t rowHeight = 0;
  int32_t selectedRow = -1;
  int32_t highlightedRow = -1;
  int32_t selectedColumn = -1;
  uint32_t topRow = 0;
  uint32_t leftColumn = 0;
  std::array<uint32_t, kMaxTableColumns> columnWidth{};
  std::array<uint32_t, kMaxTableColumns> columnIsLink{};
  std::array<DomNode*, kMaxTableColumns> columnNode{};  // stored as 0, re-resolved on load
  GridRect bounds;
  GridRect headingArea;
  int32_t dataLeft = 0;
  int32_t dataTop = 0;
  int32_t dataWidth = 0;
  int32_t dataHeight = 0;
  int32_t vScrollMax = 0;
  uint32_t hasVScroll = 0;
  int32_t hScrollMax = 0;
  uint32_t hasHScroll = 0;
};

// The 316 stored bytes of record (references written as 0).
std::array<char, kGridDataBytes> EncodeGridData(const GridData& record);
// Reads a stored record; false when bytes is not 316 bytes long or holds
// values no table can have (it is then rebuilt from the element).
bool DecodeGridData(const char* bytes, size_t size, GridData* record);

}  // namespace tovrel
