// The background reader of an open line: one thread that waits in poll on the
// line and on a wake-up descriptor and hands every chunk of bytes that arrives
// to a sink. It touches nothing else: no scripts, documents or windows.
#pragma once

#include <cstddef>
#include <atomic>
#include <functional>
#include <thread>

namespace tovrel {

class PortReader {
 public:
  // Called on the reader thread with each chunk read from the line.
  using Sink = std::function<void(const char* bytes, size_t count)>;

  PortReader() = default;
  PortReader(const PortReader&) = delete;
  PortReader& operator=(const PortReader&) = delete;
  ~PortReader() { Stop(); }

  // Starts reading fd (not owned; it must stay open until Stop returns).
  // False when the thread or its wake-up descriptor cannot be made.
  bool Start(int fd, Sink sink);
  // Wakes the thread, waits until it has ended and releases the wake-up
  // descriptor. Safe to call when not started or already ended.
  void Stop();
  // True between a successful Start and Stop, also after the line went away.
  bool IsStarted() const { return thread_.joinable(); }
  // True while the thread reads; false once it ended on its own (the device
  // went away) or was stopped.
  bool IsReading() const { return reading_; }

 private:
  void Run(int fd);
  void ReadUntilGone(int fd);

  std::thread thread_;
  int wakeFd_ = -1;
  Sink sink_;
  std::atomic<bool> reading_ = false;
};

}  // namespace tovrel
