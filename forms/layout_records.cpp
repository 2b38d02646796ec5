/*
 * Turns grid, bounds and border records into fixed-size byte blocks and back. Figures pass through
 * the small Put and Get helpers, so those helpers and the offsets together define the stored
 * format. Reading copies bytes into a struct without judging them, and a separate pass then limits
 * the figures. For the grid and the bounds the Decode functions chain the two, while a border is
 * decoded raw and its caller applies UsableBorderInfo itself. The functions share no state.
 */
#include "forms/layout_records.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tovrel {
namespace {

// Offsets of the stored LayoutInfo.
constexpr size_t kOffComputed = 0;
constexpr size_t kOffPreferredWidth = 4;
constexpr size_t kOffPreferredHeight = 8;
constexpr size_t kOffTargetWidth = 12;
constexpr size_t kOffTargetHeight = 16;
// Bytes 20 to 27 belong to no field, so columns starts at 28 and not right after targetHeight.
constexpr size_t kOffColumns = 28;
constexpr size_t kOffRows = 32;
constexpr size_t kOffColumnX = 36;
constexpr size_t kOffRowY = 84;
constexpr size_t kOffColumnWidth = 180;
constexpr size_t kOffRowHeight = 228;
// Row heights end at 228 + 4 * 24 = 324, but the weights start at 328, the next multiple of 8.
constexpr size_t kOffColumnWeight = 328;
constexpr size_t kOffRowWeight = 424;
// Here 424 + 8 * 24 = 616. A changed kMaxGridRows stops the build at this line; a changed
// kMaxGridColumns does not, although the offsets are plain numbers worked out for 12 columns.
static_assert(kOffRowWeight + 8 * kMaxGridRows == kLayoutInfoSize);

constexpr size_t kOffBorderTitle = 28;
static_assert(kOffBorderTitle + kBorderTitleCapacity == kBorderInfoSize);

// Shifts take the value apart from its lowest byte up, so neither the host's byte order nor the
// alignment of out matters: 300 is stored as 2C 01 00 00.
void PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}
void PutI32(uint8_t* out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }
int32_t GetI32(const uint8_t* in) { return static_cast<int32_t>(GetU32(in)); }
void PutF64(uint8_t* out, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}
double GetF64(const uint8_t* in) {
  uint64_t bits = 0;
  // Widening to 64 bits comes first because the shifts go up to 56, beyond the width of an int.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}
// Stored geometry is outside input: keep every figure in a range where the
// sums over a whole grid cannot overflow.
constexpr int32_t kStoredPixelLimit = 1 << 24;
// The limit is 16,777,216 either way; 24 rows of that height add up to 402,653,184, well inside a
// 32-bit int.
int32_t KeepPixels(int32_t stored) { return std::clamp<int32_t>(stored, -kStoredPixelLimit, kStoredPixelLimit); }
double KeepWeight(double stored) {
  // Written as a negation because a comparison with NaN is false: a plain test for stored <= 0
  // would let NaN through to std::min. Infinity passes this test and becomes 1e6 below.
  if (!(stored > 0)) return 0;  // negative or NaN
  return std::min(stored, 1e6);
}

}  // namespace

std::array<uint8_t, kLayoutInfoSize> EncodeLayoutInfo(const LayoutInfo& info) {
  // Zero-filled first, so the gaps at 20 to 27 and 324 to 327 have a defined content.
  std::array<uint8_t, kLayoutInfoSize> out{};
  uint8_t* p = out.data();
  PutI32(p + kOffComputed, info.computed);
  PutI32(p + kOffPreferredWidth, info.preferredWidth);
  PutI32(p + kOffPreferredHeight, info.preferredHeight);
  PutI32(p + kOffTargetWidth, info.targetWidth);
  PutI32(p + kOffTargetHeight, info.targetHeight);
  PutU32(p + kOffColumns, info.columns);
  PutU32(p + kOffRows, info.rows);
  // The whole grid is written whatever columns and rows say, which keeps the size and the offsets
  // fixed.
  for (int i = 0; i < kMaxGridColumns; ++i) {
    PutI32(p + kOffColumnX + 4 * i, info.columnX[i]);
    PutI32(p + kOffColumnWidth + 4 * i, info.columnWidth[i]);
    PutF64(p + kOffColumnWeight + 8 * i, info.columnWeight[i]);
  }
  for (int j = 0; j < kMaxGridRows; ++j) {
    PutI32(p + kOffRowY + 4 * j, info.rowY[j]);
    PutI32(p + kOffRowHeight + 4 * j, info.rowHeight[j]);
    PutF64(p + kOffRowWeight + 8 * j, info.rowWeight[j]);
  }
  return out;
}

