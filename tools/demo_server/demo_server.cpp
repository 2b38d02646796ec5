/*
 * Serves the demo's files together with order and stock routes that keep their entries in memory.
 * Start resolves the root, compresses the .xml files, installs the routes and binds; Serve or
 * ServeInBackground then listens until Stop. Without TLS the httplib server sits on a port the
 * system picks and relay_ takes the requested one; with TLS the httplib server takes it itself.
 * Handlers may run on several threads, so mutex_ guards the orders, counts, log, hidden paths and
 * overrides, while root_ and compressed_ are filled before listening begins.
 */
#include "tools/demo_server/demo_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/local_files.h"

namespace tovrel::demo {
namespace {

namespace fs = std::filesystem;

// Matches the whole name, case included. The result points into kProducts and is null for an
// unknown name, which the submit route turns into a refusal.
const Product* FindProduct(std::string_view name) {
  for (const Product& product : kProducts) {
    if (name == product.name) return &product;
  }
  return nullptr;
}

// The file under root that a request path names; false when the path leaves
// root or names no regular file.
bool ResolveUnderRoot(const std::string& root, const std::string& requestPath, fs::path* file) {
  // relative_path drops the leading slash, without which the request path would replace root in
  // the join. weakly_canonical resolves links and ".." first, so the check below compares the real
  // location.
  std::error_code error;
  fs::path candidate = fs::weakly_canonical(fs::path(root) / fs::path(requestPath).relative_path(), error);
  if (error) return false;
  std::string text = candidate.string();
  // The prefix alone is not enough: with root /srv/demo, the path /srv/demo2/a starts the same,
  // but its next character is 2 and not a slash. This needs a root in canonical form, which Start
  // provides.
  if (text.compare(0, root.size(), root) != 0 || (text.size() > root.size() && text[root.size()] != '/')) {
    return false;
  }
  if (!fs::is_regular_file(candidate, error)) return false;
  *file = candidate;
  return true;
}

// The length test comes first because the subtraction is unsigned and would wrap for a text
// shorter than the suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// The sign is written apart from the digits because -5 / 100 is 0 and would lose it: -5 gives
// "-0.05" and 1234 gives "12.34".
std::string FormatCents(long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld.%02ld", cents < 0 ? "-" : "", std::labs(cents) / 100,
                std::labs(cents) % 100);
  return text;
}

// Gives a zlib stream, or an empty string on failure. Even an empty text compresses to a few
// bytes, so an empty result cannot be mistaken for a success.
std::string CompressZlib(std::string_view text) {
  // compressBound is the worst case, so the buffer is large enough. compress2 then overwrites size
  // with the length used, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// Copies the text line by line and replaces three settings whole, whatever value they had. Keys
// match in any case but come out in the spelling used here, so "serverurl=x" becomes "ServerUrl="
// and the server's address. The "=" must follow the key directly, or the line is copied unchanged.
std::string RewriteConfiguration(std::string_view text, std::string_view rootUrl, std::string_view serverUrl) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto keyIs = [&line](std::string_view key) {
      if (line.size() <= key.size() || line[key.size()] != '=') return false;
      return std::equal(key.begin(), key.end(), line.begin(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                    std::tolower(static_cast<unsigned char>(b)); });
    };
    if (keyIs("AppRootDir")) {
      out += "AppRootDir=" + std::string(rootUrl);
    } else if (keyIs("ServerUrl")) {
      out += "ServerUrl=" + std::string(serverUrl);
    } else if (keyIs("MediaRootDir")) {
      out += "MediaRootDir=" + std::string(rootUrl) + "/media";
    } else {
      out += line;
    }
    // A last line without a newline ends here, so none is added that the input did not have.
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string OrderReplyText(const Order& order) {
  std::string text = "Order " + std::to_string(order.number) + " accepted\n";
  text += "Customer: " + order.customer + "\n";
  if (!order.phone.empty()) text += "Phone: " + order.phone + "\n";
  text += std::to_string(order.quantity) + " x " + order.product + "\n";
  if (order.express) text += "Express delivery\n";
  if (!order.notes.empty()) text += "Notes: " + order.notes + "\n";
  text += "Total: " + FormatCents(order.totalCents) + "\n";
  return text;
}

std::string StockCountReplyText(size_t number, const StockCount& count) {
  return "Count " + std::to_string(number) + " stored\n" + count.item + ": " + std::to_string(count.count) +
         " units, " + count.weight + " kg\n";
}

std::string OrderListText(const std::vector<Order>& orders) {
  std::string text = std::to_string(orders.size()) + " orders on the server\n";
  for (const Order& order : orders) {
    text += std::to_string(order.number) + ": " + order.customer + ", " + std::to_string(order.quantity) +
            " x " + order.product + ", " + FormatCents(order.totalCents) + "\n";
  }
  return text;
}

std::string OrderTableInstructions(const std::vector<Order>& orders) {
  // A customer's name must not end its field or its cell.
  auto field = [](std::string text) {
    // Replaces character for character in its own copy, so "A|B;C" becomes "A B C" and the stored
    // order keeps the name as entered.
    for (char& c : text) {
      if (c == '|' || c == ';' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
  };
  std::string text = "1|0|fList|SV|true\n0|tOrderList|RA\n";
  for (size_t i = 0; i < orders.size(); ++i) {
    const Order& order = orders[i];
    // Rows count from 0 while order numbers count from 1. The product needs no cleaning, since
    // submission accepts only names found in kProducts.
    text += "3|012|tOrderList|DR|" + std::to_string(i) + "|" + std::to_string(order.number) + ";" +
            field(order.customer) + ";" + std::to_string(order.quantity) + " x " + order.product + ";" +
            FormatCents(order.totalCents) + "|;\n";
  }
  text += "3|012|Util|invoke|setMessage||" + std::to_string(orders.size()) + " orders: pick a number to open it\n";
  return text;
}

DemoServer::DemoServer() : server_(std::make_unique<httplib::Server>()) {}

// Stopping here joins the threads; destroying a std::thread that is still joinable would end the
// process.
DemoServer::~DemoServer() { Stop(); }

bool DemoServer::Start(const std::string& root, int port, const TlsFiles& tls) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error || !fs::is_directory(canonical)) return false;
  root_ = canonical.string();

  // Compressed copies of every document, made once: the reader asks for
  // "<name>.xml.gz" first.
  for (const auto& entry : fs::recursive_directory_iterator(canonical, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    const std::optional<std::string> text = platform::ReadWholeFile(entry.path().string());
    if (!text) continue;
    std::string compressed = CompressZlib(*text);
    if (compressed.empty()) continue;
    // The key is the request path itself: forms/a.xml under the root is stored as
    // "/forms/a.xml.gz". Later changes to the file do not reach this copy.
    compressed_["/" + fs::relative(entry.path(), canonical).generic_string() + ".gz"] = std::move(compressed);
  }

  // The server object is replaced before InstallRoutes, as routes set on the plain one would be
  // lost with it.
  if (!tls.certificateFile.empty()) {
    auto secure = std::make_unique<httplib::SSLServer>(tls.certificateFile.c_str(), tls.keyFile.c_str());
    if (!secure->is_valid()) return false;
    server_ = std::move(secure);
    tls_ = true;
  }
  InstallRoutes();
  if (tls_) {
    backendPort_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                             : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    // A failed bind leaves port_ at 0, which both serving methods refuse.
    port_ = backendPort_ > 0 ? backendPort_ : 0;
    return port_ > 0;
  }
  backendPort_ = server_->bind_to_any_port("127.0.0.1");
  if (backendPort_ <= 0 || !relay_.Bind(port)) return false;
  port_ = relay_.Port();
  return true;
}

// Blocks the caller: with TLS in the httplib server, otherwise in the relay while the server runs
// on thread_. That thread is left for Stop to join.
bool DemoServer::Serve() {
  if (port_ <= 0 || thread_.joinable()) return false;
  if (tls_) return server_->listen_after_bind();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  relay_.Run(backendPort_);
  return true;
}

bool DemoServer::ServeInBackground() {
  if (port_ <= 0 || thread_.joinable()) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (!tls_) relayThread_ = std::thread([this] { relay_.Run(backendPort_); });
  // Bounded wait: the socket is bound already, so listening starts at once.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above lasts at most 500 times 10 ms, about 5 seconds. Even when this returns false
  // the threads exist, and Stop has to join them.
  return server_->is_running();
}

// The relay goes first, so it is finished before the server behind it stops. The joinable tests
// let this run again from the destructor or without any thread started.
void DemoServer::Stop() {
  relay_.Stop();
  if (relayThread_.joinable()) relayThread_.join();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

// Returns a copy made under the lock, so handlers can format the list without holding up
// submissions.
std::vector<Order> DemoServer::Orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

std::vector<StockCount> DemoServer::StockCounts() const {
  std::lock_guard lock(mutex_);
  return stockCounts_;
}

std::vector<std::string> DemoServer::RequestLog() const {
  std::lock_guard lock(mutex_);
  return requestLog_;
}

// The path is compared with the request path as a whole, leading slash included. Only the file
// route looks at it, and it wins over an override of the same path.
void DemoServer::HideFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  hidden_.push_back(path);
}

// The bytes go out as given: an overridden .cfg skips the address rewriting. A second call for a
// path replaces the first.
void DemoServer::OverrideFile(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  overrides_[path] = std::move(bytes);
}

std::string DemoServer::ServerUrl() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// httplib tries handlers in the order they were added, so the catch-all for files has to stay last
// or it would answer the GET routes above it.
void DemoServer::InstallRoutes() {
  // Taken before the request is answered: a logger runs only after the reply
  // is written, so a client could read the reply before its request is listed.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requestLog_.push_back(request.method + " " + request.path);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Get("/orders/products", [](const httplib::Request&, httplib::Response& response) {
    std::string text;
    for (const Product& product : kProducts) text += std::string(product.name) + ";" + FormatCents(product.priceCents) + "\n";
    response.set_content(text, "text/plain");
  });

  server_->Post("/orders/submit", [this](const httplib::Request& request, httplib::Response& response) {
    Order order;
    order.customer = request.get_param_value("customer");
    order.phone = request.get_param_value("phone");
    order.product = request.get_param_value("product");
    order.notes = request.get_param_value("notes");
    order.express = request.get_param_value("express") == "yes";
    // atoi gives 0 for a missing or non-numeric quantity, which the lower limit below then
    // refuses.
    order.quantity = std::atoi(request.get_param_value("quantity").c_str());
    const Product* product = FindProduct(order.product);
    if (order.customer.empty() || product == nullptr || order.quantity < 1 || order.quantity > 10'000) {
      response.set_content("Order refused\nAn order needs a customer, a known product and a quantity "
                           "from 1 to 10000.\n",
                           "text/plain");
      return;
    }
    // The express charge is added once per order, not per unit: 3 units at 250 cents make 750 plus
    // kExpressCents.
    order.totalCents = product->priceCents * order.quantity + (order.express ? kExpressCents : 0);
    {
      // Numbering and storing share one lock, so two submissions cannot get the same number. The
      // number is the index plus one, which the lookup route relies on.
      std::lock_guard lock(mutex_);
      order.number = static_cast<int>(orders_.size()) + 1;
      orders_.push_back(order);
    }
    response.set_content(OrderReplyText(order), "text/plain");
  });

  server_->Post("/stock/count", [this](const httplib::Request& request, httplib::Response& response) {
    StockCount count;
    count.item = request.get_param_value("item");
    count.weight = request.get_param_value("weight");
    count.count = std::atoi(request.get_param_value("count").c_str());
    if (count.item.empty() || count.weight.empty() || count.count < 0) {
      response.set_content("Count refused\nA count needs an item, a weight and a number of units.\n", "text/plain");
      return;
    }
    size_t number;
    {
      std::lock_guard lock(mutex_);
      stockCounts_.push_back(count);
      number = stockCounts_.size();
    }
    response.set_content(StockCountReplyText(number, count), "text/plain");
  });

  server_->Get("/orders/list", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(OrderListText(Orders()), "text/plain");
  });

