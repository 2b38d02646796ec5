// The headless runner: drives the application on screen from an actions
// file the way a user would (through the controls' own windows, so the same
// events run), prints the screen state and checks expectations.
//
// The shell runs it once the first application is shown, in a run with
// --headless --actions FILE, and ends with the status it returns. What the
// runner needs of the device window beyond the forms goes through RunnerHost.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "shell/actions_file.h"
#include "shell/screenshot_compare.h"

namespace tovrel {

// Exit statuses of a headless run.
constexpr int kRunnerPassed = 0;
constexpr int kRunnerFailed = 1;  // a failed expectation, a bad line, an unknown control,
                                  // an error report no `expect box` took
constexpr int kRunnerUsage = 2;   // the actions file could not be read

// What the runner needs of the shell.
class RunnerHost {
 public:
  virtual ~RunnerHost() = default;
  // Runs the event loop until no posted message is pending.
  virtual void RunPendingMessages() = 0;
  // Writes a PNG picture of the whole device window to path; false on failure.
  virtual bool SaveScreenshot(const std::string& path) = 0;
  // Carries out pop-up menu command id as chosen from the menu opened on the
  // menu strip (the ids of GetPopupMenuLines); E&xit ends the program.
  virtual void ChooseMenuCommand(int id) = 0;
  // Called after an action that looked at the screen and before one that
  // acts on it: by then what is on the screen has been seen, as a window's
  // frame has once it is painted.
  virtual void ScreenSeen() {}
};

// What `expect WHAT VALUE` can check, as the reference lists it.
struct ExpectUsage {
  std::string what;
  std::string_view is;
};
std::vector<ExpectUsage> ExpectUsages();

// Answers every date chooser of a headless run: with the answer of the
// `date` action that focused its field, else with Cancel, recording the box
// "Date Chooser" so the author sees that a dialog came up.
void InstallHeadlessDateChooser();

// The shell's device window as the runner's host.
std::unique_ptr<RunnerHost> MakeShellRunnerHost();

// Whether error reports (the reader's numbered boxes and the engine's script
// errors) that no `expect box` took fail the run at its end.
enum class ErrorReports { kFailTheRun, kAllowed };

// True for a box that reports an error: one of the reader's numbered boxes
// or a script error of the engine; never an application's own box.
bool IsErrorReport(const platform::MessageRecord& record);

class HeadlessRunner {
 public:
  // Prints dumps to out and failures to err (neither owned); host null means
  // the shell's device window.
  HeadlessRunner(std::FILE* out, std::FILE* err, RunnerHost* host = nullptr);
  ~HeadlessRunner();

  // Reads and runs the actions file at path; kRunnerUsage when it cannot be
  // read, else as Run.
  int RunFile(const std::string& path);
  // Runs actions in order against the shown frame, up to the first `quit`
  // or the end of the list; the shell then ends the program as E&xit does.
  // kRunnerPassed, or kRunnerFailed at the first failing action.
  // With kFailTheRun (the default), error reports that no `expect box`
  // took are listed at the end, each after its action line, and the run
  // fails.
  int Run(const std::vector<Action>& actions);
  void SetErrorReports(ErrorReports errors) { errors_ = errors; }

  // kRewrite: `expect screenshot` writes its reference pictures instead of comparing.
  void SetReferenceUpdate(ReferenceUpdate update) { referenceUpdate_ = update; }

 private:
  class Session;
  std::FILE* out_;
  std::FILE* err_;
  std::string fileName_ = "actions";  // the file being run, for line references
  std::string folder_;                 // its folder with a final "/", for reference pictures
  ReferenceUpdate referenceUpdate_ = ReferenceUpdate::kCompare;
  std::unique_ptr<RunnerHost> ownHost_;
  RunnerHost* host_;
  ErrorReports errors_ = ErrorReports::kFailTheRun;
};

}  // namespace tovrel
