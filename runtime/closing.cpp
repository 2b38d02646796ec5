#include "runtime/closing.h"

#include "devices/devices.h"
#include "forms/component_table.h"
#include "media/output_file.h"
#include "table/table.h"

namespace tovrel {
namespace {

ClosingSteps readerSteps;
ClosingSteps* installedSteps = &readerSteps;

}  // namespace

void ClosingSteps::SaveFrameState() { tovrel::SaveFrameState(); }
void ClosingSteps::DestroyFrameWindows() { tovrel::DestroyFrameWindows(); }
void ClosingSteps::ResetTables() { tovrel::ResetTables(); }
void ClosingSteps::CloseFiles() { CloseOutputFile(); }
void ClosingSteps::CloseDevices() { tovrel::CloseDevices(); }
void ClosingSteps::StopTables() { tovrel::StopTables(); }

void SetClosingSteps(ClosingSteps* steps) { installedSteps = steps != nullptr ? steps : &readerSteps; }

ClosingSteps& GetClosingSteps() { return *installedSteps; }

}  // namespace tovrel
