/*
 * Turns an application name and a script's relative file name into descriptors, one directory at a
 * time. The root is the explicit setting or is derived from the store directory; the application's
 * directory is opened below it, and that descriptor is where OpenBelow starts its walk over the
 * components SplitFileName accepted. Intermediate descriptors are closed here, on failure too,
 * while a returned one belongs to the caller.
 */
#include "media/files_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "documents/document_store.h"
#include "media/media_state.h"

namespace tovrel {
namespace {

std::string& ExplicitDirectory() { return MediaPart().filesDirectory; }

bool IsPlainComponent(std::string_view component) {
  return IsStorableName(component) && component != "." && component != "..";
}

// A directory handle good for resolving names below it, also in a directory
// the user may search but not list.
#ifdef O_PATH
constexpr int kDirectoryAccess = O_PATH;
#else
constexpr int kDirectoryAccess = O_RDONLY;
#endif

// Fails with -1 on a regular file because of O_DIRECTORY and on a symbolic link because of
// O_NOFOLLOW, so both callers can step down without a separate stat.
int OpenDirectoryAt(int directory, const std::string& component) {
  return openat(directory, component.c_str(), kDirectoryAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

void SetFilesDirectory(std::string path) { ExplicitDirectory() = std::move(path); }

std::string GetFilesDirectory() {
  if (!ExplicitDirectory().empty()) return ExplicitDirectory();
  std::string store = GetCacheDirectory();
  while (store.size() > 1 && store.back() == '/') store.pop_back();
  // A store at "/data/store/" loses its last slash and gives "/data/files"; a bare "store" has no
  // slash left and gives the relative "files".
  size_t slash = store.rfind('/');
  if (slash == std::string::npos) return "files";
  return store.substr(0, slash + 1) + "files";
}

std::optional<std::vector<std::string>> SplitFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameChars || name.front() == '/') return std::nullopt;
  std::vector<std::string> components;
  size_t start = 0;
  // The bound is inclusive so that a trailing slash yields one more, empty component: for "a/" the
  // second round starts at 2, the size, and the name is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(start, end - start);
    start = end + 1;
    // "." names the directory it is in: it stays where it is.
    if (component == ".") continue;
    if (!IsPlainComponent(component)) return std::nullopt;
    components.emplace_back(component);
  }
  if (components.empty()) return std::nullopt;
  return components;
}

bool IsFilesApplicationName(std::string_view appName) { return IsPlainComponent(appName); }

int OpenApplicationDirectory(std::string_view appName, DirectoryCreation creation) {
  if (!IsFilesApplicationName(appName)) return -1;
  const std::string root = GetFilesDirectory();
  if (creation == DirectoryCreation::kCreate) {
    // The files directory itself is the user's choice, so it may be reached
    // through links; only what lies below it is the application's.
    std::error_code error;
    // The error is not examined here, since a directory that could not be made shows up as a
    // failed open below.
    std::filesystem::create_directories(root, error);
  }
  int rootDescriptor = open(root.c_str(), kDirectoryAccess | O_DIRECTORY | O_CLOEXEC);
  if (rootDescriptor < 0) return -1;
  const std::string app(appName);
  // EEXIST also covers a file or link of that name; the open that follows turns those away.
  if (creation == DirectoryCreation::kCreate && mkdirat(rootDescriptor, app.c_str(), 0777) != 0 && errno != EEXIST) {
    close(rootDescriptor);
    return -1;
  }
  int appDescriptor = OpenDirectoryAt(rootDescriptor, app);
  close(rootDescriptor);
  return appDescriptor;
}

int OpenBelow(int directory, std::string_view name, int flags, unsigned mode) {
  std::optional<std::vector<std::string>> components = SplitFileName(name);
  if (!components || directory < 0) return -1;
  // The walk closes each directory it leaves, so it starts from a duplicate and the caller's
  // descriptor stays open.
  int current = dup(directory);
  for (size_t i = 0; current >= 0 && i + 1 < components->size(); ++i) {
    int next = OpenDirectoryAt(current, (*components)[i]);
    close(current);
    current = next;
  }
  if (current < 0) return -1;
  int file = openat(current, components->back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  close(current);
  return file;
}

}  // namespace tovrel
