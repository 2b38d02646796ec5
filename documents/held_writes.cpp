/*
 * Keeps store writes in memory while a flag is set and puts them on disk together later. One list
 * in the documents state holds two kinds of entry: whole files as bytes, which can be found,
 * replaced or dropped by path, and callbacks, which the lookups by path pass over.
 * WriteHeldStoreFiles clears the flag, takes the list and works through it in order, then syncs
 * the folders it wrote to.
 */
#include "documents/held_writes.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "documents/atomic_file_writer.h"
#include "documents/documents_state.h"
#include "documents/store_folder.h"

namespace tovrel {
namespace {

HeldState& Held() { return DocumentsPart().held; }

std::string FolderOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? std::string(1, '.') : parent;
}

// At most one entry can match, since HoldFile erases the old one before it adds.
std::vector<HeldWrite>::iterator FindFile(std::string_view path) {
  std::vector<HeldWrite>& writes = Held().writes;
  return std::find_if(writes.begin(), writes.end(),
                      [path](const HeldWrite& held) { return !held.write && held.path == path; });
}

// As a save at once: nothing when the folder is gone, else the whole file or
// the old one. The folder is synced by the caller.
bool WriteFile(const HeldWrite& held) {
  AtomicFileWriter out(held.path, kStoreFileMode);
  if (!out.Open()) return true;
  out.Put(held.bytes.data(), held.bytes.size());
  return out.Commit(FolderSync::kLeaveToCaller);
}

}  // namespace

void HoldStoreWrites() { Held().holding = true; }

bool StoreWritesHeld() { return Held().holding; }

int WriteHeldStoreFiles() {
  HeldState& state = Held();
  state.holding = false;
  // Taken first: a write made meanwhile goes to disk at once, after these.
  std::vector<HeldWrite> writes = std::move(state.writes);
  state.writes.clear();
  bool ok = true;
  std::set<std::string> folders;
  for (const HeldWrite& held : writes) {
    const bool written = held.write ? held.write() : WriteFile(held);
    // The write has already run when ok is looked at, so one failure does not keep the later files
    // from being written.
    ok = ok && written;
    if (written) folders.insert(FolderOf(held.path));
  }
  for (const std::string& folder : folders) ok = SyncFolder(folder) && ok;
  return ok ? 0 : 1;
}

void WriteOrHold(const std::string& path, std::function<bool()> write) {
  if (!Held().holding) {
    write();
    return;
  }
  Held().writes.push_back(HeldWrite{path, {}, std::move(write)});
}

void HoldFile(const std::string& path, std::string bytes) {
  std::vector<HeldWrite>& writes = Held().writes;
  if (auto found = FindFile(path); found != writes.end()) writes.erase(found);
  writes.push_back(HeldWrite{path, std::move(bytes), {}});
}

// The pointer reaches into the list of held writes: the next hold, drop or flush can leave it
// dangling.
const std::string* HeldFile(std::string_view path) {
  auto found = FindFile(path);
  return found == Held().writes.end() ? nullptr : &found->bytes;
}

bool DropHeldFile(std::string_view path) {
  auto found = FindFile(path);
  if (found == Held().writes.end()) return false;
  Held().writes.erase(found);
  return true;
}

std::vector<HeldEntry> HeldFilesIn(std::string_view prefix) {
  std::vector<HeldEntry> entries;
  for (const HeldWrite& held : Held().writes) {
    if (held.write || !held.path.starts_with(prefix)) continue;
    const std::string_view name = std::string_view(held.path).substr(prefix.size());
    // With the prefix "store/", "store/a.dom" gives "a.dom"; "store/x/b.dom" leaves "x/b.dom",
    // which lies in a subfolder and is skipped.
    if (name.empty() || name.find('/') != std::string_view::npos) continue;
    entries.push_back(HeldEntry{std::string(name), held.bytes.size()});
  }
  return entries;
}

}  // namespace tovrel
