#include "platform/local_files.h"

#include <cstdio>

namespace tovrel::platform {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Plain stdio: a C++ stream reading a folder throws from inside the
  // standard library, where this reports a file that cannot be read.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path = directory.empty() ? std::string(".") : std::string(directory);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace tovrel::platform
