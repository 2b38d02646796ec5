/*
 * Builds the bold font by taking the file apart and writing it anew. MakeBoldBitmapFont splits the
 * font into its tables, has BoldNames rewrite the style names and RewriteBitmaps the two bitmap
 * tables, sets the bold marks, then lays everything out again with fresh offsets and checksums.
 * For the bitmaps, ReadGlyph unpacks an image to one byte per pixel, Embolden widens it and
 * WriteGlyph packs it in one fixed format, whichever one the source used. Font bytes are read
 * through Reader, and a failure at any stage gives an empty result instead of a half-made font.
 */
#include "platform/bitmap_font_bold.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tovrel::platform {
namespace {

// Table layouts of the OpenType embedded-bitmap tables (EBLC, EBDT).
constexpr size_t kOffsetTableBytes = 12;
constexpr size_t kTableRecordBytes = 16;
constexpr size_t kBitmapSizeBytes = 48;
constexpr size_t kIndexArrayEntryBytes = 8;
constexpr size_t kIndexHeaderBytes = 8;
constexpr size_t kSmallMetricsBytes = 5;
constexpr size_t kBigMetricsBytes = 8;
constexpr uint32_t kBitmapTableVersion = 0x00020000;
constexpr uint16_t kWrittenIndexFormat = 1;   // one 32-bit offset per glyph
constexpr uint16_t kWrittenImageFormat = 6;   // big metrics, byte-aligned rows
constexpr uint16_t kBoldWeight = 700;
constexpr uint16_t kSelectionBold = 0x20;
constexpr uint16_t kSelectionRegular = 0x40;
constexpr uint16_t kMacStyleBold = 0x01;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

// Bounds-checked big-endian reads; any read past the end marks the reader bad.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  uint8_t U8(size_t at) { return Has(at, 1) ? static_cast<uint8_t>(bytes_[at]) : 0; }
  int8_t I8(size_t at) { return static_cast<int8_t>(U8(at)); }
  uint16_t U16(size_t at) { return Has(at, 2) ? static_cast<uint16_t>(U8(at) << 8 | U8(at + 1)) : 0; }
  uint32_t U32(size_t at) { return Has(at, 4) ? uint32_t{U16(at)} << 16 | U16(at + 2) : 0; }
  bool Has(size_t at, size_t count) {
    // Subtracting keeps the test right where at + count would wrap. ok_ never returns to true, so
    // after one bad read every later one gives 0, and callers can do several reads before a single
    // ok() check.
    if (at > bytes_.size() || count > bytes_.size() - at) ok_ = false;
    return ok_;
  }
  std::string_view Slice(size_t at, size_t count) { return Has(at, count) ? bytes_.substr(at, count) : std::string_view(); }
  bool ok() const { return ok_; }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

void PutU8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }
void PutU16(std::string& out, uint16_t value) {
  PutU8(out, static_cast<uint8_t>(value >> 8));
  PutU8(out, static_cast<uint8_t>(value));
}
void PutU32(std::string& out, uint32_t value) {
  PutU16(out, static_cast<uint16_t>(value >> 16));
  PutU16(out, static_cast<uint16_t>(value));
}
// Overwrites in place without a range check; the callers make sure that the bytes exist.
void SetU16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value);
}
void SetU32(std::string& bytes, size_t at, uint32_t value) {
  SetU16(bytes, at, static_cast<uint16_t>(value >> 16));
  SetU16(bytes, at + 2, static_cast<uint16_t>(value));
}

// Glyph placement in pixels. The small form in the file carries only the first five fields, so the
// vertical ones stay 0 for such glyphs.
struct Metrics {
  uint8_t height = 0;
  uint8_t width = 0;
  int8_t bearingX = 0;
  int8_t bearingY = 0;
  uint8_t advance = 0;
  int8_t verticalBearingX = 0;
  int8_t verticalBearingY = 0;
  uint8_t verticalAdvance = 0;
};

struct Glyph {
  bool present = false;
  Metrics metrics;
  std::vector<uint8_t> pixels;  // width x height, one byte per pixel, row by row
};

