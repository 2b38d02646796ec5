// SIGTERM (a desktop logout, a service manager), SIGINT (Ctrl+C) and SIGHUP
// (the terminal went away) end the reader as File > Exit does, so the values
// typed into the open frame are written back and stored.
//
// The handler itself only writes the signal's number into a pipe; the event
// loop reads it and does the work there. While a nested loop runs (a box, a
// dialog or the pop-up menu, perhaps with a script waiting beneath it) the
// exit waits: the box is closed so that the script can return first. A signal
// during the start closes the boxes the start shows, and ends the reader as
// soon as the start is over.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tovrel {

class ExitSignals : public QObject {
 public:
  using ExitHandler = std::function<void(int signalNumber)>;
  // Installs the handlers (the application object must exist); a signal that
  // arrives before Arm is kept for it.
  ExitSignals();
  // Restores the default handlers.
  ~ExitSignals() override;
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  // From now on a signal reaches onExit from the event loop, once, when the
  // loop runs at loopLevel or below (1 inside QApplication::exec, 0 when the
  // caller drives the loop with processEvents).
  void Arm(int loopLevel, ExitHandler onExit);

  // The first signal that arrived, 0 when none did.
  static int Received();

 private:
  void Deliver();
  std::unique_ptr<QSocketNotifier> notifier_;
  ExitHandler onExit_;
  int loopLevel_ = 0;
  bool delivered_ = false;
};

}  // namespace tovrel
