// A headless run after start-up: let the start application show itself, then
// carry out an actions file and/or write the device picture.
#pragma once

#include <string>

namespace tovrel {

struct HeadlessRequest {
  std::string actionsFile;     // empty: no actions
  bool updateScreenshots = false;
  std::string screenshotFile;  // empty: no picture at the end
  bool allowErrors = false;    // error reports alone do not fail the actions
};

// Runs pending posted messages (and deferred window deletions) until none is
// left, as the message loop would before the user acts.
void SettleEvents();

// Writes the device window to file as PNG; false (with a message on stderr)
// when it cannot be written.
bool WriteDeviceScreenshot(const std::string& file);

// With neither an actions file nor a picture, the screen is dumped once.
// The exit status: 0, 1 for a failed action or expectation, 2 for usage errors.
int RunHeadless(const HeadlessRequest& request);

// Ends the run that is going on after its current action, as when its
// process is told to stop; the shell has closed the device window.
void EndHeadlessRun();
bool HeadlessRunEnded();

}  // namespace tovrel
