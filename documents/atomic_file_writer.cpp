/*
 * Saves bytes in stages: Put buffers them and writes full chunks to a temporary, then Commit
 * writes the rest, syncs, closes and renames it over the target. A failure is sticky, so a caller
 * may issue many Puts and check once at the end. Until the rename succeeds, the destructor removes
 * the temporary. In memory mode Put appends straight to the caller's string, with no Open or
 * Commit.
 */
#include "documents/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "documents/store_faults.h"

namespace tovrel {
namespace {

constexpr size_t kWriteChunkBytes = 64 * 1024;

}  // namespace

bool AtomicFileWriter::Open() {
  tempPath_ = path_ + std::string(kTemporaryMark) + std::string(kTemporaryRandomLength, 'X');
  if (StoreOperationFails(StoreOperation::kOpen)) return false;
  fd_ = mkstemp(tempPath_.data());
  if (fd_ < 0) return false;
  // Held until the file is closed: a sweep at another reader's start-up
  // leaves a temporary alone while its save is still running.
  flock(fd_, LOCK_EX | LOCK_NB);
  // The mode holds whatever the umask.
  fchmod(fd_, mode_);
  return true;
}

void AtomicFileWriter::Put(const void* data, size_t size) {
  if (failed_) return;
  // Tested before anything is added: from offset 4294967290, 5 more bytes fit and 6 fail.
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
    // With 65000 bytes buffered, a Put of 1000 takes 536, flushes the full 65536, and leaves 464
    // in the buffer.
    size_t take = std::min(size, kWriteChunkBytes - buffer_.size());
    buffer_.append(bytes, take);
    bytes += take;
    size -= take;
    if (buffer_.size() == kWriteChunkBytes && !Flush()) return;
  }
}

bool AtomicFileWriter::Commit(FolderSync folderSync) {
  if (failed_ || !Flush()) return false;
  if (StoreOperationFails(StoreOperation::kSync) || fsync(fd_) != 0) return Fail();
  int fd = fd_;
  // Given up before the close, so that Abandon cannot close the same number again after it has
  // been reused.
  fd_ = -1;
  bool closeFails = StoreOperationFails(StoreOperation::kClose);
  if (close(fd) != 0 || closeFails) return Fail();
  if (StoreOperationFails(StoreOperation::kRename) || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    return Fail();
  }
  // The temporary's name is gone after the rename; clearing it leaves Abandon nothing to unlink.
  tempPath_.clear();
  if (folderSync == FolderSync::kLeaveToCaller) return true;
  const std::string parent = std::filesystem::path(path_).parent_path().string();
  // A false from here comes after the new file is already in place, and failed() stays false.
  return SyncFolder(parent.empty() ? std::string(1, '.') : parent);
}

bool AtomicFileWriter::Flush() {
  const char* data = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    if (StoreOperationFails(StoreOperation::kWrite)) return Fail();
    ssize_t written = write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure too, or the loop could spin forever.
    if (written <= 0) return Fail();
    data += written;
    left -= static_cast<size_t>(written);
  }
  buffer_.clear();
  return true;
}

bool AtomicFileWriter::Fail() {
  failed_ = true;
  return false;
}

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = !StoreOperationFails(StoreOperation::kSyncDirectory) && fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace tovrel
