#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/single_instance.h"
#include "tests/platform/qt_app.h"

namespace tovrel {
namespace {

QString TestName() {
  return QStringLiteral("tovrel-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(rand());
}

// Offers location from another thread while this one runs the server's loop.
bool OfferWhileServing(const QString& name, const std::string& location) {
  std::atomic<int> outcome{-1};
  std::thread client([&] { outcome = OfferToRunningReader(name, location) ? 1 : 0; });
  QElapsedTimer waited;
  waited.start();
  while (outcome < 0 && waited.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  client.join();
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

TEST(SingleInstanceTest, WithoutARunningReaderNothingIsOffered) {
  testing::TestApp();
  EXPECT_FALSE(OfferToRunningReader(TestName(), "orders.cfg", 200));
}

TEST(SingleInstanceTest, ANameLeftBehindIsTakenOver) {
  testing::TestApp();
  const QString name = TestName();
  {
    // A server that goes away without removing its socket file, as after a crash.
    QLocalServer stale;
    stale.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(stale.listen(name));
    std::string path = stale.fullServerName().toStdString();
    stale.close();
    if (FILE* file = std::fopen(path.c_str(), "a")) std::fclose(file);
  }
  std::vector<std::string> offered;
  InstanceServer server([&](const std::string& location) { offered.push_back(location); });
  ASSERT_TRUE(server.Listen(name));
  EXPECT_TRUE(OfferWhileServing(name, "after.cfg"));
  EXPECT_EQ(offered, std::vector<std::string>{"after.cfg"});
}

}  // namespace
}  // namespace tovrel
