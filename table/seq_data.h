// A table's saved cells, the binary "seq_data" attribute of its element:
// one record per cell with a text (row, column, the length of the text with
// its NUL, then the text), in row-major order. Store files keep it with the
// document, so its bytes are a file format; the cell store writes and reads
// it here, tovrel-dump prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovrel {

constexpr std::string_view kSeqDataAttribute = "seq_data";
// One "seq_data" record head: row, column and the text length plus 1.
constexpr size_t kSeqDataHeadBytes = 12;

// One cell. A cell without a buffer has capacity 0 and no text; the buffer
// belongs to the store.
struct GridCell {
  int32_t fontId = 0;
  uint32_t capacity = 0;  // characters the buffer holds without its NUL
  char* text = nullptr;
};

// The "seq_data" bytes of cells (rows x columns, row-major): written by
// CellStoreSave.
std::vector<char> EncodeSeqData(std::span<const GridCell> cells, uint32_t columns);

// One record of a "seq_data" value.
struct SeqDataRecord {
  uint32_t row = 0;
  uint32_t column = 0;
  std::string_view text;  // without its NUL
};
// Walks the records of value in order, calling visit for each; stops at a
// record that reaches past the end. The number of bytes read is returned.
size_t ReadSeqData(std::span<const char> value, void (*visit)(const SeqDataRecord&, void*), void* context);

}  // namespace tovrel
