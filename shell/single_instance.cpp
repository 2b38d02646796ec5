/*
 * Hands the location given to a newly started reader over to one that is already running, through
 * a Unix stream socket. The socket's name is derived from the user, the display and the store
 * directory, so readers that differ in one of these don't meet. OfferToRunningReader connects,
 * sends one line and waits for the acknowledgement. InstanceServer owns the listening socket, and
 * Qt's event loop calls its Accept, which reads the line, acknowledges it and passes it to the
 * handler. Each exchange runs against a single deadline shared by its reads and writes.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "shell/command_line.h"

namespace tovrel {
namespace {

constexpr char kAcknowledge[] = "ok\n";
// A reader answers at once; a peer that lingers longer is not a reader.
constexpr int kServerReadTimeoutMs = 1000;

// A directory only this user can enter: the session's runtime directory, or
// one of our own under /tmp, refused when someone else owns it.
std::string PrivateDirectory() {
  // lstat does not follow a symbolic link, so a link fails the directory test. Any group or other
  // permission bit also refuses the path: 0700 passes, while 0750 leaves 050 under the mask.
  auto ours = [](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && ours(runtime)) return runtime;
  std::string fallback = "/tmp/tovrel-" + std::to_string(getuid());
  // The result is ignored because the directory may exist from an earlier run; the check below
  // decides either way. An empty return makes SocketAddress fail, and with it both offering and
  // listening.
  mkdir(fallback.c_str(), 0700);
  return ours(fallback) ? fallback : std::string();
}

bool SocketAddress(const QString& name, sockaddr_un* address, std::string* path) {
  std::string directory = PrivateDirectory();
  if (directory.empty() || name.isEmpty() || name.contains(QLatin1Char('/'))) return false;
  *path = directory + "/" + name.toStdString();
  // sun_path must also hold the terminating NUL, so a path exactly as long as the array is
  // refused, not cut short.
  if (path->size() >= sizeof address->sun_path) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path->c_str(), path->size() + 1);
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the destructor then sees -1 and closes nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Returns a connected descriptor that the caller must close, or -1, also when a socket file exists
// but no process listens on it.
int Connect(const sockaddr_un& address) {
  Descriptor socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socketFd.get() < 0) return -1;
  if (connect(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  return socketFd.release();
}

// Waits for fd to become ready for events within the time left.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Recomputed on each pass, so a wait interrupted by a signal does not start its full time
    // again. Less than a millisecond left rounds to 0 and counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool SendAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return; otherwise SIGPIPE would by default end the process.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads up to and excluding the first line end; false on time-out, end of
// stream or a line longer than limit.
bool ReceiveLine(int fd, size_t limit, std::chrono::steady_clock::time_point deadline, std::string* line) {
  line->clear();
  char c = 0;
  for (;;) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    // Checked after the line end, so a line of exactly limit characters passes: with limit 3,
    // "abc" and its line end succeed, and "abcd" fails at the "d".
    if (line->size() >= limit) return false;
    *line += c;
  }
}

bool PeerOf(int fd, ucred* peer) {
  socklen_t size = sizeof *peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, peer, &size) == 0;
}

bool SamePeerUser(int fd) {
  ucred peer{};
  return PeerOf(fd, &peer) && peer.uid == getuid();
}

// FNV-1a: the name only has to tell displays and stores apart, not keep secrets.
uint64_t Fingerprint(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Brings different spellings of one directory to the same text, since the instance name hashes it.
// Empty means the current directory, the store need not exist yet, and "/a/b/" becomes "/a/b"
// while "/" stays.
std::string AbsoluteStore(const std::string& storeDirectory) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(storeDirectory.empty() ? "." : storeDirectory, error);
  if (error) return storeDirectory;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  std::string path = (error ? absolute : canonical).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string InstanceSocketPath(const QString& name) {
  sockaddr_un address{};
  std::string path;
  return SocketAddress(name, &address, &path) ? path : std::string();
}

QString InstanceNameFor(const std::string& display, const std::string& storeDirectory) {
  // A NUL cannot occur in either part, so no two pairs join to the same text.
  std::string key = display;
  key += '\0';
  key += AbsoluteStore(storeDirectory);
  return QStringLiteral("tovrel-reader-%1-%2")
      .arg(static_cast<qulonglong>(getuid()))
      .arg(static_cast<qulonglong>(Fingerprint(key)), 16, 16, QLatin1Char('0'));
}

// Call this once the QGuiApplication exists, as its construction settles the platform name. An
// unset variable and an empty one give the same identity.
std::string DisplayIdentity() {
  return QGuiApplication::platformName().toStdString() + " DISPLAY=" + Variable("DISPLAY") +
         " WAYLAND_DISPLAY=" + Variable("WAYLAND_DISPLAY");
}

bool TakesPartInHandOver(bool headless, const QString& platformName) {
  return !headless && platformName != QLatin1String("offscreen");
}

bool OfferToRunningReader(const QString& name, const std::string& location, int timeoutMs, long* readerPid) {
  sockaddr_un address{};
  std::string path;
  if (!SocketAddress(name, &address, &path)) return false;
  Descriptor socketFd(Connect(address));
  if (socketFd.get() < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line = location;
  // A line end inside the location would finish the message early and lose the rest.
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  std::string reply;
  // True means that the reader received the whole line, not that its handler has finished.
  // ReceiveLine strips the line end, so it is put back for the comparison.
  if (!SendAll(socketFd.get(), line + '\n', deadline) ||
      !ReceiveLine(socketFd.get(), sizeof kAcknowledge, deadline, &reply) || reply + '\n' != kAcknowledge) {
    return false;
  }
  // The credentials of a listening socket are those of the process that listens.
  ucred peer{};
  if (readerPid) *readerPid = PeerOf(socketFd.get(), &peer) ? static_cast<long>(peer.pid) : 0;
  return true;
}

InstanceServer::InstanceServer(OfferHandler onOffer) : onOffer_(std::move(onOffer)) {}

InstanceServer::~InstanceServer() {
  // The notifier must go before the descriptor it watches is closed. The file is removed only by a
  // server that listened, so a failed Listen leaves a running reader's socket in place.
  notifier_.reset();
  if (listener_ >= 0) {
    close(listener_);
    unlink(path_.c_str());
  }
}

bool InstanceServer::Listen(const QString& name) {
  sockaddr_un address{};
  std::string path;
  if (listener_ >= 0 || !SocketAddress(name, &address, &path)) return false;
  // A socket that answers belongs to a running reader; one that does not is
  // what a reader that crashed leaves behind, and is replaced.
  if (int probe = Connect(address); probe >= 0) {
    // The running reader sees this probe as a stream that ends without a line, and ignores it.
    close(probe);
    return false;
  }
  // bind fails on a path that already exists.
  unlink(path.c_str());
  Descriptor socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socketFd.get() < 0) return false;
  if (bind(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (listen(socketFd.get(), 4) != 0) {
    unlink(path.c_str());
    return false;
  }
  listener_ = socketFd.release();
  path_ = path;
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

// Takes every waiting connection until accept4 fails; the listener is non-blocking, so an empty
// queue ends the loop instead of stalling the event loop. Each continue closes its peer through
// Descriptor.
void InstanceServer::Accept() {
  for (;;) {
    Descriptor peer(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0) return;
    if (!SamePeerUser(peer.get())) continue;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerReadTimeoutMs);
    std::string location;
    if (!ReceiveLine(peer.get(), kLocationCapacity - 1, deadline, &location)) continue;
    // Acknowledged before the handler runs, so that a slow handler cannot use up the sender's
    // time. The location is handled even if this send fails.
    SendAll(peer.get(), kAcknowledge, deadline);
    if (onOffer_) onOffer_(location);
  }
}

}  // namespace tovrel
