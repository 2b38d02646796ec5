/*
 * Watches the files of one local application and reopens it when their sizes or times change. File
 * system events only restart a settle timer; when it runs out, CheckNow takes up the watches
 * again, compares a fingerprint with the last one and calls Reload on a difference. Reload runs
 * the linter over the document, then either refuses with a box or opens the configuration and
 * returns to the frame shown before. Start must succeed first, since it fills in the folders and
 * the first fingerprint the later steps rely on.
 */
#include "shell/app_watch.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "documents/dom_tree.h"
#include "forms/frame.h"
#include "net/document_download.h"
#include "platform/local_files.h"
#include "platform/message_box.h"
#include "runtime/app_manager.h"
#include "runtime/config_reader.h"
#include "runtime/runtime_state.h"
#include "shell/host_catalog.h"
#include "tools/lint/lint.h"

namespace tovrel {
namespace fs = std::filesystem;
namespace {

// Lines of the linter's report a refusing box shows; the rest are counted.
constexpr int kBoxErrorLines = 8;

// The bytes of a file the reader would read (a regular file it can open); none otherwise.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return platform::ReadWholeFile(path.string());
}

std::string ReadWhole(const fs::path& path) { return ReadFile(path).value_or(std::string()); }

bool IsRemote(std::string_view location) {
  return location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
}


}  // namespace

AppWatcher::AppWatcher(std::string location) : location_(std::move(location)) {
  // Starting a running timer begins its wait anew: a write at 0 ms and a rename at 100 ms lead to
  // one check at 250 ms.
  settle_.setSingleShot(true);
  settle_.setInterval(kWatchSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { CheckNow(); });
  auto changed = [this](const QString&) { settle_.start(); };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

bool AppWatcher::Start(std::string* why) {
  if (IsRemote(location_)) {
    *why = location_ + " is not a local file";
    return false;
  }
  // A file that cannot be read counts as empty text here, so there is no separate message for it.
  const std::string text = ReadWhole(location_);
  ConfigText config = ReadConfigText(text);
  if (!config.appName || config.appName->empty()) {
    *why = location_ + " names no application (appname)";
    return false;
  }
  appName_ = *config.appName;
  rootDir_ = std::string(ConfigValue(config, "AppRootDir").value_or(""));
  mediaDir_ = std::string(ConfigValue(config, "MediaRootDir").value_or(""));
  if (rootDir_.empty() || IsRemote(rootDir_)) {
    *why = "the AppRootDir of " + location_ + " is not a local folder";
    return false;
  }
  // A remote media folder is no reason to refuse: its pictures are just left out of the watch and
  // the fingerprint.
  if (IsRemote(mediaDir_)) mediaDir_.clear();
  Arm();
  // The starting state is the baseline, so an event that comes without a real change reopens
  // nothing.
  lastFingerprint_ = Fingerprint();
  return true;
}

void AppWatcher::Arm() {
  // Editors save by writing a new file and renaming it over the old one, which
  // ends a watch on the file: the folders are watched too, and the files are
  // taken up again after each change.
  QStringList paths = {QString::fromStdString(location_), QString::fromStdString(rootDir_)};
  for (const char* extension : {".xml", ".xml.gz"}) {
    const fs::path document = fs::path(rootDir_) / (appName_ + extension);
    // Only a document that exists can be watched. One created later raises an event of the root
    // folder, and the Arm call in CheckNow then adds it.
    if (fs::exists(document)) paths << QString::fromStdString(document.string());
  }
  std::error_code error;
  if (!mediaDir_.empty() && fs::is_directory(mediaDir_, error)) {
    paths << QString::fromStdString(mediaDir_);
    for (const auto& entry : fs::directory_iterator(mediaDir_, error)) {
      if (entry.is_regular_file(error)) paths << QString::fromStdString(entry.path().string());
    }
  }
  // Paths still under watch are skipped; a file replaced by a rename has dropped out of this list
  // and is added again.
  const QStringList watched = watcher_.files() + watcher_.directories();
  for (const QString& path : paths) {
    if (!watched.contains(path)) watcher_.addPath(path);
  }
}

std::vector<std::string> AppWatcher::Watched() const {
  std::vector<std::string> all;
  for (const QString& path : watcher_.files() + watcher_.directories()) all.push_back(path.toStdString());
  return all;
}

// Sizes and times of what the application is made of: a folder event that
// changed none of them (another file in the folder) reopens nothing.
std::string AppWatcher::Fingerprint() const {
  std::string print;
  std::error_code error;
  auto add = [&](const fs::path& path) {
    print += path.string() + "|";
    // A missing file leaves just its path in the print, so creating or deleting it changes the
    // result as much as an edit does.
    if (!fs::is_regular_file(path, error)) return;
    print += std::to_string(fs::file_size(path, error)) + "|" +
             std::to_string(fs::last_write_time(path, error).time_since_epoch().count()) + "\n";
  };
  add(location_);
  add(fs::path(rootDir_) / (appName_ + ".xml"));
  add(fs::path(rootDir_) / (appName_ + ".xml.gz"));
  if (!mediaDir_.empty() && fs::is_directory(mediaDir_, error)) {
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(mediaDir_, error)) pictures.push_back(entry.path());
    // The order of a directory iterator is unspecified; without sorting, an unchanged folder could
    // give a different print.
    std::sort(pictures.begin(), pictures.end());
    for (const fs::path& picture : pictures) add(picture);
  }
  return print;
}

