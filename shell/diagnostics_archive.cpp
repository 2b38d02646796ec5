#include "shell/diagnostics_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "platform/local_files.h"
#include "runtime/error_log.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using platform::JoinPath;

constexpr size_t kTarBlock = 512;
constexpr std::string_view kStoreExtension = ".dom";

void PutOctal(char* field, size_t width, uint64_t value) {
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
}

// One ustar member: header block, data, padding to a whole block.
void AppendTarMember(std::string& tar, std::string_view name, std::string_view data, std::time_t when) {
  char header[kTarBlock] = {};
  std::memcpy(header, name.data(), std::min(name.size(), size_t{99}));
  PutOctal(header + 100, 8, 0600);
  PutOctal(header + 108, 8, 0);
  PutOctal(header + 116, 8, 0);
  PutOctal(header + 124, 12, data.size());
  PutOctal(header + 136, 12, static_cast<uint64_t>(when));
  header[156] = '0';
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  std::memset(header + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(header + 148, 8, "%06o", sum);
  header[155] = ' ';
  tar.append(header, kTarBlock);
  tar.append(data);
  tar.append((kTarBlock - data.size() % kTarBlock) % kTarBlock, '\0');
}

bool Gzip(const std::string& input, std::string* output) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  output->resize(deflateBound(&stream, input.size()) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(output->data());
  stream.avail_out = static_cast<uInt>(output->size());
  int result = deflate(&stream, Z_FINISH);
  output->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

void WriteStartupTimings(const std::string& storeDirectory, const NamedValues& timings) {
  std::error_code error;
  if (!fs::is_directory(storeDirectory, error)) return;
  std::string text;
  for (const auto& [name, value] : timings) text += name + ' ' + value + '\n';
  // Like every file of the store, the user's alone. Written over the old
  // bytes and then cut to the new length: emptying the file first (O_TRUNC)
  // gives its block back to the file system, which on a busy disk kept the
  // start waiting for milliseconds before its first frame.
  const int fd = ::open(JoinPath(storeDirectory, kStartupTimingsName).c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kStoreFileMode);
  if (fd < 0) return;
  // Every change to the file's own record can wait for the file system's
  // journal as well: the mode is set, and the tail cut, only where needed.
  struct stat before {};
  const bool known = fstat(fd, &before) == 0;
  if (!known || (before.st_mode & 07777) != kStoreFileMode) fchmod(fd, kStoreFileMode);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  // Nothing of an older, longer text stays behind what was written (should
  // that fail, the next start writes the file again).
  if (!known || before.st_size > static_cast<off_t>(done)) {
    const bool cut = ftruncate(fd, static_cast<off_t>(done)) == 0;
    static_cast<void>(cut);
  }
  ::close(fd);
}

std::string StoreListing(const std::string& storeDirectory) {
  std::vector<std::pair<std::string, uintmax_t>> files;
  std::error_code error;
  for (fs::directory_iterator it(storeDirectory, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != kStoreExtension || !it->is_regular_file(error)) continue;
    files.emplace_back(path.stem().string(), it->file_size(error));
  }
  std::sort(files.begin(), files.end());
  std::string listing;
  for (const auto& [name, size] : files) {
    DomNode* root = nullptr;
    const bool loads = LoadDocumentFrom(JoinPath(storeDirectory, std::string(name) + ".dom"), &root) == 0;
    if (root != nullptr) RemoveDocument(root);
    listing += name + " " + std::to_string(size) + (loads ? " ok\n" : " damaged\n");
  }
  return listing.empty() ? "(no store files)\n" : listing;
}

std::string DiagnosticsReport(const DiagnosticsInput& input) {
  std::string report = input.product + "\n" + input.build + "\n\n[libraries]\n";
  for (const auto& [name, version] : input.libraries) report += name + " " + version + "\n";
  report += "\n[settings]\n";
  for (const auto& [name, value] : input.settings) report += name + "=" + WithoutUrlSecrets(value) + "\n";
  report += "\n[store " + input.storeDirectory + "]\n" + StoreListing(input.storeDirectory);
  return report;
}

int WriteDiagnosticsArchive(const std::string& path, const DiagnosticsInput& input, std::string* error) {
  const std::time_t now = std::time(nullptr);
  std::string tar;
  AppendTarMember(tar, "tovrel-diagnostics/report.txt", DiagnosticsReport(input), now);
  for (std::string_view name : {kErrorLogName, kErrorLogPreviousName, kStartupTimingsName}) {
    if (std::optional<std::string> read = platform::ReadWholeFile(JoinPath(input.storeDirectory, name))) {
      std::string bytes = std::move(*read);
      // Logs of earlier versions kept what URLs carried: cut it here as well.
      if (name != kStartupTimingsName) bytes = WithoutUrlSecrets(bytes);
      AppendTarMember(tar, "tovrel-diagnostics/" + std::string(name), bytes, now);
    }
  }
  tar.append(2 * kTarBlock, '\0');
  std::string archive;
  if (!Gzip(tar, &archive)) {
    *error = "compression failed";
    return 1;
  }
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      *error = "cannot write " + path;
      return 1;
    }
  }
  std::error_code renamed;
  fs::rename(temporary, path, renamed);
  if (renamed) {
    fs::remove(temporary, renamed);
    *error = "cannot write " + path;
    return 1;
  }
  return 0;
}

}  // namespace tovrel
