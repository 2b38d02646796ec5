// Devices for headless runs: pseudo-terminals behind COM1 and COM2 that the
// runner holds the device's side of, and a scanner that takes the runner's
// scans. The application runs the real line code and reader thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

// Headless set-up, before the runtime starts: each port whose device path was
// not set in the environment (TOVREL_COM1, TOVREL_COM2) is put on a fresh
// pseudo-terminal; with no TOVREL_SCANNER the scanner takes pictures and the
// runner's scans.
void PrepareHeadlessDevices();

// True when the port (0 COM1, 1 COM2) is on a pseudo-terminal of this run.
bool IsMockedPort(int port);

// Sends bytes to the application as the device would. When the application
// has the port open, waits up to a second until its reader has stored them,
// so the next action sees them. False with a reason when they could not be sent.
[[nodiscard]] bool SendFromDevice(int port, std::string_view bytes, std::string* error);

// What the application writes to a port of this run is read at once, as a
// device reads its line; the newest this many bytes are kept for the runner.
constexpr size_t kKeptSentBytes = 64 * 1024;

// What the application wrote to the port since the last call (its last
// kKeptSentBytes). While that is the beginning of expected, waits up to a
// second for the rest.
std::string TakeSentToDevice(int port, std::string_view expected);

}  // namespace tovrel
