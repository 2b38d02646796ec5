/*
 * Works out the library folder from the running program's own path, then opens a shared object
 * there and fetches one symbol from it. The installed layout is tried before the build tree, and a
 * failure returns null with its reason in *error.
 */
#include "platform/own_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace tovrel::platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string RunningProgramDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string program(path, static_cast<size_t>(n));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

}  // namespace

std::string OwnLibraryDirectoryFor(const std::string& programDirectory) {
  if (programDirectory.empty()) return {};
  std::string directory = programDirectory;
  if (directory.back() != '/') directory += '/';
  // PREFIX/bin/ -> PREFIX/lib/tovrel/
  const size_t parent = directory.size() > 1 ? directory.rfind('/', directory.size() - 2) : std::string::npos;
  // For /opt/x/bin/ the search skips the final slash and yields /opt/x/lib/tovrel/; a bare "/" has
  // no parent.
  if (parent != std::string::npos) {
    std::string installed = directory.substr(0, parent + 1) + "lib/tovrel/";
    if (IsDirectory(installed)) return installed;
  }
#ifdef TOVREL_BUILD_ROOT
  // Tests and benchmarks lie deeper in the build tree than the reader; the
  // tree's own folder serves only programs inside that tree.
  const std::string root = TOVREL_BUILD_ROOT "/";
  if (directory.starts_with(root) && IsDirectory(root + "lib/tovrel")) return root + "lib/tovrel/";
#endif
  return {};
}

void* OpenOwnLibrary(std::string_view fileName, const char* entry, std::string* error) {
  const std::string directory = OwnLibraryDirectoryFor(RunningProgramDirectory());
  if (directory.empty()) {
    *error = std::string(fileName) + ": the reader's library folder lib/tovrel is missing";
    return nullptr;
  }
  const std::string path = directory + std::string(fileName);
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();  // names the file
    *error = why != nullptr ? why : path + ": cannot be opened";
    return nullptr;
  }
  void* symbol = dlsym(library, entry);
  if (symbol == nullptr) {
    *error = path + ": has no " + entry;
    dlclose(library);
    return nullptr;
  }
  // The library stays open on success, because the address is valid only while it is loaded.
  return symbol;
}

}  // namespace tovrel::platform
