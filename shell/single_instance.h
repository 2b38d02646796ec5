// One reader per user, display and store folder opens configurations handed
// to it by later starts: a start with a configuration argument first offers
// it to such a running reader through a local socket that only the same user
// can reach. Readers on other displays or with other stores never meet, so a
// configuration is never installed into a store its starter did not name.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace tovrel {

// The socket name of this user's reader on display with the store folder
// storeDirectory (made absolute, so "cache" and its full path are one store).
// display is what tells the screens of the user apart (see DisplayIdentity).
QString InstanceNameFor(const std::string& display, const std::string& storeDirectory);

// The screen this process shows its windows on: the Qt platform and the
// display variables. Needs the application object.
std::string DisplayIdentity();

// Whether a run on this platform takes part in the hand-over: a headless run
// and one on the offscreen platform neither offer nor listen.
bool TakesPartInHandOver(bool headless, const QString& platformName);

// The socket file behind name, in a directory only this user can enter;
// empty when there is no such directory or the name cannot be a file name.
std::string InstanceSocketPath(const QString& name);

// Hands location to the reader listening under name; true once that reader
// has acknowledged it (it then comes to the front and opens it), with its
// process id in *readerPid when given.
bool OfferToRunningReader(const QString& name, const std::string& location, int timeoutMs = 2000,
                          long* readerPid = nullptr);

// The running reader's side. Each offered location reaches onOffer from the
// event loop; connections from other users and over-long lines are refused.
class InstanceServer : public QObject {
 public:
  using OfferHandler = std::function<void(const std::string& location)>;
  explicit InstanceServer(OfferHandler onOffer);
  ~InstanceServer() override;
  // Listens under name, taking over a name left behind by a reader that
  // ended without closing it; false when another reader holds it.
  bool Listen(const QString& name);

 private:
  void Accept();
  int listener_ = -1;
  std::string path_;
  std::unique_ptr<QSocketNotifier> notifier_;
  OfferHandler onOffer_;
};

}  // namespace tovrel
