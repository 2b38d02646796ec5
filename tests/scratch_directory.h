// Scratch folders for tests: each made fresh with mkdtemp under the system's
// temporary folder (TMPDIR when set), so tests running at the same moment on
// one machine never share one. The test removes it when done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrel {

// A new empty folder "tovrel-<what>-XXXXXX"; empty when none can be made.
inline std::string MakeScratchDirectory(std::string_view what) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / ("tovrel-" + std::string(what) + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace tovrel