void AppWatcher::CheckNow() {
  // The watches are renewed before the files are measured: a change after this point raises its
  // own event, and one before it is already in the fingerprint.
  Arm();
  const std::string print = Fingerprint();
  if (print == lastFingerprint_) return;
  // Stored before Reload, whatever its outcome: a refused edit shows its box once, and the next
  // attempt waits until the files change again.
  lastFingerprint_ = print;
  Reload();
}

void AppWatcher::Reload() {
  // The document as the reader will read it: the compressed copy first,
  // inflated as the download inflates it, the plain one only when there is
  // no compressed copy to read.
  const fs::path plain = fs::path(rootDir_) / (appName_ + ".xml");
  const fs::path compressed = fs::path(rootDir_) / (appName_ + ".xml.gz");
  std::optional<lint::LintInput> input;
  std::string notice;
  // A compressed copy that cannot be read falls through to the plain document, while one that is
  // read but does not inflate ends the reload.
  if (std::optional<std::string> bytes = ReadFile(compressed)) {
    std::string text;
    if (!InflateDocument(*bytes, &text)) {
      ++refused_;
      platform::ShowMessage("The edited application was not opened; it stays as it was.\n" + compressed.string() +
                                " does not inflate as the reader inflates a compressed document (one zlib or gzip "
                                "stream, whole, at most " + std::to_string(kInflationCeiling) +
                                " times its size). The reader reads it before " + plain.filename().string() +
                                " and then opens neither: pack the application again, or remove " +
                                compressed.filename().string() + ".",
                            "Tovrel Reader", platform::MessageIcon::kError);
      return;
    }
    input = lint::LintInput{compressed.string(), std::move(text), location_, ReadWhole(location_)};
    std::error_code error;
    // The notice is only prepared here and shown after the linter has passed the document, so a
    // refused edit brings up one box, not two.
    if (fs::is_regular_file(plain, error) && fs::last_write_time(plain, error) > fs::last_write_time(compressed, error)) {
      notice = plain.filename().string() + " is newer than " + compressed.filename().string() +
               ", but the reader opens " + compressed.filename().string() + ", which comes first: edits of " +
               plain.filename().string() + " show once the application is packed again, or once " +
               compressed.filename().string() + " is removed.";
    }
  } else if (std::optional<std::string> text = ReadFile(plain)) {
    input = lint::LintInput{plain.string(), std::move(*text), location_, ReadWhole(location_)};
  }
  // With neither document readable there is nothing to lint, and the configuration is opened all
  // the same.
  if (input) {
    lint::Diagnostics found = lint::LintApplication(*input, HostCatalog());
    // Only errors refuse the document; findings of lower severity do not hold up the reload and
    // are not shown.
    if (found.HasErrors()) {
      std::string lines;
      int shown = 0;
      int more = 0;
      for (const lint::Diagnostic& diagnostic : found.Sorted()) {
        if (diagnostic.severity != lint::Severity::kError) continue;
        // With 11 errors, the first 8 are listed and the other 3 appear as "... and 3 more".
        if (shown++ < kBoxErrorLines) {
          lines += lint::FormatText({diagnostic});
        } else {
          ++more;
        }
      }
      if (more > 0) lines += "... and " + std::to_string(more) + " more\n";
      if (input->documentFile == compressed.string()) {
        lines += "(the lines are those of the document inflated from " + compressed.filename().string() + ")\n";
      }
      ++refused_;
      platform::ShowMessage("The edited application was not opened; it stays as it was.\n" + lines, "Tovrel Reader",
                            platform::MessageIcon::kError);
      return;
    }
  }
  // The name is copied into a string before the application is reopened, so it does not depend on
  // the nodes of the old document.
  std::string shownFrame;
  if (DomNode* frame = GetCurrentFrame()) {
    if (const DomNode* name = FindAttribute(frame, "name")) shownFrame = std::string(name->textView());
  }
  if (!notice.empty()) platform::ShowMessage(notice, "Tovrel Reader", platform::MessageIcon::kWarning);
  OpenAppFromConfig(location_);
  ++reopened_;
  // Back to the frame the author was looking at, when the new document has it.
  const RuntimeState& state = GetRuntimeState();
  DomNode* current = GetCurrentFrame();
  // Nothing to go back to: no named frame was shown, or no application is open after the attempt.
  if (shownFrame.empty() || state.currentApp == nullptr) return;
  // The application already opened on that frame, so it is not shown a second time.
  if (current && FindAttribute(current, "name") && FindAttribute(current, "name")->textView() == shownFrame) return;
  DomNode* again = FindElementByName(state.currentApp, shownFrame);
  // The name may now belong to some other element; unless a frame carries it, the application
  // stays on the frame it opened with.
  if (again && again->nameView() == "frame") SetFrameVisible(again, Visibility::kShown);
}

}  // namespace tovrel