bool ReadStoredLayoutInfo(const void* data, size_t size, LayoutInfo* info) {
  if (data == nullptr || size < kLayoutInfoSize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Filled locally and copied out at the end; a record that is too short leaves *info untouched.
  LayoutInfo out;
  out.computed = GetI32(p + kOffComputed);
  out.preferredWidth = GetI32(p + kOffPreferredWidth);
  out.preferredHeight = GetI32(p + kOffPreferredHeight);
  out.targetWidth = GetI32(p + kOffTargetWidth);
  out.targetHeight = GetI32(p + kOffTargetHeight);
  out.columns = GetU32(p + kOffColumns);
  out.rows = GetU32(p + kOffRows);
  for (int i = 0; i < kMaxGridColumns; ++i) {
    out.columnX[i] = GetI32(p + kOffColumnX + 4 * i);
    out.columnWidth[i] = GetI32(p + kOffColumnWidth + 4 * i);
    out.columnWeight[i] = GetF64(p + kOffColumnWeight + 8 * i);
  }
  for (int j = 0; j < kMaxGridRows; ++j) {
    out.rowY[j] = GetI32(p + kOffRowY + 4 * j);
    out.rowHeight[j] = GetI32(p + kOffRowHeight + 4 * j);
    out.rowWeight[j] = GetF64(p + kOffRowWeight + 8 * j);
  }
  *info = out;
  return true;
}

LayoutInfo UsableLayoutInfo(const LayoutInfo& stored) {
  LayoutInfo out = stored;
  out.preferredWidth = KeepPixels(stored.preferredWidth);
  out.preferredHeight = KeepPixels(stored.preferredHeight);
  out.targetWidth = KeepPixels(stored.targetWidth);
  out.targetHeight = KeepPixels(stored.targetHeight);
  // A stored document is outside input: never let its counts index past the grid.
  out.columns = std::min<uint32_t>(stored.columns, kMaxGridColumns);
  // The counts are unsigned, so an upper limit is enough: stored bytes FF FF FF FF give 24 rows.
  out.rows = std::min<uint32_t>(stored.rows, kMaxGridRows);
  for (int i = 0; i < kMaxGridColumns; ++i) {
    out.columnX[i] = KeepPixels(stored.columnX[i]);
    out.columnWidth[i] = KeepPixels(stored.columnWidth[i]);
    out.columnWeight[i] = KeepWeight(stored.columnWeight[i]);
  }
  for (int j = 0; j < kMaxGridRows; ++j) {
    out.rowY[j] = KeepPixels(stored.rowY[j]);
    out.rowHeight[j] = KeepPixels(stored.rowHeight[j]);
    out.rowWeight[j] = KeepWeight(stored.rowWeight[j]);
  }
  return out;
}

bool DecodeLayoutInfo(const void* data, size_t size, LayoutInfo* info) {
  LayoutInfo stored;
  if (!ReadStoredLayoutInfo(data, size, &stored)) return false;
  *info = UsableLayoutInfo(stored);
  return true;
}

std::array<uint8_t, kComponentBoundsSize> EncodeBounds(const ComponentBounds& bounds) {
  std::array<uint8_t, kComponentBoundsSize> out{};
  PutI32(out.data() + 0, bounds.x);
  PutI32(out.data() + 4, bounds.y);
  PutI32(out.data() + 8, bounds.width);
  PutI32(out.data() + 12, bounds.height);
  return out;
}

bool ReadStoredBounds(const void* data, size_t size, ComponentBounds* bounds) {
  if (data == nullptr || size < kComponentBoundsSize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  *bounds = ComponentBounds{GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)};
  return true;
}

ComponentBounds UsableBounds(const ComponentBounds& stored) {
  return ComponentBounds{KeepPixels(stored.x), KeepPixels(stored.y), KeepPixels(stored.width),
                         KeepPixels(stored.height)};
}

bool DecodeBounds(const void* data, size_t size, ComponentBounds* bounds) {
  ComponentBounds stored;
  if (!ReadStoredBounds(data, size, &stored)) return false;
  *bounds = UsableBounds(stored);
  return true;
}

std::array<uint8_t, kBorderInfoSize> EncodeBorderInfo(const BorderInfo& info) {
  std::array<uint8_t, kBorderInfoSize> out{};
  uint8_t* p = out.data();
  PutI32(p + 0, info.borderType);
  PutI32(p + 4, info.leftInset);
  PutI32(p + 8, info.topInset);
  PutI32(p + 12, info.rightInset);
  PutI32(p + 16, info.bottomInset);
  PutI32(p + 20, info.lineWidth);
  PutU32(p + 24, info.ownerRef);
  // A title of 79 characters leaves the zeroed byte at index 79 as its NUL. A longer one would
  // fill or pass the field, so it is not copied at all.
  if (info.borderTitle.size() < kBorderTitleCapacity) {
    std::memcpy(p + kOffBorderTitle, info.borderTitle.data(), info.borderTitle.size());
  }
  return out;
}

bool DecodeBorderInfo(const void* data, size_t size, BorderInfo* info) {
  if (data == nullptr || size < kBorderInfoSize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  BorderInfo out;
  out.borderType = GetI32(p + 0);
  out.leftInset = GetI32(p + 4);
  out.topInset = GetI32(p + 8);
  out.rightInset = GetI32(p + 12);
  out.bottomInset = GetI32(p + 16);
  out.lineWidth = GetI32(p + 20);
  out.ownerRef = GetU32(p + 24);
  const char* title = reinterpret_cast<const char*>(p + kOffBorderTitle);
  // The search is bounded by the field, so a title without a NUL is never read past the record's
  // end.
  const void* end = std::memchr(title, '\0', kBorderTitleCapacity);
  if (end != nullptr) out.borderTitle.assign(title, static_cast<const char*>(end) - title);
  *info = out;
  return true;
}

BorderInfo UsableBorderInfo(const BorderInfo& stored) {
  BorderInfo out = stored;
  out.lineWidth = std::clamp(stored.lineWidth, 0, kMaxBorderLineWidth);
  // A line border with stored width 1500 gets width 1000 and four insets of 1000. With another
  // type the clamped width is kept, but the insets are 0.
  const int inset = stored.borderType == kBorderTypeLine ? out.lineWidth : 0;
  out.leftInset = out.topInset = out.rightInset = out.bottomInset = inset;
  return out;
}

}  // namespace tovrel