  auto table = [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(OrderTableInstructions(Orders()), "text/plain");
  };
  server_->Get("/orders/table", table);
  server_->Post("/orders/table", table);

  // One order by its number, as the reply to its submission showed it.
  auto order = [this](const httplib::Request& request, httplib::Response& response) {
    int number = std::atoi(request.get_param_value("number").c_str());
    std::vector<Order> orders = Orders();
    // The test for less than 1 comes before the cast, where a negative number would turn into a
    // huge one. A missing parameter reads as 0 and ends here too.
    if (number < 1 || static_cast<size_t>(number) > orders.size()) {
      response.set_content("No order " + request.get_param_value("number") + "\n", "text/plain");
      return;
    }
    response.set_content(OrderReplyText(orders[static_cast<size_t>(number) - 1]), "text/plain");
  };
  server_->Get("/orders/order", order);
  server_->Post("/orders/order", order);

  // Everything else is a file under the root.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    {
      // The lock covers only the two lookups and is released before any file is read from disk.
      std::lock_guard lock(mutex_);
      if (std::find(hidden_.begin(), hidden_.end(), path) != hidden_.end()) {
        response.status = 404;
        return;
      }
      if (auto it = overrides_.find(path); it != overrides_.end()) {
        response.set_content(it->second, "application/octet-stream");
        return;
      }
    }
    if (auto it = compressed_.find(path); it != compressed_.end()) {
      response.set_content(it->second, "application/octet-stream");
      return;
    }
    fs::path file;
    std::optional<std::string> read;
    // The file is read only once its path is resolved. The optional is tested, not its text, so an
    // empty file is served and not reported as missing.
    if (!ResolveUnderRoot(root_, path, &file) || !(read = platform::ReadWholeFile(file.string()))) {
      response.status = 404;
      response.set_content("Not found: " + path + "\n", "text/plain");
      return;
    }
    std::string bytes = std::move(*read);
    if (EndsWith(path, ".cfg")) {
      // A request for /app/demo.cfg gets the server's address plus "/app" as its root. For
      // /demo.cfg the parent is "/", which is cleared so that the media address does not contain a
      // double slash.
      std::string directory = fs::path(path).parent_path().generic_string();
      if (directory == "/") directory.clear();
      bytes = RewriteConfiguration(bytes, ServerUrl() + directory, ServerUrl());
      response.set_content(bytes, "text/plain");
      return;
    }
    response.set_content(bytes, EndsWith(path, ".xml") ? "text/xml" : "application/octet-stream");
  });
}

}  // namespace tovrel::demo
