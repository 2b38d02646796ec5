// Where the devices are. The runtime fills the record from the environment at
// start; the devices below it read it, so they need nothing from the layers
// above them.
#pragma once

#include <string>

namespace tovrel::platform {

struct DeviceSettings {
  // Device paths behind "COM1:" and "COM2:".
  std::string com1Path = "/dev/ttyS0";
  std::string com2Path = "/dev/ttyS1";
  // The bar-code scanner: a device path (a line scanner), "picture" (pictures
  // only) or empty (none). Its line settings: "BAUD,BITS,STOPBITS,PARITY".
  std::string scannerDevice;
  std::string scannerLine = "9600,8,1,n";
};

// The process's record.
const DeviceSettings& GetDeviceSettings();
DeviceSettings& MutableDeviceSettings();

}  // namespace tovrel::platform
