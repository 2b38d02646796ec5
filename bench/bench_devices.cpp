// A burst of bytes from a device through a pseudo-terminal into the serial
// port's receive buffer, and the line scanner's splitting of a long stream.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "devices/scan_lines.h"
#include "devices/serial_port.h"
#include "platform/device_settings.h"

namespace {

constexpr size_t kBurst = 1 << 20;

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

// 1 MB written by a device thread until the reader has stored all of it.
void BM_SerialBurst(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  tovrel::platform::MutableDeviceSettings().com1Path = name;
  tovrel::LineSettings settings;
  settings.baudRate = 115200;
  tovrel::OpenSerialPort(0, settings);
  if (!tovrel::IsSerialPortOpen()) {
    state.SkipWithError("the port did not open");
    return;
  }
  const std::string burst(kBurst, 'B');
  for (auto _ : state) {
    const uint64_t before = tovrel::ReceivedByteCount();
    std::thread device([&] { WriteAll(master, burst); });
    while (tovrel::ReceivedByteCount() < before + kBurst) std::this_thread::yield();
    device.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
  tovrel::CloseSerialPort();
  close(master);
  close(slave);
}
BENCHMARK(BM_SerialBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1 MB of 13-digit scans ended by CR LF.
void BM_ScanLines(benchmark::State& state) {
  std::string stream;
  while (stream.size() < kBurst) stream += "4006381333931\r\n";
  for (auto _ : state) {
    tovrel::ScanLineSplitter splitter;
    std::vector<std::string> scans;
    splitter.Feed(stream.data(), stream.size(), &scans);
    benchmark::DoNotOptimize(scans.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ScanLines)->Unit(benchmark::kMillisecond);

}  // namespace

TOVREL_BENCHMARK_MAIN();
