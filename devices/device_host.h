// What the devices need from the layers above them. The runtime hands an
// implementation in at start, so nothing in devices/ includes the runtime:
// the device paths come in through platform::DeviceSettings, and the scanner
// asks the host where its scans are announced.
#pragma once

#include "platform/window_system.h"

namespace tovrel {

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;
  // The window that the scanner's reader thread posts platform::kMsgScanArrived
  // to; none: scans are queued and announced nowhere.
  virtual platform::WindowHandle ScanTarget() { return nullptr; }
};

// Installs the host; null restores the one that does nothing.
void SetDeviceHost(DeviceHost* host);

// The installed host (never null).
DeviceHost& GetDeviceHost();

}  // namespace tovrel
