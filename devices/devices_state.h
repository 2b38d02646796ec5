// What the devices hold while the reader runs: the host the runtime hands
// in, the scanner's line, reader thread and queue, the serial port's line
// and receive buffer, and the pseudo-terminals of a headless run's ports.
// One part of the Reader; the Reader closes the devices (their reader
// threads end) before this part goes.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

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

// A pseudo-terminal standing for the device on a port of a headless run
// (devices/serial_mock.cpp).
struct MockedLine {
  int master = -1;  // the device's side
  int slave = -1;   // held open so the line lives while the application has it closed
  std::string path;
  // Read from the application and not yet expected: the drain thread appends,
  // the runner takes. Guarded by lock; changes are signalled on arrived.
  std::mutex lock;
  std::condition_variable arrived;
  std::string sent;
  std::thread drain;
};

// The lines of a headless run's ports. Closing stopPipe's write end wakes
// every drain thread (its read end is polled beside each line); the threads
// end and the lines close when the part goes.
struct MockedLines {
  MockedLines() = default;
  ~MockedLines();
  MockedLines(const MockedLines&) = delete;
  MockedLines& operator=(const MockedLines&) = delete;
  MockedLine lines[2];
  int stopPipe[2] = {-1, -1};
};

struct DevicesState {
  static constexpr const char* kPartName = "devices";

  DeviceHost quietHost;  // in use while the runtime has handed in none
  DeviceHost* host = &quietHost;
  ScannerDevice scannerDevice;
  ScannerState scanner;
  SerialPortState serialPort;
  MockedLines mockedLines;
};

inline DevicesState& DevicesPart() { return platform::ReaderPart<DevicesState>(); }

}  // namespace tovrel