Metrics ReadMetrics(Reader& in, size_t at, bool big) {
  Metrics m;
  m.height = in.U8(at);
  m.width = in.U8(at + 1);
  m.bearingX = in.I8(at + 2);
  m.bearingY = in.I8(at + 3);
  m.advance = in.U8(at + 4);
  if (big) {
    m.verticalBearingX = in.I8(at + 5);
    m.verticalBearingY = in.I8(at + 6);
    m.verticalAdvance = in.U8(at + 7);
  }
  return m;
}

// Reads one glyph image of [at, at + size) in the data table.
bool ReadGlyph(Reader& data, size_t at, size_t size, uint16_t imageFormat, const Metrics& indexMetrics, Glyph* glyph) {
  bool bitAligned = false;
  size_t metricsBytes = 0;
  switch (imageFormat) {
    case 1: metricsBytes = kSmallMetricsBytes; break;
    case 2: metricsBytes = kSmallMetricsBytes; bitAligned = true; break;
    case 5: bitAligned = true; break;
    case 6: metricsBytes = kBigMetricsBytes; break;
    case 7: metricsBytes = kBigMetricsBytes; bitAligned = true; break;
    default: return false;
  }
  if (size < metricsBytes || !data.Has(at, size)) return false;
  glyph->present = true;
  // Format 5 images carry no metrics, so the ones passed in from the index subtable are used.
  glyph->metrics = metricsBytes == 0 ? indexMetrics : ReadMetrics(data, at, metricsBytes == kBigMetricsBytes);
  const size_t width = glyph->metrics.width;
  const size_t height = glyph->metrics.height;
  const size_t rowBytes = (width + 7) / 8;
  // Bit-aligned rows follow each other without padding, while byte-aligned ones each start on a
  // new byte: 10 x 3 pixels take (30 + 7) / 8 = 4 bytes in the first form and 2 * 3 = 6 in the
  // second.
  const size_t needed = bitAligned ? (width * height + 7) / 8 : rowBytes * height;
  if (needed > size - metricsBytes) return false;
  const size_t bits = at + metricsBytes;
  glyph->pixels.assign(width * height, 0);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      // The highest bit of a byte is its leftmost pixel. For x = 2, y = 1 and width 10 the bit is
      // 12 when bit-aligned (byte 1, shift 3) and 18 otherwise (byte 2, shift 5).
      size_t bit = bitAligned ? y * width + x : y * rowBytes * 8 + x;
      glyph->pixels[y * width + x] = (data.U8(bits + bit / 8) >> (7 - bit % 8)) & 1;
    }
  }
  return data.ok();
}

// One pixel wider, every pixel also set to its right, one pixel more advance.
void Embolden(Glyph* glyph) {
  Metrics& m = glyph->metrics;
  // The advance grows before the early return, so a glyph without pixels, such as a space, also
  // moves the pen one pixel further. At 255 a value stays as it is, for the field holds one byte.
  if (m.advance < UINT8_MAX) ++m.advance;
  if (m.width == 0 || m.height == 0 || m.width == UINT8_MAX) return;
  const size_t width = m.width;
  std::vector<uint8_t> wider((width + 1) * m.height, 0);
  for (size_t y = 0; y < m.height; ++y) {
    for (size_t x = 0; x <= width; ++x) {
      uint8_t here = x < width ? glyph->pixels[y * width + x] : 0;
      uint8_t left = x > 0 ? glyph->pixels[y * width + x - 1] : 0;
      // A row is merged with itself shifted right by one: 1 0 0 1 0 becomes 1 1 0 1 1 0.
      wider[y * (width + 1) + x] = here | left;
    }
  }
  ++m.width;
  glyph->pixels = std::move(wider);
}

