// Store writes held back while the reader starts, so that the first frame is
// not kept waiting for the disk: three syncs (the byte code's key, the store
// file, its folder) cost a cold start more than the rest of its writing.
//
// While writes are held, a save into the store keeps the bytes its file would
// get, and the store's own reads (loading, the stored configuration, the
// list, whether a file exists, deleting) treat them as written, so nothing a
// script or the user sees changes. Other files of the store (the key) wait
// with them, in the order they were made. What a run stopped before the
// writes loses is what its start made from texts it can make again: the
// start application's parse, a configuration named on the command line, a
// key that nothing on disk was tagged with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// From now until WriteHeldStoreFiles, writes into the store are held.
void HoldStoreWrites();
// True between HoldStoreWrites and WriteHeldStoreFiles.
bool StoreWritesHeld();
// Writes what was held in the order it was saved (a later save of a file in
// place of its earlier bytes), each file replacing its old one whole, the
// folders synced once at the end; from then on writes go to disk at once.
// 0 when all was written (or nothing was held), 1 when a file failed (the
// others are still written).
int WriteHeldStoreFiles();

// Runs write (of the file at path, answering whether it succeeded) now, or
// while writes are held keeps it for WriteHeldStoreFiles, which then also
// syncs the file's folder.
void WriteOrHold(const std::string& path, std::function<bool()> write);

// The store folder's side: the bytes held for the file at path. HoldFile
// replaces what was held for it and moves it to the end of the order.
void HoldFile(const std::string& path, std::string bytes);
// Null when nothing is held for path.
const std::string* HeldFile(std::string_view path);
// Forgets what was held for path; false when nothing was.
bool DropHeldFile(std::string_view path);
// The names of the files held in the folder whose paths begin with prefix
// (the folder's path and "/"), with their sizes.
struct HeldEntry {
  std::string name;
  uint64_t size = 0;
};
std::vector<HeldEntry> HeldFilesIn(std::string_view prefix);

}  // namespace tovrel
