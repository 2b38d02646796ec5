/*
 * Maps document names to ".dom" files in one store folder, and saves, loads, lists, measures and
 * deletes them there. The functions that take a name check it with IsStorableName before
 * StoreFilePath, which does no check itself, builds the path; that path is also the key for held
 * bytes. While writes are held, a save leaves its bytes with HoldFile, and loading, listing,
 * measuring and deleting take held files into account beside those on disk. RemoveStaleTemporaries
 * and RestrictStoreModes work on the disk alone.
 */
#include "documents/store_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "documents/atomic_file_writer.h"
#include "documents/documents_state.h"
#include "documents/held_writes.h"
#include "documents/store_format.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

constexpr char kExtension[] = ".dom";
// Without the NUL that sizeof counts: 5 - 1 = 4.
constexpr size_t kExtensionLength = sizeof kExtension - 1;
std::string& Directory() { return DocumentsPart().storeDirectory; }

// Name order ignoring case, as the device's file system lists a directory;
// names equal but for case keep a fixed order.
bool ListedBefore(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int x = lower(static_cast<unsigned char>(a[i]));
    int y = lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // One name is the beginning of the other here, so "ab" comes before "abc".
  if (a.size() != b.size()) return a.size() < b.size();
  // Only names that differ in case alone get here; byte order puts "App" before "app", so the
  // sorted list does not depend on the order of the directory.
  return a < b;
}

// The store folder's path with its "/", as the paths of its files begin.
std::string FolderPrefix() {
  std::string prefix = Directory();
  // An empty folder path stays empty: adding "/" would turn a relative path into one at the file
  // system's root.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  return prefix;
}

}  // namespace

void SetCacheDirectory(std::string path) { Directory() = std::move(path); }

const std::string& GetCacheDirectory() { return Directory(); }

bool IsStorableName(std::string_view name) {
  // The length 3 is given because the set itself contains a NUL; without it the set would end
  // there and a NUL in a name would pass. A "/" would let a name reach outside the folder.
  return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string StoreFilePath(std::string_view name) {
  std::string path = FolderPrefix();
  path += name;
  path += kExtension;
  return path;
}

int SaveDocument(const DomNode* root) {
  if (root == nullptr || !IsStorableName(root->nameView())) return kFailed;
  const std::string path = StoreFilePath(root->nameView());
  if (!StoreWritesHeld()) return SaveDocumentTo(root, path);
  // The bytes of now, as a save at once would write them; without a folder
  // nothing would be written.
  std::error_code error;
  if (!std::filesystem::is_directory(Directory(), error)) return kOk;
  std::string bytes;
  // A failure returns before HoldFile, so bytes held earlier for this document stay as they were.
  if (SaveDocumentToBytes(root, bytes) != kOk) return kFailed;
  HoldFile(path, std::move(bytes));
  return kOk;
}

int LoadDocument(std::string_view name, DomNode** root, StoreEnd* end) {
  if (root != nullptr) *root = nullptr;
  if (!IsStorableName(name)) return kFailed;
  const std::string path = StoreFilePath(name);
  // Held bytes come first, since a file on disk under the same path is older than they are.
  if (const std::string* held = HeldFile(path)) return LoadDocumentFromBytes(*held, root, end);
  return LoadDocumentFrom(path, root, end);
}

int ReadStoredConfiguration(std::string_view name, DomNode** root) {
  if (root == nullptr) return kFailed;
  *root = nullptr;
  if (!IsStorableName(name)) return kFailed;
  const std::string path = StoreFilePath(name);
  if (const std::string* held = HeldFile(path)) return ReadStoredConfigurationFromBytes(*held, root);
  return ReadStoredConfigurationFrom(path, root);
}

bool EnsureCacheDirectory() {
  std::error_code error;
  const std::string& directory = Directory();
  if (std::filesystem::is_directory(directory, error)) return true;
  // The parents get the usual modes; the store itself is the user's alone.
  std::string folder = directory;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The trailing slashes had to go first: the parent of "data/store/" would be "data/store"
  // itself, and create_directories would then make the store with the usual modes.
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  if (mkdir(folder.c_str(), kStoreDirectoryMode) == 0) return true;
  // Saved at once, because the calls below may change errno before the message is built.
  const int reason = errno;
  // Another process may have made the folder between the first check and mkdir; that counts as
  // success.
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
  for (std::filesystem::directory_iterator it(Directory(), error), end; !error && it != end;
       it.increment(error)) {
    std::string file = it->path().filename().string();
    // A file named just ".dom" has no document name and is skipped. The size test comes first, so
    // the subtraction cannot wrap around.
    if (file.size() <= kExtensionLength || file.compare(file.size() - kExtensionLength, kExtensionLength, kExtension) != 0) {
      continue;
    }
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    found.push_back(file.substr(0, file.size() - kExtensionLength));
  }
  // Held files count as written; one also on disk is listed once.
  for (const HeldEntry& held : HeldFilesIn(FolderPrefix())) {
    const std::string& file = held.name;
    if (file.size() <= kExtensionLength || !file.ends_with(kExtension)) continue;
    std::string name = file.substr(0, file.size() - kExtensionLength);
    if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(std::move(name));
  }
  // An empty store is reported as a failure, with names left empty.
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
  // This also rules out finished documents: the last six characters of "sample.dom" are "le.dom",
  // and the dot is not allowed.
  if (!IsTemporaryRandom(random)) return false;
  if (stem.ends_with(kTemporaryMark)) {
    stem.remove_suffix(kTemporaryMark.size());
  } else if (stem.ends_with('.')) {
    stem.remove_suffix(1);
  } else {
    return false;
  }
  // "app.dom.saving-Ab12Cd" loses its random part and the mark, "app.dom.Ab12Cd" its random part
  // and the dot; both leave "app.dom", which must still have a name before the extension.
  return stem.size() > kExtensionLength && stem.ends_with(kExtension);
}

// True when no save holds the file open: its writer was stopped before it
// could finish or clean up.
bool IsAbandoned(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a named pipe, and O_NOFOLLOW makes it fail on a
  // link.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  // LOCK_NB makes the call answer at once: a file locked through another open counts as in use
  // instead of blocking here until that save ends.
  bool abandoned = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return abandoned;
}

}  // namespace

