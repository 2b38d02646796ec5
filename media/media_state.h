// What the media layer holds while the reader runs: the host the runtime
// hands in, the files folder and the open output file. One part of the Reader.
#pragma once

#include <string>

#include "media/media_host.h"
#include "media/output_file.h"
#include "platform/reader_part.h"

namespace tovrel {

struct MediaState {
  static constexpr const char* kPartName = "media";

  MediaHost quietHost;  // in use while the runtime has handed in none
  MediaHost* host = &quietHost;
  std::string filesDirectory;  // set by SetFilesDirectory; empty: below the store
  OutputFileState outputFile;
};

inline MediaState& MediaPart() { return platform::ReaderPart<MediaState>(); }

}  // namespace tovrel
