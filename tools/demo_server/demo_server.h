// The demo server: serves the sample applications over HTTP on 127.0.0.1
// and answers the requests of the Orders sample, so that the whole path from
// loading a configuration to sending an order can be tried on one machine.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/demo_server/line_end_relay.h"

namespace httplib {
class Server;
}

namespace tovrel::demo {

// One order as the server keeps it.
struct Order {
  int number = 0;
  std::string customer;
  std::string phone;
  std::string product;
  int quantity = 0;
  bool express = false;
  std::string notes;
  long totalCents = 0;
};

// Price list of the Orders sample, in cents.
struct Product {
  const char* name;
  long priceCents;
};
inline constexpr Product kProducts[] = {
    {"Widget", 450}, {"Gadget", 1200}, {"Sprocket", 75}, {"Gizmo", 725}};
inline constexpr long kExpressCents = 500;

// "12.34" for 1234 cents.
std::string FormatCents(long cents);

// The zlib-format (RFC 1950) compression of text; empty on failure.
std::string CompressZlib(std::string_view text);

// A configuration text with its "AppRootDir", "MediaRootDir" and "ServerUrl"
// lines pointing at this server: rootUrl for the directory that holds the
// file, its "media" folder for the pictures, serverUrl for the server itself.
// Other lines are kept as they are.
std::string RewriteConfiguration(std::string_view text, std::string_view rootUrl,
                                 std::string_view serverUrl);

// The answer to a submitted order: its first line is a short note for the
// status strip, the rest the order's summary.
std::string OrderReplyText(const Order& order);

// One count of the StockCount sample: an item, its weight, how many.
struct StockCount {
  std::string item;
  std::string weight;
  int count = 0;
};

// The answer to a posted stock count: a note for the status strip, then the
// count as the server took it.
std::string StockCountReplyText(size_t number, const StockCount& count);

// The answer listing all orders taken so far, with the count as first line.
std::string OrderListText(const std::vector<Order>& orders);

// The host instructions that show the order list frame with one table row
// per order ("No;Customer;Item;Total"), then its status message.
std::string OrderTableInstructions(const std::vector<Order>& orders);

// A certificate chain and its private key, both PEM files, for HTTPS.
struct TlsFiles {
  std::string certificateFile;
  std::string keyFile;
};

class DemoServer {
 public:
  DemoServer();
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // Serves the files under root (made absolute) and the order requests on
  // 127.0.0.1:port (0 picks a free port). Every ".xml" file under root is
  // also served as ".xml.gz", compressed at start. False when the root is not
  // a directory or the port cannot be bound. With tls files it speaks HTTPS
  // only (the reader's secure transport sends proper line ends, so no relay
  // stands in front); false also when they cannot be loaded.
  bool Start(const std::string& root, int port, const TlsFiles& tls = {});
  // "http://127.0.0.1:<port>", or https:// when serving over TLS.
  std::string ServerUrl() const;
  // The port bound by Start; 0 before.
  int Port() const { return port_; }
  // Runs the server, its front door on the calling thread, until Stop; false
  // when not started.
  bool Serve();
  // Runs the server on a thread of its own; returns once it accepts connections.
  bool ServeInBackground();
  // Stops serving and joins the background thread, if any.
  void Stop();

  // Orders taken so far, oldest first.
  std::vector<Order> Orders() const;
  // Stock counts posted so far, oldest first.
  std::vector<StockCount> StockCounts() const;
  // Requests seen so far as "METHOD path", oldest first; a request is listed
  // before its reply is sent.
  std::vector<std::string> RequestLog() const;

  // Makes the next requests for this path answer 404 (as if the file were
  // missing), or serve these bytes instead of the file.
  void HideFile(const std::string& path);
  void OverrideFile(const std::string& path, std::string bytes);

 private:
  void InstallRoutes();

  std::unique_ptr<httplib::Server> server_;
  LineEndRelay relay_;
  std::thread thread_;       // the library's server
  std::thread relayThread_;  // the relay, when serving in the background
  std::string root_;
  int port_ = 0;         // the relay's, which the world sees
  int backendPort_ = 0;  // the library's, on 127.0.0.1 as well
  bool tls_ = false;     // HTTPS straight from the library, no relay
  std::map<std::string, std::string> compressed_;  // "/orders/Orders.xml.gz" -> bytes
  mutable std::mutex mutex_;
  std::vector<Order> orders_;
  std::vector<StockCount> stockCounts_;
  std::vector<std::string> requestLog_;
  std::map<std::string, std::string> overrides_;
  std::vector<std::string> hidden_;
};

}  // namespace tovrel::demo
