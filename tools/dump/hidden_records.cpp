#include "tools/dump/hidden_records.h"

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

// One row per record: its attribute name and its decoder.
constexpr HiddenRecord kHiddenRecords[] = {
    {"CompBounds!", DecodeBounds},
    {"ContentBounds", DecodeBounds},
};

}  // namespace

std::optional<std::string> DecodeHiddenRecord(std::string_view name, const unsigned char* data, uint32_t size) {
  for (const HiddenRecord& record : kHiddenRecords) {
    if (record.name == name) return record.decode(data, size);
  }
  return std::nullopt;
}

}  // namespace tovrel::dump
