#include "table/cell_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "documents/dom_tree.h"
#include "table/table_state.h"

namespace tovrel {
namespace {

struct Entry {
  DomNode* owner = nullptr;
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<GridCell> cells;
};

// The store's own heap for text buffers: blocks cut from large chunks in
// 8-byte steps up to kFineBlockLimit and in powers of two above, freed
// blocks kept by size for the next text of that size, all of it released
// at once. Blocks larger than a quarter chunk are allocated alone, at their
// exact size. Thousands of small texts thus cost a few allocations, and a
// short text takes at most 7 bytes more than it asks for.
class TextHeap {
 public:
  static constexpr size_t kChunkBytes = 64 * 1024;
  static constexpr size_t kLargestChunkBlock = kChunkBytes / 4;
  static constexpr size_t kFineBlockStep = 8;
  static constexpr size_t kFineBlockLimit = 256;

  // A block of size bytes (a multiple of kFineBlockStep up to
  // kFineBlockLimit, a power of two up to kLargestChunkBlock, any size
  // above); null when memory is short.
  char* Allocate(size_t size) {
    if (size > kLargestChunkBlock) return new (std::nothrow) char[size];
    std::vector<char*>& reuse = free_[ClassOf(size)];
    if (!reuse.empty()) {
      char* block = reuse.back();
      reuse.pop_back();
      return block;
    }
    if (chunks_.empty() || used_ + size > kChunkBytes) {
      char* chunk = new (std::nothrow) char[kChunkBytes];
      if (chunk == nullptr) return nullptr;
      chunks_.emplace_back(chunk);
      used_ = 0;
    }
    char* block = chunks_.back().get() + used_;
    used_ += size;
    return block;
  }

  void Free(char* block, size_t size) {
    if (size > kLargestChunkBlock) {
      delete[] block;
      return;
    }
    std::vector<char*>& reuse = free_[ClassOf(size)];
    try {
      reuse.push_back(block);
    } catch (const std::bad_alloc&) {
      // Not kept for reuse; the chunk still owns it.
    }
  }

  // Releases every chunk; blocks allocated alone must have been freed.
  void Clear() {
    chunks_.clear();
    for (std::vector<char*>& reuse : free_) reuse = {};
    used_ = 0;
  }

