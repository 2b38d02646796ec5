// The `ser` object from script against pseudo-terminals.
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "devices/devices.h"
#include "devices/scanner.h"
#include "devices/serial_mock.h"
#include "devices/serial_port.h"
#include "platform/device_settings.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "tests/devices/device_fixture.h"
#include "tests/scratch_directory.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel::testing {
namespace {

class SerialPortTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::MutableDeviceSettings().com1Path = com1_.slaveName();
    platform::MutableDeviceSettings().com2Path = com2_.slaveName();
  }
  // Waits until the reader has stored count bytes since the last Receive.
  bool WaitForStored(size_t count) {
    return WaitUntil([&] {
      SerialPortState& state = GetSerialPortState();
      std::lock_guard<std::mutex> hold(state.lock);
      return state.receiveCount == count;
    });
  }
  termios LineOf(const Pty& pty) {
    termios tio{};
    EXPECT_EQ(tcgetattr(pty.slave(), &tio), 0);
    return tio;
  }

  Pty com1_;
  Pty com2_;
};

struct LineCase {
  const char* open;
  LineSettings settings;
};

// What the script's arguments become. Read back from a pseudo-terminal, which
// keeps the rate, stop bits and raw flags but always shows eight bits without parity.
TEST_F(SerialPortTest, OpenSetsTheLineAsAsked) {
  const LineCase cases[] = {
      {"ser.Open()", {9600, 8, false, false}},
      {"ser.Open(0, 19200, 7, 2, 'even')", {19200, 7, true, true}},
      {"ser.Open(0, 4800, 8, 1.5, 'odd')", {4800, 8, false, false}},  // 1.5 is one stop bit
      {"ser.Open(0, '115200', 5, 1, 'Even')", {115200, 5, false, false}},  // only a small e is even
      {"ser.Open(0, 2400.9, 6, 2, 'e', 'x')", {2400, 6, true, true}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.open);
    Run(c.open);
    ASSERT_TRUE(IsSerialPortOpen());
    const termios tio = LineOf(com1_);
    termios wanted = tio;
    ASSERT_TRUE(MakeLineTermios(c.settings, &wanted));
    EXPECT_EQ(cfgetispeed(&tio), cfgetispeed(&wanted));
    EXPECT_EQ(cfgetospeed(&tio), cfgetospeed(&wanted));
    EXPECT_EQ(tio.c_cflag & CSTOPB, wanted.c_cflag & CSTOPB);
    // Binary, no flow control, reads that return at once.
    EXPECT_EQ(tio.c_cflag & (CRTSCTS | PARODD), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    Run("ser.Close()");
    EXPECT_FALSE(IsSerialPortOpen());
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST(LineTermios, SettingsBecomeTheFramingFlags) {
  struct Framing {
    LineSettings settings;
    speed_t speed;
    tcflag_t size;
    bool parity;
    bool twoStops;
  };
  const Framing cases[] = {
      {{9600, 8, false, false}, B9600, CS8, false, false},
      {{19200, 7, true, true}, B19200, CS7, true, true},
      {{300, 5, false, true}, B300, CS5, false, true},
      {{4000000, 6, true, false}, B4000000, CS6, true, false},
  };
  for (const Framing& c : cases) {
    // Start from a cooked line with flow control and odd parity set.
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ISIG;
    tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
    ASSERT_TRUE(MakeLineTermios(c.settings, &tio));
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ((tio.c_cflag & PARENB) != 0, c.parity);
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parity);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ(tio.c_cflag & (PARODD | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  }
  for (const LineSettings& refused : {LineSettings{12345, 8}, LineSettings{9600, 9}, LineSettings{9600, 4},
                                      LineSettings{0, 8}, LineSettings{-9600, 8}, LineSettings{1e300, 8}}) {
    termios tio{};
    EXPECT_FALSE(MakeLineTermios(refused, &tio)) << refused.baudRate << " " << refused.byteSize;
  }
}

TEST_F(SerialPortTest, PortZeroIsCom1AndEveryOtherNumberCom2) {
  const std::pair<const char*, Pty*> cases[] = {
      {"ser.Open(0)", &com1_}, {"ser.Open(1)", &com2_}, {"ser.Open(7)", &com2_}, {"ser.Open('x')", &com1_}};
  for (const auto& [open, pty] : cases) {
    SCOPED_TRACE(open);
    Run(open);
    Run("ser.Send('W?')");
    EXPECT_EQ(pty->Read(2), "W?");
    Run("ser.Close()");
  }
}

TEST_F(SerialPortTest, BytesTravelBothWays) {
  Run("ser.Open(0, 9600)");
  Run("ser.Send('W\\r\\n'); ser.Send(''); ser.Send(42)");
  EXPECT_EQ(com1_.Read(5), "W\r\n42");
  com1_.Send("ST,GS,  12.50kg\r\n\xB0");
  ASSERT_TRUE(WaitForStored(18));
  EXPECT_EQ(Run("ser.Receive()"), "ST,GS,  12.50kg\r\n\xB0");
  EXPECT_EQ(Run("ser.Receive(1, 2)"), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialPortTest, FullBufferKeepsOnlyWhatCameAfterItWasEmptied) {
  Run("ser.Open()");
  std::string burst;
  for (int i = 0; i < 300; ++i) burst += static_cast<char>('A' + i % 26);
  com1_.Send(burst);
  ASSERT_TRUE(WaitForStored(44));
  EXPECT_EQ(Run("ser.Receive()"), burst.substr(256));
}

TEST_F(SerialPortTest, ReceiveEndsAtAZeroByte) {
  Run("ser.Open()");
  com1_.Send(std::string("ab\0cd", 5));
  ASSERT_TRUE(WaitForStored(5));
  EXPECT_EQ(Run("ser.Receive().length"), "2");
  EXPECT_EQ(Run("ser.Receive()"), "");
}

TEST_F(SerialPortTest, CloseWakesTheBlockedReaderAndTheLineCanBeOpenedAgain) {
  Run("ser.Open()");
  ASSERT_TRUE(GetSerialPortState().reader.IsReading());
  Run("ser.Close()");
  EXPECT_FALSE(GetSerialPortState().reader.IsStarted());
  EXPECT_FALSE(IsSerialPortOpen());
  // Bytes sent while closed wait in the line for the next open.
  com1_.Send("late");
  Run("ser.Open()");
  ASSERT_TRUE(WaitForStored(4));
  EXPECT_EQ(Run("ser.Receive()"), "late");
  Run("ser.Close(); ser.Close()");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialPortTest, CloseWithoutOpenShowsNothing) {
  Run("ser.Close()");
  EXPECT_EQ(Run("ser.Receive()"), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialPortTest, PortsThatCannotBeOpenedAreInvalid) {
  const std::string directory = MakeScratchDirectory("serial");
  ASSERT_FALSE(directory.empty());
  const std::string file = directory + "/not_a_line";
  std::ofstream(file) << "x";
  for (const std::string& path : {std::string("/nonexistent/ttyS9"), file}) {
    SCOPED_TRACE(path);
    platform::ClearRecordedMessages();
    platform::MutableDeviceSettings().com1Path = path;
    Run("ser.Open()");
    EXPECT_FALSE(IsSerialPortOpen());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5831: Invalid port"});
  }
  std::filesystem::remove_all(directory);
}

TEST_F(SerialPortTest, SecondOpenFailsAndTheFirstPortStaysUsable) {
  Run("ser.Open(0)");
  Run("ser.Open(0)");
  Run("ser.Open(1)");
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5831, 5831}));
  Run("ser.Send('still')");
  EXPECT_EQ(com1_.Read(5), "still");
  com1_.Send("here");
  ASSERT_TRUE(WaitForStored(4));
  EXPECT_EQ(Run("ser.Receive()"), "here");

  // Another process cannot have the line either while it is open here.
  const std::string path = com1_.slaveName();
  auto otherProcessOpens = [&path] {
    pid_t child = fork();
    if (child == 0) {
      SerialLine line;
      _exit(OpenSerialLine(path, &line) == LineStatus::kOk ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(otherProcessOpens());
  Run("ser.Close()");
  EXPECT_TRUE(otherProcessOpens());
  EXPECT_EQ(ErrorNumbers(), (std::vector<int>{5831, 5831}));
}

TEST_F(SerialPortTest, SettingsTheLineCannotTakeLeaveThePortOpenUntilClose) {
  const char* cases[] = {
      "ser.Open(0, 12345)", "ser.Open(0, 0)",        "ser.Open(0, -9600)", "ser.Open(0, 'fast')",
      "ser.Open(0, {})",    "ser.Open(0, 9600, 9)",  "ser.Open(0, 9600, 4)", "ser.Open(0, 1e12)",
      "ser.Open(0, undefined)",
  };
  for (const char* open : cases) {
    SCOPED_TRACE(open);
    platform::ClearRecordedMessages();
    Run(open);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5832: Unable to configure the serial port"});
    // Open without a reader: sends go out, the second open is refused.
    EXPECT_TRUE(IsSerialPortOpen());
    EXPECT_FALSE(GetSerialPortState().reader.IsStarted());
    Run("ser.Send('x'); ser.Open()");
    EXPECT_EQ(com1_.Read(1), "x");
    EXPECT_EQ(ErrorNumbers().back(), 5831);
    Run("ser.Close()");
    EXPECT_FALSE(IsSerialPortOpen());
  }
}

TEST_F(SerialPortTest, WrongArgumentCountsAreScriptErrorsAndWrongKindsDoNothing) {
  for (const char* call : {"ser.Open(0, 9600, 8, 1, 'n', 'h', 1)", "ser.Close(1)", "ser.Send()",
                           "ser.Send('a', 'b')", "ser.Receive(1, 2, 3)"}) {
    EXPECT_EQ(RunCatching(call), "threw") << call;
  }
  Run("ser.Open()");
  Run("ser.Send(null); ser.Send(undefined); ser.Send({}); ser.Send([1]); ser.Send('\\0zero')");
  Run("ser.Send(true)");
  EXPECT_EQ(com1_.Read(4), "true");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialPortTest, SendWithoutAnOpenPortIsAWriteError) {
  Run("ser.Send('')");
  EXPECT_TRUE(Boxes().empty());
  Run("ser.Send('x')");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5834: Serial write error"});
}

TEST_F(SerialPortTest, HangUpEndsTheReaderAndLaterWritesFail) {
  Run("ser.Open()");
  com1_.Send("last");
  ASSERT_TRUE(WaitForStored(4));
  com1_.HangUp();
  EXPECT_TRUE(WaitUntil([] { return !GetSerialPortState().reader.IsReading(); }));
  EXPECT_EQ(Run("ser.Receive()"), "last");
  Run("ser.Send('gone')");
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5834});
  Run("ser.Close()");
  EXPECT_FALSE(IsSerialPortOpen());
  EXPECT_EQ(ErrorNumbers(), std::vector<int>{5834});
}

TEST_F(SerialPortTest, BurstOfOneMegabyteNeverBlocksTheScriptNorOverrunsTheBuffer) {
  Run("ser.Open(0, 115200)");
  // Bytes without zeros and without short repeats, so that a piece of some
  // length finds its one place in the stream.
  std::string stream(1 << 20, '\0');
  uint32_t seed = 12345;
  for (char& byte : stream) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(1 + (seed >> 24) % 255);
  }
  // The device sends the stream in steps and, after each but the last, waits
  // until the script has taken a piece since that step began: the script's
  // calls fall inside the burst however the threads are scheduled, and a
  // script that blocked would stall the device instead of passing unseen.
  constexpr size_t kSteps = 16;
  constexpr auto kStalled = std::chrono::seconds(60);
  std::mutex progress;
  std::condition_variable tookPiece;
  size_t taken = 0;       // non-empty pieces the script has collected
  bool stopped = false;  // the script has stopped collecting
  std::atomic<bool> sent = false;
  const uint64_t storedBefore = ReceivedByteCount();
  std::thread device([&] {
    const size_t step = stream.size() / kSteps;
    for (size_t k = 0; k < kSteps; ++k) {
      size_t seen = 0;
      {
        std::lock_guard<std::mutex> hold(progress);
        seen = taken;
      }
      com1_.Send(stream.substr(k * step, k + 1 == kSteps ? std::string::npos : step));
      if (k + 1 == kSteps) break;
      std::unique_lock<std::mutex> hold(progress);
      if (!tookPiece.wait_for(hold, kStalled, [&] { return taken > seen || stopped; })) {
        ADD_FAILURE() << "the script took nothing while step " << k << " arrived";
        break;
      }
      if (stopped) break;
    }
    sent = true;
  });
  // Everything Receive returns is a piece of the stream, in order, at most a
  // buffer long; the script keeps sending meanwhile.
  constexpr size_t kPlaceable = 16;
  size_t position = 0;
  size_t pieces = 0;
  bool inOrder = true;
  std::string last;
  auto collect = [&] {
    const std::string piece = Run("ser.Receive()");
    if (piece.empty()) return;
    const size_t at = stream.find(piece, position);
    if (piece.size() > kReceiveBufferSize || at == std::string::npos) inOrder = false;
    if (piece.size() >= kPlaceable && at != std::string::npos) position = at + piece.size();
    last = piece;
    ++pieces;
    {
      std::lock_guard<std::mutex> hold(progress);
      ++taken;
    }
    tookPiece.notify_one();
  };
  size_t probes = 0;
  while (!sent && inOrder) {
    collect();
    if (probes < 200) {
      Run("ser.Send('P')");
      ++probes;
    }
  }
  {
    std::lock_guard<std::mutex> hold(progress);
    stopped = true;
  }
  tookPiece.notify_one();
  device.join();
  // The last piece ends the stream once the reader has stored everything.
  EXPECT_TRUE(WaitUntil([&] { return ReceivedByteCount() - storedBefore == stream.size(); }));
  collect();
  EXPECT_TRUE(std::string_view(stream).ends_with(last));
  EXPECT_TRUE(inOrder) << "after piece " << pieces << " at " << position;
  EXPECT_GT(pieces, 1u);
  EXPECT_EQ(com1_.Read(probes), std::string(probes, 'P'));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialPortTest, ClosingTheApplicationClosesItsPortAndScanner) {
  Pty scanner;
  platform::MutableDeviceSettings().scannerDevice = scanner.slaveName();
  Run("ser.Open(); symbol.OpenScanner()");
  ASSERT_TRUE(IsSerialPortOpen());
  ASSERT_TRUE(IsScannerOpen());
  ASSERT_EQ(CloseApplication(GetRuntimeState().currentAppName), 0);
  EXPECT_FALSE(IsSerialPortOpen());
  EXPECT_FALSE(IsScannerOpen());
  EXPECT_FALSE(GetSerialPortState().reader.IsStarted());
  // The next application finds both lines free.
  Run("ser.Open(); symbol.OpenScanner()");
  EXPECT_TRUE(IsSerialPortOpen());
  EXPECT_TRUE(IsScannerOpen());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialPortTest, ClosingTheDevicesJoinsTheReaders) {
  Run("ser.Open()");
  CloseDevices();
  EXPECT_FALSE(IsSerialPortOpen());
  EXPECT_FALSE(GetSerialPortState().reader.IsStarted());
}

}  // namespace
}  // namespace tovrel::testing

namespace tovrel::testing {
namespace {

// The lines of a headless run: the runner plays the device, and an
// application that writes on every click while nobody expects anything must
// never fill its line and stall (a scale reads whatever it is sent).
TEST_F(DeviceTest, TheRunnersLinesTakeEverySendAndKeepTheNewestBytes) {
  PrepareHeadlessDevices();
  ASSERT_TRUE(IsMockedPort(0));
  Run("ser.Open(0, 115200)");
  ASSERT_TRUE(IsSerialPortOpen());
  // Far more than a pseudo-terminal buffers; each send distinct, so the kept
  // tail shows which bytes survived.
  constexpr int kSends = 160;
  std::string all;
  for (int i = 0; i < kSends; ++i) {
    const std::string piece = std::to_string(i) + ":" + std::string(1000, static_cast<char>('a' + i % 26)) + "\n";
    Run("ser.Send('" + piece.substr(0, piece.size() - 1) + "\\n')");
    all += piece;
  }
  ASSERT_GT(all.size(), kKeptSentBytes);
  // Every byte went out (a stalled line drops the rest of a timed-out
  // write), and the runner holds the newest ones.
  EXPECT_EQ(TakeSentToDevice(0, all.substr(all.size() - kKeptSentBytes)), all.substr(all.size() - kKeptSentBytes));
  // What is expected after that is only what came since.
  Run("ser.Send('W\\r\\n')");
  EXPECT_EQ(TakeSentToDevice(0, "W\r\n"), "W\r\n");
  EXPECT_EQ(TakeSentToDevice(0, ""), "");
  EXPECT_TRUE(Boxes().empty());
  Run("ser.Close()");
}

}  // namespace
}  // namespace tovrel::testing
