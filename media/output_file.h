// The one local output file of the process, written by scripts through
// `tvrfile`: open (create or empty) one file, append texts, close it, and ask
// whether a file exists. Names are resolved in the current application's own
// directory (media/files_directory.h), and the file is closed whenever an
// application is closed or another one starts, so no application writes into
// a file that an earlier one opened.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovrel {

// The handle of the open output file, or none (-1). It belongs to the file
// object alone and is never shared with a network handle.
struct OutputFileState {
  int descriptor = -1;
  bool IsOpen() const { return descriptor >= 0; }
};

// The process's one state, for tests.
const OutputFileState& GetOutputFileState();

// Creates or empties the regular file name in the current application's
// directory, creating that directory first. False when a file is open already
// (that one is left as it is), when the name is refused, or on failure.
bool OpenOutputFile(std::string_view name);
// Closes the open file; nothing when none is open.
void CloseOutputFile();
// Appends all n bytes to the open file (a short write goes on with the rest).
// False when no file is open or the write failed; true for n = 0 with a file open.
bool WriteOutputFile(const char* bytes, size_t n);
// True when name, in the current application's directory, can be opened for
// reading and is not a directory.
bool FileExists(std::string_view name);

}  // namespace tovrel
