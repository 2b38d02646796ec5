#include "devices/serial_mock.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "devices/devices_state.h"
#include "devices/scanner.h"
#include "devices/serial_port.h"
#include "platform/device_settings.h"

namespace tovrel {
namespace {

// How long the runner waits for the application's side of a line.
constexpr auto kLinePatience = std::chrono::seconds(1);

MockedLine* Lines() { return DevicesPart().mockedLines.lines; }
int* StopPipe() { return DevicesPart().mockedLines.stopPipe; }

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

// Moves what waits on the line into line.sent, keeping the newest
// kKeptSentBytes; true when something came. Called with line.lock held, so
// the two readers (the drain thread and the runner) keep the bytes in order.
bool ReadWaiting(MockedLine& line) {
  char block[4096];
  ssize_t n;
  bool got = false;
  while ((n = read(line.master, block, sizeof block)) > 0) {
    line.sent.append(block, static_cast<size_t>(n));
    if (line.sent.size() > kKeptSentBytes) line.sent.erase(0, line.sent.size() - kKeptSentBytes);
    got = true;
  }
  return got;
}

// Keeps what the application writes, as a device reads its line whether or
// not anyone looks: a line left unread would fill and stall every write.
void Drain(MockedLine* line, int stopFd) {
  for (;;) {
    pollfd p[2] = {{line->master, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0 || (p[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    bool got;
    {
      std::lock_guard<std::mutex> hold(line->lock);
      got = ReadWaiting(*line);
    }
    if (got) {
      line->arrived.notify_all();
    } else if ((p[0].revents & POLLHUP) != 0) {
      // No application side is open: wait for one without spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}


bool ValidPort(int port) { return port == 0 || port == 1; }

}  // namespace

// The drain threads end before the lines they read close.
MockedLines::~MockedLines() {
  if (stopPipe[1] >= 0) close(stopPipe[1]);
  for (MockedLine& line : lines) {
    if (line.drain.joinable()) line.drain.join();
    if (line.master >= 0) close(line.master);
    if (line.slave >= 0) close(line.slave);
  }
  if (stopPipe[0] >= 0) close(stopPipe[0]);
}

void PrepareHeadlessDevices() {
  platform::DeviceSettings& settings = platform::MutableDeviceSettings();
  const char* variables[2] = {"TOVREL_COM1", "TOVREL_COM2"};
  std::string* paths[2] = {&settings.com1Path, &settings.com2Path};
  for (int port = 0; port < 2; ++port) {
    MockedLine& line = Lines()[port];
    if (std::getenv(variables[port]) != nullptr || line.master >= 0) continue;
    if (!Attach(line)) continue;
    *paths[port] = line.path;
    int* stopPipe = StopPipe();
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC) != 0) continue;
    line.drain = std::thread(Drain, &line, stopPipe[0]);
  }
  if (settings.scannerDevice.empty()) settings.scannerDevice = std::string(kPictureScanner);
}

bool IsMockedPort(int port) { return ValidPort(port) && Lines()[port].master >= 0; }

bool SendFromDevice(int port, std::string_view bytes, std::string* error) {
  if (!IsMockedPort(port)) {
    *error = "the port is the device " + SerialPortPath(port) + ", not a pseudo-terminal of this run";
    return false;
  }
  MockedLine& line = Lines()[port];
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
  MockedLine& line = Lines()[port];
  std::unique_lock<std::mutex> hold(line.lock);
  // What the application wrote before this action is on the line already.
  ReadWaiting(line);
  line.arrived.wait_for(hold, kLinePatience, [&] {
    return line.sent.size() >= expected.size() || !expected.starts_with(line.sent);
  });
  std::string sent = std::move(line.sent);
  line.sent.clear();
  return sent;
}

}  // namespace tovrel
