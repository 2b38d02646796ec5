#include "devices/devices.h"

#include "devices/scanner.h"
#include "devices/serial_port.h"

namespace tovrel {

void CloseDevices() {
  CloseSerialPort();
  CloseScanner();
}

}  // namespace tovrel
