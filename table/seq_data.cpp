/*
 * Turns a grid's filled cells into one byte string and walks such a string back into records. Both
 * directions share a fixed little-endian word layout, so a change to one needs the same change in
 * the other.
 */
#include "table/seq_data.h"

#include <cstring>

namespace tovrel {
namespace {

// Writes *n as four little-endian bytes at out.
void PutWord(char* out, uint32_t n) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

uint32_t GetWord(const char* in) {
  uint32_t n = 0;
  // Unsigned bytes matter here: a sign-extended 0xC8 would set all the higher bits of n.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(in[i]);
  return n;
}

}  // namespace

std::vector<char> EncodeSeqData(std::span<const GridCell> cells, uint32_t columns) {
  std::vector<char> bytes;
  if (columns == 0) return bytes;
  for (size_t i = 0; i < cells.size(); ++i) {
    const GridCell& cell = cells[i];
    if (cell.capacity == 0 || cell.text[0] == '\0') continue;
    size_t n = std::strlen(cell.text) + 1;
    size_t at = bytes.size();
    bytes.resize(at + kSeqDataHeadBytes + n);
    // With 4 columns, cell index 9 is saved as row 2, column 1.
    PutWord(&bytes[at], static_cast<uint32_t>(i / columns));
    PutWord(&bytes[at + 4], static_cast<uint32_t>(i % columns));
    PutWord(&bytes[at + 8], static_cast<uint32_t>(n));
    std::memcpy(&bytes[at + kSeqDataHeadBytes], cell.text, n);
  }
  return bytes;
}

size_t ReadSeqData(std::span<const char> value, void (*visit)(const SeqDataRecord&, void*), void* context) {
  size_t offset = 0;
  while (offset < value.size()) {
    if (value.size() - offset < kSeqDataHeadBytes) break;
    const char* head = value.data() + offset;
    uint32_t n = GetWord(head + 8);
    // Subtracting from the size, not adding to offset, keeps a huge n from wrapping past this
    // check.
    if (value.size() - offset - kSeqDataHeadBytes < n) break;
    // The text ends at its first NUL, inside the n bytes.
    std::string_view text(head + kSeqDataHeadBytes, n);
    text = text.substr(0, text.find('\0'));
    visit(SeqDataRecord{GetWord(head), GetWord(head + 4), text}, context);
    offset += kSeqDataHeadBytes + n;
  }
  return offset;
}

}  // namespace tovrel
