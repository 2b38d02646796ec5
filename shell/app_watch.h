// `tovrel --watch CONFIG`: an author's edits reach the reader without a
// command. When the document, the media pictures or the configuration of an
// application with a local AppRootDir change, the application is reopened as
// opening its configuration does (its init runs), and the frame that was
// shown is shown again when the new document still has one of that name. A
// document the linter finds errors in is not opened: a box lists them and the
// running application stays as it was. The document checked is the one the
// reader opens: the compressed copy, inflated, when there is one (a copy that
// does not inflate is refused with a box, since the reader would open
// neither), else the plain document.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace tovrel {

// Edits closer together than this are one edit: an editor's save is often a
// write, a rename and a change of attributes.
constexpr int kWatchSettleMs = 150;

class AppWatcher : public QObject {
 public:
  // location: the configuration file as given on the command line.
  explicit AppWatcher(std::string location);

  // False, with the reason in *why, when the configuration cannot be read or
  // its AppRootDir is not a local folder; nothing is watched then.
  bool Start(std::string* why);
  // The files and folders watched now.
  std::vector<std::string> Watched() const;
  // How often the application was reopened, and how often an edit was refused.
  int Reopened() const { return reopened_; }
  int Refused() const { return refused_; }
  // Looks at the files now, as an edit reported by the system would.
  void CheckNow();

 private:
  void Arm();
  std::string Fingerprint() const;
  void Reload();

  std::string location_;
  std::string appName_;
  std::string rootDir_;
  std::string mediaDir_;
  std::string lastFingerprint_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  int reopened_ = 0;
  int refused_ = 0;
};

}  // namespace tovrel
