// Script file names: any bytes as the name a script passes to tvrfile. An
// accepted name splits into plain components that join back into it (less
// its "." parts), and whatever it opens lies inside the application's
// directory, never behind the links placed there to lead outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "media/files_directory.h"
#include "fuzz/fuzz_reader.h"

namespace {

namespace fs = std::filesystem;

using Inode = std::pair<dev_t, ino_t>;

Inode InodeOf(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) std::abort();
  return {info.st_dev, info.st_ino};
}

// The application's directory with a file, a folder and links that lead out,
// and the inodes a name may reach.
struct Scratch {
  std::set<Inode> inside;
  Scratch() {
    char pattern[] = "/tmp/tovrel-fuzz-names-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    const fs::path root = pattern;
    const fs::path app = root / "files" / "App";
    fs::create_directories(app / "sub");
    fs::create_directories(root / "outside");
    std::ofstream(app / "inside.txt") << "in";
    std::ofstream(app / "sub" / "in.txt") << "in";
    std::ofstream(root / "outside" / "secret.txt") << "out";
    fs::create_directory_symlink(root / "outside", app / "out");
    fs::create_symlink(root / "outside" / "secret.txt", app / "link.txt");
    fs::create_symlink("../../outside", app / "sub" / "up");
    for (const fs::path& path : {app, app / "inside.txt", app / "sub", app / "sub" / "in.txt"}) {
      inside.insert(InodeOf(path));
    }
    tovrel::SetFilesDirectory((root / "files").string());
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReaderParts<tovrel::platform::PlatformState, tovrel::DocumentsState, tovrel::MediaState>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const std::string name(reinterpret_cast<const char*>(data), size);

  if (auto parts = tovrel::SplitFileName(name)) {
    if (name.size() > tovrel::kMaxFileNameChars || name.front() == '/') std::abort();
    std::string joined;
    for (const std::string& part : *parts) {
      if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string("\\\0", 2)) != std::string::npos) {
        std::abort();
      }
      joined += (joined.empty() ? "" : "/") + part;
    }
    // The parts are the name's own, less the "." parts that name the folder they stand in.
    std::string withoutDots;
    for (size_t start = 0; start <= name.size();) {
      size_t end = name.find('/', start);
      if (end == std::string::npos) end = name.size();
      const std::string part = name.substr(start, end - start);
      if (part != ".") withoutDots += (withoutDots.empty() ? "" : "/") + part;
      start = end + 1;
    }
    if (joined != withoutDots) std::abort();
  }

  int directory = tovrel::OpenApplicationDirectory("App", tovrel::DirectoryCreation::kExisting);
  if (directory < 0) std::abort();
  int file = tovrel::OpenBelow(directory, name, O_RDONLY | O_NONBLOCK);
  close(directory);
  if (file >= 0) {
    struct stat info {};
    if (fstat(file, &info) != 0 || scratch.inside.count({info.st_dev, info.st_ino}) == 0) std::abort();
    close(file);
  }
  return 0;
}
