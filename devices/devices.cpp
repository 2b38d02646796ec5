/*
 * Keeps the host pointer in the shared devices state, falling back to the quiet host there, and
 * closes serial port before scanner.
 */
#include "devices/devices.h"

#include "devices/device_host.h"
#include "devices/devices_state.h"
#include "devices/scanner.h"
#include "devices/serial_port.h"

namespace tovrel {

void SetDeviceHost(DeviceHost* host) {
  DevicesState& devices = DevicesPart();
  devices.host = host != nullptr ? host : &devices.quietHost;
}

DeviceHost& GetDeviceHost() { return *DevicesPart().host; }

void CloseDevices() {
  CloseSerialPort();
  CloseScanner();
}

}  // namespace tovrel
