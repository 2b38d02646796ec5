/*
 * Answers path questions by probing directories and joining strings; a relative name such as
 * "cache" is tested against the process's working directory, and no directory is created.
 */
#include "shell/data_locations.h"

#include <filesystem>
#include <system_error>

namespace tovrel {
namespace {

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string DataDirectoryFor(const std::string& programDirectory) {
  if (programDirectory.empty()) return {};
  std::string directory = WithSlash(programDirectory);
  // For PREFIX/bin this gives PREFIX/bin/../share/tovrel/, whose ".." is resolved only once the
  // directory is known to exist.
  const std::string installed = directory + "../share/tovrel/";
  if (IsDirectory(installed)) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(installed, error);
    // If resolving fails, the unresolved path still names the same directory.
    return error ? installed : WithSlash(canonical.string());
  }
  return directory;
}

std::string DefaultCacheDirectory(const char* xdgDataHome, const char* home) {
  if (IsDirectory("cache")) return "cache";
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return WithSlash(xdgDataHome) + "tovrel/cache";
  if (home != nullptr && home[0] == '/') return WithSlash(home) + ".local/share/tovrel/cache";
  return "cache";
}

std::string AbsoluteLocation(const std::string& location, const std::string& workingDirectory) {
  // An empty location stays empty instead of turning into the working directory itself.
  if (location.empty() || location.front() == '/' || location.find("://") != std::string::npos) return location;
  if (workingDirectory.empty()) return location;
  return WithSlash(workingDirectory) + location;
}

}  // namespace tovrel
