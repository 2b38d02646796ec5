// One serial line on Linux: opened exclusively, set up from the line settings
// a script gives, written within a time-out, closed. Plain POSIX (termios);
// the reader thread lives in port_reader.h.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

// The line settings a script asks for, as the device's settings record holds
// them: baud rate, data bits, parity and stop bits. Flow control is always off.
struct LineSettings {
  double baudRate = 9600;
  int byteSize = 8;
  bool evenParity = false;
  bool twoStopBits = false;
};

// Outcome of each step of opening a line, in the order the steps run.
enum class LineStatus {
  kOk,
  kCannotOpen,      // missing, not a terminal, or already open (here or elsewhere)
  kCannotConfigure, // the line does not take the settings (an unknown baud rate, 9 data bits ...)
  kCannotSetTimeouts,
};

// An open line's descriptor; -1 when closed.
struct SerialLine {
  int fd = -1;
  bool isOpen() const { return fd >= 0; }
};

// Opens path for reading and writing without making it the controlling
// terminal, then claims it: TIOCEXCL keeps other openers out, and an exclusive
// advisory lock (which also holds against privileged processes and other
// descriptors of this process) makes a second open fail. kCannotOpen leaves
// *line closed.
[[nodiscard]] LineStatus OpenSerialLine(const std::string& path, SerialLine* line);

// Changes *tio to the settings: raw binary line, receiver on, modem status
// ignored, no flow control; false when the rate or byte size is not one a line
// can take. Other fields stay as they were read.
[[nodiscard]] bool MakeLineTermios(const LineSettings& settings, termios* tio);

// Sets the line as MakeLineTermios says; kCannotConfigure when the settings
// are refused or the line reads back another rate.
[[nodiscard]] LineStatus ApplyLineSettings(const SerialLine& line, const LineSettings& settings);

// Reads return at once with what is there (the reader waits in poll instead).
[[nodiscard]] LineStatus ApplyReadTimeouts(const SerialLine& line);

// Raises DTR and RTS. A line without modem-control lines (a pseudo-terminal)
// refuses; that is not an error.
void RaiseModemLines(const SerialLine& line);

// How long a write of count bytes may take: 10 ms a byte plus one second.
int WriteTimeoutMs(size_t count);

enum class WriteStatus { kWritten, kTimedOut, kFailed };

// Writes all bytes, retrying short writes while the line is busy, for at most
// WriteTimeoutMs(bytes.size()). kTimedOut when the time ran out with part of
// the bytes written; kFailed when the line reports an error (a hang-up).
[[nodiscard]] WriteStatus WriteSerialLine(const SerialLine& line, std::string_view bytes);

// Closes the descriptor; false when the system reports a failure (the
// descriptor is gone either way on Linux, so *line is closed after the call).
[[nodiscard]] bool CloseSerialLine(SerialLine* line);

}  // namespace tovrel