// Gives the number of files deleted. Both tests must hold, the name and the free lock, so other
// files and saves still running are left alone; a folder that cannot be read gives 0.
int RemoveStaleTemporaries() {
  std::error_code error;
  int removed = 0;
  for (std::filesystem::directory_iterator it(Directory(), error), end; !error && it != end;
       it.increment(error)) {
    std::string file = it->path().filename().string();
    if (!IsOurTemporary(file)) continue;
    std::string path = it->path().string();
    if (IsAbandoned(path) && unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

int RestrictStoreModes(std::span<const std::string_view> others) {
  const std::string& directory = Directory();
  int fixed = 0;
  struct stat info {};
  // lstat does not follow a link, so a store path that is itself a link is left unchanged.
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 040755 becomes
  // 0755. A stray special bit therefore counts as a difference too.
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
    // Both the checks and the change go through the open descriptor, so they concern the same file
    // even if its name is given to another meanwhile. Files of other users are left alone.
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
  if (!IsStorableName(name)) return false;
  const std::string path = StoreFilePath(name);
  // lstat looks at the entry itself, so a link counts as existing even when its target is gone.
  return HeldFile(path) != nullptr || lstat(path.c_str(), &info) == 0;
}

int DeleteDocumentFile(std::string_view name) {
  if (!IsStorableName(name)) return kFailed;
  const std::string path = StoreFilePath(name);
  // A held file and the one on disk before it go together.
  const bool held = DropHeldFile(path);
  // unlink stands first so that it runs even when a held file was dropped. For a document held but
  // not yet on disk it fails, and held still makes the result a success.
  return unlink(path.c_str()) == 0 || held ? kOk : kFailed;
}

uint64_t StoredDocumentBytes() {
  uint64_t total = 0;
  const std::vector<HeldEntry> held = HeldFilesIn(FolderPrefix());
  auto isHeld = [&held](const std::string& file) {
    return std::any_of(held.begin(), held.end(), [&file](const HeldEntry& entry) { return entry.name == file; });
  };
  std::error_code error;
  for (std::filesystem::directory_iterator it(Directory(), error), end; !error && it != end;
       it.increment(error)) {
    // A held file is counted below with the size it will have: 900 bytes on disk and 1200 held add
    // 1200, not 2100. Temporaries drop out here, as the extension of "app.dom.saving-Ab12Cd" is
    // ".saving-Ab12Cd".
    if (it->path().extension() != kExtension || isHeld(it->path().filename().string())) continue;
    std::error_code sizeError;
    const uintmax_t size = it->file_size(sizeError);
    // A file whose size cannot be read, perhaps because it was just deleted, adds nothing.
    if (!sizeError) total += size;
  }
  for (const HeldEntry& entry : held) {
    if (std::filesystem::path(entry.name).extension() == kExtension) total += entry.size;
  }
  return total;
}

}  // namespace tovrel
