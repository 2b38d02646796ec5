#include "devices/devices.h"

#include "devices/device_host.h"
#include "devices/scanner.h"
#include "devices/serial_port.h"

namespace tovrel {
namespace {

DeviceHost quietHost;
DeviceHost* installedHost = &quietHost;

}  // namespace

void SetDeviceHost(DeviceHost* host) { installedHost = host != nullptr ? host : &quietHost; }

DeviceHost& GetDeviceHost() { return *installedHost; }

void CloseDevices() {
  CloseSerialPort();
  CloseScanner();
}

}  // namespace tovrel
