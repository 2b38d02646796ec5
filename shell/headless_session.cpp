#include "shell/headless_session.h"

#include <QApplication>

#include <cstdio>

#include "platform/input_wait.h"
#include "platform/qt/qt_window_system.h"
#include "shell/headless_runner.h"
#include "shell/shell_state.h"
#include "shell/shell_windows.h"

namespace tovrel {
namespace {

// Handlers may post further messages; a chain this long is a loop, not work.
constexpr int kMaxSettleRounds = 10'000;

}  // namespace

void EndHeadlessRun() { ShellPart().headlessRunEnded = true; }

bool HeadlessRunEnded() { return ShellPart().headlessRunEnded; }

void SettleEvents() {
  platform::QtWindowSystem* system = platform::QtWindows();
  // Posted work that never ends (a device polled through a chain of
  // notifications) lets the waiting action through, between two messages,
  // after half the input wait limit of busy time or the whole limit of time
  // (a chain that mostly waits for its server), as the desktop's loop lets a
  // click through. An application stopped meanwhile ends the stretch, and
  // what its stop posted is settled in full.
  const auto patience = std::chrono::milliseconds(platform::GetInputWaitLimit() / 2);
  for (int round = 0; round < kMaxSettleRounds; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!system || system->PendingAppMessages() == 0) break;
    if (patience.count() > 0 &&
        (platform::CurrentInputWait() >= patience || platform::CurrentStretchLength() >= 2 * patience)) {
      break;
    }
  }
  // What the caller does next is the input that waited.
  platform::InputGotThrough();
}

bool WriteDeviceScreenshot(const std::string& file) {
  QImage picture = TakeDeviceScreenshot();
  if (picture.isNull() || !picture.save(QString::fromStdString(file), "PNG")) {
    std::fprintf(stderr, "tovrel: cannot write the device picture to %s\n", file.c_str());
    return false;
  }
  return true;
}

int RunHeadless(const HeadlessRequest& request) {
  // The runner's next action is the input, and it waits from one action to the next.
  platform::SetInputTurnsBetweenPostedMessages(false);
  SettleEvents();
  int status = 0;
  if (!request.actionsFile.empty()) {
    HeadlessRunner runner(stdout, stderr);
    if (request.updateScreenshots) runner.SetReferenceUpdate(ReferenceUpdate::kRewrite);
    if (request.allowErrors) runner.SetErrorReports(ErrorReports::kAllowed);
    status = runner.RunFile(request.actionsFile);
  } else if (request.screenshotFile.empty()) {
    // Nothing asked: show what the start-up left on screen, once, and end.
    Action dump;
    dump.kind = ActionKind::kDump;
    HeadlessRunner runner(stdout, stderr);
    runner.SetErrorReports(ErrorReports::kAllowed);
    status = runner.Run({dump});
  }
  if (status == 0 && !ShellPart().headlessRunEnded && !request.screenshotFile.empty() && GetDeviceWindow()) {
    if (!WriteDeviceScreenshot(request.screenshotFile)) status = 1;
  }
  return status;
}

}  // namespace tovrel