 private:
  static size_t ClassOf(size_t size) {
    if (size <= kFineBlockLimit) return size / kFineBlockStep;
    return kFineBlockLimit / kFineBlockStep + static_cast<size_t>(std::countr_zero(size / kFineBlockLimit));
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = 0;
  std::array<std::vector<char*>, 64> free_;
};

}  // namespace

struct CellStore {
  ~CellStore();
  int count = 0;
  Entry entries[kMaxCellStoreTables];
  size_t ceiling = kDefaultCellStoreCeiling;
  size_t bytesInUse = 0;
  TextHeap texts;
};

namespace {

CellStore& Store() { return *TablePart().cells; }

// The block a text of capacity characters takes: a size class of the chunks
// for small texts, exactly its bytes for a text allocated alone, which would
// otherwise waste up to half of what the ceiling counts.
size_t BlockSize(size_t capacity) {
  const size_t bytes = capacity + 1;
  if (bytes > TextHeap::kLargestChunkBlock) return bytes;
  if (bytes <= TextHeap::kFineBlockLimit) {
    const size_t step = TextHeap::kFineBlockStep;
    return std::max(kSmallestTextBlock, (bytes + step - 1) / step * step);
  }
  return std::bit_ceil(bytes);
}

// The bytes a cell array of count cells takes against the ceiling.
constexpr size_t kCellBytes = sizeof(GridCell);

// Reserves bytes against the ceiling; false (nothing reserved) when they do not fit.
bool Reserve(uint64_t bytes) {
  if (bytes > Store().ceiling || Store().bytesInUse > Store().ceiling - bytes) return false;
  Store().bytesInUse += static_cast<size_t>(bytes);
  return true;
}

void Release(size_t bytes) { Store().bytesInUse -= bytes < Store().bytesInUse ? bytes : Store().bytesInUse; }

Entry* FindEntry(const DomNode* table) {
  int index = CellStoreFind(table);
  return index < 0 ? nullptr : &Store().entries[index];
}

GridCell* CellOf(Entry* entry, uint32_t row, uint32_t column) {
  if (entry == nullptr || row >= entry->rows || column >= entry->columns) return nullptr;
  return &entry->cells[static_cast<size_t>(row) * entry->columns + column];
}

void FreeBuffer(GridCell& cell) {
  if (cell.capacity == 0) return;
  size_t block = BlockSize(cell.capacity);
  Store().texts.Free(cell.text, block);
  Release(block);
  cell.text = nullptr;
  cell.capacity = 0;
}

void ReleaseEntry(Entry& entry) {
  for (GridCell& cell : entry.cells) FreeBuffer(cell);
  Release(entry.cells.size() * kCellBytes);
  entry = Entry{};
}

}  // namespace

// The chunks go with the text heap; texts too large for a chunk were
// allocated alone and go here.
CellStore::~CellStore() {
  for (int i = 0; i < count; ++i) {
    for (GridCell& cell : entries[i].cells) {
      if (cell.capacity != 0 && BlockSize(cell.capacity) > TextHeap::kLargestChunkBlock) delete[] cell.text;
    }
  }
}

CellStore* NewCellStore() { return new CellStore; }
void CellStoreDelete::operator()(CellStore* store) const { delete store; }

void SetCellStoreCeiling(size_t bytes) { Store().ceiling = bytes == 0 ? kDefaultCellStoreCeiling : bytes; }
size_t GetCellStoreCeiling() { return Store().ceiling; }
size_t CellStoreBytesInUse() { return Store().bytesInUse; }

int CellStoreFind(const DomNode* table) {
  if (table == nullptr) return -1;
  for (int i = 0; i < Store().count; ++i) {
    if (Store().entries[i].owner == table) return i;
  }
  return -1;
}

int CellStoreCreate(DomNode* table, uint32_t rows, uint32_t columns) {
  if (table == nullptr || Store().count >= kMaxCellStoreTables) return kFailed;
  uint64_t cellCount = static_cast<uint64_t>(rows) * columns;
  if (!Reserve(cellCount * kCellBytes)) return kFailed;
  Entry& entry = Store().entries[Store().count];
  try {
    entry.cells.resize(static_cast<size_t>(cellCount));
  } catch (const std::bad_alloc&) {
    entry = Entry{};
    Release(static_cast<size_t>(cellCount * kCellBytes));
    return kFailed;
  }
  entry.owner = table;
  entry.rows = rows;
  entry.columns = columns;
  ++Store().count;
  (void)CellStoreLoad(table);
  return kOk;
}

int CellStoreSet(const DomNode* table, uint32_t row, uint32_t column, const char* text, size_t length) {
  GridCell* cell = CellOf(FindEntry(table), row, column);
  if (cell == nullptr) return kFailed;
  if (text == nullptr) length = 0;
  if (length == 0) {
    if (cell->capacity > 0) cell->text[0] = '\0';
    return kOk;
  }
  if (length >= UINT32_MAX) return kFailed;
  if (cell->capacity < length) {
    FreeBuffer(*cell);
    size_t block = BlockSize(length);
    if (!Reserve(block)) return kFailed;
    cell->text = Store().texts.Allocate(block);
    if (cell->text == nullptr) {
      Release(block);
      return kFailed;
    }
    cell->capacity = static_cast<uint32_t>(length);
  }
  std::memcpy(cell->text, text, length);
  cell->text[length] = '\0';
  return kOk;
}

int CellStoreGet(const DomNode* table, uint32_t row, uint32_t column, size_t* length, const char** text) {
  *length = 0;
  *text = nullptr;
  GridCell* cell = CellOf(FindEntry(table), row, column);
  if (cell == nullptr) return kFailed;
  if (cell->capacity == 0) return kOk;
  *text = cell->text;
  *length = std::strlen(*text);
  return kOk;
}

int CellStoreGetCell(const DomNode* table, uint32_t row, uint32_t column, GridCellView* view) {
  *view = GridCellView{};
  GridCell* cell = CellOf(FindEntry(table), row, column);
  if (cell == nullptr) return kFailed;
  view->fontId = cell->fontId;
  view->capacity = cell->capacity;
  view->text = cell->capacity > 0 ? cell->text : nullptr;
  return kOk;
}

int CellStoreSetFont(const DomNode* table, uint32_t row, uint32_t column, int32_t fontId) {
  GridCell* cell = CellOf(FindEntry(table), row, column);
  if (cell == nullptr) return kFailed;
  cell->fontId = fontId;
  return kOk;
}

int CellStoreGrow(const DomNode* table, uint32_t addRows) {
  Entry* entry = FindEntry(table);
  if (entry == nullptr) return kFailed;
  uint64_t rows = static_cast<uint64_t>(entry->rows) + addRows;
  if (rows > UINT32_MAX) return kFailed;
  uint64_t addCells = static_cast<uint64_t>(addRows) * entry->columns;
  if (!Reserve(addCells * kCellBytes)) return kFailed;
  try {
    entry->cells.resize(static_cast<size_t>(rows * entry->columns));
  } catch (const std::bad_alloc&) {
    // resize gives the strong guarantee: the cells are as they were.
    Release(static_cast<size_t>(addCells * kCellBytes));
    return kFailed;
  }
  entry->rows = static_cast<uint32_t>(rows);
  return kOk;
}

int CellStoreClear(const DomNode* table) {
  Entry* entry = FindEntry(table);
  if (entry == nullptr) return kFailed;
  for (GridCell& cell : entry->cells) {
    if (cell.capacity > 0) cell.text[0] = '\0';
  }
  return kOk;
}

int CellStoreSave(DomNode* table) {
  Entry* entry = FindEntry(table);
  if (entry == nullptr) return kFailed;
  std::vector<char> bytes;
  try {
    bytes = EncodeSeqData(entry->cells, entry->columns);
  } catch (const std::bad_alloc&) {
    return kFailed;  // the attribute keeps what it held
  }
  if (bytes.size() > UINT32_MAX) return kFailed;
  return SetBinaryAttribute(table, kSeqDataAttribute, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int CellStoreLoad(DomNode* table) {
  const DomNode* attribute = FindAttribute(table, kSeqDataAttribute);
  if (attribute == nullptr || attribute->valueSize == 0) return kFailed;
  std::vector<char> copy;
  if (CopyNodeValue(attribute, &copy) != kOk) return kFailed;
  ReadSeqData(copy, [](const SeqDataRecord& record, void* owner) {
    (void)CellStoreSet(static_cast<DomNode*>(owner), record.row, record.column, record.text.data(), record.text.size());
  }, table);
  return kOk;
}

void CellStoreDestroyAll() {
  for (int i = 0; i < Store().count; ++i) (void)CellStoreSave(Store().entries[i].owner);
  for (int i = 0; i < Store().count; ++i) ReleaseEntry(Store().entries[i]);
  Store().count = 0;
  Store().bytesInUse = 0;
  Store().texts.Clear();
}

int CellStoreCount() { return Store().count; }

DomNode* CellStoreOwner(int index) {
  return index >= 0 && index < Store().count ? Store().entries[index].owner : nullptr;
}

bool CellStoreSize(const DomNode* table, uint32_t* rows, uint32_t* columns) {
  Entry* entry = FindEntry(table);
  if (entry == nullptr) return false;
  *rows = entry->rows;
  *columns = entry->columns;
  return true;
}

}  // namespace tovrel
