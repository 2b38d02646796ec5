// tovrel-demo-server: serves the sample applications and answers the Orders
// sample on 127.0.0.1.
//
//   tovrel-demo-server [--port N] [--root DIR] [--tls-cert FILE --tls-key FILE]
//
// The default root is the samples folder of the source tree, the default port
// 8080. With a certificate chain and its key (PEM) it serves HTTPS only.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/demo_server/demo_server.h"

namespace {

constexpr const char kUsage[] =
    "usage: tovrel-demo-server [--port N] [--root DIR] [--tls-cert FILE --tls-key FILE]\n"
    "Serves the sample applications on 127.0.0.1 (default port 8080; 0 picks a free one) and\n"
    "answers their requests. --root DIR serves another folder (default: the installed samples);\n"
    "with a certificate chain and its key (PEM) it serves HTTPS only.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The samples installed beside the program (../share/tovrel/samples), else
// those of the source tree it was built from.
std::string DefaultRoot() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = self.parent_path().parent_path() / "share" / "tovrel" / "samples";
    if (std::filesystem::is_directory(installed, error)) return installed.string();
  }
  return TOVREL_SAMPLES_DIR;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8080;
  std::string root = DefaultRoot();
  tovrel::demo::TlsFiles tls;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 0 || value > 65535) return Usage();
      port = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else if (std::strcmp(argv[i], "--tls-cert") == 0 && i + 1 < argc) {
      tls.certificateFile = argv[++i];
    } else if (std::strcmp(argv[i], "--tls-key") == 0 && i + 1 < argc) {
      tls.keyFile = argv[++i];
    } else {
      return Usage();
    }
  }

  if (tls.certificateFile.empty() != tls.keyFile.empty()) return Usage();
  tovrel::demo::DemoServer server;
  if (!server.Start(root, port, tls)) {
    std::fprintf(stderr, "tovrel-demo-server: cannot serve %s on 127.0.0.1:%d\n", root.c_str(), port);
    return 1;
  }
  const std::string url = server.ServerUrl();
  std::printf("Serving %s on %s/\n", root.c_str(), url.c_str());
  std::printf("In the reader, load %s/orders/orders.cfg\n", url.c_str());
  std::fflush(stdout);
  return server.Serve() ? 0 : 1;
}
