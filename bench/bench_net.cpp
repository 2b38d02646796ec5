// A 10 MB and a 100 MB download over loopback: SocketExchange against the
// curl command fetching the same reply from the same server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_main.h"
#include "net/socket_transport.h"
#include "platform/message_box.h"
#include "tests/net/loopback_server.h"

namespace tovrel {
namespace {

constexpr size_t kBodyBytes = 10u * 1024 * 1024;

// Serves one fixed reply to every connection on 127.0.0.1 until destroyed.
class ReplyServer {
 public:
  explicit ReplyServer(size_t bodyBytes) {
    reply_ = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
             std::to_string(bodyBytes) + "\r\n\r\n";
    // Header and body are one string built ahead, so the server spends no time on composing
    // replies during a download.
    reply_.append(bodyBytes, 'x');
    listener_ = testing::ListenOnLoopback(16, &port_);
    // Started last, when the reply and the listener that Serve() uses are ready. The port is known
    // by then, so Url() is valid once the constructor returns.
    thread_ = std::thread([this] { Serve(); });
  }
  ~ReplyServer() {
    // The thread is joined before the listener is closed, so the socket is never closed while
    // Serve() polls it. An idle thread notices the flag within about 50 ms.
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big"; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      // The short timeout lets the loop look at stop_ again even when nobody connects.
      if (poll(&entry, 1, 50) <= 0) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // Both request forms end in an empty line: "\n\n" or "\r\n\r\n".
      std::string request;
      char chunk[2048];
      // The whole request so far is searched each time, because the empty line may be split
      // between two reads.
      while (request.find("\n\n") == std::string::npos && request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // Leaves only the reading loop; the reply is still attempted on a connection whose sender
        // has finished.
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      size_t sent = 0;
      while (sent < reply_.size()) {
        // A client that hangs up early makes send() fail here, and not raise SIGPIPE, which would
        // end the whole program. One call may take only part of the reply, hence the loop.
        const ssize_t n = send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(fd);
    }
  }

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

ReplyServer& Server() {
  static ReplyServer server(kBodyBytes);
  return server;
}

constexpr size_t kLargeBodyBytes = 100u * 1024 * 1024;

ReplyServer& LargeServer() {
  static ReplyServer server(kLargeBodyBytes);
  return server;
}

void BM_SocketExchange10MB(benchmark::State& state) {
  // Opened once for all iterations, in contrast to the fresh-buffer variant, which opens and
  // closes the network inside its loop.
  OpenNetwork();
  const std::string url = Server().Url();
  for (auto _ : state) {
    // The size is compared as well as the result, so a reply cut short does not count as a fast
    // download.
    if (SocketExchange(url, {}) != 0 || GetPlainReply().size != kBodyBytes) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
  CloseNetwork();
  platform::ClearRecordedMessages();
}
BENCHMARK(BM_SocketExchange10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every download starts from the 5,000-byte buffer and doubles its way up.
void BM_SocketExchange10MBFreshBuffer(benchmark::State& state) {
  const std::string url = Server().Url();
  for (auto _ : state) {
    OpenNetwork();
    // The reply size is read before CloseNetwork(), and a failure is acted on only after it, so
    // leaving the loop never leaves the network open.
    const bool ok = SocketExchange(url, {}) == 0 && GetPlainReply().size == kBodyBytes;
    CloseNetwork();
    if (!ok) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
  platform::ClearRecordedMessages();
}
BENCHMARK(BM_SocketExchange10MBFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Curl10MB(benchmark::State& state) {
  // The body is discarded and HTTP/1.0 is asked for, as in the server's reply. Each iteration also
  // pays for starting a shell and the curl process.
  const std::string command = "curl -s -o /dev/null --http1.0 " + Server().Url();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
// Wall time is used because the transfer runs in a child process and the server's thread, which
// the benchmark thread's own CPU time would miss.
BENCHMARK(BM_Curl10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 MB, each download from a fresh buffer, as an application's one large
// download would be; peak_MiB is the process's peak resident memory.
void BM_SocketExchange100MBFreshBuffer(benchmark::State& state) {
  const std::string url = LargeServer().Url();
  for (auto _ : state) {
    OpenNetwork();
    const bool ok = SocketExchange(url, {}) == 0 && GetPlainReply().size == kLargeBodyBytes;
    CloseNetwork();
    if (!ok) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBodyBytes));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. The peak belongs to the whole process, so it includes the
  // server's own 100 MB reply and whatever earlier benchmarks reached.
  state.counters["peak_MiB"] = usage.ru_maxrss / 1024.0;
  platform::ClearRecordedMessages();
}
BENCHMARK(BM_SocketExchange100MBFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Curl100MB(benchmark::State& state) {
  const std::string command = "curl -s -o /dev/null --http1.0 " + LargeServer().Url();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBodyBytes));
}
BENCHMARK(BM_Curl100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovrel

TOVREL_BENCHMARK_MAIN();
