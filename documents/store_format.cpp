#include "documents/store_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "documents/atomic_file_writer.h"
#include "documents/documents_state.h"
#include "documents/store_folder.h"

namespace tovrel {
namespace {

// Parent ids are 32-bit offsets, so no store file is larger.
constexpr uint64_t kStoreFileBytesMax = UINT32_MAX;

StoreScreenSize& ScreenSize() { return DocumentsPart().screenSize; }

void PutU32(char* out, uint32_t value) {
  out[0] = static_cast<char>(value & 0xff);
  out[1] = static_cast<char>((value >> 8) & 0xff);
  out[2] = static_cast<char>((value >> 16) & 0xff);
  out[3] = static_cast<char>((value >> 24) & 0xff);
}

uint32_t GetU32(const unsigned char* in) {
  return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

void WriteHeader(AtomicFileWriter& out) {
  char header[kStoreHeaderBytes] = {};
  PutU32(header, kStoreFormat);
  PutU32(header + 12, static_cast<uint32_t>(ScreenSize().width));
  PutU32(header + 16, static_cast<uint32_t>(ScreenSize().height));
  out.Put(header, sizeof header);
}

// Writes one record; returns its id (the offset where it starts).
uint32_t WriteRecord(AtomicFileWriter& out, const DomNode* node, uint32_t parentId) {
  auto id = static_cast<uint32_t>(out.offset());
  char record[kStoreRecordBytes];
  PutU32(record, parentId);
  PutU32(record + 4, static_cast<uint32_t>(node->kind));
  PutU32(record + 8, node->nameLength);
  PutU32(record + 12, static_cast<uint32_t>(node->valueType));
  PutU32(record + 16, node->valueSize);
  out.Put(record, sizeof record);
  out.Put(node->name(), node->nameLength);
  out.Put(node->value(), node->valueSize);
  return id;
}

// The whole tree in document order; a node whose name is too long for the
// store is left out with its descendants. No recursion, so depth is no limit.
void WriteTree(AtomicFileWriter& out, const DomNode* root) {
  std::vector<uint32_t> ids{WriteRecord(out, root, 0)};
  const DomNode* node = root->firstChild;
  while (node != nullptr && !out.failed()) {
    if (node->nameLength <= kStoreWriteNameLengthMax) {
      uint32_t id = WriteRecord(out, node, ids.back());
      if (node->firstChild != nullptr) {
        ids.push_back(id);
        node = node->firstChild;
        continue;
      }
    }
    while (node != root && node->nextSibling == nullptr) {
      node = node->parent;
      ids.pop_back();
    }
    if (node == root) break;
    node = node->nextSibling;
  }
}

// Reads a store file forward, record by record, with bounds checks: from
// bytes in memory, or from a file through a window that holds at least the
// record being read (so that big files cost neither a copy of their own nor
// fresh pages).
class StoreReader {
 public:
  enum class Read { kOk, kShort, kDamaged };

  struct Record {
    uint32_t id;
    uint32_t parentId;
    NodeKind kind;
    ValueType valueType;
    std::string_view name;
    const char* value;  // valid until the next record is read
    uint32_t valueSize;
  };

  StoreReader() = default;
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;
  ~StoreReader() {
    if (fd_ >= 0) close(fd_);
  }

  bool Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY);
    if (fd_ < 0) return false;
    struct stat info;
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > kStoreFileBytesMax) {
      return false;
    }
    total_ = static_cast<uint64_t>(info.st_size);
    return true;
  }

  // Reads from bytes the caller keeps alive for the reader's lifetime.
  void Borrow(std::string_view bytes) {
    view_ = bytes.data();
    size_ = bytes.size();
    total_ = bytes.size();
  }

  bool SkipHeader() {
    if (total_ < kStoreHeaderBytes || Fill(kStoreHeaderBytes) != FillResult::kOk) return false;
    position_ = kStoreHeaderBytes;
    return true;
  }

