/*
 * Keeps one descriptor in the media state and opens, writes and closes the file behind it. A write
 * needs a successful open before it, and a second open needs a close. Opening and the existence
 * test both check the name first, then open the file relative to the application's directory and
 * drop the directory descriptor at once.
 */
#include "media/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "media/files_directory.h"
#include "media/media_host.h"
#include "media/media_state.h"

namespace tovrel {
namespace {

OutputFileState& State() { return MediaPart().outputFile; }

bool IsRegularFile(int descriptor) {
  struct stat info {};
  return fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const OutputFileState& GetOutputFileState() { return State(); }

bool OpenOutputFile(std::string_view name) {
  if (State().IsOpen() || !SplitFileName(name)) return false;
  int directory = OpenApplicationDirectory(GetMediaHost().CurrentAppName(), DirectoryCreation::kCreate);
  if (directory < 0) return false;
  // Opened without blocking and without truncating: a FIFO or a device put
  // there must neither hang the reader nor be "emptied"; only a regular file
  // is kept, and emptied once it is known to be one.
  int file = OpenBelow(directory, name, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
  close(directory);
  if (file < 0) return false;
  if (!IsRegularFile(file) || ftruncate(file, 0) != 0) {
    close(file);
    return false;
  }
  int flags = fcntl(file, F_GETFL);
  if (flags >= 0) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
  // Stored only after every check has passed, so a failed open leaves the state closed.
  State().descriptor = file;
  return true;
}

void CloseOutputFile() {
  if (!State().IsOpen()) return;
  close(State().descriptor);
  State().descriptor = -1;
}

bool WriteOutputFile(const char* bytes, size_t n) {
  if (!State().IsOpen()) return false;
  while (n > 0) {
    ssize_t written = write(State().descriptor, bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      // Bytes written by earlier rounds stay in the file, and it stays open.
      return false;
    }
    // If 4 of 10 bytes were taken, the next round writes the remaining 6.
    bytes += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

bool FileExists(std::string_view name) {
  if (!SplitFileName(name)) return false;
  int directory = OpenApplicationDirectory(GetMediaHost().CurrentAppName(), DirectoryCreation::kExisting);
  if (directory < 0) return false;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here.
  int file = OpenBelow(directory, name, O_RDONLY | O_NONBLOCK);
  close(directory);
  if (file < 0) return false;
  struct stat info {};
  // A directory can be opened read-only too, so the type has to be tested.
  bool exists = fstat(file, &info) == 0 && !S_ISDIR(info.st_mode);
  close(file);
  return exists;
}

}  // namespace tovrel