void WriteGlyph(std::string& out, const Glyph& glyph) {
  const Metrics& m = glyph.metrics;
  PutU8(out, m.height);
  PutU8(out, m.width);
  PutU8(out, static_cast<uint8_t>(m.bearingX));
  PutU8(out, static_cast<uint8_t>(m.bearingY));
  PutU8(out, m.advance);
  PutU8(out, static_cast<uint8_t>(m.verticalBearingX));
  PutU8(out, static_cast<uint8_t>(m.verticalBearingY));
  PutU8(out, m.verticalAdvance);
  const size_t rowBytes = (size_t{m.width} + 7) / 8;
  for (size_t y = 0; y < m.height; ++y) {
    std::string row(rowBytes, '\0');
    for (size_t x = 0; x < m.width; ++x) {
      if (glyph.pixels[y * m.width + x]) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out += row;
  }
}

// Reads the glyphs of one index subtable (first..last) and writes them
// emboldened into the new data table; returns the new subtable.
std::optional<std::string> RewriteSubtable(Reader& index, size_t at, uint16_t first, uint16_t last, Reader& data,
                                           std::string& newData) {
  if (last < first) return std::nullopt;
  const uint16_t indexFormat = index.U16(at);
  const uint16_t imageFormat = index.U16(at + 2);
  const size_t imageData = index.U32(at + 4);
  const size_t count = size_t{last} - first + 1;
  std::vector<Glyph> glyphs(count);
  Metrics constantMetrics;
  for (size_t i = 0; i < count; ++i) {
    size_t start = 0;
    size_t end = 0;
    if (indexFormat == 1 || indexFormat == 3) {
      const size_t entry = indexFormat == 1 ? 4 : 2;
      const size_t offsets = at + kIndexHeaderBytes;
      // Formats 1 and 3 list one offset more than there are glyphs, so entry i + 1 closes glyph i
      // even for the last one. Format 1 stores 32-bit offsets, format 3 16-bit ones.
      auto read = [&](size_t k) { return entry == 4 ? size_t{index.U32(offsets + k * 4)} : size_t{index.U16(offsets + k * 2)}; };
      start = read(i);
      end = read(i + 1);
    } else if (indexFormat == 2) {
      const size_t imageSize = index.U32(at + kIndexHeaderBytes);
      constantMetrics = ReadMetrics(index, at + kIndexHeaderBytes + 4, true);
      // Images here share one size, so the offset is computed: with imageSize 20, glyph 3 covers
      // bytes 60 to 79.
      start = imageSize * i;
      end = start + imageSize;
    } else {
      return std::nullopt;
    }
    if (!index.ok() || end < start) return std::nullopt;
    if (end == start) continue;  // no glyph for this index
    if (!ReadGlyph(data, imageData + start, end - start, imageFormat, constantMetrics, &glyphs[i])) return std::nullopt;
  }

  std::string subtable;
  PutU16(subtable, kWrittenIndexFormat);
  PutU16(subtable, kWrittenImageFormat);
  const size_t base = newData.size();
  PutU32(subtable, static_cast<uint32_t>(base));
  for (Glyph& glyph : glyphs) {
    // Offsets count from base, where this subtable's images begin. An absent glyph stores the same
    // offset as the entry after it, which reads back as size zero; the offset written past the
    // loop closes the last glyph.
    PutU32(subtable, static_cast<uint32_t>(newData.size() - base));
    if (!glyph.present) continue;
    Embolden(&glyph);
    WriteGlyph(newData, glyph);
  }
  PutU32(subtable, static_cast<uint32_t>(newData.size() - base));
  return subtable;
}

// The new location and data tables, every strike emboldened.
bool RewriteBitmaps(std::string_view location, std::string_view data, std::string* newLocation, std::string* newData) {
  Reader index(location);
  Reader glyphData(data);
  if (index.U32(0) != kBitmapTableVersion) return false;
  const uint32_t strikes = index.U32(4);
  if (strikes == 0 || !index.Has(8, size_t{strikes} * kBitmapSizeBytes)) return false;
  newData->clear();
  PutU32(*newData, kBitmapTableVersion);
  std::string header(location.substr(0, 8 + size_t{strikes} * kBitmapSizeBytes));
  std::string arrays;
  const size_t arraysStart = header.size();
  for (uint32_t s = 0; s < strikes; ++s) {
    const size_t size = 8 + size_t{s} * kBitmapSizeBytes;
    const size_t arrayOffset = index.U32(size);
    const uint32_t subtables = index.U32(size + 8);
    if (!index.Has(arrayOffset, size_t{subtables} * kIndexArrayEntryBytes)) return false;
    std::string array;
    std::string bodies;
    const size_t arrayBytes = size_t{subtables} * kIndexArrayEntryBytes;
    for (uint32_t k = 0; k < subtables; ++k) {
      const size_t entry = arrayOffset + size_t{k} * kIndexArrayEntryBytes;
      const uint16_t first = index.U16(entry);
      const uint16_t last = index.U16(entry + 2);
      // Subtables of all strikes append their images to the one newData, which already holds its
      // four version bytes, so the first subtable's images start at 4.
      std::optional<std::string> body =
          RewriteSubtable(index, arrayOffset + index.U32(entry + 4), first, last, glyphData, *newData);
      if (!body) return false;
      PutU16(array, first);
      PutU16(array, last);
      // Subtable offsets count from the start of the strike's array. With 2 subtables the array
      // takes 16 bytes, so the first body lies at 16; if it covers 3 glyphs it is 8 + 4 * 4 = 24
      // bytes long and the second lies at 40.
      PutU32(array, static_cast<uint32_t>(arrayBytes + bodies.size()));
      bodies += *body;
    }
    // arrays.size() is taken before this strike's bytes are added, so the sum is where its array
    // will start in the table; for the first of one strike that is 8 + 48 = 56.
    SetU32(header, size, static_cast<uint32_t>(arraysStart + arrays.size()));
    SetU32(header, size + 4, static_cast<uint32_t>(array.size() + bodies.size()));
    const size_t widthMax = size + 16 + 2;  // horizontal line metrics: widthMax
    header[widthMax] = static_cast<char>(static_cast<uint8_t>(header[widthMax]) + 1);
    arrays += array + bodies;
    if (arrays.size() + header.size() > UINT32_MAX || newData->size() > UINT32_MAX) return false;
  }
  *newLocation = header + arrays;
  return index.ok() && glyphData.ok();
}

// The name table with the style names of a bold face: subfamily "Bold",
// " Bold" after the full name, "-Bold" after the PostScript name. The toolkit
// tells the faces of a family apart by their style names.
std::optional<std::string> BoldNames(std::string_view names) {
  Reader in(names);
  const uint16_t count = in.U16(2);
  const size_t strings = in.U16(4);
  constexpr size_t kRecordBytes = 12;
  if (in.U16(0) != 0 || !in.Has(6, size_t{count} * kRecordBytes) || strings > names.size()) return std::nullopt;
  std::string records;
  std::string storage;
  PutU16(records, 0);
  PutU16(records, count);
  PutU16(records, static_cast<uint16_t>(6 + size_t{count} * kRecordBytes));
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = 6 + size_t{i} * kRecordBytes;
    const uint16_t platform = in.U16(record);
    const uint16_t nameId = in.U16(record + 6);
    std::string text(in.Slice(strings + in.U16(record + 10), in.U16(record + 8)));
    if (!in.ok()) return std::nullopt;
    // Platforms 0 and 3 hold UTF-16 (big-endian) names, the Macintosh one bytes.
    auto encode = [platform](std::string_view ascii) {
      std::string encoded;
      for (char c : ascii) {
        if (platform != 1) encoded += '\0';
        encoded += c;
      }
      return encoded;
    };
    constexpr uint16_t kSubfamily = 2, kFullName = 4, kPostScriptName = 6, kTypographicSubfamily = 17;
    // The subfamily is replaced, while the other two names are extended, in the record's own
    // encoding: " Bold" adds 5 bytes to a Macintosh name and 10 to the others.
    if (nameId == kSubfamily || nameId == kTypographicSubfamily) text = encode("Bold");
    if (nameId == kFullName) text += encode(" Bold");
    if (nameId == kPostScriptName) text += encode("-Bold");
    if (text.size() > UINT16_MAX || storage.size() > UINT16_MAX) return std::nullopt;
    // The first eight bytes (platform, encoding, language and name number) are kept; length and
    // offset are written for the new text. Names that shared bytes in the source get a copy each.
    records += std::string(names.substr(record, 8));
    PutU16(records, static_cast<uint16_t>(text.size()));
    PutU16(records, static_cast<uint16_t>(storage.size()));
    storage += text;
  }
  return records + storage;
}

