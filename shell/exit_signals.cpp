#include "shell/exit_signals.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tovrel {
namespace {

constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How often a deferred exit looks again whether the nested loop has ended.
constexpr int kDeferredExitRetryMs = 20;

int pipeFds[2] = {-1, -1};
volatile std::sig_atomic_t firstSignal = 0;

// Only async-signal-safe work: note the number, wake the loop.
void OnSignal(int number) {
  const int savedErrno = errno;
  if (firstSignal == 0) firstSignal = number;
  const char byte = static_cast<char>(number);
  if (pipeFds[1] >= 0) {
    [[maybe_unused]] ssize_t ignored = write(pipeFds[1], &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

ExitSignals::ExitSignals() {
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kExitSignals) sigaction(number, &action, nullptr);
  // Watched from the start: a box the start waits on must close at a signal,
  // or the reader would end only once the user had answered it.
  notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
    Deliver();
  });
}

ExitSignals::~ExitSignals() {
  notifier_.reset();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kExitSignals) sigaction(number, &action, nullptr);
  for (int& fd : pipeFds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void ExitSignals::Arm(int loopLevel, ExitHandler onExit) {
  if (pipeFds[0] < 0) return;
  loopLevel_ = loopLevel;
  onExit_ = std::move(onExit);
  // A signal of the start was read from the pipe already.
  if (firstSignal != 0) QTimer::singleShot(0, this, [this] { Deliver(); });
}

int ExitSignals::Received() { return firstSignal; }

void ExitSignals::Deliver() {
  if (delivered_) return;
  // Until Arm the start is still running: every box it shows from now on is
  // closed as it comes (the retry runs inside the box's loop).
  if (!onExit_ || QThread::currentThread()->loopLevel() > loopLevel_) {
    // A box or menu runs its own loop, perhaps with a script beneath it that
    // must return before the application can be closed: close it and look again.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    QTimer::singleShot(kDeferredExitRetryMs, this, [this] { Deliver(); });
    return;
  }
  delivered_ = true;
  onExit_(static_cast<int>(firstSignal));
}

}  // namespace tovrel
