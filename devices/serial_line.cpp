#include "devices/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cmath>

#include "platform/blocking_wait.h"

namespace tovrel {
namespace {

struct BaudEntry {
  unsigned rate;
  speed_t speed;
};

// The rates a Linux line can be set to by name; any other rate is refused.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool FindSpeed(double rate, speed_t* speed) {
  if (!std::isfinite(rate)) return false;
  const double whole = std::trunc(rate);
  for (const BaudEntry& entry : kBaudRates) {
    if (whole == entry.rate) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

bool FindByteSize(int bits, tcflag_t* flag) {
  switch (bits) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
  }
}

int Millis(std::chrono::steady_clock::duration d) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

LineStatus OpenSerialLine(const std::string& path, SerialLine* line) {
  line->fd = -1;
  // Non-blocking: a port without carrier would otherwise hang the open, and
  // the reader and writer wait in poll with their own time limits.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LineStatus::kCannotOpen;
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    close(fd);
    return LineStatus::kCannotOpen;
  }
  line->fd = fd;
  return LineStatus::kOk;
}

bool MakeLineTermios(const LineSettings& settings, termios* tio) {
  speed_t speed = 0;
  tcflag_t size = 0;
  if (!FindSpeed(settings.baudRate, &speed) || !FindByteSize(settings.byteSize, &size)) return false;
  // Binary: no input or output processing, no echo, no signals, no software
  // flow control; parity is checked on input when the line has parity.
  tio->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                         IXANY | INPCK | IGNPAR);
  tio->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio->c_cflag |= size | CREAD | CLOCAL;
  if (settings.evenParity) {
    tio->c_cflag |= PARENB;
    tio->c_iflag |= INPCK;
  }
  if (settings.twoStopBits) tio->c_cflag |= CSTOPB;
  return cfsetispeed(tio, speed) == 0 && cfsetospeed(tio, speed) == 0;
}

LineStatus ApplyLineSettings(const SerialLine& line, const LineSettings& settings) {
  termios tio{};
  if (tcgetattr(line.fd, &tio) != 0 || !MakeLineTermios(settings, &tio)) return LineStatus::kCannotConfigure;
  if (tcsetattr(line.fd, TCSANOW, &tio) != 0) return LineStatus::kCannotConfigure;
  // tcsetattr succeeds when any part was taken: a rate the driver refused
  // reads back otherwise. (Framing is not compared: a pseudo-terminal always
  // keeps eight bits without parity, and it carries every framing alike.)
  termios back{};
  if (tcgetattr(line.fd, &back) != 0 || cfgetospeed(&back) != cfgetospeed(&tio)) {
    return LineStatus::kCannotConfigure;
  }
  return LineStatus::kOk;
}

LineStatus ApplyReadTimeouts(const SerialLine& line) {
  termios tio{};
  if (tcgetattr(line.fd, &tio) != 0) return LineStatus::kCannotSetTimeouts;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(line.fd, TCSANOW, &tio) != 0) return LineStatus::kCannotSetTimeouts;
  return LineStatus::kOk;
}

void RaiseModemLines(const SerialLine& line) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  // A pseudo-terminal has no modem lines and refuses; nothing depends on it.
  (void)ioctl(line.fd, TIOCMBIS, &lines);
}

int WriteTimeoutMs(size_t count) {
  const uint64_t ms = static_cast<uint64_t>(count) * 10 + 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

WriteStatus WriteSerialLine(const SerialLine& line, std::string_view bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteTimeoutMs(bytes.size()));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(line.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteStatus::kFailed;
    // The line's output queue is full: wait until it drains or time runs out.
    const int left = Millis(deadline - std::chrono::steady_clock::now());
    if (left <= 0) return WriteStatus::kTimedOut;
    pollfd p{line.fd, POLLOUT, 0};
    int ready;
    {
      // Waiting for the device to take bytes is not the script's time.
      platform::BlockingWait wait;
      ready = poll(&p, 1, left);
    }
    if (ready < 0 && errno != EINTR) return WriteStatus::kFailed;
    if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) return WriteStatus::kFailed;
  }
  return WriteStatus::kWritten;
}

bool CloseSerialLine(SerialLine* line) {
  if (!line->isOpen()) return true;
  const int fd = line->fd;
  line->fd = -1;
  // Linux releases the descriptor even when close reports an error, so it is
  // never closed twice; EINTR is not a failure for the same reason.
  return close(fd) == 0 || errno == EINTR;
}

}  // namespace tovrel
