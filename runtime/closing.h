// What closing an application and shutting the reader down ask of the
// subsystems below the runtime, one named step each, so that the order lives
// in one place (runtime/application.cpp and runtime/startup.cpp) and not in
// the order things were set up. CloseApplication takes them as: the frame's
// state saved into its nodes, its windows destroyed, the tables reset (their
// cells into "seq_data"), the document stored by the runtime itself, then the
// application's output file and its devices closed. Shut-down closes the
// application, the devices once more (also when none was current) and stops
// the tables.
#pragma once

namespace tovrel {

class ClosingSteps {
 public:
  virtual ~ClosingSteps() = default;
  virtual void SaveFrameState();
  virtual void DestroyFrameWindows();
  virtual void ResetTables();
  virtual void CloseFiles();
  virtual void CloseDevices();
  virtual void StopTables();
};

// Installs the steps (tests watch the order through them); null restores the
// reader's own, which close the forms, tables, files and devices.
void SetClosingSteps(ClosingSteps* steps);

// The installed steps (never null).
ClosingSteps& GetClosingSteps();

}  // namespace tovrel
