#include "devices/serial_port.h"

#include "devices/devices_state.h"
#include "platform/device_settings.h"
#include "report/error_report.h"

namespace tovrel {

SerialPortState& GetSerialPortState() { return DevicesPart().serialPort; }

std::string SerialPortPath(int port) {
  const platform::DeviceSettings& settings = platform::GetDeviceSettings();
  return port == 0 ? settings.com1Path : settings.com2Path;
}

void StoreReceivedBytes(SerialPortState& state, const char* bytes, size_t count) {
  std::lock_guard<std::mutex> hold(state.lock);
  state.receivedTotal += count;
  for (size_t i = 0; i < count; ++i) {
    if (state.receiveCount == kReceiveBufferSize) state.receiveCount = 0;
    state.receiveBuffer[state.receiveCount++] = bytes[i];
  }
}

void OpenSerialPort(int port, const LineSettings& settings) {
  SerialPortState& state = GetSerialPortState();
  // One port for the process: a second open must not take the open one away.
  if (state.line.isOpen()) return ReportError(5831, "Invalid port");
  const std::string path = SerialPortPath(port);
  if (OpenSerialLine(path, &state.line) != LineStatus::kOk) return ReportError(5831, "Invalid port");
  state.path = path;
  if (ApplyLineSettings(state.line, settings) != LineStatus::kOk) {
    return ReportError(5832, "Unable to configure the serial port");
  }
  if (ApplyReadTimeouts(state.line) != LineStatus::kOk) {
    return ReportError(5833, "Unable to set the time-out parameters");
  }
  RaiseModemLines(state.line);
  {
    std::lock_guard<std::mutex> hold(state.lock);
    state.receiveCount = 0;
  }
  // A reader that cannot be started is not reported; the port still sends.
  (void)state.reader.Start(state.line.fd, [&state](const char* bytes, size_t count) {
    StoreReceivedBytes(state, bytes, count);
  });
}

void SendSerialPort(std::string_view bytes) {
  SerialPortState& state = GetSerialPortState();
  if (bytes.empty()) return;
  // Writing to a port that is not open fails like any other write.
  if (!state.line.isOpen() || WriteSerialLine(state.line, bytes) == WriteStatus::kFailed) {
    ReportError(5834, "Serial write error");
  }
}

std::string ReceiveSerialPort() {
  SerialPortState& state = GetSerialPortState();
  std::string text;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    text.assign(state.receiveBuffer, state.receiveCount);
    state.receiveCount = 0;
  }
  // The script's string ends at the first zero byte of the data.
  if (size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

void CloseSerialPort() {
  SerialPortState& state = GetSerialPortState();
  if (!state.line.isOpen()) return;
  // The reader must have ended before its descriptor is released and reused.
  state.reader.Stop();
  state.path.clear();
  if (!CloseSerialLine(&state.line)) ReportError(5835, "Serial close error");
}

bool IsSerialPortOpen() { return GetSerialPortState().line.isOpen(); }

const std::string& OpenSerialPortPath() { return GetSerialPortState().path; }

uint64_t ReceivedByteCount() {
  SerialPortState& state = GetSerialPortState();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.receivedTotal;
}

}  // namespace tovrel
