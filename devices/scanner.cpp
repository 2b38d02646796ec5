/*
 * Turns bytes from a line scanner, or text handed to PushScan, into a queue of scans for a script
 * function. The reader thread cuts the bytes into lines and PushScan queues each one under
 * queueLock, then posts a message. DeliverPendingScans empties the queue, storing each scan in
 * scannedData before the function runs. Scans count only while accepting is set, which opening
 * does last and closing undoes after the reader has ended.
 */
#include "devices/scanner.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "devices/device_host.h"
#include "devices/devices_state.h"
#include "devices/port_reader.h"
#include "devices/scan_lines.h"
#include "devices/serial_line.h"
#include "platform/device_settings.h"
#include "platform/window_system.h"
#include "script/script_call.h"

namespace tovrel {
namespace {

ScannerDevice& Device() { return DevicesPart().scannerDevice; }

// "BAUD,BITS,STOPBITS,PARITY" with any field left out keeping its default.
LineSettings ParseScannerLine(const std::string& text) {
  LineSettings settings;
  size_t field = 0;
  size_t start = 0;
  // The bound is inclusive, so an empty text or a trailing comma gives one last empty field, which
  // changes nothing. "19200,,2" sets the rate and two stop bits and keeps eight data bits.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string value = text.substr(start, end - start);
    if (!value.empty()) {
      char* stop = nullptr;
      const long number = std::strtol(value.c_str(), &stop, 10);
      // Trailing characters void a number: "9600x" leaves the default rate.
      const bool whole = stop && *stop == '\0';
      if (field == 0 && whole) settings.baudRate = static_cast<double>(number);
      if (field == 1 && whole) settings.byteSize = static_cast<int>(number);
      if (field == 2 && whole) settings.twoStopBits = number == 2;
      if (field == 3) settings.evenParity = value[0] == 'e';
    }
    ++field;
    start = end + 1;
  }
  return settings;
}

bool OpenScannerLine(ScannerDevice& device, const std::string& path) {
  if (OpenSerialLine(path, &device.line) != LineStatus::kOk) return false;
  if (ApplyLineSettings(device.line, ParseScannerLine(platform::GetDeviceSettings().scannerLine)) != LineStatus::kOk ||
      ApplyReadTimeouts(device.line) != LineStatus::kOk) {
    (void)CloseSerialLine(&device.line);
    return false;
  }
  RaiseModemLines(device.line);
  // Drops a partial line left from an earlier opening, which would otherwise be glued to the first
  // new scan. No reader thread runs yet.
  device.splitter = ScanLineSplitter();
  const bool started = device.reader.Start(device.line.fd, [&device](const char* bytes, size_t count) {
    std::vector<std::string> scans;
    device.splitter.Feed(bytes, count, &scans);
    for (std::string& scan : scans) PushScan(std::move(scan));
  });
  if (!started) (void)CloseSerialLine(&device.line);
  return started;
}

}  // namespace

ScannerState& GetScannerState() { return DevicesPart().scanner; }

int OpenScannerDevice() {
  ScannerDevice& device = Device();
  if (device.open) return 0;
  const std::string& configured = platform::GetDeviceSettings().scannerDevice;
  if (configured.empty()) return 1;
  if (configured != kPictureScanner && !OpenScannerLine(device, configured)) return 1;
  device.open = true;
  std::lock_guard<std::mutex> hold(device.queueLock);
  device.accepting = true;
  // The target is asked for once per opening; a later change of window shows only after a close
  // and reopen.
  device.target = GetDeviceHost().ScanTarget();
  device.pending.clear();
  return 0;
}

int CloseScannerDevice() {
  ScannerDevice& device = Device();
  if (!device.open) return 0;
  // Joined before queueLock is taken, because the reader's sink takes that lock in PushScan and
  // the join would deadlock. The descriptor must also stay open until the thread ends.
  device.reader.Stop();
  (void)CloseSerialLine(&device.line);
  device.open = false;
  std::lock_guard<std::mutex> hold(device.queueLock);
  device.accepting = false;
  device.pending.clear();
  return 0;
}

bool IsScannerOpen() { return Device().open; }

void PushScan(std::string text) {
  if (text.empty()) return;
  ScannerDevice& device = Device();
  platform::WindowHandle target;
  {
    std::lock_guard<std::mutex> hold(device.queueLock);
    // With 64 scans waiting, the next is dropped and no message is posted.
    if (!device.accepting || device.pending.size() >= kMaxPendingScans) return;
    device.pending.push_back(std::move(text));
    target = device.target;
  }
  platform::Windows().PostAppMessageFromAnyThread(target, platform::kMsgScanArrived);
}

void DeliverPendingScans() {
  ScannerDevice& device = Device();
  // One message drains the whole queue, so messages left over from the same burst find it empty.
  for (;;) {
    std::string scan;
    {
      std::lock_guard<std::mutex> hold(device.queueLock);
      // The called function may close the scanner, which empties the queue.
      if (device.pending.empty()) return;
      scan = std::move(device.pending.front());
      device.pending.pop_front();
    }
    ScannerState& state = GetScannerState();
    state.scannedData = std::move(scan);
    // Without a registered function the scan still leaves the queue and stays in scannedData until
    // the next replaces it.
    if (state.scanObject.empty() || state.scanFunction.empty()) continue;
    // Copies: the function may call SetScanProc itself.
    const std::string object = state.scanObject;
    const std::string function = state.scanFunction;
    CallScriptFunction(object, function, "symbol.SetScanProc");
  }
}

void OpenScanner() {
  // The device's answer is not used: a missing scanner is silent.
  (void)OpenScannerDevice();
  GetScannerState().scannedData.reset();
}

void CloseScanner() {
  (void)CloseScannerDevice();
  GetScannerState().scannedData.reset();
}

}  // namespace tovrel
