#include "devices/serial_mock.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "devices/scanner.h"
#include "devices/serial_port.h"
#include "runtime/settings.h"

namespace tovrel {
namespace {

// How long the runner waits for the application's side of a line.
constexpr auto kLinePatience = std::chrono::seconds(1);

struct MockedLine {
  int master = -1;  // the device's side
  int slave = -1;   // held open so the line lives while the application has it closed
  std::string path;
  std::string sent;  // read from the application and not yet expected
};

MockedLine lines[2];

bool Attach(MockedLine& line) {
  char name[256] = {};
  if (openpty(&line.master, &line.slave, name, nullptr, nullptr) != 0) return false;
  // Raw from the start: bytes the device sends before the application opens
  // the port must not echo back as if the application had sent them.
  termios tio{};
  if (tcgetattr(line.slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(line.slave, TCSANOW, &tio);
  }
  fcntl(line.master, F_SETFL, fcntl(line.master, F_GETFL) | O_NONBLOCK);
  fcntl(line.master, F_SETFD, FD_CLOEXEC);
  fcntl(line.slave, F_SETFD, FD_CLOEXEC);
  line.path = name;
  return true;
}

// Reads what the application wrote so far into line.sent; waits up to ms.
void ReadSent(MockedLine& line, int ms) {
  pollfd p{line.master, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char block[4096];
  ssize_t n;
  while ((n = read(line.master, block, sizeof block)) > 0) line.sent.append(block, static_cast<size_t>(n));
}

bool ValidPort(int port) { return port == 0 || port == 1; }

}  // namespace

void PrepareHeadlessDevices() {
  Settings& settings = MutableSettings();
  const char* variables[2] = {"TOVREL_COM1", "TOVREL_COM2"};
  std::string* paths[2] = {&settings.com1Path, &settings.com2Path};
  for (int port = 0; port < 2; ++port) {
    if (std::getenv(variables[port]) != nullptr || lines[port].master >= 0) continue;
    if (Attach(lines[port])) *paths[port] = lines[port].path;
  }
  if (settings.scannerDevice.empty()) settings.scannerDevice = std::string(kPictureScanner);
}

bool IsMockedPort(int port) { return ValidPort(port) && lines[port].master >= 0; }

bool SendFromDevice(int port, std::string_view bytes, std::string* error) {
  if (!IsMockedPort(port)) {
    *error = "the port is the device " + SerialPortPath(port) + ", not a pseudo-terminal of this run";
    return false;
  }
  MockedLine& line = lines[port];
  const bool listening = IsSerialPortOpen() && OpenSerialPortPath() == line.path &&
                         GetSerialPortState().reader.IsReading();
  const uint64_t before = ReceivedByteCount();
  const auto deadline = std::chrono::steady_clock::now() + kLinePatience;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(line.master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "the application's side took only " + std::to_string(done) + " of " + std::to_string(bytes.size()) +
               " bytes";
      return false;
    }
    pollfd p{line.master, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  // The next action may read the port at once: let the reader store them first.
  while (listening && ReceivedByteCount() < before + bytes.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string TakeSentToDevice(int port, std::string_view expected) {
  if (!IsMockedPort(port)) return {};
  MockedLine& line = lines[port];
  ReadSent(line, 0);
  const auto deadline = std::chrono::steady_clock::now() + kLinePatience;
  while (line.sent.size() < expected.size() && std::string_view(expected).starts_with(line.sent)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    ReadSent(line, static_cast<int>(left.count()));
  }
  std::string sent = std::move(line.sent);
  line.sent.clear();
  return sent;
}

}  // namespace tovrel
