/*
 * Converts a grid record to and from its fixed layout of 79 four-byte words, 316 bytes. Encoder
 * and decoder go through the words in the same order, one word at a time, so a field moved or
 * added in one must change in the other as well. References are written as 0 and come back null. A
 * decoded record reaches the caller only after a range check that keeps the later arithmetic on
 * sizes and positions from overflowing.
 */
#include "table/grid_record.h"

namespace tovrel {
namespace {

// Geometry values of a sane record stay within this many pixels.
constexpr int64_t kMaxPixels = 100'000'000;
// With at most 5 heading lines this bounds the heading height to 50,000 pixels.
constexpr uint32_t kMaxRowHeight = 10'000;

// Appends words at a running offset without a bounds check, so the sequence of calls must fit the
// buffer.
class WordWriter {
 public:
  explicit WordWriter(char* out) : out_(out) {}
  void Put(uint32_t n) {
    // The low byte goes first whatever the machine's byte order: 300, or 0x12C, becomes 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<char>((n >> (8 * i)) & 0xFF);
  }
  void PutSigned(int32_t n) { Put(static_cast<uint32_t>(n)); }
  void PutRect(const GridRect& r) {
    PutSigned(r.x);
    PutSigned(r.y);
    PutSigned(r.width);
    PutSigned(r.height);
  }

 private:
  char* out_;
  size_t at_ = 0;
};

// Mirror of WordWriter; it does not check the length, which DecodeGridData has done before the
// first Get.
class WordReader {
 public:
  explicit WordReader(const char* in) : in_(in) {}
  uint32_t Get() {
    uint32_t n = 0;
    // Starts at the high byte and shifts down. The unsigned cast prevents sign extension: a byte
    // of 0xFF would otherwise set all the bits above it.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(in_[at_ + i]);
    at_ += 4;
    return n;
  }
  int32_t GetSigned() { return static_cast<int32_t>(Get()); }
  GridRect GetRect() {
    GridRect r;
    r.x = GetSigned();
    r.y = GetSigned();
    r.width = GetSigned();
    r.height = GetSigned();
    return r;
  }

 private:
  const char* in_;
  size_t at_ = 0;
};

bool InPixelRange(int64_t value) { return value >= -kMaxPixels && value <= kMaxPixels; }

// With both within 100,000,000, a position plus a size stays at or below 200,000,000, which fits a
// 32-bit int.
bool IsSaneRect(const GridRect& r) {
  return InPixelRange(r.x) && InPixelRange(r.y) && InPixelRange(r.width) && InPixelRange(r.height);
}

// A decoded record that the operations can use without overflow.
bool IsSane(const GridData& r) {
  if (r.columnCount > kMaxTableColumns || r.rowCount > kMaxTableRows || r.visibleRowCount > kMaxVisibleRows) {
    return false;
  }
  if (r.visibleColumnCount > kMaxTableColumns || r.headingLines > kMaxHeadingLines) return false;
  if (r.rowHeight == 0 || r.rowHeight > kMaxRowHeight) return false;
  // Compared in 64 bits. The heading height is derived, so a record where it disagrees with its
  // factors is refused.
  if (r.headingHeight != static_cast<int64_t>(r.headingLines) * r.rowHeight) return false;
  // Checked against the general limits, not this record's own counts; the painting and hit test
  // loops find nothing when they start past the end.
  if (r.topRow > kMaxTableRows || r.leftColumn > kMaxTableColumns) return false;
  for (uint32_t width : r.columnWidth) {
    // The limit is 640,000 pixels, so even 16 such columns add up to about 10 million.
    if (width > static_cast<uint32_t>(kMaxColumnCells) * 64) return false;
  }
  for (uint32_t link : r.columnIsLink) {
    // The grid window tests this flag both for non-zero and for equality with 1; allowing just 0
    // and 1 makes the two tests agree.
    if (link > 1) return false;
  }
  if (!IsSaneRect(r.bounds) || !IsSaneRect(r.headingArea)) return false;
  for (int64_t value : {r.dataLeft, r.dataTop, r.dataWidth, r.dataHeight}) {
    if (!InPixelRange(value)) return false;
  }
  return r.vScrollMax >= 0 && r.hScrollMax >= 0 && r.hasVScroll <= 1 && r.hasHScroll <= 1;
}

}  // namespace

std::array<char, kGridDataBytes> EncodeGridData(const GridData& r) {
  std::array<char, kGridDataBytes> bytes{};
  WordWriter out(bytes.data());
  out.Put(0);  // owner: meaningful only while the program runs
  for (uint32_t n : {r.rowCount, r.columnCount, r.visibleRowCount, r.visibleColumnCount, r.headingLines}) out.Put(n);
  out.PutSigned(r.headingHeight);
  out.Put(r.rowHeight);
  out.PutSigned(r.selectedRow);
  out.PutSigned(r.highlightedRow);
  out.PutSigned(r.selectedColumn);
  out.Put(r.topRow);
  out.Put(r.leftColumn);
  // All 16 slots are written whatever columnCount is, which keeps the later fields at fixed
  // offsets.
  for (uint32_t width : r.columnWidth) out.Put(width);
  for (uint32_t link : r.columnIsLink) out.Put(link);
  for (int k = 0; k < kMaxTableColumns; ++k) out.Put(0);  // columnNode
  out.PutRect(r.bounds);
  out.PutRect(r.headingArea);
  for (int32_t n : {r.dataLeft, r.dataTop, r.dataWidth, r.dataHeight, r.vScrollMax}) out.PutSigned(n);
  out.Put(r.hasVScroll);
  // Holds a place in the layout; the decoder skips a word here, so leaving it out would shift
  // hScrollMax and hasHScroll.
  out.Put(0);
  out.PutSigned(r.hScrollMax);
  out.Put(r.hasHScroll);
  out.Put(0);
  return bytes;
}

bool DecodeGridData(const char* bytes, size_t size, GridData* record) {
  if (bytes == nullptr || size != kGridDataBytes) return false;
  // Decoded into a local record, so the caller's one is untouched when the check fails.
  GridData r;
  WordReader in(bytes);
  (void)in.Get();  // owner
  r.rowCount = in.Get();
  r.columnCount = in.Get();
  r.visibleRowCount = in.Get();
  r.visibleColumnCount = in.Get();
  r.headingLines = in.Get();
  r.headingHeight = in.GetSigned();
  r.rowHeight = in.Get();
  r.selectedRow = in.GetSigned();
  r.highlightedRow = in.GetSigned();
  r.selectedColumn = in.GetSigned();
  r.topRow = in.Get();
  r.leftColumn = in.Get();
  for (uint32_t& width : r.columnWidth) width = in.Get();
  for (uint32_t& link : r.columnIsLink) link = in.Get();
  // Skips the column references, which stay null until LoadGridData looks the elements up again.
  for (int k = 0; k < kMaxTableColumns; ++k) (void)in.Get();
  r.bounds = in.GetRect();
  r.headingArea = in.GetRect();
  r.dataLeft = in.GetSigned();
  r.dataTop = in.GetSigned();
  r.dataWidth = in.GetSigned();
  r.dataHeight = in.GetSigned();
  r.vScrollMax = in.GetSigned();
  r.hasVScroll = in.Get();
  (void)in.Get();
  r.hScrollMax = in.GetSigned();
  r.hasHScroll = in.Get();
  if (!IsSane(r)) return false;
  *record = r;
  return true;
}

}  // namespace tovrel
