/*
 * Checks how a second reader hands its location to one that is already running, over a local
 * socket found by name. The server answers from the event loop of the thread that owns it, while
 * an offer blocks its caller until it has an outcome. Tests that need both therefore put the offer
 * on a second thread and keep processing events on the first. Each takes a fresh name, so no two
 * tests meet on one socket.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/single_instance.h"
#include "tests/platform/qt_app.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

// The process id keeps test programs running side by side apart. The random number separates the
// names within one process; it is unseeded and would repeat from one run to the next.
QString TestName() {
  return QStringLiteral("tovrel-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(rand());
}

// Offers location from another thread while this one runs the server's loop.
bool OfferWhileServing(const QString& name, const std::string& location) {
  // -1 means that the offer is still under way, 0 that it was refused and 1 that it was accepted.
  // It is atomic because the client thread writes it while this one polls.
  std::atomic<int> outcome{-1};
  std::thread client([&] { outcome = OfferToRunningReader(name, location) ? 1 : 0; });
  QElapsedTimer waited;
  waited.start();
  while (outcome < 0 && waited.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The ten seconds bound only the polling: the join still waits for the client to return, as it
  // uses this function's locals.
  client.join();
  // One more pass delivers what the server still has queued after the client is done, so callers
  // can look at the received locations at once.
  QCoreApplication::processEvents();
  return outcome == 1;
}

TEST(SingleInstanceTest, ARunningReaderReceivesTheLocation) {
  testing::TestApp();
  std::vector<std::string> offered;
  InstanceServer server([&](const std::string& location) { offered.push_back(location); });
  const QString name = TestName();
  ASSERT_TRUE(server.Listen(name));
  EXPECT_TRUE(OfferWhileServing(name, "http://127.0.0.1:8080/orders.cfg"));
  EXPECT_TRUE(OfferWhileServing(name, "second.cfg"));
  EXPECT_EQ(offered, (std::vector<std::string>{"http://127.0.0.1:8080/orders.cfg", "second.cfg"}));
  // A second reader cannot take the name while the first holds it.
  InstanceServer other([](const std::string&) {});
  EXPECT_FALSE(other.Listen(name));
}

TEST(SingleInstanceTest, OverLongLinesAreRefused) {
  testing::TestApp();
  std::vector<std::string> offered;
  InstanceServer server([&](const std::string& location) { offered.push_back(location); });
  const QString name = TestName();
  ASSERT_TRUE(server.Listen(name));
  // Refusal shows on both sides: the offer reports failure and the server's callback never runs,
  // not even with a shortened line.
  EXPECT_FALSE(OfferWhileServing(name, std::string(400, 'a')));
  EXPECT_TRUE(offered.empty());
}

TEST(SingleInstanceTest, TheSocketFileGoesWithTheServer) {
  testing::TestApp();
  const QString name = TestName();
  std::string path = InstanceSocketPath(name);
  {
    // The inner block ends the server's life before the second stat, so its destructor must have
    // removed the file.
    InstanceServer server([](const std::string&) {});
    ASSERT_TRUE(server.Listen(name));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
  }
  struct stat info {};
  EXPECT_NE(stat(path.c_str(), &info), 0);
  // A slash would lead into another directory, so such a name gets no path at all.
  EXPECT_TRUE(InstanceSocketPath(QStringLiteral("a/b")).empty());
}

TEST(SingleInstanceTest, TheNameTellsDisplaysAndStoresApart) {
  const std::string store = MakeScratchDirectory("name");
  ASSERT_FALSE(store.empty());
  const QString name = InstanceNameFor("xcb DISPLAY=:0", store);
  // Different spellings of one directory give one name: with a trailing slash, or by going up and
  // back down again.
  EXPECT_EQ(InstanceNameFor("xcb DISPLAY=:0", store + "/"), name);
  EXPECT_EQ(InstanceNameFor("xcb DISPLAY=:0", store + "/../" + std::filesystem::path(store).filename().string()), name);
  EXPECT_NE(InstanceNameFor("xcb DISPLAY=:1", store), name);
  EXPECT_NE(InstanceNameFor("xcb DISPLAY=:0", store + "/other"), name);
  EXPECT_NE(InstanceNameFor("wayland DISPLAY=:0", store), name);
  // A Unix socket address has a short fixed field for its path, so a long name would be unusable.
  EXPECT_FALSE(InstanceSocketPath(name).empty()) << "the name must fit a socket path";
  rmdir(store.c_str());
}

TEST(SingleInstanceTest, OnlyReadersOnAScreenTakePart) {
  // The platform name alone does not decide: with the first argument true, even a reader on xcb
  // stays out.
  EXPECT_TRUE(TakesPartInHandOver(false, QStringLiteral("xcb")));
  EXPECT_TRUE(TakesPartInHandOver(false, QStringLiteral("wayland")));
  EXPECT_FALSE(TakesPartInHandOver(false, QStringLiteral("offscreen")));
  EXPECT_FALSE(TakesPartInHandOver(true, QStringLiteral("xcb")));
}

TEST(SingleInstanceTest, TheOfferNamesTheReadersProcess) {
  testing::TestApp();
  InstanceServer server([](const std::string&) {});
  const QString name = TestName();
  ASSERT_TRUE(server.Listen(name));
  std::atomic<long> pid{-1};
  std::thread client([&] {
    long readerPid = 0;
    // 0 stands for a failed offer, so the check below cannot pass without a process id. Server and
    // client share this process, hence getpid is the expected answer.
    pid = OfferToRunningReader(name, "a.cfg", 2000, &readerPid) ? readerPid : 0;
  });
  QElapsedTimer waited;
  waited.start();
  while (pid < 0 && waited.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  client.join();
  EXPECT_EQ(pid, static_cast<long>(getpid()));
}

TEST(SingleInstanceTest, WithoutARunningReaderNothingIsOffered) {
  testing::TestApp();
  EXPECT_FALSE(OfferToRunningReader(TestName(), "orders.cfg", 200));
}

TEST(SingleInstanceTest, ANameLeftBehindIsTakenOver) {
  testing::TestApp();
  const QString name = TestName();
  {
    // A listener that goes away without removing its socket file, as after a crash.
    std::string path = InstanceSocketPath(name);
    ASSERT_FALSE(path.empty());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    // Closing a bound Unix socket leaves its file behind, and binding to that path again would
    // fail. Listen has to notice that nobody answers there and clear the file away.
    close(fd);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
  }
  std::vector<std::string> offered;
  InstanceServer server([&](const std::string& location) { offered.push_back(location); });
  ASSERT_TRUE(server.Listen(name));
  EXPECT_TRUE(OfferWhileServing(name, "after.cfg"));
  EXPECT_EQ(offered, std::vector<std::string>{"after.cfg"});
}

}  // namespace
}  // namespace tovrel
