// The layout's stored records. They travel inside documents into the store,
// so their bytes are a file format: 32-bit little-endian integers and IEEE 754
// little-endian doubles at fixed offsets, whatever the host's layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovrel {

constexpr int kMaxGridColumns = 12;
constexpr int kMaxGridRows = 24;

constexpr size_t kLayoutInfoSize = 616;
constexpr size_t kComponentBoundsSize = 16;
constexpr size_t kBorderInfoSize = 108;
constexpr size_t kBorderTitleCapacity = 80;  // 79 characters and a NUL

// Hidden attribute names.
inline constexpr const char kLayoutAttribute[] = "Layout!";
inline constexpr const char kBoundsAttribute[] = "CompBounds!";
inline constexpr const char kContentBoundsAttribute[] = "ContentBounds";
inline constexpr const char kBorderAttribute[] = "BorderData";

// One container's grid ("Layout!").
struct LayoutInfo {
  int32_t computed = 0;
  int32_t preferredWidth = 0;
  int32_t preferredHeight = 0;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;
  int32_t columnX[kMaxGridColumns] = {};
  int32_t rowY[kMaxGridRows] = {};
  int32_t columnWidth[kMaxGridColumns] = {};
  int32_t rowHeight[kMaxGridRows] = {};
  double columnWeight[kMaxGridColumns] = {};
  double rowWeight[kMaxGridRows] = {};
};

// One component's place in its parent's client area ("CompBounds!",
// and the frame's "ContentBounds").
struct ComponentBounds {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const ComponentBounds&) const = default;
};

constexpr int kBorderTypeNone = 0;
constexpr int kBorderTypeLine = 2;
// Line widths beyond this are cut to it: the border could not leave room for
// the panel anyway.
constexpr int kMaxBorderLineWidth = 1000;

// A panel's border ("BorderData").
struct BorderInfo {
  int32_t borderType = 0;  // 0 none, 2 line border, others: a border without insets
  int32_t leftInset = 0;
  int32_t topInset = 0;
  int32_t rightInset = 0;
  int32_t bottomInset = 0;
  int32_t lineWidth = 0;
  uint32_t ownerRef = 0;  // meaningless once stored; written 0
  std::string borderTitle;  // at most 79 characters
};

// A stored record is read in two steps: its figures exactly as stored, then
// the figures the layout uses, kept to ranges that outside input cannot push
// past. Decode* does both; a reader that shows a record (tovrel-dump) takes
// the steps apart to show a stored figure beside the one used.

// The 616 stored bytes of info; reserved words are 0.
std::array<uint8_t, kLayoutInfoSize> EncodeLayoutInfo(const LayoutInfo& info);
// The first 616 bytes of a stored record as they are; false when fewer are given.
bool ReadStoredLayoutInfo(const void* data, size_t size, LayoutInfo* info);
// Counts beyond the grid cut to it, pixel figures kept to a range in which no
// sum over the grid overflows, weights to 0..1e6 (0 for negatives and NaN).
LayoutInfo UsableLayoutInfo(const LayoutInfo& stored);
// ReadStoredLayoutInfo, then UsableLayoutInfo.
bool DecodeLayoutInfo(const void* data, size_t size, LayoutInfo* info);

// The 16 stored bytes of bounds.
std::array<uint8_t, kComponentBoundsSize> EncodeBounds(const ComponentBounds& bounds);
// The first 16 bytes as they are; false when fewer are given.
bool ReadStoredBounds(const void* data, size_t size, ComponentBounds* bounds);
// Each figure kept within +-2^24.
ComponentBounds UsableBounds(const ComponentBounds& stored);
// ReadStoredBounds, then UsableBounds.
bool DecodeBounds(const void* data, size_t size, ComponentBounds* bounds);

// The 108 stored bytes of a border record; a title of 80 characters or more
// is stored empty.
std::array<uint8_t, kBorderInfoSize> EncodeBorderInfo(const BorderInfo& info);
// Reads a stored record as it is; false when fewer than 108 bytes are given.
// A title without a NUL inside its 80 bytes reads as empty.
bool DecodeBorderInfo(const void* data, size_t size, BorderInfo* info);
// What a panel uses of a border: the line width kept to 0..kMaxBorderLineWidth
// and the insets that width gives a line border (none for other kinds),
// whatever insets were stored.
BorderInfo UsableBorderInfo(const BorderInfo& stored);

}  // namespace tovrel