// Sums big-endian 32-bit words modulo 2^32, with zeros in place of missing bytes at the end:
// "ABCDE" gives 0x41424344 + 0x45000000 = 0x86424344.
uint32_t Checksum(std::string_view bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < bytes.size() ? static_cast<uint8_t>(bytes[i + k]) : 0);
    sum += word;
  }
  return sum;
}

uint32_t Tag(const char (&name)[5]) {
  return uint32_t{static_cast<uint8_t>(name[0])} << 24 | uint32_t{static_cast<uint8_t>(name[1])} << 16 |
         uint32_t{static_cast<uint8_t>(name[2])} << 8 | static_cast<uint8_t>(name[3]);
}

}  // namespace

std::optional<std::string> MakeBoldBitmapFont(std::string_view font) {
  Reader in(font);
  const uint16_t tableCount = in.U16(4);
  if (!in.Has(kOffsetTableBytes, size_t{tableCount} * kTableRecordBytes)) return std::nullopt;
  // The map sorts by tag, the order in which a font directory lists its tables, and emplace
  // refuses a tag that occurs twice. The table count therefore stays the same, and the font's
  // first 12 bytes can be reused for the result.
  std::map<uint32_t, std::string> tables;
  for (uint16_t i = 0; i < tableCount; ++i) {
    const size_t record = kOffsetTableBytes + size_t{i} * kTableRecordBytes;
    std::string_view table = in.Slice(in.U32(record + 8), in.U32(record + 12));
    if (!in.ok() || !tables.emplace(in.U32(record), std::string(table)).second) return std::nullopt;
  }
  auto find = [&tables](const char (&name)[5]) { auto it = tables.find(Tag(name)); return it == tables.end() ? nullptr : &it->second; };
  std::string* location = find("EBLC");
  std::string* data = find("EBDT");
  std::string* os2 = find("OS/2");
  std::string* head = find("head");
  std::string* names = find("name");
  // The sizes cover the fields patched below: the selection ends at byte 63 of OS/2, and 54 bytes
  // is a full head table.
  if (!location || !data || !os2 || !head || !names || os2->size() < 64 || head->size() < 54) return std::nullopt;
  std::optional<std::string> boldNames = BoldNames(*names);
  if (!boldNames) return std::nullopt;
  *names = std::move(*boldNames);
  std::string newLocation;
  std::string newData;
  if (!RewriteBitmaps(*location, *data, &newLocation, &newData)) return std::nullopt;
  *location = std::move(newLocation);
  *data = std::move(newData);

  // Marked bold wherever a font says so: weight class, selection, style.
  SetU16(*os2, 4, kBoldWeight);
  Reader os2Reader(*os2);
  SetU16(*os2, 62, static_cast<uint16_t>((os2Reader.U16(62) | kSelectionBold) & ~kSelectionRegular));
  Reader headReader(*head);
  SetU16(*head, 44, static_cast<uint16_t>(headReader.U16(44) | kMacStyleBold));
  // The adjustment must be 0 while the checksums are taken, since both the head table's own entry
  // and the file sum are defined that way.
  SetU32(*head, 8, 0);

  std::string out(font.substr(0, kOffsetTableBytes));
  size_t offset = kOffsetTableBytes + tables.size() * kTableRecordBytes;
  std::string body;
  for (const auto& [tag, table] : tables) {
    PutU32(out, tag);
    PutU32(out, Checksum(table));
    PutU32(out, static_cast<uint32_t>(offset + body.size()));
    // The directory holds the true length, while the body is padded so that the next table starts
    // on a multiple of 4: a table of 54 bytes takes up 56.
    PutU32(out, static_cast<uint32_t>(table.size()));
    body += table;
    body.resize((body.size() + 3) & ~size_t{3}, '\0');
  }
  out += body;
  // The head table's adjustment makes the whole file sum to the magic number.
  const size_t headAt = offset + [&] {
    size_t at = 0;
    for (const auto& [tag, table] : tables) {
      if (tag == Tag("head")) break;
      at += (table.size() + 3) & ~size_t{3};
    }
    return at;
  }();
  // The file is summed with this field at 0, and the amount missing from kChecksumMagic goes into
  // it. The field lies on a 4-byte boundary, so it counts as one word of the sum.
  SetU32(out, headAt + 8, kChecksumMagic - Checksum(out));
  return out;
}

}  // namespace tovrel::platform
