#include "platform/local_files.h"

#include <fstream>
#include <iterator>

namespace tovrel::platform {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path = directory.empty() ? std::string(".") : std::string(directory);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace tovrel::platform
