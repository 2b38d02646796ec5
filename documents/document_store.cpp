#include "documents/document_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "documents/store_faults.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

constexpr char kExtension[] = ".dom";
constexpr size_t kExtensionLength = sizeof kExtension - 1;
constexpr size_t kWriteChunkBytes = 64 * 1024;
// A save writes "<name>.dom.saving-" and six random characters, then renames
// it over "<name>.dom"; the mark tells our temporaries from anything else.
constexpr std::string_view kTemporaryMark = ".saving-";
constexpr size_t kTemporaryRandomLength = 6;
// Parent ids are 32-bit offsets, so no store file is larger.
constexpr uint64_t kStoreFileBytesMax = UINT32_MAX;

struct StoreSettings {
  std::string directory = "cache";
  int screenWidth = 0;
  int screenHeight = 0;
};

StoreSettings& Settings() {
  static StoreSettings settings;
  return settings;
}

void PutU32(char* out, uint32_t value) {
  out[0] = static_cast<char>(value & 0xff);
  out[1] = static_cast<char>((value >> 8) & 0xff);
  out[2] = static_cast<char>((value >> 16) & 0xff);
  out[3] = static_cast<char>((value >> 24) & 0xff);
}

uint32_t GetU32(const unsigned char* in) {
  return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

// Writes a store file into a temporary file beside its final path, in
// chunks, and puts it in place only once it is complete and on disk; or
// collects the bytes in memory.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path) : path_(path) {}
  explicit AtomicFileWriter(std::string* memory) : memory_(memory) {}
  ~AtomicFileWriter() { Abandon(); }

  // False when the temporary file cannot be made (no directory, no access).
  bool Open() {
    tempPath_ = path_ + std::string(kTemporaryMark) + std::string(kTemporaryRandomLength, 'X');
    if (StoreOperationFails(StoreOperation::kOpen)) return false;
    fd_ = mkstemp(tempPath_.data());
    if (fd_ < 0) return false;
    // Held until the file is closed: a sweep at another reader's start-up
    // leaves a temporary alone while its save is still running.
    flock(fd_, LOCK_EX | LOCK_NB);
    // Store files hold typed values and passwords: the user's alone, whatever the umask.
    fchmod(fd_, kStoreFileMode);
    return true;
  }

  void Put(const void* data, size_t size) {
    if (failed_) return;
    if (offset_ + size > UINT32_MAX) {
      failed_ = true;  // parent ids are 32-bit offsets
      return;
    }
    offset_ += size;
    const char* bytes = static_cast<const char*>(data);
    if (memory_ != nullptr) {
      memory_->append(bytes, size);
      return;
    }
    while (size > 0) {
      size_t take = std::min(size, kWriteChunkBytes - buffer_.size());
      buffer_.append(bytes, take);
      bytes += take;
      size -= take;
      if (buffer_.size() == kWriteChunkBytes && !Flush()) return;
    }
  }
  void PutU32Value(uint32_t value) {
    char bytes[4];
    PutU32(bytes, value);
    Put(bytes, 4);
  }
  uint64_t offset() const { return offset_; }
  bool failed() const { return failed_; }

  // Flushes, syncs and renames over the final path, then syncs the directory.
  bool Commit() {
    if (failed_ || !Flush()) return false;
    if (StoreOperationFails(StoreOperation::kSync) || fsync(fd_) != 0) return Fail();
    int fd = fd_;
    fd_ = -1;
    bool closeFails = StoreOperationFails(StoreOperation::kClose);
    if (close(fd) != 0 || closeFails) return Fail();
    if (StoreOperationFails(StoreOperation::kRename) || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
      return Fail();
    }
    tempPath_.clear();
    return SyncDirectory();
  }

 private:
  bool Flush() {
    const char* data = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
      if (StoreOperationFails(StoreOperation::kWrite)) return Fail();
      ssize_t written = write(fd_, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return Fail();
      data += written;
      left -= static_cast<size_t>(written);
    }
    buffer_.clear();
    return true;
  }

  bool Fail() {
    failed_ = true;
    return false;
  }

  bool SyncDirectory() {
    std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    std::string directory = parent.empty() ? std::string(1, '.') : parent.string();
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = !StoreOperationFails(StoreOperation::kSyncDirectory) && fsync(fd) == 0;
    close(fd);
    return ok;
  }

  void Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
  }

  std::string* memory_ = nullptr;
  std::string path_;
  std::string tempPath_;
  std::string buffer_;
  int fd_ = -1;
  uint64_t offset_ = 0;
  bool failed_ = false;
};

