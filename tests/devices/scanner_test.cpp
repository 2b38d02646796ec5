// The `symbol` object from script: its own checks and a line scanner on a
// pseudo-terminal.
#include <string>

#include "devices/devices.h"
#include "devices/scanner.h"
#include "platform/device_settings.h"
#include "tests/devices/device_fixture.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel::testing {
namespace {

class ScannerTest : public DeviceTest {
 protected:
  // The recorder is never cleared, so this counts every post since the fixture was built; a test
  // that waits twice has to add up, as with 2 and then 3 below.
  size_t Announced() { return windows_.Count(platform::kMsgScanArrived); }
  // What the application's scan function has seen so far.
  std::string Seen() { return Run("seen.join('|')"); }
};

TEST_F(ScannerTest, WithoutAScannerEverythingRunsAndNoScanArrives) {
  EXPECT_EQ(Run("symbol.GetScannedData()"), "");
  Run("symbol.CloseScanner()");
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  EXPECT_FALSE(IsScannerOpen());
  EXPECT_EQ(Run("symbol.GetScannedData()"), "");
  // No scanner is open, so this scan is neither announced nor delivered.
  PushScan("4006381333931");
  DeliverPendingScans();
  EXPECT_EQ(Announced(), 0u);
  EXPECT_EQ(Seen(), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ScannerTest, SetScanProcChecksTheObjectNameFullyBeforeTheFunctionName) {
  const std::string name64(64, 'o');
  const std::string name65(65, 'o');
  struct NameCase {
    std::string call;
    std::vector<int> errors;
  };
  // Calls with two bad names show the order of the checks: a 65-character object name with a null
  // function gives 5842 alone, so the first failure ends the call. Names of 64 characters pass,
  // and so do the numbers 7 and 8.
  const NameCase cases[] = {
      {"symbol.SetScanProc('" + name64 + "', '" + name64 + "')", {}},
      {"symbol.SetScanProc(7, 8)", {}},
      {"symbol.SetScanProc(null, 'onScan')", {5841}},
      {"symbol.SetScanProc({}, null)", {5841}},
      {"symbol.SetScanProc('', 'onScan')", {5842}},
      {"symbol.SetScanProc('" + name65 + "', null)", {5842}},
      {"symbol.SetScanProc('Scale', undefined)", {5843}},
      {"symbol.SetScanProc('Scale', [])", {5843}},
      {"symbol.SetScanProc('Scale', '')", {5844}},
      {"symbol.SetScanProc('Scale', '" + name65 + "')", {5844}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.call);
    // Recorded errors pile up across calls, so each case must start from an empty list.
    platform::ClearRecordedMessages();
    Run(c.call);
    EXPECT_EQ(ErrorNumbers(), c.errors);
  }
  platform::ClearRecordedMessages();
  Run("symbol.SetScanProc('Scale', '')");
  // The message counts arguments from zero: argument 1 is the function name.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error #5844: SetScanProc argument 1 invalid"});
  for (const char* call : {"symbol.SetScanProc('Scale')", "symbol.SetScanProc('a', 'b', 'c')",
                           "symbol.OpenScanner(1)", "symbol.CloseScanner(1)", "symbol.GetScannedData(1)"}) {
    // A wrong number of arguments raises a script error, whereas a bad name only records a
    // numbered message.
    EXPECT_EQ(RunCatching(call), "threw") << call;
  }
}

TEST_F(ScannerTest, RefusedNamesKeepTheRegisteredFunction) {
  // With this device name the scanner opens without a pseudo-terminal, and the test hands in scans
  // through PushScan.
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan'); symbol.SetScanProc('Scale', '')");
  // The function `other` would add "other:A-17", so the plain "A-17" below proves that neither
  // refused call replaced or removed onScan.
  Run("symbol.SetScanProc(null, 'other')");
  PushScan("A-17");
  DeliverPendingScans();
  EXPECT_EQ(Seen(), "A-17");
}

TEST_F(ScannerTest, LineScannerScansReachTheFunctionOnlyFromTheMessageLoop) {
  Pty scanner;
  platform::MutableDeviceSettings().scannerDevice = scanner.slaveName();
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  ASSERT_TRUE(IsScannerOpen());
  EXPECT_EQ(Run("symbol.GetScannedData()"), "");
  // Two scans are complete here: CR LF ends the first, LF the second, and the empty line gives
  // none. X stays pending until the lone CR sent later makes it the third.
  scanner.Send("4006381333931\r\nTOVREL-42\n\nX");
  // The bytes are read on the device's thread, so delivering without this wait could come before
  // the scans do.
  ASSERT_TRUE(WaitUntil([&] { return Announced() == 2; }));
  // Posted, not called: nothing has run yet on the device's thread.
  EXPECT_EQ(Seen(), "");
  DeliverPendingScans();
  EXPECT_EQ(Seen(), "4006381333931|TOVREL-42");
  EXPECT_EQ(Run("symbol.GetScannedData()"), "TOVREL-42");
  scanner.Send("\r");
  ASSERT_TRUE(WaitUntil([&] { return Announced() == 3; }));
  DeliverPendingScans();
  EXPECT_EQ(Seen(), "4006381333931|TOVREL-42|X");
  // Opening again drops the last scan; the line stays the same.
  Run("symbol.OpenScanner()");
  EXPECT_EQ(Run("symbol.GetScannedData()"), "");
  Run("symbol.CloseScanner()");
  EXPECT_FALSE(IsScannerOpen());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ScannerTest, ScanWithoutARegisteredFunctionOnlyReplacesTheData) {
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  Run("symbol.OpenScanner()");
  PushScan("first");
  PushScan("second");
  // Both scans are pending at this point, and the later one overwrites the first.
  DeliverPendingScans();
  EXPECT_EQ(Run("symbol.GetScannedData()"), "second");
  EXPECT_EQ(Seen(), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ScannerTest, ClosingDropsScansNotYetDeliveredAndLaterOnes) {
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  // This scan is taken while the scanner is open but is still pending at the close; the next one
  // comes after it. Neither may reach onScan.
  PushScan("queued");
  Run("symbol.CloseScanner()");
  PushScan("after");
  DeliverPendingScans();
  EXPECT_EQ(Seen(), "");
  EXPECT_EQ(Run("symbol.GetScannedData()"), "");
}

TEST_F(ScannerTest, PendingScansAreBounded) {
  platform::MutableDeviceSettings().scannerDevice = std::string(kPictureScanner);
  Run("symbol.OpenScanner(); symbol.SetScanProc('Scale', 'onScan')");
  for (size_t i = 0; i < kMaxPendingScans + 10; ++i) PushScan(std::to_string(i));
  DeliverPendingScans();
  EXPECT_EQ(Run("seen.length"), std::to_string(kMaxPendingScans));
  // At the limit the newest scans are refused and the oldest kept: were it 4, pushes 0 to 13 would
  // leave 0 to 3, and the last one seen would be 3.
  EXPECT_EQ(Run("seen[seen.length - 1]"), std::to_string(kMaxPendingScans - 1));
}

TEST_F(ScannerTest, ClosingTheDevicesStopsTheScannerAndThePort) {
  Pty scanner;
  platform::MutableDeviceSettings().scannerDevice = scanner.slaveName();
  Run("symbol.OpenScanner()");
  ASSERT_TRUE(IsScannerOpen());
  // This must release the line as well as mark the scanner closed, since the same path is opened
  // again below.
  CloseDevices();
  EXPECT_FALSE(IsScannerOpen());
  // The line is free again.
  Run("symbol.OpenScanner()");
  EXPECT_TRUE(IsScannerOpen());
}

}  // namespace
}  // namespace tovrel::testing
