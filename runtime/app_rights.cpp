#include "runtime/app_rights.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "media/files_directory.h"
#include "net/socket_transport.h"
#include "report/error_report.h"
#include "runtime/app_manager.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/startup.h"
#include "script/engine.h"

namespace tovrel {
namespace {

// The kinds of file sys.ShowDocument opens: documents that their viewers
// show and do not run. Scripts, programs and desktop entries are not among
// them, nor web pages (a browser runs their scripts with access to local
// files); those are shown from their server.
constexpr std::string_view kDocumentTypes[] = {
    ".pdf", ".txt", ".csv", ".rtf", ".png", ".jpg", ".jpeg", ".gif", ".bmp",
    ".odt", ".ods", ".odp", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx",
};

std::map<std::string, int, std::less<>>& InstallCounts() { return RuntimePart().installCounts; }

// The real path of an existing file or folder; nothing when it cannot be had.
std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

// True when path is folder or lies below it (both real paths).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

std::string TextUpToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The AppRootDir of an application: its loaded document's, else its stored
// configuration's; empty when it has none.
std::string RootDirOf(std::string_view appName) {
  std::string rootDir;
  if (const DomNode* loaded = FindDocument(appName)) {
    GetAttribute(loaded, "AppRootDir", rootDir, kRootDirCapacity);
    return rootDir;
  }
  // A store file of a configuration alone ends where its records end, which
  // the reader counts as a short read: what it read is the configuration.
  DomNode* stored = nullptr;
  ReadStoredConfiguration(appName, &stored);
  if (stored != nullptr) {
    GetAttribute(stored, "AppRootDir", rootDir, kRootDirCapacity);
    // Read only to learn the root: it must not stay loaded in the application's place.
    RemoveDocument(stored);
  }
  return rootDir;
}

// The real paths of the application's own folders that exist.
struct OwnFolders {
  std::optional<std::filesystem::path> files;  // its files folder
  std::optional<std::filesystem::path> root;   // its AppRootDir, when local
};

OwnFolders OwnFoldersOf(std::string_view appName) {
  OwnFolders folders;
  if (IsFilesApplicationName(appName)) folders.files = RealPath(FilesFolderOf(appName));
  const std::string rootDir = RootDirOf(appName);
  if (!rootDir.empty() && !IsRemoteUrl(rootDir)) folders.root = RealPath(rootDir);
  return folders;
}

// Whether the real path real may be reached by appName: in one of its own
// folders, never in the store folder, and in the files folder only below its
// own (an AppRootDir above them does not open the other applications' files).
bool IsOwnPath(std::string_view appName, const std::filesystem::path& real) {
  if (std::optional<std::filesystem::path> store = RealPath(GetCacheDirectory()); store && IsWithin(real, *store)) {
    return false;
  }
  const OwnFolders own = OwnFoldersOf(appName);
  if (own.files && IsWithin(real, *own.files)) return true;
  if (std::optional<std::filesystem::path> files = RealPath(GetFilesDirectory()); files && IsWithin(real, *files)) {
    return false;
  }
  return own.root && IsWithin(real, *own.root);
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void RefuseChange(std::string_view target, Change change) {
  const std::string detail =
      target == kStartAppName
          ? std::string("The start application cannot be deleted.")
          : std::string(change == Change::kDelete ? "Deleting \"" : "Updating \"") + std::string(target) +
                "\" is left to the start application and to applications from the same "
                "AppRootDir (scheme, host and port, or folder).";
  ReportErrorDetail(kErrorNotYourApplication, "Not allowed to change this application.", detail.c_str());
}

std::vector<std::string>& Requesters() { return RuntimePart().actingFor; }

}  // namespace

ActingFor::ActingFor(std::string app) { Requesters().push_back(std::move(app)); }
ActingFor::~ActingFor() { Requesters().pop_back(); }

std::string CallingApplication() {
  for (const std::string& requester : Requesters()) {
    if (!ActsForUser(requester)) return requester;
  }
  return CallerAppName();
}

bool ActsForUser(std::string_view caller) { return caller.empty() || caller == kStartAppName; }

std::string FilesFolderOf(std::string_view appName) {
  std::string folder = GetFilesDirectory();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder.append(appName);
}

std::optional<std::string> ResolveOwnFile(std::string_view appName, std::string_view path) {
  const std::string name = TextUpToNul(path);
  if (name.empty() || appName.empty()) return std::nullopt;
  // Relative names mean what they mean to tvrfile: a file of its own folder.
  std::filesystem::path joined = name;
  if (joined.is_relative()) {
    if (!IsFilesApplicationName(appName)) return std::nullopt;
    joined = std::filesystem::path(FilesFolderOf(appName)) / joined;
  }
  std::optional<std::filesystem::path> real = RealPath(joined);
  if (!real || !IsOwnPath(appName, *real)) return std::nullopt;
  return real->string();
}

std::optional<std::string> ResolveLocalRead(std::string_view caller, std::string_view path) {
  if (ActsForUser(caller)) return TextUpToNul(path);
  return ResolveOwnFile(caller, path);
}

std::optional<std::string> DocumentToShow(std::string_view caller, std::string_view target) {
  const std::string text = TextUpToNul(target);
  const std::string lower = LowerCase(text);
  if ((lower.starts_with("http://") && lower.size() > 7) || (lower.starts_with("https://") && lower.size() > 8)) {
    // One token: the desktop must not read a second argument out of it.
    for (char c : text) {
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
    }
    return text;
  }
  if (lower.find("://") != std::string::npos || lower.starts_with("file:")) return std::nullopt;
  const std::string extension = LowerCase(std::filesystem::path(text).extension().string());
  if (std::find(std::begin(kDocumentTypes), std::end(kDocumentTypes), extension) == std::end(kDocumentTypes)) {
    return std::nullopt;
  }
  std::optional<std::string> real = ResolveOwnFile(caller, text);
  if (!real || LowerCase(std::filesystem::path(*real).extension().string()) != extension) return std::nullopt;
  struct stat info {};
  if (stat(real->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) != 0) return std::nullopt;
  return real;
}

std::optional<std::string> ResolveOwnFolder(std::string_view caller, std::string_view folder) {
  const std::string name = TextUpToNul(folder);
  if (name.empty()) return std::nullopt;
  std::optional<std::filesystem::path> real = RealPath(name);
  std::error_code error;
  if (!real || !std::filesystem::is_directory(*real, error)) return std::nullopt;
  if (!ActsForUser(caller) && !IsOwnPath(caller, *real)) return std::nullopt;
  return real->string();
}

std::string OriginOf(std::string_view rootDir) {
  const std::string root = TextUpToNul(rootDir);
  if (root.empty()) return {};
  if (!IsRemoteUrl(root)) {
    std::optional<std::filesystem::path> real = RealPath(root);
    return real ? real->string() : std::string();
  }
  std::string host;
  std::string path;
  int port = 0;
  if (!ParseHttpUrl(root, &host, &path, &port)) return {};
  return std::string(IsSecureUrl(root) ? "https://" : "http://") + LowerCase(host) + ":" + std::to_string(port);
}

bool MayChange(std::string_view caller, std::string_view target, Change change) {
  if (change == Change::kDelete && target == kStartAppName) {
    if (!ActsForUser(caller)) RefuseChange(target, change);
    return false;
  }
  if (ActsForUser(caller) || caller == target) return true;
  const std::string own = OriginOf(RootDirOf(caller));
  if (!own.empty() && own == OriginOf(RootDirOf(target))) return true;
  RefuseChange(target, change);
  return false;
}

bool MayInstall(std::string_view caller) {
  if (!ActsForUser(caller)) {
    auto found = InstallCounts().find(caller);
    if (found != InstallCounts().end() && found->second >= kMaxInstallsPerApplication) {
      ReportErrorDetail(kErrorInstallQuota, "Too many applications installed.",
                        ("\"" + std::string(caller) + "\" has installed " +
                         std::to_string(kMaxInstallsPerApplication) + " applications in this run.")
                            .c_str());
      return false;
    }
  }
  if (StoredDocumentBytes() >= RuntimePart().maxStoreBytes) {
    ReportErrorDetail(kErrorStoreFull, "The document store is full.",
                      ("Its files take " + std::to_string(RuntimePart().maxStoreBytes / 1024) +
                       " KB or more; delete an application first.")
                          .c_str());
    return false;
  }
  return true;
}

void CountInstall(std::string_view caller) {
  if (ActsForUser(caller)) return;
  auto found = InstallCounts().find(caller);
  if (found == InstallCounts().end()) found = InstallCounts().emplace(std::string(caller), 0).first;
  ++found->second;
}

void ResetInstallCounts() { InstallCounts().clear(); }

void SetMaxStoreBytes(uint64_t bytes) { RuntimePart().maxStoreBytes = bytes == 0 ? kMaxStoreBytes : bytes; }

}  // namespace tovrel
