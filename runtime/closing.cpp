/*
 * Forwards each closing step to the forms, tables, output file or devices, through an object that
 * can be replaced at run time.
 */
#include "runtime/closing.h"

#include "devices/devices.h"
#include "forms/component_table.h"
#include "media/output_file.h"
#include "runtime/runtime_layer_state.h"
#include "table/table.h"

namespace tovrel {

// Unqualified, the call would find this member itself and recurse without end.
void ClosingSteps::SaveFrameState() { tovrel::SaveFrameState(); }
void ClosingSteps::DestroyFrameWindows() { tovrel::DestroyFrameWindows(); }
void ClosingSteps::ResetTables() { tovrel::ResetTables(); }
void ClosingSteps::CloseFiles() { CloseOutputFile(); }
void ClosingSteps::CloseDevices() { tovrel::CloseDevices(); }
void ClosingSteps::StopTables() { tovrel::StopTables(); }

void SetClosingSteps(ClosingSteps* steps) {
  RuntimeLayerState& runtime = RuntimePart();
  // Only the pointer is kept: the caller's object must live until another is installed.
  runtime.closingSteps = steps != nullptr ? steps : &runtime.readerSteps;
}

ClosingSteps& GetClosingSteps() { return *RuntimePart().closingSteps; }

}  // namespace tovrel
