#include "tools/dump/hidden_records.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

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
         std::to_string(ReadI32(data + 20)) + " title \"" + titleText + "\"";
}

// A table's record ("!GridData", 316 bytes): counts, selection, scroll
// state, the widths and link flags of the columns in use, and the geometry.
std::optional<std::string> DecodeGridData(const unsigned char* data, uint32_t size) {
  constexpr uint32_t kMaxColumns = 16;
  if (size != 316) return std::nullopt;
  auto word = [data](uint32_t offset) { return ReadI32(data + offset); };
  uint32_t columns = std::min<uint32_t>(static_cast<uint32_t>(word(8)), kMaxColumns);
  std::string text = "rows " + std::to_string(static_cast<uint32_t>(word(4))) + " columns " +
                     std::to_string(columns) + " visible " + std::to_string(word(12)) + "x" +
                     std::to_string(word(16)) + " headingLines " + std::to_string(word(20)) + " headingHeight " +
                     std::to_string(word(24)) + " rowHeight " + std::to_string(word(28));
  text += " selected " + std::to_string(word(32)) + " highlighted " + std::to_string(word(36)) + " column " +
          std::to_string(word(40)) + " top " + std::to_string(static_cast<uint32_t>(word(44))) + " left " +
          std::to_string(word(48));
  text += " columnWidth " + IntList(data, 52, columns) + " link " + IntList(data, 116, columns);
  text += " bounds " + IntList(data, 244, 4) + " heading " + IntList(data, 260, 4) + " data " + IntList(data, 276, 4);
  text += " vScroll " + std::to_string(word(292)) + (word(296) ? " (bar)" : "") + " hScroll " +
          std::to_string(word(304)) + (word(308) ? " (bar)" : "");
  return text;
}

// A text in double quotes, bytes outside printable ASCII as \xHH.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      quoted += hex;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// A table's saved cells ("seq_data"): each record as row,column and its
// text, in stored order; a record reaching past the value is shown as cut.
std::optional<std::string> DecodeSeqData(const unsigned char* data, uint32_t size) {
  constexpr uint32_t kHead = 12;
  std::string cells;
  uint32_t count = 0;
  uint32_t offset = 0;
  while (offset < size) {
    if (size - offset < kHead || size - offset - kHead < static_cast<uint32_t>(ReadI32(data + offset + 8))) {
      cells += (count > 0 ? "; " : "") + std::string("cut at byte ") + std::to_string(offset);
      break;
    }
    uint32_t n = static_cast<uint32_t>(ReadI32(data + offset + 8));
    std::string_view text(reinterpret_cast<const char*>(data + offset + kHead), n);
    text = text.substr(0, text.find('\0'));
    cells += (count > 0 ? "; " : "") + std::to_string(static_cast<uint32_t>(ReadI32(data + offset))) + "," +
             std::to_string(static_cast<uint32_t>(ReadI32(data + offset + 4))) + " " + Quoted(text);
    ++count;
    offset += kHead + n;
  }
  return std::to_string(count) + (count == 1 ? " cell" : " cells") + (cells.empty() ? "" : ": " + cells);
}

// One row per record: its attribute name and its decoder.
constexpr HiddenRecord kHiddenRecords[] = {
    {"CompBounds!", DecodeBounds},
    {"ContentBounds", DecodeBounds},
    {"Layout!", DecodeLayout},
    {"BorderData", DecodeBorder},
    {"!GridData", DecodeGridData},
    {"seq_data", DecodeSeqData},
};

}  // namespace

std::optional<std::string> DecodeHiddenRecord(std::string_view name, const unsigned char* data, uint32_t size) {
  for (const HiddenRecord& record : kHiddenRecords) {
    if (record.name == name) return record.decode(data, size);
  }
  return std::nullopt;
}

}  // namespace tovrel::dump
