#include "devices/port_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tovrel {
namespace {

// Bytes taken from the line per read. The sink stores them one by one, so the
// block size changes only how often the reader goes to the system.
constexpr size_t kReadBlock = 4096;

}  // namespace

bool PortReader::Start(int fd, Sink sink) {
  Stop();
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return false;
  sink_ = std::move(sink);
  reading_ = true;
  try {
    thread_ = std::thread([this, fd] { Run(fd); });
  } catch (...) {  // std::system_error: no thread could be started
    reading_ = false;
    close(wakeFd_);
    wakeFd_ = -1;
    return false;
  }
  return true;
}

void PortReader::Stop() {
  if (!thread_.joinable()) return;
  // Closing the line's descriptor would not wake a thread blocked in poll on
  // Linux; the wake-up descriptor does.
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = write(wakeFd_, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
  thread_.join();
  close(wakeFd_);
  wakeFd_ = -1;
  sink_ = nullptr;
}

void PortReader::Run(int fd) {
  ReadUntilGone(fd);
  reading_ = false;
}

void PortReader::ReadUntilGone(int fd) {
  char block[kReadBlock];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;  // Stop
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(fd, block, sizeof block);
      if (n > 0) {
        sink_(block, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return;  // end of file or an error: the device is gone
    }
    // A hang-up or error without data: the device is gone (a pulled USB adapter,
    // the other side of a pseudo-terminal closed). The line stays open until Close.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
  }
}

}  // namespace tovrel