  // The next record; kShort when the data ends inside it (cutShort() then
  // tells a file cut inside a record from one that ends after its last).
  Read Next(Record* record) {
    uint64_t left = total_ - (base_ + position_);
    cutShort_ = left > 0;
    if (left < kStoreRecordBytes || Fill(kStoreRecordBytes) != FillResult::kOk) return Read::kShort;
    const auto* fields = reinterpret_cast<const unsigned char*>(view_ + position_);
    uint32_t parentId = GetU32(fields);
    uint32_t kind = GetU32(fields + 4);
    uint32_t nameLength = GetU32(fields + 8);
    uint32_t valueType = GetU32(fields + 12);
    uint32_t valueSize = GetU32(fields + 16);
    if (nameLength < 1 || nameLength > kStoreReadNameLengthMax) return Read::kDamaged;
    if (kind > static_cast<uint32_t>(NodeKind::kText) || valueType > static_cast<uint32_t>(ValueType::kContainer)) {
      return Read::kDamaged;
    }
    uint64_t recordBytes = uint64_t{kStoreRecordBytes} + nameLength + valueSize;
    if (recordBytes > left) return Read::kShort;
    switch (Fill(static_cast<size_t>(recordBytes))) {
      case FillResult::kOk: break;
      case FillResult::kEnded: return Read::kShort;
      case FillResult::kNoMemory: return Read::kDamaged;
    }
    const char* name = view_ + position_ + kStoreRecordBytes;
    record->id = static_cast<uint32_t>(base_ + position_);
    record->parentId = parentId;
    record->kind = static_cast<NodeKind>(kind);
    record->valueType = static_cast<ValueType>(valueType);
    // The name's NUL is counted in nameLength; a file that holds no NUL there
    // still gives a name of nameLength - 1 bytes.
    record->name = std::string_view(name, nameLength - 1);
    record->value = name + nameLength;
    record->valueSize = valueSize;
    position_ += static_cast<size_t>(recordBytes);
    cutShort_ = false;
    return Read::kOk;
  }

  bool cutShort() const { return cutShort_; }

 private:
  enum class FillResult { kOk, kEnded, kNoMemory };
  // Small enough that what a read brings in is still in the cache when the
  // records are taken from it.
  static constexpr size_t kWindowBytes = 32 * 1024;

  // Makes at least bytes bytes from the current position available.
  FillResult Fill(size_t bytes) {
    if (size_ - position_ >= bytes) return FillResult::kOk;
    if (fd_ < 0) return FillResult::kEnded;
    char* window = window_.get();
    size_t kept = size_ - position_;
    if (kept > 0 && position_ > 0) std::memmove(window, window + position_, kept);
    base_ += position_;
    position_ = 0;
    size_ = kept;
    if (capacity_ < bytes) {
      size_t grown = std::max({bytes, kWindowBytes, capacity_ * 2});
      char* larger = static_cast<char*>(std::realloc(window_.get(), grown));
      if (larger == nullptr) return FillResult::kNoMemory;
      // realloc has freed or kept the old block: the pointer is only handed over.
      static_cast<void>(window_.release());
      window_.reset(larger);
      capacity_ = grown;
    }
    window = window_.get();
    view_ = window;
    while (size_ < bytes) {
      ssize_t n = read(fd_, window + size_, capacity_ - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return FillResult::kEnded;  // a file that shrank meanwhile is simply shorter
      size_ += static_cast<size_t>(n);
    }
    return FillResult::kOk;
  }

  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };
  int fd_ = -1;
  std::unique_ptr<char, FreeDeleter> window_;
  size_t capacity_ = 0;
  const char* view_ = nullptr;
  size_t size_ = 0;      // bytes in view_
  size_t position_ = 0;  // in view_
  uint64_t base_ = 0;    // source offset of view_[0]
  uint64_t total_ = 0;   // bytes of the source
  bool cutShort_ = false;
};

