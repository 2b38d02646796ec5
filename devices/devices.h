// What the runtime needs of the devices as a whole.
#pragma once

namespace tovrel {

// Closes the serial port and the scanner, joining their reader threads.
// Called when an application closes and at shut-down.
void CloseDevices();

}  // namespace tovrel
