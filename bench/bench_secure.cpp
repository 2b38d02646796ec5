// HTTPS over loopback: a 10 MB download through the secure transport
// against the curl command fetching it from the same server, and what a
// reused connection saves on a small request.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "net/secure_transport.h"
#include "net/socket_transport.h"
#include "platform/message_box.h"
#include "platform/network_settings.h"
#include "tests/net/tls_server.h"

namespace tovrel {
namespace {

constexpr size_t kBigBytes = 10u * 1024 * 1024;

testing::TlsServer& Server() {
  static testing::TlsServer* server = [] {
    platform::MutableNetworkSettings().caFile = testing::CertificateFile("ca.pem");
    auto* made = new testing::TlsServer("good");
    made->Answer("/big", std::string(kBigBytes, 'x'), 200, "application/octet-stream");
    made->Answer("/small", "ok");
    return made;
  }();
  return *server;
}

bool Fetch(const std::string& url, size_t bytes) {
  return FetchUrl(FetchKind::kDocument, url, {}) == 0 && GetPlainReply().size == bytes;
}

// Whether each request finds the connection of the one before it.
enum class Connection { kKept, kNew };

void Download(benchmark::State& state, const std::string& path, size_t bytes, Connection connection) {
  const std::string url = Server().Url(path);
  OpenNetwork();
  // A kept connection is opened before the clock runs.
  if (connection == Connection::kKept && !Fetch(url, bytes)) state.SkipWithError("request failed");
  for (auto _ : state) {
    if (connection == Connection::kNew) CloseSecureTransport();
    if (!Fetch(url, bytes)) {
      state.SkipWithError("request failed");
      break;
    }
    if (connection == Connection::kKept && SecureConnectionsOpened() != 0) {
      state.SkipWithError("the connection was not reused");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  CloseNetwork();
  platform::ClearRecordedMessages();
}

// As in a running reader, which keeps its connection between requests.
void BM_SecureFetch10MB(benchmark::State& state) { Download(state, "/big", kBigBytes, Connection::kKept); }
BENCHMARK(BM_SecureFetch10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new connection and handshake for every download, as the curl command has.
void BM_SecureFetch10MBNewConnection(benchmark::State& state) {
  Download(state, "/big", kBigBytes, Connection::kNew);
}
BENCHMARK(BM_SecureFetch10MBNewConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommand10MB(benchmark::State& state) {
  const std::string command =
      "curl -s -o /dev/null --cacert " + testing::CertificateFile("ca.pem") + " " + Server().Url("/big");
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigBytes));
}
BENCHMARK(BM_CurlCommand10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first request to a server: connect and handshake, then the exchange.
void BM_SecureSmallFirstRequest(benchmark::State& state) { Download(state, "/small", 2, Connection::kNew); }
BENCHMARK(BM_SecureSmallFirstRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every later request on the kept connection.
void BM_SecureSmallReusedConnection(benchmark::State& state) { Download(state, "/small", 2, Connection::kKept); }
BENCHMARK(BM_SecureSmallReusedConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tovrel

TOVREL_BENCHMARK_MAIN();
