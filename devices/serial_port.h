// The process's one serial port behind the `ser` object: open with line
// settings, send, collect what the reader thread stored, close.
//
// Threads: every function here runs on the user-interface thread. The reader
// thread (PortReader) only appends to the receive buffer, under the state's one
// lock, which each side holds just for its copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "devices/port_reader.h"
#include "devices/serial_line.h"

namespace tovrel {

// Bytes held between two Receive calls; the 257th drops everything before it.
constexpr size_t kReceiveBufferSize = 256;

struct SerialPortState {
  SerialLine line;  // closed (fd -1) at start
  std::mutex lock;  // guards receiveBuffer and receiveCount
  char receiveBuffer[kReceiveBufferSize] = {};
  size_t receiveCount = 0;
  uint64_t receivedTotal = 0;  // every byte stored since start, under lock too
  PortReader reader;
  std::string path;  // of the open line
};

SerialPortState& GetSerialPortState();

// The device path behind port: 0 is COM1, any other number COM2 (the
// TOVREL_COM1 / TOVREL_COM2 settings).
std::string SerialPortPath(int port);

// Opens and configures the port and starts the reader. Reports 5831 when the
// device cannot be opened, is in use, or another port is open already (which
// stays usable); 5832 / 5833 when the settings / time-outs are refused, the
// port then staying open without a reader until Close.
void OpenSerialPort(int port, const LineSettings& settings);
// Writes the bytes (nothing for none); 5834 when no port is open or the line
// reports an error (a hang-up). A
// write that runs out of time part-way is not reported.
void SendSerialPort(std::string_view bytes);
// The bytes received since the last call, emptying the buffer.
std::string ReceiveSerialPort();
// Stops the reader, then closes the line; nothing when closed. 5835 when the
// system reports a failure.
void CloseSerialPort();
// True while a line is open.
bool IsSerialPortOpen();
// The device path of the open line; empty when closed.
const std::string& OpenSerialPortPath();
// Bytes the reader has stored since start, collected or not.
uint64_t ReceivedByteCount();

// Appends bytes as the reader thread does: a full buffer is emptied before
// the next byte is stored.
void StoreReceivedBytes(SerialPortState& state, const char* bytes, size_t count);

}  // namespace tovrel
