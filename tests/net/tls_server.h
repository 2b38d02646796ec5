// An HTTPS server on 127.0.0.1 for the secure-transport tests, with
// certificates made for the test run by make_certificates.sh: it logs each
// request and answers each path with what the test set (404 otherwise).
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/secure_transport.h"
#include "tests/scratch_directory.h"

namespace tovrel::testing {

// The directory of the run's certificates (ca.pem, good.pem, expired.pem,
// wrong_host.pem, untrusted.pem and their keys), made on first use.
inline const std::string& TestCertificates() {
  static const std::string directory = [] {
    const std::string dir = MakeScratchDirectory("certificates");
    if (dir.empty()) std::abort();
    const std::string command = "bash " TOVREL_SOURCE_DIR "/tests/net/make_certificates.sh " + dir;
    if (std::system(command.c_str()) != 0) std::abort();
    return dir;
  }();
  return directory;
}

inline std::string CertificateFile(const std::string& name) { return TestCertificates() + "/" + name; }

// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::string contentType;
  std::string userAgent;
  std::string body;
};

class TlsServer {
 public:
  // Serves with certificate NAME.pem and key NAME.key of TestCertificates().
  explicit TlsServer(const std::string& name = "good")
      : server_(CertificateFile(name + ".pem").c_str(), CertificateFile(name + ".key").c_str()) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method, request.target, request.get_header_value("Content-Type"),
                       request.get_header_value("User-Agent"), request.body});
      auto answer = answers_.find(request.path);
      if (answer == answers_.end()) {
        response.status = 404;
        response.set_content("not here", "text/plain");
        return;
      }
      if (answer->second.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer->second.delayMs));
      response.status = answer->second.status;
      response.set_content(answer->second.body, answer->second.contentType);
    };
    // Header and body go out in separate writes: without this the second
    // waits for the client's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    // Keeps one connection for every request of a test, as a real server would.
    server_.set_keep_alive_max_count(1'000'000);
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (!server_.is_valid() || port_ <= 0) std::abort();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~TlsServer() {
    // The reader keeps its connection open for the next request; the server
    // would wait out its keep-alive time for it.
    CloseSecureTransport();
    server_.stop();
    thread_.join();
  }

  // delayMs: the server thinks that long before it answers.
  void Answer(const std::string& path, std::string body, int status = 200,
              std::string contentType = "text/plain", int delayMs = 0) {
    std::lock_guard lock(mutex_);
    answers_[path] = {status, std::move(body), std::move(contentType), delayMs};
  }
  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<SeenRequest> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  struct Reply {
    int status;
    std::string body;
    std::string contentType;
    int delayMs;
  };
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Reply> answers_;
  std::vector<SeenRequest> seen_;
};

}  // namespace tovrel::testing