// Header and root record: a new loaded document named after the stored root.
int ReadRoot(StoreReader& reader, DomNode** root) {
  StoreReader::Record record;
  if (!reader.SkipHeader() || reader.Next(&record) != StoreReader::Read::kOk) return kFailed;
  *root = CreateDocument(record.name);
  return *root ? kOk : kFailed;
}

DomNode* AppendRecord(DomNode* parent, const StoreReader::Record& record) {
  return InsertChild(parent, -1, record.kind, record.name, record.valueType, record.valueSize, record.value);
}

}  // namespace

void SetStoreScreenSize(int width, int height) {
  ScreenSize().width = width;
  ScreenSize().height = height;
}

int SaveDocumentTo(const DomNode* root, const std::string& path) {
  if (root == nullptr || root->nameLength > kStoreWriteNameLengthMax) return kFailed;
  AtomicFileWriter out(path, kStoreFileMode);
  if (!out.Open()) return kOk;
  WriteHeader(out);
  WriteTree(out, root);
  return out.Commit() ? kOk : kFailed;
}

int SaveDocumentToBytes(const DomNode* root, std::string& bytes) {
  bytes.clear();
  if (root == nullptr || root->nameLength > kStoreWriteNameLengthMax) return kFailed;
  AtomicFileWriter out(&bytes);
  WriteHeader(out);
  WriteTree(out, root);
  return out.failed() ? kFailed : kOk;
}

namespace {

int LoadTree(StoreReader& reader, DomNode** root, StoreEnd* end) {
  if (end != nullptr) *end = StoreEnd::kComplete;
  if (ReadRoot(reader, root) != kOk) return kFailed;
  struct ParentEntry {
    uint32_t id;
    DomNode* node;
  };
  std::vector<ParentEntry> parents;
  parents.reserve(kStoreParentTableEntries);
  parents.push_back({kStoreRootId, *root});
  StoreReader::Record record;
  while (true) {
    StoreReader::Read read = reader.Next(&record);
    if (read == StoreReader::Read::kShort) {
      if (end != nullptr && reader.cutShort()) *end = StoreEnd::kCutShort;
      return kOk;
    }
    if (read == StoreReader::Read::kDamaged) return kFailed;
    while (!parents.empty() && parents.back().id != record.parentId) parents.pop_back();
    if (parents.empty()) return kFailed;
    DomNode* node = AppendRecord(parents.back().node, record);
    if (node == nullptr || parents.size() == kStoreParentTableEntries) return kFailed;
    parents.push_back({record.id, node});
  }
}

int LoadConfiguration(StoreReader& reader, DomNode** root) {
  if (ReadRoot(reader, root) != kOk) return kFailed;
  int status = kOk;
  StoreReader::Record record;
  while (true) {
    StoreReader::Read read = reader.Next(&record);
    if (read != StoreReader::Read::kOk) return kFailed;
    if (record.parentId != kStoreRootId) return status;
    if (record.name == "app" || record.valueSize == 0) continue;
    status = AppendRecord(*root, record) ? kOk : kFailed;
  }
}

}  // namespace

int LoadDocumentFrom(const std::string& path, DomNode** root, StoreEnd* end) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  StoreReader reader;
  if (!reader.Open(path)) return kFailed;
  return LoadTree(reader, root, end);
}

int LoadDocumentFromBytes(std::string_view bytes, DomNode** root, StoreEnd* end) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  StoreReader reader;
  reader.Borrow(bytes);
  return LoadTree(reader, root, end);
}

int ReadStoredConfigurationFrom(const std::string& path, DomNode** root) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  StoreReader reader;
  if (!reader.Open(path)) return kFailed;
  return LoadConfiguration(reader, root);
}

int ReadStoredConfigurationFromBytes(std::string_view bytes, DomNode** root) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  StoreReader reader;
  reader.Borrow(bytes);
  return LoadConfiguration(reader, root);
}

}  // namespace tovrel
