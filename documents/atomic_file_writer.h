// Writes a file so that a reader finds the old one or the whole new one:
// into a temporary file beside the final path, in chunks, put in place only
// once it is complete and on disk; or collects the bytes in memory. Each step
// on disk can be made to fail (documents/store_faults.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

// A save writes "<path>.saving-" and six random characters, then renames it
// over path; the mark tells our temporaries from anything else.
constexpr std::string_view kTemporaryMark = ".saving-";
constexpr size_t kTemporaryRandomLength = 6;

// Whether a commit syncs the folder after its rename, or leaves that to a
// caller that puts several files in place and syncs their folder once.
enum class FolderSync { kNow, kLeaveToCaller };

class AtomicFileWriter {
 public:
  // Writes to path (its temporary made with mode), or into *memory.
  AtomicFileWriter(const std::string& path, unsigned mode) : path_(path), mode_(mode) {}
  explicit AtomicFileWriter(std::string* memory) : memory_(memory) {}
  ~AtomicFileWriter() { Abandon(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False when the temporary file cannot be made (no directory, no access).
  bool Open();
  // Adds bytes; a file past 4 GiB (offsets stop fitting 32 bits) or a failed
  // write makes the writer fail, and every later call does nothing.
  void Put(const void* data, size_t size);
  uint64_t offset() const { return offset_; }
  bool failed() const { return failed_; }
  // Flushes, syncs and renames over the final path, then syncs the directory
  // (unless the caller will).
  bool Commit(FolderSync folderSync = FolderSync::kNow);

 private:
  bool Flush();
  bool Fail();
  void Abandon();

  std::string* memory_ = nullptr;
  std::string path_;
  unsigned mode_ = 0;
  std::string tempPath_;
  std::string buffer_;
  int fd_ = -1;
  uint64_t offset_ = 0;
  bool failed_ = false;
};

// Syncs the folder, so that the renames made in it last; false on failure.
bool SyncFolder(const std::string& folder);

}  // namespace tovrel
