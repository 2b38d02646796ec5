// What the devices hold while the reader runs: the host the runtime hands
// in, the scanner's line, reader thread and queue, and the serial port's
// line and receive buffer. One part of the Reader; the Reader closes the
// devices (their reader threads end) before this part goes.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "devices/device_host.h"
#include "devices/port_reader.h"
#include "devices/scan_lines.h"
#include "devices/scanner.h"
#include "devices/serial_line.h"
#include "devices/serial_port.h"
#include "platform/reader_part.h"
#include "platform/window_system.h"

namespace tovrel {

// The scanner's device side (devices/scanner.cpp). The line, reader and
// splitter belong to the user-interface thread and, while it runs, the reader
// thread; the queue and the target window are shared and guarded by queueLock.
struct ScannerDevice {
  bool open = false;
  SerialLine line;
  PortReader reader;
  ScanLineSplitter splitter;  // reader thread only
  std::mutex queueLock;
  bool accepting = false;  // mirrors open for other threads
  platform::WindowHandle target = nullptr;
  std::deque<std::string> pending;
};

struct DevicesState {
  static constexpr const char* kPartName = "devices";

  DeviceHost quietHost;  // in use while the runtime has handed in none
  DeviceHost* host = &quietHost;
  ScannerDevice scannerDevice;
  ScannerState scanner;
  SerialPortState serialPort;
};

inline DevicesState& DevicesPart() { return platform::ReaderPart<DevicesState>(); }

}  // namespace tovrel