void WriteHeader(AtomicFileWriter& out) {
  char header[kStoreHeaderBytes] = {};
  PutU32(header, kStoreFormat);
  PutU32(header + 12, static_cast<uint32_t>(Settings().screenWidth));
  PutU32(header + 16, static_cast<uint32_t>(Settings().screenHeight));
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

// Name order ignoring case, as the device's file system lists a directory;
// names equal but for case keep a fixed order.
bool ListedBefore(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int x = lower(static_cast<unsigned char>(a[i]));
    int y = lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

void SetCacheDirectory(std::string path) { Settings().directory = std::move(path); }

const std::string& GetCacheDirectory() { return Settings().directory; }

void SetStoreScreenSize(int width, int height) {
  Settings().screenWidth = width;
  Settings().screenHeight = height;
}

bool IsStorableName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string StoreFilePath(std::string_view name) {
  std::string path = Settings().directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += kExtension;
  return path;
}

int SaveDocumentTo(const DomNode* root, const std::string& path) {
  if (root == nullptr || root->nameLength > kStoreWriteNameLengthMax) return kFailed;
  AtomicFileWriter out(path);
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

int SaveDocument(const DomNode* root) {
  if (root == nullptr || !IsStorableName(root->nameView())) return kFailed;
  return SaveDocumentTo(root, StoreFilePath(root->nameView()));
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

int LoadDocument(std::string_view name, DomNode** root, StoreEnd* end) {
  if (root != nullptr) *root = nullptr;
  if (!IsStorableName(name)) return kFailed;
  return LoadDocumentFrom(StoreFilePath(name), root, end);
}

int ReadStoredConfiguration(std::string_view name, DomNode** root) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  if (!IsStorableName(name)) return kFailed;
  StoreReader reader;
  if (!reader.Open(StoreFilePath(name))) return kFailed;
  return LoadConfiguration(reader, root);
}

int ReadStoredConfigurationFromBytes(std::string_view bytes, DomNode** root) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  StoreReader reader;
  reader.Borrow(bytes);
  return LoadConfiguration(reader, root);
}

bool EnsureCacheDirectory() {
  std::error_code error;
  const std::string& directory = Settings().directory;
  if (std::filesystem::is_directory(directory, error)) return true;
  // The parents get the usual modes; the store itself is the user's alone.
  std::string folder = directory;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  if (mkdir(folder.c_str(), kStoreDirectoryMode) == 0) return true;
  const int reason = errno;
  if (std::filesystem::is_directory(directory, error)) return true;
  const std::string detail = folder + ": " + std::strerror(reason);
  ReportErrorDetail(5895, "Could not create cache directory.", detail.c_str());
  return false;
}

int ListDocuments(std::string_view separator, std::string& names) {
  names.clear();
  if (!EnsureCacheDirectory()) return kFailed;
  std::error_code error;
  std::vector<std::string> found;
  for (std::filesystem::directory_iterator it(Settings().directory, error), end; !error && it != end;
       it.increment(error)) {
    std::string file = it->path().filename().string();
    if (file.size() <= kExtensionLength || file.compare(file.size() - kExtensionLength, kExtensionLength, kExtension) != 0) {
      continue;
    }
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    found.push_back(file.substr(0, file.size() - kExtensionLength));
  }
  if (found.empty()) return kFailed;
  std::sort(found.begin(), found.end(), ListedBefore);
  for (size_t i = 0; i < found.size(); ++i) {
    if (i > 0) names += separator;
    names += found[i];
  }
  return kOk;
}

namespace {

bool IsTemporaryRandom(std::string_view text) {
  if (text.size() != kTemporaryRandomLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// "<name>.dom.saving-XXXXXX", and "<name>.dom.XXXXXX" as saves of earlier
// versions named them.
bool IsOurTemporary(std::string_view file) {
  if (file.size() < kTemporaryRandomLength) return false;
  std::string_view random = file.substr(file.size() - kTemporaryRandomLength);
  std::string_view stem = file.substr(0, file.size() - kTemporaryRandomLength);
  if (!IsTemporaryRandom(random)) return false;
  if (stem.ends_with(kTemporaryMark)) {
    stem.remove_suffix(kTemporaryMark.size());
  } else if (stem.ends_with('.')) {
    stem.remove_suffix(1);
  } else {
    return false;
  }
  return stem.size() > kExtensionLength && stem.ends_with(kExtension);
}

// True when no save holds the file open: its writer was stopped before it
// could finish or clean up.
bool IsAbandoned(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool abandoned = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return abandoned;
}

}  // namespace

int RemoveStaleTemporaries() {
  std::error_code error;
  int removed = 0;
  for (std::filesystem::directory_iterator it(Settings().directory, error), end; !error && it != end;
       it.increment(error)) {
    std::string file = it->path().filename().string();
    if (!IsOurTemporary(file)) continue;
    std::string path = it->path().string();
    if (IsAbandoned(path) && unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

int RestrictStoreModes(std::span<const std::string_view> others) {
  const std::string& directory = Settings().directory;
  int fixed = 0;
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  if ((info.st_mode & 07777) != kStoreDirectoryMode && chmod(directory.c_str(), kStoreDirectoryMode) == 0) ++fixed;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    const bool ours = (file.size() > kExtensionLength && file.ends_with(kExtension)) || IsOurTemporary(file) ||
                      std::find(others.begin(), others.end(), file) != others.end();
    if (!ours) continue;
    // Opened without following links: a link in the store changes nothing it points to.
    const int fd = open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid() &&
        (info.st_mode & 07777) != kStoreFileMode && fchmod(fd, kStoreFileMode) == 0) {
      ++fixed;
    }
    close(fd);
  }
  return fixed;
}

bool StoreFileExists(std::string_view name) {
  struct stat info;
  return IsStorableName(name) && lstat(StoreFilePath(name).c_str(), &info) == 0;
}

int DeleteDocumentFile(std::string_view name) {
  if (!IsStorableName(name)) return kFailed;
  return unlink(StoreFilePath(name).c_str()) == 0 ? kOk : kFailed;
}

}  // namespace tovrel
